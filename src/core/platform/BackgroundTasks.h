#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

// Where slow work runs. Three pools stand for the three priorities the program distinguishes:
// work a user waits for, routine work, and housekeeping that may take as long as it likes.
namespace vantyr::tasks {

enum class Priority { userInitiated, utility, background };

QThreadPool& pool(Priority priority);

template <typename Function> auto run(Priority priority, Function&& function)
{
    return QtConcurrent::run(&pool(priority), std::forward<Function>(function));
}

// Jobs that come many at a time from one thread (the pictures of every card of a new search
// result) wait in a queue that at most `workers` threads of a pool take them from in turn.
// Starting a pool task wakes a thread, which costs the thread that starts it far more than
// queueing a job does, and a few dozen wakes at once also take the cores the main thread wants.
class JobQueue {
public:
    JobQueue(Priority priority, int workers);
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;
    void push(std::function<void()> job);

private:
    void drain();

    const Priority m_priority;
    const int m_maxWorkers;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    int m_workers = 0;
};

// Gives what the heaps hold free back to the system, on a background thread: each worker thread
// allocates from a heap of its own, which keeps what is freed there for itself, so memory that
// caches dropped stays with the process until this runs.
void releaseFreeMemory();

// Blocks until every pool is idle. The program calls it on its way out, after the owners of
// background work have asked it to stop, so that no task outlives the data it reads.
void waitForAll();

// Runs body(begin, end) over [0, count) in slices of at most `grain` items on the user-initiated
// pool, with the calling thread taking slices too, and returns when every slice is done. Safe to
// call from a pool thread: a worker that never gets a thread leaves its slices to the others.
void parallelFor(qsizetype count, qsizetype grain,
                 const std::function<void(qsizetype, qsizetype)>& body);

} // namespace vantyr::tasks
