#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// Where slow work runs. Three pools stand for the three priorities the program distinguishes:
// work a user waits for, routine work, and housekeeping that may take as long as it likes. Three
// more run work that a user waits for too but that reads the user's files where they lie: the
// drawing of font previews, the library's scans and the copies of the user's files.
namespace vantyr::tasks {

enum class Priority {
    userInitiated,
    utility,
    background,
    // Making font previews from their files (opening, shaping). It writes nothing and holds
    // nothing that must be finished, so a quit waits for it only a while (waitForAll): a worker
    // stuck reading a file on a mount that no longer answers (a stalled network or FUSE file
    // system) is left behind. Apart from the other work a user waits for, so that such workers
    // hold up none of it.
    drawing,
    // Walking the library's source folders and reading their font files: the library's scan
    // (the walk, the reading of new and changed files and the lists made of what they hold) and
    // the listings of a source's folders. A source may lie on such a mount and stop answering
    // part-way. This work writes nothing either (what it finds is handed to the main thread,
    // which saves it) and holds no lock that anything else waits for, so a quit waits for it as
    // for drawing: a scan left behind is dropped with what it found, the library's cache stays
    // as the last finished scan left it, and the next start scans again. A pool of its own, so
    // that workers stuck on a mount take no thread from the drawing of previews.
    scanning,
    // Copying the user's files from where they lie: the import's copies into the library's
    // folder, a pack's unpacking, an export, files dropped on a source folder. What is copied may
    // lie on such a mount and stop answering part of the way. A copy takes its name only once it
    // is whole (fileops::copyFile), a new pack folder only once it is complete, and nothing this
    // work does is recorded until the main thread takes what it delivered (the import's cut-short
    // record takes only the files it finished), so a quit waits for it as for drawing: a copy
    // left behind leaves no file the library or its data files name. A pool of its own, so that
    // workers stuck on a mount take no thread from the scans or the previews.
    copying,
};

QThreadPool& pool(Priority priority);

// Lets the threads that `pool` makes from now on wait for work for good once idle. Qt ends a
// pool's thread 30 s after its last task, and each ending wakes the resting process: the thread
// closes its event dispatcher, gives its stack back and leaves, 10 to 40 ms of a core for the
// few dozen threads that a burst of previews or a scan leaves idle, in a window where nothing
// happens (the next burst then makes them again). An idle thread costs only the few dozen KiB of
// stack and heap it touched. Every pool of the program's keeps its threads: these, the parser's,
// the Adobe queue's and Qt's shared pool (as the application object is made, before anything
// runs on it).
void keepIdleThreads(QThreadPool& pool);

template <typename Function> auto run(Priority priority, Function&& function)
{
    return QtConcurrent::run(&pool(priority), std::forward<Function>(function));
}

// Jobs that come many at a time from one thread (the pictures of every card of a new search
// result) wait in a queue that at most `workers` threads of a pool take them from in turn.
// Starting a pool task wakes a thread (and may first have to make one), which costs the thread
// that starts it far more than queueing a job does, and a few dozen wakes at once also take the
// cores the main thread wants. So the pushing thread starts a worker only when no started worker
// has yet to take its first job; a worker that takes a job and leaves more waiting starts the
// next one.
class JobQueue {
public:
    JobQueue(Priority priority, int workers);
    JobQueue(QThreadPool& pool, int workers);
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;
    void push(std::function<void()> job);

private:
    void startWorker();
    void drain();

    QThreadPool& m_pool;
    const int m_maxWorkers;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    int m_workers = 0;
    // Workers started that have not taken their first job yet.
    int m_starting = 0;
};

// Decoding, scaling and drawing pictures (covers and the gallery's cards). Qt splits a large
// image conversion, scaling or fill across its shared thread pool and waits for the parts, unless
// it already runs on one of that pool's threads; the main thread's painter waits for that pool
// too. These jobs run on that pool, half as many of them at a time as there are cores: each on
// its own thread, and the rest of the pool and the cores left for the main thread and its
// painter.
JobQueue& imageJobs();

// Lets `value` go on a worker. A large picture drawn on a worker was taken from that worker's
// heap, and freeing it gives it back there, which may hand the heap's top back to the system and
// wait for the process's memory map: work for a worker, not for the main thread.
template <typename T> void releaseOnWorker(T value);

// Gives what the heaps hold free back to the system, on a background thread: each worker thread
// allocates from a heap of its own, which keeps what is freed there for itself, so memory that
// caches dropped stays with the process until this runs.
void releaseFreeMemory();

// How long a quit waits for the work that reads the user's files where they lie (drawing,
// scanning, copying) once all other work is done.
inline constexpr std::chrono::milliseconds readingQuitWait{3000};

// Blocks until every pool is idle, the drawing, scanning and copying pools, when `readingWait` is
// given, for at most that long together once the others are (and the others again for what those
// handed to them). Programs, tests and benchmarks wait with it for all their work; the
// program's way out (VantyrApp::windDown) calls it after the owners of background work have
// asked it to stop, so that no task outlives the data it reads, and with readingQuitWait. False
// when work that only reads still runs then: stuck in a read that never ends, which nothing can
// end or wait for, so the process must leave without tearing down what that work may still
// touch (std::_Exit once all else is done).
bool waitForAll(std::optional<std::chrono::milliseconds> readingWait = std::nullopt);
// Where waitForAll is on its way, told on its thread as it gets there: for tests that hand work
// on at exactly that moment.
enum class QuitWaitStep {
    // Every pool but the reading ones is idle: it waits for the reading ones now.
    readingWork,
    // The reading pools are done, and the others are not: it waits for them once more.
    handedOnWork,
};
void setQuitWaitObserverForTesting(std::function<void(QuitWaitStep)> observer);

// Runs body(begin, end) over [0, count) in slices of at most `grain` items on the user-initiated
// pool (or `priority`'s: the drawing, scanning or copying pool's for work on the user's files
// where they lie), with the
// calling thread taking slices too, and returns when every slice is done. Safe to call from a
// pool thread: a worker that never gets a thread leaves its slices to the others.
void parallelFor(qsizetype count, qsizetype grain,
                 const std::function<void(qsizetype, qsizetype)>& body,
                 Priority priority = Priority::userInitiated);

JobQueue& releases();

template <typename T> void releaseOnWorker(T value)
{
    releases().push([value = std::move(value)] { Q_UNUSED(value); });
}

} // namespace vantyr::tasks
