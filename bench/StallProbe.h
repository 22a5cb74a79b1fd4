#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace vantyr::bench {

// The longest stretch the event loop was kept from running timers while the probe lives.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    // Runs `work` on the main thread and counts it as one stretch.
    template <typename Work> void blocking(Work work)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        m_longest = std::max(m_longest, timer.elapsed());
        m_last = m_clock.elapsed();
    }
    qint64 longestMs() const { return m_longest; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace vantyr::bench
