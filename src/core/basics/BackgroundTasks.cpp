#include "basics/BackgroundTasks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <malloc.h>
#include <mutex>

namespace vantyr::tasks {

namespace {

// A pool that lives until the process ends, when it lets its idle threads go: work never runs
// that late (the pools are drained when the application object goes, below), and threads left
// waiting at exit upset the tools that look at the whole process then (the leak checker). Until
// then it keeps them.
struct Pool : QThreadPool {
    Pool(QThread::Priority priority, int maxThreads)
    {
        setThreadPriority(priority);
        setMaxThreadCount(maxThreads);
        keepIdleThreads(*this);
    }
};

// Qt's shared pool runs the picture jobs and Qt's own splitting of large image work.
void keepSharedPoolThreads()
{
    keepIdleThreads(*QThreadPool::globalInstance());
}
Q_COREAPP_STARTUP_FUNCTION(keepSharedPoolThreads)

// The pools live as long as the process; their work may not outlive the application object,
// after which the process's statics (caches, services) are torn down under it. So every
// program, test and benchmark waits for them there, whether or not it waited itself.
void drainWithTheApplication()
{
    static const bool drained = [] {
        qAddPostRoutine([] { static_cast<void>(waitForAll()); });
        return true;
    }();
    Q_UNUSED(drained);
}

} // namespace

void keepIdleThreads(QThreadPool& pool)
{
    pool.setExpiryTimeout(-1);
}

QThreadPool& pool(Priority priority)
{
    drainWithTheApplication();
    switch (priority) {
    case Priority::userInitiated: {
        // Not Qt's shared pool: the painter splits large fills over that one and the main
        // thread waits for them, so a frame painted while previews are being made would wait
        // behind them.
        static Pool userInitiated(QThread::NormalPriority,
                                  std::max(2, QThread::idealThreadCount()));
        return userInitiated;
    }
    case Priority::utility: {
        static Pool utility(QThread::LowPriority, std::max(2, QThread::idealThreadCount()));
        return utility;
    }
    case Priority::drawing: {
        static Pool drawing(QThread::NormalPriority, std::max(2, QThread::idealThreadCount()));
        return drawing;
    }
    case Priority::scanning: {
        static Pool scanning(QThread::NormalPriority, std::max(2, QThread::idealThreadCount()));
        return scanning;
    }
    case Priority::copying: {
        static Pool copying(QThread::NormalPriority, std::max(2, QThread::idealThreadCount()));
        return copying;
    }
    case Priority::background:
        break;
    }
    static Pool background(QThread::LowestPriority, 2);
    return background;
}

JobQueue::JobQueue(Priority priority, int workers)
    : JobQueue(pool(priority), workers)
{}

JobQueue::JobQueue(QThreadPool& pool, int workers)
    : m_pool(pool)
    , m_maxWorkers(std::max(1, workers))
{}

void JobQueue::push(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // A worker on its way takes this job or starts one that does.
        if (m_starting > 0 || m_workers >= m_maxWorkers) {
            return;
        }
        ++m_workers;
        ++m_starting;
    }
    startWorker();
}

void JobQueue::startWorker()
{
    static_cast<void>(QtConcurrent::run(&m_pool, [this] { drain(); }));
}

void JobQueue::drain()
{
    bool starting = true;
    for (;;) {
        std::function<void()> job;
        bool another = false;
        {
            std::lock_guard lock(m_mutex);
            if (starting) {
                starting = false;
                --m_starting;
            }
            if (m_jobs.empty()) {
                --m_workers;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (!m_jobs.empty() && m_starting == 0 && m_workers < m_maxWorkers) {
                ++m_workers;
                ++m_starting;
                another = true;
            }
        }
        if (another) {
            startWorker();
        }
        job();
    }
}

JobQueue& imageJobs()
{
    drainWithTheApplication();
    static JobQueue* jobs =
        new JobQueue(*QThreadPool::globalInstance(), std::max(1, QThread::idealThreadCount() / 2));
    return *jobs;
}

JobQueue& releases()
{
    static JobQueue* jobs = new JobQueue(Priority::background, 1);
    return *jobs;
}

void releaseFreeMemory()
{
    static_cast<void>(run(Priority::background, [] { ::malloc_trim(0); }));
}

namespace {

std::mutex& quitWaitObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(QuitWaitStep)>& quitWaitObserver()
{
    static std::function<void(QuitWaitStep)> observer;
    return observer;
}

void tellQuitWaitObserver(QuitWaitStep step)
{
    std::function<void(QuitWaitStep)> observer;
    {
        std::lock_guard lock(quitWaitObserverMutex());
        observer = quitWaitObserver();
    }
    if (observer) {
        observer(step);
    }
}

} // namespace

void setQuitWaitObserverForTesting(std::function<void(QuitWaitStep)> observer)
{
    std::lock_guard lock(quitWaitObserverMutex());
    quitWaitObserver() = std::move(observer);
}

bool waitForAll(std::optional<std::chrono::milliseconds> readingWait)
{
    // Picture jobs run on Qt's shared pool.
    const std::array<QThreadPool*, 4> others{&pool(Priority::background), &pool(Priority::utility),
                                             &pool(Priority::userInitiated),
                                             QThreadPool::globalInstance()};
    std::optional<QDeadlineTimer> deadline;
    for (;;) {
        // Utility and background work may itself wait on the shared pool, so those go first.
        for (QThreadPool* other : others) {
            other->waitForDone();
        }
        if (!deadline) {
            deadline = readingWait ? QDeadlineTimer(*readingWait)
                                   : QDeadlineTimer(QDeadlineTimer::Forever);
        }
        tellQuitWaitObserver(QuitWaitStep::readingWork);
        for (const Priority reading : {Priority::copying, Priority::scanning, Priority::drawing}) {
            if (!pool(reading).waitForDone(int(deadline->remainingTime()))) {
                return false;
            }
        }
        // A scan hands its lists to the other pools to be indexed and freed on its way out.
        if (std::all_of(others.begin(), others.end(),
                        [](QThreadPool* other) { return other->activeThreadCount() == 0; })) {
            return true;
        }
        tellQuitWaitObserver(QuitWaitStep::handedOnWork);
    }
}

void parallelFor(qsizetype count, qsizetype grain,
                 const std::function<void(qsizetype, qsizetype)>& body, Priority priority)
{
    if (count <= 0) {
        return;
    }
    grain = std::max<qsizetype>(1, grain);
    const qsizetype slices = (count + grain - 1) / grain;
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype slice = next.fetch_add(1); slice < slices; slice = next.fetch_add(1)) {
            const qsizetype begin = slice * grain;
            body(begin, std::min(count, begin + grain));
        }
    };
    const int helpers = static_cast<int>(
        std::min<qsizetype>(slices - 1, std::max(0, QThread::idealThreadCount() - 1)));
    QList<QFuture<void>> futures;
    futures.reserve(helpers);
    for (int i = 0; i < helpers; ++i) {
        futures.append(QtConcurrent::run(&pool(priority), work));
    }
    work();
    for (QFuture<void>& future : futures) {
        future.waitForFinished();
    }
}

} // namespace vantyr::tasks
