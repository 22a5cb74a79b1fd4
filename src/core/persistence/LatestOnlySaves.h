#pragma once

#include <QMutex>
#include <atomic>

namespace vantyr {

// Background saves of one file can overlap (a big list still being written when a small one
// follows). They run one at a time, and a save that a newer one has replaced is skipped, so the
// file always ends with the newest list asked for.
class LatestOnlySaves {
public:
    // Call on the requesting thread, in request order.
    quint64 request() { return ++m_latest; }

    // Call on the worker: runs `write` unless a newer request came in the meantime.
    template <typename Write> void runIfLatest(quint64 ticket, Write&& write)
    {
        QMutexLocker lock(&m_mutex);
        if (ticket != m_latest.load()) {
            return;
        }
        write();
    }

private:
    std::atomic<quint64> m_latest{0};
    QMutex m_mutex;
};

} // namespace vantyr
