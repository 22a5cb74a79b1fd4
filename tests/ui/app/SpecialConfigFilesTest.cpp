// The built program with a FIFO, a folder or a link to a device where its fontconfig fragment
// belongs, and with its preference file replaced by one while it runs: it reaches its window,
// never waits on the FIFO nor replaces the device, sets the thing aside, leaves a regular file
// in its place, and a SIGTERM ends it as usual.
#include "RunningProgram.h"
#include "platform/FontRegistry.h"
#include "support/TestEnvironment.h"
#include "support/UnfitFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::readFile;
using vantyr::testing::UnfitFiles;
using vantyr::testing::writeFile;
using Kind = vantyr::testing::UnfitFiles::Kind;

namespace {

class SpecialConfigFiles : public vantyr::testing::IsolatedTest {
protected:
    // What was set aside beside `file`.
    static QStringList setAside(const QString& file)
    {
        const QFileInfo info(file);
        return QDir(info.absolutePath())
            .entryList({info.fileName() + QStringLiteral(".corrupted-*")},
                       QDir::AllEntries | QDir::System | QDir::Hidden);
    }
    // Ends the program with SIGTERM, as a session's logout does, and waits for its normal end.
    static void terminate(QProcess& program)
    {
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        const bool finished = program.waitForFinished(60000);
        if (!finished) {
            program.kill();
            program.waitForFinished(10000);
        }
        ASSERT_TRUE(finished) << "SIGTERM did not end the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
};

} // namespace

// fontconfig waited for good on a FIFO fragment before the window (SIGTERM did nothing), and read
// a device a link led to until memory ran out.
TEST_F(SpecialConfigFiles, AFragmentThatIsNoFileIsSetAsideAndTheProgramStarts)
{
    const QString fragment = FontRegistry::sessionConfigFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fragment).absolutePath()));
    const UnfitFiles unfit(env().path(QStringLiteral("unfit")));
    for (Kind kind : {Kind::fifo, Kind::folder, Kind::linkToSystemZero, Kind::linkToDevice}) {
        SCOPED_TRACE(int(kind));
        if (kind == Kind::linkToDevice && !unfit.haveDevice()) {
            continue; // making a device is not permitted here
        }
        ASSERT_TRUE(unfit.make(kind, fragment));

        QProcess program;
        ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(program));
        terminate(program);
        if (HasFatalFailure()) {
            return;
        }

        // Looked at before it is read: a FIFO left there would hold the test as well.
        ASSERT_TRUE(QFileInfo(fragment).isFile() && !QFileInfo(fragment).isSymLink());
        EXPECT_TRUE(readFile(fragment).contains("<fontconfig>"));
        const QStringList copies = setAside(fragment);
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QFileInfo(fragment).absolutePath() + "/" + copies.first();
        EXPECT_TRUE(unfit.isMade(kind, copy));
        UnfitFiles::remove(copy);
        QFile::remove(fragment);
    }
}

// Replaced while the program ran, the preference file was waited on for good by the next write (a
// FIFO: SIGTERM did nothing) or the device a link led to was replaced by it. The quit's write of
// the window's frame sets it aside and writes the values the program holds to a new file.
TEST_F(SpecialConfigFiles, APreferenceFileReplacedWhileRunningIsSetAsideByTheNextWrite)
{
    const QString preferences = env().configHome() + QStringLiteral("/Vantyr/Vantyr.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).absolutePath()));
    const UnfitFiles unfit(env().path(QStringLiteral("unfit")));
    // Written to, a link to the system's own device is never made here: the fault would replace
    // it for the whole machine.
    for (Kind kind : {Kind::fifo, Kind::folder, Kind::linkToDevice}) {
        SCOPED_TRACE(int(kind));
        if (kind == Kind::linkToDevice && !unfit.haveDevice()) {
            continue; // making a device is not permitted here
        }
        QFile::remove(preferences);
        ASSERT_TRUE(writeFile(preferences, "[General]\nappLanguage=en\nshowRecent=false\n"));

        QProcess program;
        ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(program));
        ASSERT_TRUE(QFile::remove(preferences));
        ASSERT_TRUE(unfit.make(kind, preferences));
        terminate(program);
        if (HasFatalFailure()) {
            return;
        }

        ASSERT_TRUE(QFileInfo(preferences).isFile() && !QFileInfo(preferences).isSymLink());
        const QSettings written(preferences, QSettings::IniFormat);
        EXPECT_EQ(written.value(QStringLiteral("appLanguage")).toString(), "en");
        EXPECT_EQ(written.value(QStringLiteral("showRecent")).toString(), "false");
        EXPECT_TRUE(written.childGroups().contains(QStringLiteral("windowFrames")))
            << "the quit's own write";
        const QStringList copies = setAside(preferences);
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QFileInfo(preferences).absolutePath() + "/" + copies.first();
        EXPECT_TRUE(unfit.isMade(kind, copy));
        UnfitFiles::remove(copy);
    }
}
