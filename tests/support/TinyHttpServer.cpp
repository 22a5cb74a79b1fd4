/*
 * Answers HTTP requests on the loopback interface from a table of responses keyed by path. Each
 * connection gathers its request in a property on its own socket, gets one response once the
 * headers are complete, and is then closed.
 */
#include "support/TinyHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vantyr::testing {

TinyHttpServer::TinyHttpServer()
    : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free one, which url() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

TinyHttpServer::~TinyHttpServer() = default;

void TinyHttpServer::serve(const QString& path, const Response& response)
{
    m_routes.insert(path, response);
}

QUrl TinyHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void TinyHttpServer::answer(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    // Headers may arrive in pieces; bytes after the answer, such as a request body, must not
    // trigger a second.
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) {
        return;
    }
    socket->setProperty("answered", true);
    ++m_requests;
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    // The query counts: "GET /a?x=1 HTTP/1.0" looks up "/a?x=1", not "/a".
    const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
    const Response response = m_routes.value(path, Response{404, "not found", {}, false});
    QByteArray head = "HTTP/1.0 " + QByteArray::number(response.status) + " X\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    // Without a length, only the close marks the body's end.
    if (!response.omitLength) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(response.body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

} // namespace vantyr::testing
