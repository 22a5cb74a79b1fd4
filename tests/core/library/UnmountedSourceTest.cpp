#include "LibraryModelTestSupport.h"

#include "support/ChildProcess.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace vantyr;
using vantyr::testing::FreshProcess;
using vantyr::testing::LibraryModelTest;
using vantyr::testing::mountTmpfs;
using vantyr::testing::waitUntil;

// A source that is a disk of its own, unmounted while the program runs and while one of its
// fonts is still open (as the previews hold the fonts they draw, so that the file system says
// nothing until the last one closes): its fonts leave the library and the source shows as
// unavailable, as a folder on a volume that is not there. Mounted again, it comes back.
class UnmountedSource : public LibraryModelTest {
protected:
    static constexpr qint64 kDiskSize = 8 * 1024 * 1024;
};

TEST_F(UnmountedSource, LeavesTheLibraryAndShowsAsUnavailableUntilItIsBack)
{
    VANTYR_RUN_IN_FRESH_PROCESS(FreshProcess::withPrivateMounts);
    const QString disk = env().path("Disk");
    QDir().mkpath(disk);
    if (!mountTmpfs(disk, kDiskSize)) {
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    }
    ASSERT_TRUE(copyFont("DejaVuSans.ttf", disk + "/DejaVuSans.ttf"));
    ASSERT_TRUE(copyFont("DejaVuSerif.ttf", disk + "/DejaVuSerif.ttf"));
    const QUrl source = FileURL::fromFolderPath(disk);
    FontLibraryViewModel& model = makeModel();
    model.addFolder(source);
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_EQ(postScriptNames(model.allFontsCache()), (QStringList{"DejaVuSans", "DejaVuSerif"}));
    FileWatcherService::shared().waitForPendingWorkForTesting();
    EXPECT_FALSE(model.unavailableSources().contains(source));

    QFile held(disk + "/DejaVuSans.ttf");
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::umount2(QFile::encodeName(disk).constData(), MNT_DETACH), 0);
    EXPECT_TRUE(waitUntil([&] {
        return model.allFontsCache().isEmpty() && model.unavailableSources().contains(source);
    }));
    // The folder it was mounted on is still there, empty.
    EXPECT_TRUE(QFileInfo(disk).isDir());

    ASSERT_TRUE(mountTmpfs(disk, kDiskSize));
    ASSERT_TRUE(copyFont("DejaVuSansMono.ttf", disk + "/DejaVuSansMono.ttf"));
    EXPECT_TRUE(waitUntil([&] {
        return postScriptNames(model.allFontsCache()) == QStringList{"DejaVuSansMono"} &&
               !model.unavailableSources().contains(source);
    }));
    held.close();
    ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}
