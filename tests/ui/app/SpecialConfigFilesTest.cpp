// The built program with a FIFO, a folder or a link to a device where its fontconfig fragment
// belongs, and with its preference file replaced by one while it runs: it reaches its window,
// never waits on the FIFO nor replaces the device, sets the thing aside, leaves a regular file
// in its place, and a SIGTERM ends it as usual.
#include "RunningProgram.h"
#include "support/TestEnvironment.h"
#include "support/UnfitFiles.h"
#include "systemfonts/FontRegistry.h"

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
    // Starts the program with the thing of `kind` where its fragment belongs and ends it: it has
    // set the thing aside and written a fragment in its place. Removes both.
    static void startAndFindItSetAside(const UnfitFiles& unfit, Kind kind)
    {
        const QString fragment = FontRegistry::sessionConfigFile();
        QProcess program;
        ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(program));
        terminate(program);
        if (::testing::Test::HasFatalFailure()) {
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
        ASSERT_NO_FATAL_FAILURE(startAndFindItSetAside(unfit, kind));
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

// A start with a font file while the program runs hands the file over and ends. It read the
// fragment before, set aside what stood there and wrote a new one, and the program that runs,
// which alone shows the user anything, never said so. Now such a start reads no fontconfig at
// all: it ends at once even with a FIFO there, leaves the thing where it is, and the start that
// goes on to run the program sets it aside.
TEST_F(SpecialConfigFiles, AStartThatHandsItsFileOverLeavesTheFragmentToTheProgramThatRuns)
{
    const QString fragment = FontRegistry::sessionConfigFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fragment).absolutePath()));
    const QString font = env().path(QStringLiteral("Downloads/Alpha.ttf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(font).absolutePath()));
    ASSERT_TRUE(QFile::copy(
        vantyr::testing::fixturePath(QStringLiteral("activation/VantyrTestAlpha-Regular.ttf")),
        font));
    const UnfitFiles unfit(env().path(QStringLiteral("unfit")));
    for (Kind kind : {Kind::fifo, Kind::folder}) {
        SCOPED_TRACE(int(kind));
        QProcess running;
        ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(running));
        ASSERT_TRUE(unfit.make(kind, fragment));

        QProcess handOver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        handOver.setProcessEnvironment(environment);
        handOver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        handOver.start(QStringLiteral(VANTYR_PROGRAM), {font});
        ASSERT_TRUE(handOver.waitForStarted(10000));
        const bool ended = handOver.waitForFinished(60000);
        if (!ended) {
            // It waits on the FIFO: a writer lets it go, so that the test ends.
            vantyr::testing::giveFifoAWriter(fragment);
            handOver.waitForFinished(60000);
        }
        EXPECT_TRUE(ended) << "the start that hands its file over waited on the fragment";
        EXPECT_EQ(handOver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handOver.exitCode(), 0) << "it handed the file over";
        EXPECT_TRUE(unfit.isMade(kind, fragment)) << "left where it was";
        EXPECT_TRUE(setAside(fragment).isEmpty());

        // The running program never read it either, and ends as usual.
        terminate(running);
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_TRUE(unfit.isMade(kind, fragment));

        // The next start that runs the program finds it and sets it aside.
        ASSERT_NO_FATAL_FAILURE(startAndFindItSetAside(unfit, kind));
    }
}
