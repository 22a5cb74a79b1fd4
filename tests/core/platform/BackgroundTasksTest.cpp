#include "platform/BackgroundTasks.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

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
