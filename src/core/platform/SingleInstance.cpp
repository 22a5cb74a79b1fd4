/*
 * Lets the first start own a local socket and turns later starts into short requests to it.
 * listen() probes the socket and takes it over when nobody answers; a new connection then passes
 * from acceptConnections() to readRequest(), which parses one JSON line, answers with one line and
 * emits activationRequested(). forwardToRunningInstance() is the other end of that exchange and
 * blocks on its own waits, while the serving side is driven by signals and needs a running event
 * loop.
 */
#include "platform/SingleInstance.h"

#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <sys/socket.h>
#include <unistd.h>

namespace vantyr {

namespace {

// A peer is served only when the kernel vouches that it runs as our user.
bool peerIsSameUser(QLocalSocket* socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
    }
}

QString SingleInstance::socketPath()
{
    return AppPaths::runtimeDirectory() + QStringLiteral("/instance.sock");
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    // Two starts at the same moment would each find no server, and the later one would remove
    // the socket the earlier one just made: both would run, and later starts reach only one.
    QLockFile lock(AppPaths::runtimeDirectory() + QStringLiteral("/instance.lock"));
    // The lock is held until listen() returns, so it covers the probe, the removal and the new
    // server. Failing to get it within 5 seconds is logged but does not stop the start.
    if (!lock.tryLock(5000)) {
        VLOG_ERROR(Logger::app(), "Cannot lock %s; starting without it",
                   qUtf8Printable(lock.fileName()));
    }
    {
        // The probe sends nothing; the running instance just sees a connection that closes again.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            return false;
        }
    }
    // Nobody answers: whatever file is there belongs to a run that is gone.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        VLOG_ERROR(Logger::app(), "Cannot listen on %s: %s", qUtf8Printable(path),
                   qUtf8Printable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Connected before the peer check, so that a refused socket is deleted after abort() as
        // well.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            VLOG_ERROR(Logger::app(), "Refused an instance request from another user");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Data that arrived before readyRead was connected may not raise the signal again, so it
        // is read here.
        if (socket->bytesAvailable() > 0) {
            readRequest(socket);
        }
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    // readyRead can fire again after the answer; the property keeps one connection to one request.
    if (socket->property("vantyrDone").toBool()) {
        return;
    }
    // A partial line stays in the socket's buffer until more arrives. Without a newline the buffer
    // may grow to maxRequestSize before the connection is dropped.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestSize) {
            VLOG_ERROR(Logger::app(), "Instance request too large; dropped");
            socket->abort();
        }
        return;
    }
    socket->setProperty("vantyrDone", true);
    const QByteArray line = socket->readLine(maxRequestSize + 1);
    const auto request = json::parse(line.trimmed());
    QStringList paths;
    bool valid = request && request->is_object();
    // An object without "open" is valid and activates with no paths. For
    // {"open":["/a/../b.ttf","c.ttf"]} the result is just /b.ttf: the relative path is skipped,
    // yet the request stays valid. An item that is not a string refuses the whole request.
    if (valid && request->contains("open")) {
        const Json& open = (*request)["open"];
        valid = open.is_array();
        for (const Json& item : valid ? open : Json::array()) {
            if (!item.is_string()) {
                valid = false;
                break;
            }
            const QString path = json::toQString(item.get_ref<const std::string&>());
            // Only absolute paths: a relative one would be read against our own folder.
            if (QDir::isAbsolutePath(path)) {
                paths << QDir::cleanPath(path);
            }
        }
    }
    // The answer goes out before the signal, so the waiting start is not held up by what the
    // receivers do.
    socket->write(valid ? "{\"ok\":true}\n" : "{\"ok\":false}\n");
    socket->flush();
    socket->disconnectFromServer();
    if (valid) {
        Q_EMIT activationRequested(paths);
    }
}

bool SingleInstance::forwardToRunningInstance(const QStringList& absolutePaths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // timeoutMs bounds each wait separately, so the whole call can take longer than that.
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    Json open = Json::array();
    for (const QString& path : absolutePaths) {
        open.push_back(path);
    }
    Json request = Json::object();
    request["open"] = open;
    socket.write(json::dumpCompact(request) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // The answer may come in pieces; only a full line is parsed.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    const auto reply = json::parse(socket.readLine().trimmed());
    return reply && reply->is_object() && reply->value("ok", false);
}

} // namespace vantyr
