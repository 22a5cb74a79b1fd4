/*
 * Changes real folders below a test's own environment and checks what the watcher reports and how
 * many folders it watches. The fixture owns one watcher and collects its changed signals in a map
 * from root to reported paths. A test builds its tree, starts watching and waits for the first
 * walk to finish, then alters the disk and polls the map, since reports arrive later from the
 * watcher's own thread. Watch counts show whether folders were picked up, shared between roots or
 * given back. Two tests hold the watcher's thread on purpose, to make events overflow and to see
 * how a stop behaves.
 */
#include "system/InotifyWatcher.h"

#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSet>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::IsolatedTest;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

namespace {

class InotifyWatcherTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        watcher = std::make_unique<InotifyWatcher>();
        // The watcher is its own context object, so the connection ends with it and nothing is
        // written to the map after the reset in TearDown.
        QObject::connect(watcher.get(), &InotifyWatcher::changed, watcher.get(),
                         [this](const QString& root, const QStringList& paths) {
                             for (const QString& path : paths) {
                                 seen[root].insert(path);
                             }
                         });
    }
    void TearDown() override
    {
        // The watcher goes first, so that it is not watching while the base fixture takes the
        // environment down.
        watcher.reset();
        IsolatedTest::TearDown();
    }

    QString makeFolder(const QString& relative)
    {
        const QString path = env().path(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    void watch(const QString& root)
    {
        watcher->addRoot(root);
        // Without this wait the tests that read watchCount() straight afterwards would race with
        // the walk of the tree.
        watcher->waitForPendingWork();
    }
    bool waitToSee(const QString& root, const QString& path)
    {
        // value() gives an empty set for a root not reported yet and inserts nothing, so polling
        // cannot spoil a later check that a root is absent from the map.
        return waitUntil([&] { return seen.value(root).contains(path); });
    }

    std::unique_ptr<InotifyWatcher> watcher;
    // Holds sets, so repeated reports of a path merge and their order is lost. Tests clear it
    // halfway to tell new reports from earlier ones.
    QHash<QString, QSet<QString>> seen;
};

TEST_F(InotifyWatcherTest, RenamedFolderIsFollowedUnderItsNewName)
{
    const QString root = makeFolder("Fonts");
    makeFolder("Fonts/Old/Inner");
    watch(root);
    // One watch per folder, the root included: Fonts, Old and Inner.
    EXPECT_EQ(watcher->watchCount(), 3);

    ASSERT_TRUE(QDir(root).rename("Old", "New"));
    for (const QString& path : {root + "/Old", root + "/New", root + "/New/Inner"}) {
        EXPECT_TRUE(waitToSee(root, path)) << qPrintable(path);
    }
    // Starts afresh, so the path found next must come from the write below. A watcher that kept
    // the old name for Inner would report the file under Old/Inner.
    seen.clear();
    ASSERT_TRUE(writeFile(root + "/New/Inner/Face.otf", "x"));
    EXPECT_TRUE(waitToSee(root, root + "/New/Inner/Face.otf"));
    EXPECT_FALSE(seen.value(root).contains(root + "/Old/Inner/Face.otf"));
    EXPECT_EQ(watcher->watchCount(), 3);
}

TEST_F(InotifyWatcherTest, RemovedFoldersGiveTheirWatchesBack)
{
    const QString root = makeFolder("Fonts");
    makeFolder("Fonts/Gone/Deeper/Deepest");
    makeFolder("Fonts/Stays");
    watch(root);
    // Fonts, Gone, Deeper, Deepest and Stays. Removing Gone takes three away, which leaves the two
    // awaited below.
    EXPECT_EQ(watcher->watchCount(), 5);

    ASSERT_TRUE(QDir(root + "/Gone").removeRecursively());
    EXPECT_TRUE(waitToSee(root, root + "/Gone"));
    EXPECT_TRUE(waitUntil([&] { return watcher->watchCount() == 2; }));

    // Moved out of the tree: gone from the watcher too, and its later changes are not reported.
    const QString outside = makeFolder("Elsewhere");
    // A moved folder still exists, so the kernel does not end its watch as it does for a deleted
    // one. The watcher has to drop it itself for the count to reach 1.
    ASSERT_TRUE(QFile::rename(root + "/Stays", outside + "/Stays"));
    EXPECT_TRUE(waitToSee(root, root + "/Stays"));
    EXPECT_TRUE(waitUntil([&] { return watcher->watchCount() == 1; }));
}

TEST_F(InotifyWatcherTest, NestedTreesShareWatchesAndStopIndependently)
{
    const QString outer = makeFolder("Outer");
    const QString inner = makeFolder("Outer/Inner");
    makeFolder("Outer/Inner/Deep");
    makeFolder("Outer/Side");
    watch(inner);
    watch(outer);
    // Outer, Inner, Deep and Side. Separate watches for the two roots would make six: two for the
    // inner tree and four for the outer.
    EXPECT_EQ(watcher->watchCount(), 4);

    ASSERT_TRUE(writeFile(inner + "/Deep/A.otf", "a"));
    EXPECT_TRUE(waitToSee(inner, inner + "/Deep/A.otf"));
    EXPECT_TRUE(waitToSee(outer, inner + "/Deep/A.otf"));

    watcher->removeRoot(outer);
    watcher->waitForPendingWork();
    EXPECT_EQ(watcher->watchCount(), 2); // the inner tree keeps its folders
    seen.clear();
    // B is written before C, so C's arrival is a sign that B's event has been handled too. C also
    // lies below the removed outer root and must not be reported for it either.
    ASSERT_TRUE(writeFile(outer + "/Side/B.otf", "b"));
    ASSERT_TRUE(writeFile(inner + "/Deep/C.otf", "c"));
    EXPECT_TRUE(waitToSee(inner, inner + "/Deep/C.otf"));
    EXPECT_FALSE(seen.contains(outer));
}

TEST_F(InotifyWatcherTest, DeletedWatchedFolderIsReportedAndLogged)
{
    const QString root = makeFolder("Volume/Fonts");
    makeFolder("Volume/Fonts/Sub");
    vantyr::testing::LogCapture log;
    watch(root);

    ASSERT_TRUE(QDir(root).removeRecursively());
    // The root's own path stands among its reported paths when the root itself is gone.
    EXPECT_TRUE(waitToSee(root, root));
    EXPECT_TRUE(waitUntil([&] { return watcher->watchCount() == 0; }));
    EXPECT_EQ(log.count("vantyr.fileWatcher", "was moved or deleted"), 1);
}

TEST_F(InotifyWatcherTest, SymbolicLinksToFoldersAreNotFollowed)
{
    const QString root = makeFolder("Fonts");
    makeFolder("Fonts/Real");
    makeFolder("Other/Many/More");
    // One link leads back to the root and would make a walk that follows links go round in
    // circles. The other leads to a tree of three folders outside it. Neither adds to the count,
    // which stays at Fonts and Real.
    ASSERT_TRUE(QFile::link(root, root + "/Real/Loop"));
    ASSERT_TRUE(QFile::link(env().path("Other"), root + "/Out"));
    watch(root);
    EXPECT_EQ(watcher->watchCount(), 2);
}

TEST_F(InotifyWatcherTest, LostEventsMakeTheWholeTreeChangedAndNewFoldersWatched)
{
    const QString root = makeFolder("Fonts");
    const QString flat = makeFolder("Fonts/Flat");
    watch(root);
    vantyr::testing::LogCapture log;

    // Hold the watcher's thread so that more events pile up than the kernel queues (16384 by
    // default: two per new file).
    QSemaphore release;
    watcher->runOnWatcherThreadForTesting([&release] { release.acquire(); });
    for (int i = 0; i < 9000; ++i) {
        const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2.ttf").arg(flat).arg(i));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // With the default limit the queue is already full here (9000 files make 18000 events), so the
    // creation of these folders is lost as well and a new walk has to find them.
    const QString late = makeFolder("Fonts/Late/Later");
    release.release();

    EXPECT_TRUE(waitToSee(root, root));
    EXPECT_TRUE(waitToSee(root, late));
    EXPECT_EQ(log.count("vantyr.fileWatcher", "events were lost"), 1);
    // Fonts, Flat, Late and Later: folders found after the loss are added and the known ones are
    // not counted twice.
    EXPECT_EQ(watcher->watchCount(), 4);
    seen.clear();
    ASSERT_TRUE(writeFile(late + "/Found.otf", "x"));
    EXPECT_TRUE(waitToSee(root, late + "/Found.otf"));
}

// A quit ends the watcher's thread and waits for it only a while: a thread held inside a call
// that does not return (a walk of a folder on a mount that stopped answering; here an open of a
// FIFO without a writer) is left behind, and nothing the watcher saw reaches its owner any more.
// Once the call returns the thread ends.
TEST_F(InotifyWatcherTest, StoppingWaitsOnlyAWhileForAThreadHeldInACall)
{
    const QString root = makeFolder("Fonts");
    watch(root);
    const QString fifo = env().path(QStringLiteral("stalled.fifo"));
    ASSERT_TRUE(vantyr::testing::makeSpecialFile(fifo, vantyr::testing::SpecialFile::fifo));
    // Both flags are shared and the name is captured by value, because the thread may still run
    // the function after a failed assertion has left this test.
    auto inside = std::make_shared<std::atomic<bool>>(false);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    watcher->runOnWatcherThreadForTesting([name = QFile::encodeName(fifo), inside, returned] {
        inside->store(true);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        returned->store(true);
    });
    // The stop must meet a thread that is already in the call. The file written next then waits
    // unread in the kernel's queue until the open returns.
    ASSERT_TRUE(waitUntil([&] { return inside->load(); }));
    ASSERT_TRUE(writeFile(root + "/Late.otf", "x"));

    // False means that the thread had not ended within the 100 ms. The flag below confirms that it
    // is still in the open.
    EXPECT_FALSE(watcher->stop(std::chrono::milliseconds(100)));
    EXPECT_FALSE(returned->load());
    // Later requests do nothing (and reach no thread).
    watcher->addRoot(makeFolder("Other"));
    watcher->waitForPendingWork();
    EXPECT_FALSE(watcher->hasRoot(env().path("Other")));

    // The reader's open returns once the FIFO has a writer, so one is offered on each poll until
    // the thread has left the call.
    ASSERT_TRUE(waitUntil([&] {
        vantyr::testing::giveFifoAWriter(fifo);
        return returned->load();
    }));
    EXPECT_TRUE(watcher->stop(std::chrono::seconds(60)));
    EXPECT_EQ(watcher->watchCount(), 0);
    // What the thread read of the new file before it ended is dropped.
    QCoreApplication::sendPostedEvents();
    // Delivers what is still queued for this thread, so that a report that slipped through would
    // show up in the map before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen.value(root).contains(root + "/Late.otf"));
}

} // namespace
