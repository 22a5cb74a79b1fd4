#include "basics/BackgroundTasks.h"
#include "support/TestEnvironment.h"
#include "support/ThreadWaits.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace vantyr;
using namespace std::chrono_literals;

// Many jobs pushed at once all run, never more of them at a time than the queue's workers, and
// as many as that side by side.
TEST(JobQueueTest, RunsEveryJobOnAtMostItsWorkersAtOnce)
{
    constexpr int workers = 3;
    constexpr int jobs = 40;
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int most = 0;
        int done = 0;
        bool released = false;
    };
    auto state = std::make_shared<State>();
    auto queue = std::make_shared<tasks::JobQueue>(tasks::Priority::userInitiated, workers);
    for (int i = 0; i < jobs; ++i) {
        queue->push([state] {
            std::unique_lock lock(state->mutex);
            ++state->running;
            state->most = std::max(state->most, state->running);
            state->changed.notify_all();
            // The jobs wait until the test has seen the workers side by side.
            state->changed.wait(lock, [&] { return state->released; });
            --state->running;
            ++state->done;
            state->changed.notify_all();
        });
    }
    bool sideBySide = false;
    bool allDone = false;
    {
        std::unique_lock lock(state->mutex);
        sideBySide = state->changed.wait_for(lock, 60s, [&] { return state->running == workers; });
        state->released = true;
        state->changed.notify_all();
        allDone = state->changed.wait_for(lock, 60s, [&] { return state->done == jobs; });
    }
    // The workers leave the queue before it goes.
    tasks::pool(tasks::Priority::userInitiated).waitForDone();
    EXPECT_TRUE(sideBySide);
    EXPECT_TRUE(allDone);
    EXPECT_EQ(state->most, workers);
}

// Picture jobs run on threads of Qt's shared pool, where Qt's own image code (conversions,
// smooth scaling, large fills) works on the calling thread instead of splitting the work over
// that pool, whose threads the main thread's painter waits for.
TEST(ImageJobsTest, RunOnThreadsOfQtsSharedPool)
{
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        int jobs = 0;
        int onSharedPool = 0;
    };
    auto state = std::make_shared<State>();
    constexpr int jobs = 6;
    for (int i = 0; i < jobs; ++i) {
        tasks::imageJobs().push([state] {
            const bool shared = QThreadPool::globalInstance()->contains(QThread::currentThread());
            std::lock_guard lock(state->mutex);
            ++state->jobs;
            state->onSharedPool += shared ? 1 : 0;
            state->done.notify_all();
        });
    }
    std::unique_lock lock(state->mutex);
    ASSERT_TRUE(state->done.wait_for(lock, 60s, [&] { return state->jobs == jobs; }));
    EXPECT_EQ(state->onSharedPool, jobs);
}

// A pool's thread that has run its task waits for the next one with no deadline, in every pool
// the program's work runs on: Qt ends a pool's idle thread 30 s after its last task, which woke
// a window at rest (ending the few dozen threads a burst of previews leaves took a tick or more).
TEST(PoolThreadsTest, WaitForTheirNextTaskWithoutADeadline)
{
    using tasks::Priority;
    const std::pair<const char*, QThreadPool*> pools[] = {
        {"user-initiated", &tasks::pool(Priority::userInitiated)},
        {"utility", &tasks::pool(Priority::utility)},
        {"background", &tasks::pool(Priority::background)},
        {"drawing", &tasks::pool(Priority::drawing)},
        {"scanning", &tasks::pool(Priority::scanning)},
        {"copying", &tasks::pool(Priority::copying)},
        // The picture jobs' and Qt's own image work's.
        {"Qt's shared pool", QThreadPool::globalInstance()}};
    for (const auto& [name, pool] : pools) {
        SCOPED_TRACE(name);
        // Waited for through a promise: a wait for a future may run its task itself.
        auto ran = std::make_shared<std::promise<QThread*>>();
        std::future<QThread*> worker = ran->get_future();
        pool->start([ran] { ran->set_value(QThread::currentThread()); });
        ASSERT_EQ(worker.wait_for(60s), std::future_status::ready);
        ASSERT_TRUE(pool->contains(worker.get()));
        ASSERT_TRUE(vantyr::testing::waitUntil(vantyr::testing::everyOtherThreadAsleep));
        const QStringList due = vantyr::testing::threadsDueToWake();
        EXPECT_TRUE(due.isEmpty()) << due.join(QLatin1Char('\n')).toStdString();
    }
}

// A quit waits for all work but the work on the user's files where they lie (the drawing of
// previews, the library's scans, the copies of the user's files) to the end, and for that only a
// while: a worker stuck opening a FIFO (as one is on a mount that stopped answering) is left
// behind, and told, once everything else is done.
TEST(WaitForAllTest, LeavesAWorkerThatOnlyReadsStuckInAReadBehind)
{
    const std::pair<tasks::Priority, const char*> pools[] = {
        {tasks::Priority::drawing, "drawing"},
        {tasks::Priority::scanning, "scanning"},
        {tasks::Priority::copying, "copying"},
    };
    for (const auto& [reading, poolName] : pools) {
        SCOPED_TRACE(poolName);
        vantyr::testing::ScopedHome home;
        const QString fifo = home.path(QStringLiteral("stalled.ttf"));
        ASSERT_TRUE(vantyr::testing::makeSpecialFile(fifo, vantyr::testing::SpecialFile::fifo));
        const QByteArray name = QFile::encodeName(fifo);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        static_cast<void>(tasks::run(reading, [name, started, finished] {
            started->store(true);
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
            finished->store(true);
        }));
        // Work of the other pools, still running when the quit begins, is done when it ends.
        auto saved = std::make_shared<std::atomic<bool>>(false);
        static_cast<void>(tasks::run(tasks::Priority::utility, [started, saved] {
            while (!started->load()) {
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(100ms);
            saved->store(true);
        }));
        // The wait runs beside the test, which gives the FIFO a writer once the wait is over, or
        // when it has not ended by a generous deadline: then it fails instead of hanging.
        std::promise<bool> waited;
        std::future<bool> outcome = waited.get_future();
        std::thread quit([&] { waited.set_value(tasks::waitForAll(200ms)); });
        const bool inTime = outcome.wait_for(60s) == std::future_status::ready;
        bool stillReading = false;
        if (inTime) {
            stillReading = !finished->load();
            EXPECT_FALSE(outcome.get());
            EXPECT_TRUE(saved->load());
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!finished->load() && std::chrono::steady_clock::now() < deadline) {
            vantyr::testing::giveFifoAWriter(fifo);
            std::this_thread::sleep_for(10ms);
        }
        quit.join();
        EXPECT_TRUE(inTime) << "the quit waited for the stuck worker";
        EXPECT_TRUE(stillReading);
        // Once the FIFO has a writer, the worker is done, and so is the next wait.
        EXPECT_TRUE(finished->load());
        EXPECT_TRUE(tasks::waitForAll(60s));
    }
}

// Work that only reads may hand work to the other pools as it ends (a scan's lists to be
// indexed or freed): a quit that found those pools idle before waits for that work too. The scan
// ends only once the quit has found the other pools idle and turned to the reading ones, and the
// work it hands on ends only once the quit has found it running: a quit that did not look at the
// other pools again would be back while that work still runs.
TEST(WaitForAllTest, WaitsForWhatReadingWorkHandsOnAsItEnds)
{
    std::promise<void> turnedToReading;
    std::promise<void> foundHandedOn;
    std::atomic<bool> turned = false;
    std::atomic<bool> found = false;
    tasks::setQuitWaitObserverForTesting([&](tasks::QuitWaitStep step) {
        if (step == tasks::QuitWaitStep::readingWork && !turned.exchange(true)) {
            turnedToReading.set_value();
        } else if (step == tasks::QuitWaitStep::handedOnWork && !found.exchange(true)) {
            foundHandedOn.set_value();
        }
    });
    auto handedOn = std::make_shared<std::atomic<bool>>(false);
    static_cast<void>(tasks::run(
        tasks::Priority::scanning, [gate = turnedToReading.get_future().share(),
                                    release = foundHandedOn.get_future().share(), handedOn] {
            gate.wait();
            static_cast<void>(tasks::run(tasks::Priority::background, [release, handedOn] {
                release.wait();
                handedOn->store(true);
            }));
        }));
    std::promise<bool> waited;
    std::future<bool> outcome = waited.get_future();
    std::thread quit([&] { waited.set_value(tasks::waitForAll(60s)); });
    const bool back = outcome.wait_for(120s) == std::future_status::ready;
    const bool handedOnWhenBack = handedOn->load();
    // A quit that came back too early leaves the handed-on work waiting: it is let go here.
    if (!found.exchange(true)) {
        foundHandedOn.set_value();
    }
    quit.join();
    tasks::setQuitWaitObserverForTesting({});
    EXPECT_TRUE(back);
    EXPECT_TRUE(outcome.get());
    EXPECT_TRUE(handedOnWhenBack) << "the quit came back before the work handed on was done";
    EXPECT_TRUE(tasks::waitForAll(60s));
}
