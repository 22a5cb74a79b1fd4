// The program's preferences cannot be written while it runs (its configuration folder turned
// read-only, or the disk under it full): the user is told once, in the program's language and with
// the reason, the values stay as set, and the quit ends the program normally, writing them when
// the folder takes them again. The quit used to die in the exit handlers, trying the write again
// after the application object had gone.
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

using vantyr::testing::FreshProcess;
using vantyr::testing::readFile;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

namespace {

// What makes the writes fail, really, for the user the test runs as.
enum class Cause {
    // Mode 0555 on the configuration folder; a test run as root runs without the privileges that
    // let root write there anyway.
    readOnlyFolder,
    // A small tmpfs mounted on the configuration folder and filled to the brim.
    fullDisk,
};

struct Language {
    const char* code;
    QString message;
};

Language expectedLanguage(Cause cause, bool russian)
{
    if (russian) {
        // clang-format off
        return {"ru", QStringLiteral("Vantyr не смог сохранить настройки: %1. Изменения продолжают действовать, и Vantyr попробует сохранить их снова при следующем изменении и при выходе.")
                          .arg(cause == Cause::fullDisk ? QStringLiteral("недостаточно места на диске") : QStringLiteral("нет прав доступа"))};
        // clang-format on
    }
    // clang-format off
    return {"en", QStringLiteral("Vantyr could not save its settings: %1. The changes stay in effect, and Vantyr tries again at the next change and when it quits.")
                      .arg(cause == Cause::fullDisk ? QStringLiteral("not enough disk space") : QStringLiteral("permission denied"))};
    // clang-format on
}

} // namespace

class PreferenceWritesQuit : public vantyr::testing::IsolatedTest {
protected:
    QString folder() const { return m_config + QStringLiteral("/Vantyr"); }
    QString file() const { return folder() + QStringLiteral("/Vantyr.conf"); }
    QString filler() const { return folder() + QStringLiteral("/filler"); }

    bool prepare(Cause cause)
    {
        m_cause = cause;
        m_config = env().configHome();
        if (!QDir().mkpath(folder())) {
            return false;
        }
        return cause != Cause::fullDisk || vantyr::testing::mountTmpfs(folder(), 64 * 1024);
    }

    void makeFailing()
    {
        if (m_cause == Cause::readOnlyFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
            return;
        }
        QFile fill(filler());
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (fill.write(block) == block.size()) {
        }
    }

    void makeWritable()
    {
        if (m_config.isEmpty()) {
            return;
        }
        if (m_cause == Cause::readOnlyFolder) {
            ::chmod(QFile::encodeName(folder()).constData(), 0755);
        } else {
            QFile::remove(filler());
        }
    }

    // One run of the program: a change it cannot write, a second one, and the quit, with the
    // folder writable again before the quit or not.
    void runProgram(const Language& language, bool writableAtQuit)
    {
        SCOPED_TRACE(language.code);
        SCOPED_TRACE(writableAtQuit ? "writable at the quit" : "failing at the quit");
        const QByteArray stored = QByteArray("[General]\nappLanguage=") + language.code + '\n';
        ASSERT_TRUE(writeFile(file(), stored));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VANTYR_PREFERENCE_WRITES_PROGRAM));
        ASSERT_TRUE(program.waitForStarted(10000));
        QByteArray output;
        auto said = [&](const QByteArray& line) {
            return waitUntil(
                       [&] {
                           output += program.readAllStandardOutput();
                           return output.contains(line + '\n') ||
                                  program.state() == QProcess::NotRunning;
                       },
                       120000) &&
                   output.contains(line + '\n');
        };
        auto ask = [&](const QByteArray& command) {
            program.write(command + '\n');
            return said("done: " + command);
        };
        const QByteArray told = "told: " + language.message.toUtf8();
        ASSERT_TRUE(said("launched")) << output.toStdString();
        ASSERT_TRUE(ask("get appLanguage")) << output.toStdString();
        EXPECT_TRUE(output.contains("appLanguage=" + QByteArray(language.code) + '\n'));

        // What the start wrote, if anything.
        const QByteArray before = readFile(file());
        makeFailing();
        ASSERT_TRUE(ask("set previewText Kept in memory")) << output.toStdString();
        EXPECT_EQ(output.count(told), 1) << output.toStdString();
        ASSERT_TRUE(ask("get previewText"));
        EXPECT_TRUE(output.contains("previewText=Kept in memory\n"));
        ASSERT_TRUE(ask("set cardSize Large"));
        ASSERT_TRUE(ask("get cardSize"));
        EXPECT_TRUE(output.contains("cardSize=Large\n"));
        EXPECT_EQ(readFile(file()), before);

        if (writableAtQuit) {
            makeWritable();
        }
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        output += program.readAllStandardOutput();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // Once, with no second message for the second change or the quit.
        EXPECT_EQ(output.count(told), 1) << output.toStdString();
        EXPECT_EQ(output.count("told: "), 1) << output.toStdString();
        if (writableAtQuit) {
            const QSettings written(file(), QSettings::IniFormat);
            EXPECT_EQ(written.value("previewText").toString(), "Kept in memory");
            EXPECT_EQ(written.value("cardSize").toString(), "Large");
            EXPECT_EQ(written.value("appLanguage").toString(), language.code);
        } else {
            EXPECT_EQ(readFile(file()), before);
            makeWritable();
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    void runBoth(Cause cause)
    {
        ASSERT_TRUE(prepare(cause));
        runProgram(expectedLanguage(cause, false), false);
        runProgram(expectedLanguage(cause, true), true);
        makeWritable();
    }

    void TearDown() override
    {
        makeWritable();
        if (m_cause == Cause::fullDisk && !m_config.isEmpty()) {
            ::umount2(QFile::encodeName(folder()).constData(), MNT_DETACH);
        }
        IsolatedTest::TearDown();
    }

private:
    Cause m_cause = Cause::readOnlyFolder;
    QString m_config;
};

TEST_F(PreferenceWritesQuit, AReadOnlyConfigurationFolderIsToldOnceAndTheQuitEndsNormally)
{
    VANTYR_RUN_IN_FRESH_PROCESS(FreshProcess::withoutFileAccessPrivileges);
    runBoth(Cause::readOnlyFolder);
}

TEST_F(PreferenceWritesQuit, AFullDiskIsToldOnceAndTheQuitEndsNormally)
{
    VANTYR_RUN_IN_FRESH_PROCESS(FreshProcess::withPrivateMounts);
    runBoth(Cause::fullDisk);
}
