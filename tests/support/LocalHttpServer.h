#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <memory>

class QThread;

namespace vantyr::testing {

class LocalHttpWorker;

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks. It runs on a thread of its own,
// so the program under test waits for real sockets and its main thread does none of the serving.
// Paths are matched as they arrive on the request line (percent-encoded, without the query).
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // The first this many requests are cut off in the middle of the answer.
        int failuresFirst = 0;
        // Sends the body without a length and ends it by closing the connection.
        bool withoutLength = false;
        // Waits with the answer until release() is called for the path.
        bool held = false;
        // Cuts off the first request and every one that follows the one before within
        // attemptGapMs: the client's own quick resends of a request fail with it.
        bool failFirstBurst = false;
    };

    // Closer than this, two requests of a path count as one try of the client.
    static constexpr qint64 attemptGapMs = 700;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Safe from any thread. Paths start with "/"; an unknown path gets 404.
    void serve(const QString& path, const Response& response);
    void serve(const QString& path, const QByteArray& body) { serve(path, Response{200, body}); }
    // Sends the answers that wait for this path (and those that arrive later).
    void release(const QString& path);

    quint16 port() const { return m_port; }
    QUrl url(const QString& path) const;
    int requestCount(const QString& path) const;
    int totalRequests() const;
    // Milliseconds since the server started, one per request of the path.
    QList<qint64> requestTimes(const QString& path) const;
    // Milliseconds since the server started at which it closed a cut-off answer of the path.
    QList<qint64> cutTimes(const QString& path) const;
    // The client's tries of the path: requests that follow the one before within attemptGapMs
    // count with it (a client may send a request again at once when a connection drops).
    int attempts(const QString& path) const;
    // Requests that are waiting for release().
    int heldRequests(const QString& path) const;

private:
    friend class LocalHttpWorker;
    struct Route {
        Response response;
        int served = 0;
        QList<qint64> times;
        QList<qint64> cuts;
        bool burstOpen = false;
        bool released = false;
    };

    mutable QMutex m_mutex;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_held;
    int m_total = 0;
    QElapsedTimer m_clock;
    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
    LocalHttpWorker* m_worker = nullptr;
};

// A real font file of a Debian package, for servers that hand out fonts.
QByteArray debianFontBytes(const QString& fileName = QStringLiteral("DejaVuSans.ttf"));

} // namespace vantyr::testing
