#pragma once

#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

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

} // namespace vantyr::testing
