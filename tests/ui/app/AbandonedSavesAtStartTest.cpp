// The built program started after saves were killed half-way in its data and backups folders: it
// removes what they left, and keeps the temporary file of a save another process is making.
#include "RunningProgram.h"
#include "support/SaveInProgress.h"
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::SaveInProgress;
using vantyr::testing::waitUntil;

class AbandonedSavesAtStart : public vantyr::testing::IsolatedTest {};

TEST_F(AbandonedSavesAtStart, TheStartRemovesWhatKilledSavesLeftAndNothingElse)
{
    const QString data = env().dataHome() + QStringLiteral("/Vantyr");
    const QString backups = data + QStringLiteral("/backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    QStringList abandoned;
    for (const QString& file : {data + QStringLiteral("/notes.json"),
                                backups + QStringLiteral("/auto-backup-notes.json")}) {
        SaveInProgress killed;
        ASSERT_TRUE(killed.start(QStringLiteral(VANTYR_ATOMIC_WRITES_PROGRAM), file));
        killed.kill();
        abandoned << killed.temporaryFile();
        ASSERT_TRUE(QFileInfo::exists(abandoned.last()));
    }
    // Stopped in the middle of a save of its own while the program starts and quits.
    SaveInProgress running;
    ASSERT_TRUE(
        running.start(QStringLiteral(VANTYR_ATOMIC_WRITES_PROGRAM), data + "/other-notes.json"));

    QProcess program;
    ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(program));
    EXPECT_TRUE(waitUntil(
        [&] { return !QFileInfo::exists(abandoned[0]) && !QFileInfo::exists(abandoned[1]); }));
    // The quit waits for the clean-up, which has looked at every file by then.
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(running.temporaryFile()));
}
