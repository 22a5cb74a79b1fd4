#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QLocalSocket;
class QSocketNotifier;

namespace vantyr {

// Keeps the program to one running instance per user. The first start listens on a local socket
// in the user's runtime folder; a later start hands its files (absolute paths) to it and exits.
// Only connections from the same user are served, and a request is at most 1 MiB.
//
// The listener must outlive anything a peer does: a peer that connects and says nothing, or
// speaks slowly, is dropped after `peerTimeoutMs`; at most `maxPeers` are served at once (a new
// one pushes out the oldest); and running out of descriptors only pauses accepting for a moment,
// it never closes the socket that later starts look for.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket file: <runtime folder>/instance.sock (empty when there is no runtime folder).
    static QString socketPath();

    // Becomes the primary instance when no other instance answers (a stale socket of a crashed
    // run is replaced; a file, folder or link of ours in its place is set aside as a damaged data
    // file is, and kept in SetAsideNotices to be told). False when another instance is running or
    // listening failed; failureReason() tells the two apart.
    bool listen();
    bool isListening() const;
    // Empty when listen() failed because another instance answers; otherwise why this start
    // could not listen, for the user, in the interface language.
    QString failureReason() const { return m_failureReason; }
    // Peers connected now (for tests).
    int peerCount() const { return int(m_peers.size()); }

    // Sends the paths to the running instance and waits for its answer; false when none answered.
    static bool forwardToRunningInstance(const QStringList& absolutePaths, int timeoutMs = 3000);

    // How a later start names a file to the running instance, and how that one reads it back: a
    // plain path, or for a path that is not UTF-8 its file URL with the bytes percent-encoded.
    static QString forwardedName(const QUrl& url);
    static QUrl fromForwardedName(const QString& name);

    static constexpr qint64 maxRequestSize = 1024 * 1024;
    static constexpr int peerTimeoutMs = 2000;
    static constexpr int maxPeers = 16;

Q_SIGNALS:
    // A later start asked to be shown, with the files it was given (possibly none).
    void activationRequested(const QStringList& absolutePaths);

private:
    void acceptConnections();
    void serve(int descriptor);
    void dropPeer(QLocalSocket* socket);
    void readRequest(QLocalSocket* socket);
    void stopListening();

    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_path;
    quint64 m_socketInode = 0;
    QList<QLocalSocket*> m_peers; // oldest first
    QString m_failureReason;
};

} // namespace vantyr
