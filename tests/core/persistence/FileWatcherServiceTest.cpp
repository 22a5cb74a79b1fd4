/*
 * Runs the folder watcher against real folders and checks which changes it reports, under which
 * watched folder, on which thread, and when it has to stay silent. The fixture gives each test a
 * fresh shared service whose callback fills a Recorder. Tests start watching, wait for the setup
 * to finish, change files and then wait until the record shows the expected paths. Silence cannot
 * be waited for, so several tests make a later marker change and, once it has arrived, check that
 * the unwanted one is missing.
 */
#include "persistence/FileWatcherService.h"

#include "basics/FileURL.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using vantyr::testing::IsolatedTest;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

namespace {

// Collects what the folder-change callback receives.
struct Recorder {
    // One delivery: the watched folder it belongs to and the batch of paths that changed below it.
    struct Call {
        QUrl folder;
        QList<QUrl> changed;
    };
    QList<Call> calls;
    // Once false it stays false, so a single delivery on another thread is remembered. It is also
    // true when nothing arrived, so it says something only after a change was seen.
    bool allOnMainThread = true;

    // The callback holds a pointer to this Recorder, which therefore has to outlive it and stay at
    // the same address.
    FileWatcherService::FolderChangeHandler handler()
    {
        return [this](const QUrl& folder, const QList<QUrl>& changed) {
            allOnMainThread = allOnMainThread &&
                              QThread::currentThread() == QCoreApplication::instance()->thread();
            calls.append({folder, changed});
        };
    }
    // An empty folder matches deliveries from any watched folder. The path has to match a reported
    // URL exactly; a change reported for its parent does not count.
    bool saw(const QString& path, const QUrl& folder = QUrl()) const
    {
        const QUrl url = FileURL::fromPath(path);
        for (const Call& call : calls) {
            if ((folder.isEmpty() || call.folder == folder) && call.changed.contains(url)) {
                return true;
            }
        }
        return false;
    }
    bool sawAnythingFrom(const QUrl& folder) const
    {
        for (const Call& call : calls) {
            if (call.folder == folder) {
                return true;
            }
        }
        return false;
    }
    // Merges the batches into one set, so a path reported several times counts once.
    QSet<QString> allPaths() const
    {
        QSet<QString> paths;
        for (const Call& call : calls) {
            for (const QUrl& url : call.changed) {
                paths.insert(url.toLocalFile());
            }
        }
        return paths;
    }
};

class FileWatcherServiceTest : public IsolatedTest {
protected:
    // The order matters: the isolated environment comes first, then the service left from earlier
    // is dropped, and only then is the callback set, because a reset after it would lose it.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FileWatcherService::resetSharedForTesting();
        watcher().setOnFolderChanged(&owner, recorder.handler());
    }
    // Mirrors SetUp: the service ends while the recorder its callback points to, and the test
    // environment, still exist.
    void TearDown() override
    {
        FileWatcherService::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // Looked up on each call and not kept, because a reset or a shutdown puts a new service in
    // place of the old one.
    static FileWatcherService& watcher() { return FileWatcherService::shared(); }

    QString makeFolder(const QString& relative)
    {
        const QString path = env().path(relative);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Starts watching and waits until the folders are set up, so that a change made next is a
    // change after watching began.
    QUrl watch(const QString& path)
    {
        const QUrl url = FileURL::fromFolderPath(path);
        watcher().startWatching(url);
        watcher().waitForPendingWorkForTesting();
        return url;
    }
    // Searches the whole record, so a path reported earlier satisfies it at once. A test that
    // expects the same path again has to clear the calls first.
    bool waitToSee(const QString& path)
    {
        return waitUntil([&] { return recorder.saw(path); });
    }

    // The callback is registered in this object's name and is meant to live no longer than it.
    QObject owner;
    Recorder recorder;
};

TEST_F(FileWatcherServiceTest, SeesFilesAddedRenamedAndRemovedInANestedFolderMadeAfterWatchingBegan)
{
    const QString root = makeFolder("Fonts");
    const QUrl rootURL = watch(root);

    const QString nested = root + "/Serif/Text/Book";
    ASSERT_TRUE(QDir().mkpath(nested));
    // Waits for the deepest of the three new folders, so the watcher has followed the chain down
    // before files change in it.
    ASSERT_TRUE(waitToSee(nested));
    EXPECT_TRUE(recorder.saw(root + "/Serif"));

    struct Step {
        const char* what;
        std::function<bool()> change;
        QStringList expected;
    };
    const QString first = nested + "/Book.ttf";
    const QString renamed = nested + "/Book Regular.ttf";
    // The steps build on one another: the rename needs the added file, and the removal needs the
    // renamed one. A rename has to report both the old and the new path.
    const std::vector<Step> steps = {
        {"added", [&] { return writeFile(first, "font"); }, {first}},
        {"renamed", [&] { return QFile::rename(first, renamed); }, {first, renamed}},
        {"removed", [&] { return QFile::remove(renamed); }, {renamed}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Without this, the rename step would find the old path in the record of the step that
        // added it.
        recorder.calls.clear();
        ASSERT_TRUE(step.change());
        for (const QString& path : step.expected) {
            EXPECT_TRUE(waitToSee(path)) << qPrintable(path);
        }
        // Changes deep in the tree are reported under the folder that was passed to startWatching,
        // not under the subfolder they happened in.
        for (const auto& call : recorder.calls) {
            EXPECT_EQ(call.folder, rootURL);
        }
    }
    EXPECT_TRUE(recorder.allOnMainThread);
}

TEST_F(FileWatcherServiceTest, FolderMovedInReportsWhatItHeldAndIsWatchedFromThenOn)
{
    const QString root = makeFolder("Library");
    watch(root);
    // Made outside the watched tree, so that none of its entries ever caused an event there.
    const QString outside = makeFolder("Downloads/Pack/Family/Italic");
    ASSERT_TRUE(writeFile(env().path("Downloads/Pack/A.otf"), "a"));
    ASSERT_TRUE(writeFile(outside + "/B.otf", "b"));

    // The move changes a single entry of the watched root. The four entries inside Pack did not
    // change themselves, so they are reported only if the watcher looks into the folder that
    // arrived.
    ASSERT_TRUE(QFile::rename(env().path("Downloads/Pack"), root + "/Pack"));
    for (const QString& path : {root + "/Pack", root + "/Pack/A.otf", root + "/Pack/Family",
                                root + "/Pack/Family/Italic", root + "/Pack/Family/Italic/B.otf"}) {
        EXPECT_TRUE(waitToSee(path)) << qPrintable(path);
    }

    // Written two levels below the moved folder, so it shows that the inner folders are watched
    // too, and not just listed once.
    const QString later = root + "/Pack/Family/Italic/C.otf";
    ASSERT_TRUE(writeFile(later, "c"));
    EXPECT_TRUE(waitToSee(later));
}

TEST_F(FileWatcherServiceTest, StartingTwiceWatchesOnceAndStoppingEndsDelivery)
{
    const QString first = makeFolder("First");
    const QString second = makeFolder("Second");
    const QUrl firstURL = watch(first);
    watch(first); // already watched: nothing changes
    EXPECT_EQ(watcher().watchedFolders(), QList<QUrl>{firstURL});

    ASSERT_TRUE(writeFile(first + "/Before.ttf", "x"));
    ASSERT_TRUE(waitToSee(first + "/Before.ttf"));
    // One file gives one delivery; a second watch on the same folder could have delivered it
    // twice.
    EXPECT_EQ(recorder.calls.size(), 1);

    watcher().stopWatching(firstURL);
    watcher().stopWatching(firstURL); // not watched any more: nothing happens
    EXPECT_FALSE(watcher().isWatching(firstURL));
    recorder.calls.clear();
    // The second folder's change comes after the first folder's in time, so once it is seen,
    // anything the first folder still produced would have been seen too.
    const QUrl secondURL = watch(second);
    ASSERT_TRUE(writeFile(first + "/After.ttf", "x"));
    ASSERT_TRUE(writeFile(second + "/Marker.ttf", "x"));
    ASSERT_TRUE(waitToSee(second + "/Marker.ttf"));
    // Together with the next check this shows that the silence belongs to the stopped folder and
    // not to the whole service.
    EXPECT_FALSE(recorder.sawAnythingFrom(firstURL));
    EXPECT_TRUE(recorder.sawAnythingFrom(secondURL));
}

// A quit ends the shared service whole: its thread ends, and whatever uses the service later
// gets a new one that watches again.
TEST_F(FileWatcherServiceTest, ShuttingDownAtAQuitEndsTheServiceAndALaterUseStartsAfresh)
{
    const QString folder = makeFolder("Fonts");
    const QUrl url = watch(folder);
    // True means that the service ended within the 60 seconds allowed.
    EXPECT_TRUE(FileWatcherService::shutDownShared(std::chrono::seconds(60)));
    // This call to watcher() already creates the new service, which knows nothing of the folder
    // watched before.
    EXPECT_FALSE(watcher().isWatching(url));

    // The callback went with the old service, so it has to be set again.
    watcher().setOnFolderChanged(&owner, recorder.handler());
    watch(folder);
    ASSERT_TRUE(writeFile(folder + "/After.ttf", "x"));
    EXPECT_TRUE(waitToSee(folder + "/After.ttf"));
}

TEST_F(FileWatcherServiceTest, StoppingDropsChangesAlreadyCollected)
{
    const QString root = makeFolder("Busy");
    const QUrl rootURL = watch(root);
    ASSERT_TRUE(writeFile(root + "/Pending.ttf", "x"));
    // Stopped within the collection interval: the pending change must not arrive afterwards.
    watcher().stopWatching(rootURL);
    const QString other = makeFolder("Other");
    watch(other);
    ASSERT_TRUE(writeFile(other + "/Marker.ttf", "x"));
    ASSERT_TRUE(waitToSee(other + "/Marker.ttf"));
    // The marker was written after the pending file, so a change still on its way would have been
    // recorded by now.
    EXPECT_FALSE(recorder.sawAnythingFrom(rootURL));
}

TEST_F(FileWatcherServiceTest, TwoWatchedFoldersReportTheirOwnChangesOnTheMainThread)
{
    const QString a = makeFolder("A");
    const QString b = makeFolder("B");
    const QUrl aURL = watch(a);
    const QUrl bURL = watch(b);

    // The subfolder x is not there when watching begins, so its file must be found in a new folder
    // and still be reported under A.
    ASSERT_TRUE(writeFile(a + "/x/One.otf", "1"));
    ASSERT_TRUE(writeFile(b + "/Two.otf", "2"));
    // Waits for both at once, since the order in which the two folders report is not fixed. The
    // folder argument also ties each path to its own root.
    ASSERT_TRUE(waitUntil([&] {
        return recorder.saw(a + "/x/One.otf", aURL) && recorder.saw(b + "/Two.otf", bURL);
    }));
    EXPECT_FALSE(recorder.saw(a + "/x/One.otf", bURL));
    EXPECT_FALSE(recorder.saw(b + "/Two.otf", aURL));
    EXPECT_TRUE(recorder.allOnMainThread);
}

TEST_F(FileWatcherServiceTest, ManyNewFoldersLoseNoEventsAndAreCoalesced)
{
    const QString root = makeFolder("Big");
    watch(root);

    // Made as fast as possible right after watching began: most folders get their files before
    // the watcher has added a watch for them.
    QSet<QString> expected;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 10; ++j) {
            const QString dir = QStringLiteral("%1/Family %2/Style %3").arg(root).arg(i).arg(j);
            ASSERT_TRUE(QDir().mkpath(dir));
            expected.insert(dir);
            // The same family folder is inserted ten times, but the set keeps it once: 20
            // families, 20 * 10 = 200 styles and 200 * 3 = 600 files make 820 entries.
            expected.insert(QStringLiteral("%1/Family %2").arg(root).arg(i));
            for (int k = 0; k < 3; ++k) {
                const QString file = QStringLiteral("%1/Face %2.ttf").arg(dir).arg(k);
                ASSERT_TRUE(writeFile(file, "f"));
                expected.insert(file);
            }
        }
    }
    // Asks whether the expected paths are a subset of those seen, so extra reports do no harm. The
    // difference below is there to name a missing path when the wait fails.
    EXPECT_TRUE(waitUntil([&] { return recorder.allPaths().contains(expected); }));
    const QSet<QString> missing = expected - recorder.allPaths();
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing, e.g. "
                                   << qPrintable(missing.isEmpty() ? QString() : *missing.begin());
    // 820 entries made in a burst arrive in a few batches, not one call each.
    EXPECT_LT(recorder.calls.size(), 100);
}

TEST_F(FileWatcherServiceTest, WatchLimitIsLoggedOncePerFolderAndWatchingGoesOn)
{
    const QString root = makeFolder("Huge");
    for (int i = 0; i < 12; ++i) {
        makeFolder(QStringLiteral("Huge/Sub %1").arg(i));
    }
    const QString small = makeFolder("Small/Inner");
    // Created before watching starts, so that a message logged during the setup is counted.
    vantyr::testing::LogCapture log;
    // Huge has 1 + 12 = 13 folders, so with a limit of 4 some of them have to go without a watch.
    watcher().setWatchLimitForTesting(4);
    const QUrl rootURL = watch(root);

    const QString message = QStringLiteral("limit of folder watches");
    // Several subfolders are refused, yet the message appears once for the watched folder as a
    // whole.
    EXPECT_EQ(log.count("vantyr.fileWatcher", message), 1);
    // The folders that did get a watch still report.
    ASSERT_TRUE(writeFile(root + "/Loose.ttf", "x"));
    EXPECT_TRUE(waitToSee(root + "/Loose.ttf"));
    // A new folder cannot get a watch either; its appearance is still reported, and the limit is
    // not logged again for the same folder.
    ASSERT_TRUE(QDir().mkpath(root + "/Newer"));
    EXPECT_TRUE(waitToSee(root + "/Newer"));
    EXPECT_EQ(log.count("vantyr.fileWatcher", message), 1);

    // Once watches are freed, watching works in full again.
    watcher().stopWatching(rootURL);
    // Small and Inner are just two folders and fit within the limit of 4, provided that stopping
    // Huge gave its watches back.
    watch(env().path("Small"));
    EXPECT_EQ(log.count("vantyr.fileWatcher", message), 1);
    // Lies in the inner folder, so its report shows that the subfolder got a watch as well.
    ASSERT_TRUE(writeFile(small + "/Deep.ttf", "x"));
    EXPECT_TRUE(waitToSee(small + "/Deep.ttf"));
}

TEST_F(FileWatcherServiceTest, OnlyTheLastCallbackReceivesChangesUntilItsOwnerGoesAway)
{
    // Declared before its owner and so destroyed after it: even when an ASSERT leaves the test
    // early, the owner goes first and the callback does not outlast the recorder it writes to.
    Recorder later;
    auto laterOwner = std::make_unique<QObject>();
    watcher().setOnFolderChanged(laterOwner.get(), later.handler());
    const QString root = makeFolder("Shared");
    watch(root);

    ASSERT_TRUE(writeFile(root + "/One.ttf", "1"));
    ASSERT_TRUE(waitUntil([&] { return later.saw(root + "/One.ttf"); }));
    // The callback from SetUp was replaced, not joined, by the later one.
    EXPECT_TRUE(recorder.calls.isEmpty());

    // The window that set the callback is gone: its callback must not run any more.
    laterOwner.reset();
    ASSERT_TRUE(writeFile(root + "/Two.ttf", "2"));
    const QString other = makeFolder("Other");
    watch(other);
    // Set again so that the marker can be seen. Whether this recorder also gets Two.ttf is left
    // open; the check below concerns the later one alone.
    watcher().setOnFolderChanged(&owner, recorder.handler());
    ASSERT_TRUE(writeFile(other + "/Marker.ttf", "x"));
    ASSERT_TRUE(waitToSee(other + "/Marker.ttf"));
    EXPECT_FALSE(later.saw(root + "/Two.ttf"));
}

TEST_F(FileWatcherServiceTest, FoldersThatCannotBeWatchedAreOnlyLogged)
{
    vantyr::testing::LogCapture log;
    // The folder is not created, as if its drive had been removed.
    const QUrl missing = FileURL::fromFolderPath(env().path("Unplugged/Fonts"));
    watch(missing.toLocalFile());
    EXPECT_EQ(log.count("vantyr.fileWatcher", "Cannot watch"), 1);

    ASSERT_TRUE(writeFile(env().path("NotAFolder.ttf"), "x"));
    watch(env().path("NotAFolder.ttf"));
    EXPECT_EQ(log.count("vantyr.fileWatcher", "NotAFolder.ttf"), 1);

    const QUrl remote(QStringLiteral("https://example.com/fonts"));
    // Called directly, because watch() builds a file URL from a path and could not pass on a web
    // address.
    watcher().startWatching(remote);
    EXPECT_FALSE(watcher().isWatching(remote));
    // The count covers the whole test: the missing folder, the plain file and the remote address
    // give one message each.
    EXPECT_EQ(log.count("vantyr.fileWatcher", "Cannot watch"), 3);

    // Nothing else is affected.
    const QString root = makeFolder("Fine");
    watch(root);
    ASSERT_TRUE(writeFile(root + "/Ok.ttf", "x"));
    EXPECT_TRUE(waitToSee(root + "/Ok.ttf"));
}

} // namespace
