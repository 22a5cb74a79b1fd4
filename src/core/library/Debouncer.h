#pragma once

#include <QTimer>
#include <functional>

namespace vantyr {

// Runs an action once a burst of requests has settled: every schedule() restarts the wait, and
// the action runs on this thread when the wait ends. Main thread only; the action never runs after
// the debouncer is gone.
class Debouncer {
public:
    Debouncer(int delayMs, std::function<void()> action);
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void schedule() { m_timer.start(); }
    void cancel() { m_timer.stop(); }
    bool isPending() const { return m_timer.isActive(); }
    // Runs a pending action now instead of later; nothing when none is pending.
    void flush();

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

} // namespace vantyr
