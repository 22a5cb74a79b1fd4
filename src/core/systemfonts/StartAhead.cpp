/*
 * Runs slow first steps of the program on a thread each and leaves the results where later code
 * looks for them: fontconfig's loaded state, a promised font family, the face index and Qt's
 * shared session bus.
 */
#include "systemfonts/StartAhead.h"

#include "basics/StartTrace.h"
#include "systemfonts/FontFallback.h"
#include "systemfonts/FontconfigMatch.h"

#include <QByteArray>
#include <QDBusConnection>
#include <fontconfig/fontconfig.h>
#include <future>
#include <memory>

namespace vantyr {

StartAhead::~StartAhead()
{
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
    const QString monospaced = QStringLiteral("monospace");
    auto answer = std::make_shared<std::promise<std::optional<QString>>>();
    // The future is handed over before the thread starts, so a lookup that comes early finds
    // something to wait for.
    FontFallback::expectMatchedFamily(monospaced, answer->get_future().share());
    begin([answer, monospaced] {
        // The same configuration Qt's font database asks for: the first to ask loads it.
        FcInit();
        StartTrace::mark("fontconfig-loaded");
        // Answered before the index is made, so whoever waits for the family does not wait for
        // that too.
        answer->set_value(FontFallback::matchedFamily(monospaced));
        FontconfigMatch::prepare();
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
