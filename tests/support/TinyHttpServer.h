#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace vantyr::testing {

// A real HTTP/1.0 server on 127.0.0.1 for tests: each path answers with a fixed status, body and
// headers. It runs on the thread's event loop, so a test waits for its client with waitUntil.
class TinyHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Leave out Content-Length, so that only the connection's end marks the body's end.
        bool omitLength = false;
    };

    TinyHttpServer();
    ~TinyHttpServer() override;

    void serve(const QString& path, const Response& response);
    QUrl url(const QString& path) const;
    int requestCount() const { return m_requests; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Response> m_routes;
    int m_requests = 0;
};

} // namespace vantyr::testing
