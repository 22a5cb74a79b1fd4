#pragma once

#include <QtGlobal>
#include <atomic>
#include <memory>

namespace vantyr {

// The newest of one kind of background job. Starting a job stops the one before it: its flag is
// set, so that it can end early, and its result no longer counts, so that a late result of a
// replaced job is dropped.
class LatestJob {
public:
    struct Ticket {
        qint64 generation = 0;
        // Set once the job is replaced or stopped; the job polls it.
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    Ticket start();
    // Stops the running job, if any, without starting another.
    void stop();
    // Whether a result of the job with this generation still counts.
    bool isCurrent(qint64 generation) const { return generation == m_generation; }
    // The newest job has delivered: nothing is left to stop.
    void done() { m_cancelled.reset(); }

private:
    qint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace vantyr
