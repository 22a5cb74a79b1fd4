/*
 * Runs slow start-up work on threads of its own, so that later users find it done. Each task goes
 * through begin(), which keeps its thread in m_threads until wait() has joined it.
 */
#include "platform/StartAhead.h"

#include "platform/StartTrace.h"

#include <QByteArray>
#include <QDBusConnection>
#include <fontconfig/fontconfig.h>

namespace vantyr {

StartAhead::~StartAhead()
{
    // Destroying a QThread that still runs is fatal, so the threads are joined before m_threads
    // goes away.
    wait();
}

void StartAhead::wait()
{
    for (const std::unique_ptr<QThread>& thread : m_threads) {
        thread->wait();
    }
}

bool StartAhead::windowSystemPlatform()
{
    // An unset variable reads as empty and counts as a window system.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return !platform.startsWith("offscreen") && !platform.startsWith("minimal");
}

template <typename Work> void StartAhead::begin(Work work)
{
    m_threads.emplace_back(QThread::create(std::move(work)));
    m_threads.back()->start();
}

void StartAhead::loadFontconfig()
{
    begin([] {
        // The same configuration Qt's font database asks for: the first to ask loads it.
        FcInit();
        StartTrace::mark("fontconfig-loaded");
    });
}

void StartAhead::connectSessionBus()
{
    begin([] {
        QDBusConnection::sessionBus();
        StartTrace::mark("session-bus-connected");
    });
}

} // namespace vantyr
