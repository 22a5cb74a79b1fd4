#include "platform/BackgroundTasks.h"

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
