/*
 * Exercises the hand-over between two starts of the program: the first listens on a local socket,
 * and a later one sends it file paths as JSON and reads back a one-line reply. The primary mostly
 * lives on the test's main thread and answers from its event loop, so clients that need a reply
 * run on worker threads while the main thread waits. Accepted paths come out through
 * activationRequested, which a QSignalSpy made before the first request records. The race test
 * instead gives both instances threads of their own and lines them up with latches.
 */
#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <latch>

using namespace vantyr;

class SingleInstanceTest : public vantyr::testing::IsolatedTest {};

namespace {
// Runs the forwarding client on a worker thread so that the primary's event loop can answer.
bool forwardFromThread(const QStringList& paths)
{
    bool ok = false;
    QThread* thread =
        QThread::create([&] { ok = SingleInstance::forwardToRunningInstance(paths, 3000); });
    thread->start();
    // The client has 3000 ms to get its answer, so 5000 ms lets it fail by itself first. The
    // wait() that follows blocks until the thread has ended, which must happen before ok is read
    // and before the captured locals go out of scope.
    vantyr::testing::waitUntil([&] { return thread->isFinished(); }, 5000);
    thread->wait();
    delete thread;
    return ok;
}
} // namespace

TEST_F(SingleInstanceTest, SecondStartHandsItsFilesToTheFirst)
{
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    EXPECT_TRUE(SingleInstance::socketPath().startsWith(env().runtimeHome()));
    QSignalSpy spy(&primary, &SingleInstance::activationRequested);

    EXPECT_TRUE(forwardFromThread({"/fonts/A.otf", "/fonts/My Pack.vantyr"}));
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(),
              (QStringList{"/fonts/A.otf", "/fonts/My Pack.vantyr"}));

    // A start without files only asks to be shown.
    EXPECT_TRUE(forwardFromThread({}));
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 2; }));
    EXPECT_TRUE(spy.at(1).at(0).toStringList().isEmpty());

    // While the first runs, a second cannot become the primary.
    SingleInstance second;
    EXPECT_FALSE(second.listen());
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedRunIsReplacedAndNoServerMeansNoForward)
{
    EXPECT_FALSE(SingleInstance::forwardToRunningInstance({"/a.ttf"}, 300));
    // A socket file that nobody listens on any more.
    vantyr::testing::writeFile(SingleInstance::socketPath(), "stale");
    SingleInstance primary;
    EXPECT_TRUE(primary.listen());
    EXPECT_TRUE(primary.isListening());
}

// Two starts at the same moment: one becomes the primary and keeps its socket, the other finds it.
TEST_F(SingleInstanceTest, SimultaneousStartsMakeOnePrimary)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::latch started(2);
        std::latch listened(2);
        // Keeps both instances alive until the probe is done. Without it, thread 1 could destroy a
        // primary it holds while thread 0 is still connecting, and primaryAnswers would be false
        // by chance.
        std::latch checked(1);
        bool becamePrimary[2] = {false, false};
        bool primaryAnswers = false;
        QList<QThread*> threads;
        for (int i = 0; i < 2; ++i) {
            threads << QThread::create([&, i] {
                SingleInstance instance;
                started.arrive_and_wait();
                becamePrimary[i] = instance.listen();
                listened.arrive_and_wait();
                if (i == 0) {
                    QLocalSocket probe;
                    probe.connectToServer(SingleInstance::socketPath());
                    primaryAnswers = probe.waitForConnected(1000);
                    checked.count_down();
                }
                checked.wait();
            });
            threads.last()->start();
        }
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        // The two must differ: both true would mean two primaries, both false would mean none.
        EXPECT_NE(becamePrimary[0], becamePrimary[1]);
        EXPECT_TRUE(primaryAnswers);
    }
}

TEST_F(SingleInstanceTest, MalformedRequestsAreRefusedAndRelativePathsDropped)
{
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    QSignalSpy spy(&primary, &SingleInstance::activationRequested);
    struct Case {
        QByteArray request;
        QByteArray reply;
    };
    // The first three are refused whole: no JSON, "open" as a string, and a list of numbers. The
    // fourth is accepted although one path is relative; that path is dropped and "/abs/b.ttf" is
    // still delivered.
    const Case cases[] = {
        {"not json\n", "{\"ok\":false}"},
        {"{\"open\": \"/a.ttf\"}\n", "{\"ok\":false}"},
        {"{\"open\": [1, 2]}\n", "{\"ok\":false}"},
        {"{\"open\": [\"relative/a.ttf\", \"/abs/b.ttf\"]}\n", "{\"ok\":true}"},
    };
    for (const Case& c : cases) {
        QByteArray reply;
        QThread* thread = QThread::create([&] {
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::socketPath());
            if (!socket.waitForConnected(2000)) {
                return;
            }
            socket.write(c.request);
            socket.waitForBytesWritten(2000);
            // A reply may arrive in pieces, so this reads on until a whole line is there or 2000
            // ms pass without new data.
            while (!socket.canReadLine() && socket.waitForReadyRead(2000)) {
            }
            reply = socket.readLine().trimmed();
        });
        thread->start();
        vantyr::testing::waitUntil([&] { return thread->isFinished(); }, 5000);
        thread->wait();
        delete thread;
        EXPECT_EQ(reply, c.reply) << c.request.constData();
    }
    // Four requests lead to one signal. Had a refused request emitted one too, it would stand at
    // index 0 in place of the accepted path.
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{"/abs/b.ttf"});
}
