/*
 * Installs a hook that FolderLooks runs ahead of a look; for the one chosen path it counts the
 * look and then blocks on a gate until the test opens it.
 */
#include "support/UnansweringFolder.h"

#include "system/FolderLooks.h"

#include <QDir>
#include <condition_variable>
#include <mutex>

namespace vantyr::testing {

struct UnansweringFolder::Gate {
    std::mutex mutex;
    std::condition_variable answered;
    bool stalled = true;
    int looks = 0;
};

UnansweringFolder::UnansweringFolder(const QString& path)
    : m_gate(std::make_shared<Gate>())
{
    // The hook keeps its own share of the gate, so a look still waking up after the object is gone
    // finds a valid mutex.
    FolderLooks::setBeforeLookForTesting(
        [gate = m_gate, path = QDir::cleanPath(path)](const QString& looked) {
            if (QDir::cleanPath(looked) != path) {
                return;
            }
            std::unique_lock lock(gate->mutex);
            ++gate->looks;
            gate->answered.wait(lock, [&] { return !gate->stalled; });
        });
}

UnansweringFolder::~UnansweringFolder()
{
    // Opens the gate first, since looks already waiting need the notification to go on.
    answerAgain();
    FolderLooks::setBeforeLookForTesting({});
}

void UnansweringFolder::answerAgain()
{
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->stalled = false;
    }
    m_gate->answered.notify_all();
}

int UnansweringFolder::looks() const
{
    const std::lock_guard lock(m_gate->mutex);
    return m_gate->looks;
}

} // namespace vantyr::testing
