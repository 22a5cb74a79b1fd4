/*
 * Answers each font request on a worker thread with one JSON line. start() runs the server there;
 * serve() lets handleRequest() decide from a copy of the snapshot, sends the line and passes the
 * reply to the owner. When fonts must be turned on first, the reply's `finish` sends the line
 * instead. `lock` guards the snapshot, m_serverLock the server pointer and the stop flag. The
 * thread object is kept after stop(), so a responder can't be started again.
 */
#include "autoactivation/AutoActivationResponder.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "basics/Json.h"
#include "basics/Logging.h"

#include <QThread>
#include <unistd.h>

namespace vantyr {

const QString AutoActivationResponder::clientExecutableName = QStringLiteral("vantyr-font-request");

AutoActivationResponder::AutoActivationResponder() = default;

AutoActivationResponder::~AutoActivationResponder()
{
    stop();
}

AutoActivationResponder::Snapshot AutoActivationResponder::copySnapshot() const
{
    // Held for the copy alone: a first request may then spend long building the index, and the
    // main thread can still replace the snapshot meanwhile.
    QMutexLocker locker(&lock);
    return snapshot;
}

QByteArray AutoActivationResponder::answerLine(const char* status, const QStringList& paths)
{
    Json answer = Json::object();
    answer["status"] = status;
    Json files = Json::array();
    for (const QString& path : paths) {
        files.push_back(path);
    }
    answer["files"] = std::move(files);
    return json::dumpCompact(answer);
}

void AutoActivationResponder::start(std::function<void(Reply)> onReply,
                                    std::function<void()> onUnavailable)
{
    if (m_thread) {
        return;
    }
    m_thread.reset(QThread::create(
        [this, onReply = std::move(onReply), onUnavailable = std::move(onUnavailable)] {
            FontRequestServer server(limits);
            const Result<void> listening = server.listen(socketPath);
            if (!listening) {
                VLOG_ERROR(Logger::activation(), "Font-request socket unavailable: %s",
                           qUtf8Printable(listening.error().message));
                onUnavailable();
                return;
            }
            {
                // stop() may have run while the socket was being opened. It found no server to end
                // and now waits for this thread, so going on into run() would leave it waiting.
                QMutexLocker locker(&m_serverLock);
                if (m_stopping) {
                    return;
                }
                m_server = &server;
            }
            server.run([this, &onReply](const FontRequestServer::Peer& peer,
                                        const QVariantMap& attributes,
                                        FontRequestServer::Answer answer) {
                serve(peer, attributes, std::move(answer), onReply);
            });
            // `server` is a local of this function. Clearing the pointer under the lock before it
            // is destroyed keeps stop() from calling into a dead object.
            QMutexLocker locker(&m_serverLock);
            m_server = nullptr;
            if (!m_stopping) {
                VLOG_ERROR(Logger::activation(), "Auto-activation run loop stopped");
            }
        }));
    // The system keeps 15 bytes of a thread's name; Qt keeps the whole of it.
    m_thread->setObjectName(QStringLiteral("Vantyr Auto-Activation"));
    m_thread->start(QThread::HighPriority);
}

void AutoActivationResponder::stop()
{
    if (!m_thread) {
        return;
    }
    {
        QMutexLocker locker(&m_serverLock);
        m_stopping = true;
        if (m_server) {
            m_server->stop();
        }
    }
    // Waited for with m_serverLock released: the thread takes that lock on its way out, and
    // holding it here would block both.
    m_thread->wait();
}

std::optional<AutoActivationResponder::Reply>
AutoActivationResponder::handleRequest(const QVariantMap& attributes, qint32 pid)
{
    if (pid == qint32(::getpid())) {
        return std::nullopt;
    }
    const Snapshot copy = copySnapshot();
    if (!copy.isEnabled) {
        return std::nullopt;
    }

    Reply reply;
    reply.pid = pid;
    reply.request = AutoActivationIndex::Request::fromAttributes(attributes);
    reply.application = RunningApplication::lookUp(pid);
    // Scripts and launchers ask through the client: the program that ran it is the one asking.
    if (reply.application && reply.application->executableName == clientExecutableName) {
        const std::optional<RunningApplication> parent =
            RunningApplication::lookUp(reply.application->parentPid);
        // The uid must match, since a client whose own parent has ended is adopted by another
        // process, such as one run by root. The request then stays with the client itself.
        if (parent && parent->uid == reply.application->uid) {
            reply.application = parent;
            reply.pid = parent->pid;
        }
    }
    if (reply.application) {
        reply.bundleID = AutoActivationApps::bundleIDFor(*reply.application);
    }
    if (!copy.appFilter.allows(reply.bundleID)) {
        reply.outcome = Reply::Outcome::offForApp;
        return reply;
    }
    // Builds the index on this thread if no one has yet. The copy shares its state with the
    // snapshot, so later requests find it built.
    reply.entries = copy.index.get().resolve(reply.request);
    if (reply.entries.isEmpty()) {
        reply.outcome = Reply::Outcome::notFound;
        return reply;
    }
    reply.outcome = Reply::Outcome::served;
    for (const AutoActivationIndex::Entry& entry : std::as_const(reply.entries)) {
        if (!m_quarantineChecked.contains(entry.url)) {
            m_quarantineChecked.insert(entry.url);
            FontActivationService::stripQuarantine(entry.url);
        }
    }
    return reply;
}

void AutoActivationResponder::serve(const FontRequestServer::Peer& peer,
                                    const QVariantMap& attributes, FontRequestServer::Answer answer,
                                    const std::function<void(Reply)>& onReply)
{
    std::optional<Reply> reply = handleRequest(attributes, peer.pid);
    if (!reply) {
        // onReply isn't called for these, so they reach neither the log nor the event list.
        answer.send(answerLine("off"));
        return;
    }
    switch (reply->outcome) {
    case Reply::Outcome::offForApp:
        answer.send(answerLine("refused"));
        break;
    case Reply::Outcome::notFound:
        answer.send(answerLine("notFound"));
        break;
    case Reply::Outcome::served: {
        QStringList paths;
        for (const AutoActivationIndex::Entry& entry : std::as_const(reply->entries)) {
            const QString path = FileURL::path(entry.url);
            paths << path;
            if (!isOn || !isOn(path)) {
                reply->toTurnOn.append(entry);
            }
        }
        // With three files of which one is off, toTurnOn holds that one and nothing is sent yet;
        // `finish` later sends the paths it is given, or "failed" for none. With all three on, the
        // client is answered at once.
        if (reply->toTurnOn.isEmpty()) {
            answer.send(answerLine("served", paths));
        } else {
            reply->finish = [answer](const QStringList& on) {
                answer.send(on.isEmpty() ? answerLine("failed") : answerLine("served", on));
            };
        }
        break;
    }
    }
    onReply(std::move(*reply));
}

} // namespace vantyr
