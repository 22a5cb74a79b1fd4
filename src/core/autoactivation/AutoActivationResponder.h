#pragma once

#include "autoactivation/AutoActivationAppFilter.h"
#include "autoactivation/AutoActivationIndex.h"
#include "autoactivation/FontRequestServer.h"
#include "system/RunningApplication.h"

#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace vantyr {

// Answers the font requests of other programs on a thread of its own, "Vantyr Auto-Activation":
// reads the snapshot that the service writes under `lock`, applies the application filter,
// resolves the request against the index and answers with the font files. The answer never waits
// for the main thread unless fonts must be turned on first; then the main thread finishes it
// while this thread goes on serving others.
class AutoActivationResponder {
public:
    struct Snapshot {
        // Built when the first request (or the Adobe watcher) needs it.
        LazyAutoActivationIndex index;
        bool isEnabled = false;
        AutoActivationAppFilter appFilter;
    };

    // What was asked and answered, handed to the main thread for the log and the event list.
    struct Reply {
        enum class Outcome { served, notFound, offForApp };

        // The asking program (for the font-request client: the program that ran it).
        qint32 pid = 0;
        AutoActivationIndex::Request request;
        Outcome outcome = Outcome::notFound;
        // The files served, best first (outcome served).
        QList<AutoActivationIndex::Entry> entries;
        // The asking program as it was when it asked: it may be gone when the reply is handled.
        std::optional<RunningApplication> application;
        // Its identifier for the filter and as holder of the fonts turned on for it.
        std::optional<QString> bundleID;
        // Entries that were not on for every program yet: the main thread turns them on until
        // logout and then calls `finish` with the paths of the served files that are on.
        QList<AutoActivationIndex::Entry> toTurnOn;
        std::function<void(const QStringList& paths)> finish;
    };

    AutoActivationResponder();
    ~AutoActivationResponder();
    AutoActivationResponder(const AutoActivationResponder&) = delete;
    AutoActivationResponder& operator=(const AutoActivationResponder&) = delete;

    // Guards `snapshot` and nothing else: hold it only to copy or replace values.
    mutable QMutex lock;
    Snapshot snapshot;
    Snapshot copySnapshot() const;

    // Whether a font file is on for every program of the user already; called on the thread.
    // By default nothing is.
    std::function<bool(const QString& path)> isOn;
    FontRequestServer::Limits limits;
    QString socketPath = FontRequestServer::socketPath();

    // Starts the thread once; both callbacks run on it and must only hand work to the main
    // thread. `onUnavailable` is called when the socket can't be had, and the thread ends.
    void start(std::function<void(Reply)> onReply, std::function<void()> onUnavailable);
    bool hasStarted() const { return m_thread != nullptr; }
    QThread* thread() const { return m_thread.get(); }
    // Ends the thread (the program never does; tests and the service's end do).
    void stop();

    // Decides one request on the responder's thread: nothing for requests that get no reply
    // (from this process, or while switched off), else the reply with its outcome and entries.
    std::optional<Reply> handleRequest(const QVariantMap& attributes, qint32 pid);

    // The answer line for the client: {"status": ..., "files": [...]}.
    static QByteArray answerLine(const char* status, const QStringList& paths = {});

    // The executable name of the font-request client: its requests count as those of the
    // program that ran it.
    static const QString clientExecutableName;

private:
    void serve(const FontRequestServer::Peer& peer, const QVariantMap& attributes,
               FontRequestServer::Answer answer, const std::function<void(Reply)>& onReply);

    std::unique_ptr<QThread> m_thread;
    // The thread's server while it runs, so that stop() can end it.
    QMutex m_serverLock;
    FontRequestServer* m_server = nullptr;
    bool m_stopping = false;
    // Files whose quarantine mark was dealt with; the thread's own.
    QSet<QUrl> m_quarantineChecked;
};

} // namespace vantyr
