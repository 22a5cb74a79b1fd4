/*
 * Hands out tickets with a fresh flag and a higher generation, so earlier tickets stay cancelled
 * and fail isCurrent().
 */
#include "library/LatestJob.h"

namespace vantyr {

LatestJob::Ticket LatestJob::start()
{
    if (m_cancelled) {
        m_cancelled->store(true);
    }
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    return Ticket{++m_generation, m_cancelled};
}

void LatestJob::stop()
{
    if (m_cancelled) {
        m_cancelled->store(true);
    }
    ++m_generation;
}

} // namespace vantyr
