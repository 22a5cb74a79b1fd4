/*
 * Hands out the thread pools that slow work runs on and splits loops across threads.
 * User-initiated work shares Qt's global pool, while the other two priorities get pools that are
 * built at first use and kept until the process ends. parallelFor draws its helpers from the
 * global pool too, so it competes there with other user-initiated tasks.
 */
#include "platform/BackgroundTasks.h"

#include <QList>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace vantyr::tasks {

namespace {

QThreadPool* makePool(QThread::Priority priority, int maxThreads)
{
    auto* p = new QThreadPool();
    p->setThreadPriority(priority);
    p->setMaxThreadCount(maxThreads);
    return p;
}

} // namespace

QThreadPool& pool(Priority priority)
{
    switch (priority) {
    case Priority::userInitiated:
        return *QThreadPool::globalInstance();
    case Priority::utility: {
        static QThreadPool* utility =
            makePool(QThread::LowPriority, std::max(2, QThread::idealThreadCount()));
        return *utility;
    }
    case Priority::background:
        break;
    }
    static QThreadPool* background = makePool(QThread::LowestPriority, 2);
    return *background;
}

void waitForAll()
{
    // Utility and background work may itself wait on the shared pool, so those go first.
    pool(Priority::background).waitForDone();
    pool(Priority::utility).waitForDone();
    pool(Priority::userInitiated).waitForDone();
}

void parallelFor(qsizetype count, qsizetype grain,
                 const std::function<void(qsizetype, qsizetype)>& body)
{
    if (count <= 0) {
        return;
    }
    grain = std::max<qsizetype>(1, grain);
    // Rounded up so that a short last slice counts: 10 items with a grain of 4 make 3 slices, [0,
    // 4), [4, 8) and [8, 10).
    const qsizetype slices = (count + grain - 1) / grain;
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype slice = next.fetch_add(1); slice < slices; slice = next.fetch_add(1)) {
            const qsizetype begin = slice * grain;
            body(begin, std::min(count, begin + grain));
        }
    };
    // The calling thread works too, so a single slice starts no helper at all.
    const int helpers = static_cast<int>(
        std::min<qsizetype>(slices - 1, std::max(0, QThread::idealThreadCount() - 1)));
    QList<QFuture<void>> futures;
    futures.reserve(helpers);
    for (int i = 0; i < helpers; ++i) {
        futures.append(QtConcurrent::run(QThreadPool::globalInstance(), work));
    }
    work();
    // The helpers use `next`, `slices` and `body` by reference, so this frame must stay until the
    // last one has ended.
    for (QFuture<void>& future : futures) {
        future.waitForFinished();
    }
}

} // namespace vantyr::tasks
