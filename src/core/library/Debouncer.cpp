/*
 * Wraps a single-shot timer whose timeout runs the stored action.
 */
#include "library/Debouncer.h"

namespace vantyr {

Debouncer::Debouncer(int delayMs, std::function<void()> action)
    : m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_action(); });
}

void Debouncer::flush()
{
    if (m_timer.isActive()) {
        // Stopped first, so the action is not run again by the timeout.
        m_timer.stop();
        m_action();
    }
}

} // namespace vantyr
