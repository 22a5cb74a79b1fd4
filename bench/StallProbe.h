#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace vantyr::bench {

// The calling thread's own CPU time in milliseconds: what a stretch of main-thread work costs,
// without the time the thread waited for a core or for events.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest stretch the event loop was kept from running timers while the probe lives. On a
// loaded machine that stretch also holds the time the thread waited for a core; the CPU time the
// thread itself spent in its longest stretch (longestBusyMs) tells the two apart.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    // Runs `work` on the main thread and counts it as one stretch.
    template <typename Work> void blocking(Work work)
    {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        work();
        m_longestNs = std::max(m_longestNs, timer.nsecsElapsed());
        m_lastNs = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuMs();
        m_longestBusy = std::max(m_longestBusy, m_lastCpu - cpu);
    }
    qint64 longestMs() const { return m_longestNs / 1000000; }
    // The same to the microsecond.
    double longestGapMs() const { return double(m_longestNs) / 1e6; }
    double longestBusyMs() const { return m_longestBusy; }

private:
    void tick()
    {
        const qint64 nowNs = m_clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        m_longestNs = std::max(m_longestNs, nowNs - m_lastNs);
        m_lastNs = nowNs;
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    double m_lastCpu = 0;
    double m_longestBusy = 0;
};

// One turn of the event loop, timed. The longest wall-clock gap between two turns is the main
// thread's longest stall; on a loaded machine that gap also holds the time the thread waited
// for a core, so the longest stretch of the main thread's own CPU time is kept beside it.
struct LoopClock {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double lastCpu = threadCpuMs();
    double longestCpu = 0;
    LoopClock()
    {
        clock.start();
        last = clock.nsecsElapsed();
    }
    void turn()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
    }
    double longestMs() const { return double(longest) / 1e6; }
};

// The longest stretch of CPU time the main thread spent between two waits of its event loop. A
// waiting thread uses no CPU, so the CPU time from one wait to the next is one pass of the loop:
// the timers and sockets it woke for and the events posted to it.
class CpuStretchProbe {
public:
    CpuStretchProbe()
        : m_last(threadCpuMs())
    {
        m_connection = QObject::connect(QAbstractEventDispatcher::instance(),
                                        &QAbstractEventDispatcher::aboutToBlock, [this] {
                                            const double now = threadCpuMs();
                                            m_longest = std::max(m_longest, now - m_last);
                                            m_last = now;
                                        });
    }
    ~CpuStretchProbe() { QObject::disconnect(m_connection); }
    double longestMs() const { return m_longest; }

private:
    QMetaObject::Connection m_connection;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace vantyr::bench
