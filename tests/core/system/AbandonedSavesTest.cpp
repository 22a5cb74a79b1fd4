// What a save killed half-way leaves beside the file it wrote is removed later, and nothing else:
// the temporary file of a save that runs, in another process or in this one, stays its own.
#include "support/SaveInProgress.h"
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vantyr;
using vantyr::testing::readFile;
using vantyr::testing::SaveInProgress;

namespace {

class AbandonedSavesTest : public vantyr::testing::IsolatedTest {
protected:
    QString folder() { return env().path(QStringLiteral("data")); }
    QStringList temporaryFiles()
    {
        return QDir(folder()).entryList({QString::fromLatin1(fileops::atomicWritePrefix) + '*'},
                                        QDir::AllEntries | QDir::Hidden | QDir::System);
    }
};

} // namespace

TEST_F(AbandonedSavesTest, OnlyTheFileOfASaveThatWasKilledIsRemoved)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString file = folder() + QStringLiteral("/tags.json");
    // Something of the user's that only looks like one: not a file a write made.
    const QString folderNamedLikeOne =
        folder() + QLatin1Char('/') + fileops::atomicWritePrefix + QStringLiteral("kept");
    ASSERT_TRUE(QDir().mkpath(folderNamedLikeOne));
    const QString linkNamedLikeOne =
        folder() + QLatin1Char('/') + fileops::atomicWritePrefix + QStringLiteral("link");
    ASSERT_TRUE(QFile::link(file, linkNamedLikeOne));

    SaveInProgress save;
    ASSERT_TRUE(save.start(QStringLiteral(VANTYR_ATOMIC_WRITES_PROGRAM), file));
    const QString temporary = save.temporaryFile();
    // Another process is in the middle of this save: its file stays.
    EXPECT_EQ(fileops::removeAbandonedSaves(folder()), 0);
    EXPECT_TRUE(QFileInfo::exists(temporary));

    // Killed in the middle of it, it leaves the file for good: the next look removes it.
    save.kill();
    ASSERT_TRUE(QFileInfo::exists(temporary));
    EXPECT_EQ(fileops::removeAbandonedSaves(folder()), 1);
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(temporaryFiles(), (QStringList{QFileInfo(folderNamedLikeOne).fileName(),
                                             QFileInfo(linkNamedLikeOne).fileName()}));
    // What stands under the name is a whole earlier save, or nothing yet.
    if (QFileInfo::exists(file)) {
        EXPECT_EQ(readFile(file), QByteArray(4 * 1024 * 1024, 'x'));
    }
}

// The clean-up runs beside this process's own saves, which it never takes from them: a write
// whose file it removed before the write held it makes another, and every write goes through.
TEST_F(AbandonedSavesTest, ASaveOfThisProcessKeepsItsFileWhileTheCleanUpRuns)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString file = folder() + QStringLiteral("/favorites.json");
    std::atomic<bool> writing{true};
    std::thread cleanUp([&] {
        while (writing.load()) {
            fileops::removeAbandonedSaves(folder());
        }
    });
    int failed = 0;
    for (int i = 0; i < 400; ++i) {
        QString error;
        if (!fileops::writeAtomically(file, QByteArray::number(i), &error)) {
            ADD_FAILURE() << "write " << i << ": " << error.toStdString();
            ++failed;
        }
    }
    writing = false;
    cleanUp.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readFile(file), QByteArray::number(399));
    EXPECT_TRUE(temporaryFiles().isEmpty());
}
