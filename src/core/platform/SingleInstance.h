#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace vantyr {

// Keeps the program to one running instance per user. The first start listens on a local socket
// in the user's runtime folder; a later start hands its files (absolute paths) to it and exits.
// Only connections from the same user are served, and a request is at most 1 MiB.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket file: <runtime folder>/instance.sock.
    static QString socketPath();

    // Becomes the primary instance when no other instance answers (a stale socket file of a
    // crashed run is replaced). False when another instance is running or listening failed.
    bool listen();
    bool isListening() const;

    // Sends the paths to the running instance and waits for its answer; false when none answered.
    static bool forwardToRunningInstance(const QStringList& absolutePaths, int timeoutMs = 3000);

    static constexpr qint64 maxRequestSize = 1024 * 1024;

Q_SIGNALS:
    // A later start asked to be shown, with the files it was given (possibly none).
    void activationRequested(const QStringList& absolutePaths);

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
};

} // namespace vantyr
