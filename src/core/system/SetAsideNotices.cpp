/*
 * Queues notices under one mutex until a caller takes the whole batch, and wakes the listener
 * after each one is queued.
 */
#include "system/SetAsideNotices.h"

#include <QMutex>
#include <utility>

namespace vantyr {

struct SetAsideNotices::State {
    QMutex mutex;
    QList<Notice> kept;
    std::function<void()> listener;
};

SetAsideNotices::State& SetAsideNotices::state()
{
    static State value;
    return value;
}

SetAsideNotices& SetAsideNotices::shared()
{
    static SetAsideNotices notices;
    return notices;
}

void SetAsideNotices::record(Notice notice)
{
    State& s = state();
    std::function<void()> listener;
    {
        QMutexLocker lock(&s.mutex);
        s.kept.append(std::move(notice));
        // Copied under the lock but called after it is released: a listener that calls take()
        // would otherwise deadlock on this mutex.
        listener = s.listener;
    }
    if (listener) {
        listener();
    }
}

QList<SetAsideNotices::Notice> SetAsideNotices::take()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return std::exchange(s.kept, {});
}

void SetAsideNotices::setListener(std::function<void()> listener)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Notices kept before this call do not wake the new listener; the next record does.
    s.listener = std::move(listener);
}

} // namespace vantyr
