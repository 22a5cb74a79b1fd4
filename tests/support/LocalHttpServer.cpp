/*
 * Serves prepared answers over real sockets from a worker thread, and can hold them back or break
 * them off midway. Bytes go from read() to handle(), which records the request and then cuts,
 * holds or answers it. Routes and counts are shared with the calling threads under m_mutex, while
 * the buffers and waiting sockets stay on the worker's thread and need no lock. The mutex is not
 * recursive, so it is let go before answer(), which takes it again.
 */
#include "support/LocalHttpServer.h"

#include "support/TestEnvironment.h"

#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace vantyr::testing {

// Lives on the server's thread: accepts connections, reads requests, writes answers.
class LocalHttpWorker : public QObject {
public:
    explicit LocalHttpWorker(LocalHttpServer* owner)
        : m_owner(owner)
    {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->setMaxPendingConnections(256);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several connections, so the queue is drained.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    // Without this a later socket at the same address would start with the old
                    // one's unfinished request.
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        // Port 0 lets the system pick a free port, so servers running side by side don't collide.
        m_server->listen(QHostAddress::LocalHost, 0);
        return m_server->serverPort();
    }

    // Answers the held requests of `path`.
    void release(const QString& path)
    {
        // take() empties the list, so a second release finds nothing to answer twice. A socket
        // deleted meanwhile is a null QPointer and is skipped below.
        const QList<QPointer<QTcpSocket>> waiting = m_waiting.take(path);
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_held.remove(path);
        }
        for (const QPointer<QTcpSocket>& socket : waiting) {
            if (socket) {
                answer(socket, path);
            }
        }
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A read may bring half a head or several at once: complete ones are handled in turn, the
        // rest waits in the buffer. Requests are taken to have no body, since what follows the
        // blank line counts as the next head.
        for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0;
             end = buffer.indexOf("\r\n\r\n")) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            // "GET /a.ttf?v=2 HTTP/1.1" gives "/a.ttf?v=2" here and "/a.ttf" after the cut at the
            // question mark.
            QByteArray target = requestLine.value(1);
            if (const qsizetype query = target.indexOf('?'); query >= 0) {
                target.truncate(query);
            }
            handle(socket, QString::fromLatin1(target));
        }
    }

    void handle(QTcpSocket* socket, const QString& path)
    {
        bool held = false;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            ++m_owner->m_total;
            auto route = m_owner->m_routes.find(path);
            // A 404 adds to the total but leaves no time behind, as there is no route to keep it.
            if (route == m_owner->m_routes.end()) {
                lock.unlock();
                write(socket, 404, "not here", false);
                return;
            }
            const qint64 now = m_owner->m_clock.elapsed();
            // With a gap of 700 ms, requests at 0, 200 and 800 are cut, each less than 700 after
            // the one before. One at 1600 is answered and closes the burst, so another at 1700 is
            // answered too.
            const bool inFirstBurst =
                route->response.failFirstBurst &&
                (route->times.isEmpty() ||
                 (route->burstOpen && now - route->times.last() < LocalHttpServer::attemptGapMs));
            route->burstOpen = inFirstBurst;
            route->times.append(now);
            // served++ stands left of the || so that burst requests are counted as well. It
            // compares the old value: failuresFirst = 2 cuts the requests that find 0 and 1 and
            // lets the third through.
            if (route->served++ < route->response.failuresFirst || inFirstBurst) {
                // Cut off in the middle of the body: a connection closed before any answer is
                // sent again by the client on its own, which is not the failure meant here.
                const QByteArray body = route->response.body;
                lock.unlock();
                // A body of 1000 bytes is announced as 1100 and 8 are sent, so the client cannot
                // take the answer for complete, however short the body is.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                              QByteArray::number(body.size() + 100) + "\r\n\r\n" + body.left(8));
                // Closed a little later, once the client has read the start of the answer.
                QTimer::singleShot(100, socket, [this, socket, path] {
                    {
                        // The route is looked up again because serve() may have changed the table
                        // since the lock was let go.
                        QMutexLocker cutLock(&m_owner->m_mutex);
                        m_owner->m_routes[path].cuts.append(m_owner->m_clock.elapsed());
                    }
                    socket->disconnectFromHost();
                });
                return;
            }
            held = route->response.held && !route->released;
            if (held) {
                // A test may see this count before the socket is in m_waiting. The release it then
                // asks for is queued to this thread, so it runs after handle() has returned.
                ++m_owner->m_held[path];
            }
        }
        if (held) {
            m_waiting[path].append(socket);
            return;
        }
        answer(socket, path);
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        LocalHttpServer::Response response;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            // Read at the moment of answering: a held request gets what serve() set last. The copy
            // lets the sockets be written without the lock.
            response = m_owner->m_routes.value(path).response;
        }
        write(socket, response.status, response.body, response.withoutLength);
    }

    static void write(QTcpSocket* socket, int status, const QByteArray& body, bool withoutLength)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n" +
                          "Content-Type: application/octet-stream\r\n";
        if (withoutLength) {
            head += "Connection: close\r\n\r\n";
        } else {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        }
        socket->write(head);
        socket->write(body);
        if (withoutLength) {
            // Closes once the pending bytes are out; the end of the connection is what marks the
            // end of the body.
            socket->disconnectFromHost();
        }
    }

    LocalHttpServer* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_waiting;
};

LocalHttpServer::LocalHttpServer()
    : m_thread(std::make_unique<QThread>())
{
    m_clock.start();
    // No parent, since an object with one cannot be moved to another thread.
    m_worker = new LocalHttpWorker(this);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QSemaphore ready;
    // listen() runs on the new thread so that the QTcpServer and its sockets belong there. The
    // semaphore keeps `ready` alive for the call and makes m_port valid before the constructor
    // returns.
    QMetaObject::invokeMethod(m_worker, [this, &ready] {
        m_port = m_worker->listen();
        ready.release();
    });
    ready.acquire();
}

LocalHttpServer::~LocalHttpServer()
{
    m_thread->quit();
    // The worker is deleted as the thread finishes, so after the wait nothing touches the mutex or
    // the routes.
    m_thread->wait();
}

// Starts the failure count and the holding anew, but keeps the request and cut times, so the
// counts of a path run on over several calls.
void LocalHttpServer::serve(const QString& path, const Response& response)
{
    QMutexLocker lock(&m_mutex);
    Route& route = m_routes[path];
    route.response = response;
    route.served = 0;
    route.released = false;
}

void LocalHttpServer::release(const QString& path)
{
    {
        QMutexLocker lock(&m_mutex);
        // Set before the call is queued: a request handled from now on is answered directly, and
        // one already waiting is found by the worker's release().
        m_routes[path].released = true;
    }
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, path] { worker->release(path); });
}

QUrl LocalHttpServer::url(const QString& path) const
{
    // The path goes in last, so that a "%20" in it is not taken for a place marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

int LocalHttpServer::requestCount(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return int(m_routes.value(path).times.size());
}

QList<qint64> LocalHttpServer::cutTimes(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_routes.value(path).cuts;
}

int LocalHttpServer::totalRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

QList<qint64> LocalHttpServer::requestTimes(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_routes.value(path).times;
}

// Times 0, 200 and 1000 give 2: the first counts, 200 belongs to it, and 1000 comes 800 ms after
// its neighbour.
int LocalHttpServer::attempts(const QString& path) const
{
    const QList<qint64> times = requestTimes(path);
    int count = times.isEmpty() ? 0 : 1;
    for (qsizetype i = 1; i < times.size(); ++i) {
        count += times[i] - times[i - 1] >= attemptGapMs ? 1 : 0;
    }
    return count;
}

int LocalHttpServer::heldRequests(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_held.value(path);
}

QByteArray debianFontBytes(const QString& fileName)
{
    return readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + fileName);
}

} // namespace vantyr::testing
