#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace vantyr::bench {

// The calling thread's own CPU time in milliseconds: what a stretch of main-thread work costs,
// without the time the thread waited for a core or for events.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What the main thread was handed while a stall went on: with VANTYR_BENCH_LONG_TURNS=N set,
// every event delivered on the main thread is noted (when it began, the thread's CPU time then,
// its receiver's class and the event's type), and each gap of a stall probe over N milliseconds
// prints the events that began within it with the time and CPU up to the next one. Events nest
// (a paint within an update request), so the longest step belongs to the last event that began
// before it, or to one it was delivered within.
class TurnLog : public QObject {
public:
    static TurnLog* instance()
    {
        static TurnLog* log = [] {
            const QByteArray limit = qgetenv("VANTYR_BENCH_LONG_TURNS");
            if (limit.isEmpty()) {
                return static_cast<TurnLog*>(nullptr);
            }
            auto* made = new TurnLog(limit.toDouble());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return log;
    }
    double limitMs() const { return m_limitMs; }
    void report(qint64 fromNs, qint64 toNs, double cpuMs)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double monotonicNow = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
        const double sinceEnd = double(clock.nsecsElapsed() - toNs) / 1e9;
        std::fprintf(stderr, "long turn %.2f ms (cpu %.2f ms) monotonic %.6f-%.6f:\n",
                     double(toNs - fromNs) / 1e6, cpuMs,
                     monotonicNow - sinceEnd - double(toNs - fromNs) / 1e9,
                     monotonicNow - sinceEnd);
        const size_t n = m_entries.size();
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = m_entries[(m_next + i) % n];
            if (!e.name || e.ns < fromNs || e.ns > toNs) {
                continue;
            }
            const Entry& after = m_entries[(m_next + i + 1) % n];
            const bool last = i + 1 == n || after.ns < e.ns;
            const qint64 endNs = last ? toNs : after.ns;
            std::fprintf(stderr, "  +%7.2f %6.2f ms cpu %6.2f %s type %d\n",
                         double(e.ns - fromNs) / 1e6, double(endNs - e.ns) / 1e6,
                         (last ? threadCpuMs() : after.cpu) - e.cpu, e.name, e.type);
        }
    }
    // Notes a step the caller takes outside any event (the benchmark's own scroll).
    static void note(const char* name)
    {
        if (TurnLog* log = instance()) {
            log->add(name, -1);
        }
    }
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() == thread()) {
            add(receiver->metaObject()->className(), int(event->type()));
        }
        return false;
    }

private:
    struct Entry {
        qint64 ns = 0;
        double cpu = 0;
        const char* name = nullptr;
        int type = 0;
    };
    void add(const char* name, int type)
    {
        Entry& e = m_entries[m_next];
        e.ns = clock.nsecsElapsed();
        e.cpu = threadCpuMs();
        e.name = name;
        e.type = type;
        m_next = (m_next + 1) % m_entries.size();
    }
    explicit TurnLog(double limitMs)
        : m_limitMs(limitMs)
        , m_entries(4096)
    {
        clock.start();
    }
    double m_limitMs;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
};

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
        TurnLog::instance();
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
        if (TurnLog* log = TurnLog::instance();
            log && double(nowNs - m_lastNs) / 1e6 > log->limitMs()) {
            const qint64 offset = log->clock.nsecsElapsed() - nowNs;
            log->report(m_lastNs + offset, nowNs + offset, cpu - m_lastCpu);
        }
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
