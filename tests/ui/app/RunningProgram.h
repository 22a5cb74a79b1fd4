#pragma once

#include "support/TestEnvironment.h"
#include "system/SingleInstance.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace vantyr::testing {

// Starts the built program offscreen in the test's home, its error output on the test's, and
// waits until it answers a second start, which it does only once its window is up and its event
// loop runs with every quit path wired.
inline ::testing::AssertionResult startProgramUntilItAnswers(QProcess& program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VANTYR_PROGRAM), {});
    if (!program.waitForStarted(10000)) {
        return ::testing::AssertionFailure() << "the program did not start";
    }
    if (!waitUntil([] { return SingleInstance::forwardToRunningInstance({}, 500); }, 60000)) {
        return ::testing::AssertionFailure() << "the program never answered a second start";
    }
    return ::testing::AssertionSuccess();
}

// A test program of the program's own (tests/programs) started offscreen in the test's home, its
// error output on the test's, that says how far it got in lines on its standard output. Whatever
// happens, it does not outlive the test.
class TalkingProgram {
public:
    TalkingProgram(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~TalkingProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    TalkingProgram(const TalkingProgram&) = delete;
    TalkingProgram& operator=(const TalkingProgram&) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    // Whether it has said `text` so far.
    bool said(const QByteArray& text)
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains(text);
    }
    // Waits until it has said `text`; false when it ended first.
    bool waitFor(const QByteArray& text, int timeoutMs = 120000)
    {
        return waitUntil([&] { return said(text) || ended(); }, timeoutMs) && said(text);
    }
    // What it said, and how it ended if it did, for a failure's message.
    std::string account() const
    {
        std::string text = m_output.toStdString();
        if (ended()) {
            text += m_process.exitStatus() == QProcess::CrashExit
                        ? "(it died of a signal)"
                        : "(it ended with " + std::to_string(m_process.exitCode()) + ")";
        }
        return text;
    }
    // Ends it as the session does; success when it ended by itself, with exit code 0.
    ::testing::AssertionResult quit()
    {
        if (ended() || ::kill(pid_t(m_process.processId()), SIGTERM) != 0) {
            return ::testing::AssertionFailure() << "it was no longer running\n" << account();
        }
        if (!m_process.waitForFinished(60000)) {
            return ::testing::AssertionFailure() << "it did not end";
        }
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
            return ::testing::AssertionFailure() << account();
        }
        return ::testing::AssertionSuccess();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace vantyr::testing
