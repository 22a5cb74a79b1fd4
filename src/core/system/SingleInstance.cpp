#include "system/SingleInstance.h"

#include "basics/FileURL.h"
#include "basics/Json.h"
#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/SetAsideNotices.h"
#include "system/SocketPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vantyr {

namespace {

// A peer is served only when the kernel vouches that it runs as our user.
bool peerIsSameUser(int fd)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

// How long accepting pauses after the process ran out of descriptors or memory.
constexpr int kAcceptPauseMs = 100;

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{}

SingleInstance::~SingleInstance()
{
    stopListening();
}

QString SingleInstance::socketPath()
{
    const QString folder = AppPaths::runtimeDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance.sock");
}

bool SingleInstance::isListening() const
{
    return m_listener >= 0;
}

bool SingleInstance::listen()
{
    m_failureReason.clear();
    const QString folder = AppPaths::runtimeDirectory();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        m_failureReason = AppPaths::runtimeFolderProblem();
        VLOG_ERROR(Logger::app(), "No runtime folder for the instance socket");
        return false;
    }
    const QString path = folder + QStringLiteral("/instance.sock");
    // Two starts at the same moment would each find no server, and the later one would remove
    // the socket the earlier one just made: both would run, and later starts reach only one.
    QLockFile lock(folder + QStringLiteral("/instance.lock"));
    if (!lock.tryLock(5000)) {
        VLOG_ERROR(Logger::app(), "Cannot lock %s; starting without it",
                   qUtf8Printable(lock.fileName()));
    }
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            return false;
        }
    }

    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto fail = [&](int code) {
        m_failureReason =
            Lf("Vantyr could not open its instance socket %@: %@", path, fileops::errorText(code));
        VLOG_ERROR(Logger::app(), "Cannot listen on %s: %s", qUtf8Printable(path),
                   qUtf8Printable(fileops::errorText(code)));
        stopListening();
        return false;
    };
    if (size_t(encoded.size()) >= sizeof address.sun_path) {
        return fail(ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Nobody answered: a socket there belongs to a run that is gone, and anything else of ours in
    // its place goes aside.
    const Result<QString> room = socketpath::makeRoom(path);
    if (!room) {
        if (room.error().code == EADDRINUSE) {
            return false; // another instance began to answer meanwhile
        }
        VLOG_ERROR(Logger::app(), "%s", qUtf8Printable(room.error().message));
        return fail(room.error().code);
    }
    if (!room->isEmpty()) {
        VLOG_ERROR(Logger::app(), "Set aside what stood at the instance socket's path %s as %s",
                   qUtf8Printable(path), qUtf8Printable(*room));
        SetAsideNotices::shared().record(
            {SetAsideNotices::Kind::instanceSocket, path, *room, QString()});
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0) {
        return fail(errno);
    }
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail(errno);
    }
    // The folder is private already; the socket is made private as well.
    ::chmod(encoded.constData(), 0600);
    struct stat info {};
    if (::stat(encoded.constData(), &info) == 0) {
        m_socketInode = quint64(info.st_ino);
    }
    m_path = path;
    if (::listen(m_listener, 64) != 0) {
        return fail(errno);
    }
    m_notifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::stopListening()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    if (!m_path.isEmpty()) {
        // Only our own socket: a later instance may have replaced it since.
        struct stat info {};
        const QByteArray encoded = QFile::encodeName(m_path);
        if (::stat(encoded.constData(), &info) == 0 && quint64(info.st_ino) == m_socketInode) {
            ::unlink(encoded.constData());
        }
        m_path.clear();
    }
}

void SingleInstance::acceptConnections()
{
    while (m_listener >= 0) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        const int code = errno;
        if (code == EINTR || code == ECONNABORTED || code == EPROTO) {
            continue;
        }
        if (code == EAGAIN || code == EWOULDBLOCK) {
            return;
        }
        // Out of descriptors or memory: the pending peer waits in the queue. Make room by
        // dropping the oldest peer and look again shortly; the socket stays open.
        VLOG_ERROR(Logger::app(), "Cannot accept an instance request: %s",
                   qUtf8Printable(fileops::errorText(code)));
        if (!m_peers.isEmpty()) {
            dropPeer(m_peers.first());
        }
        m_notifier->setEnabled(false);
        QTimer::singleShot(kAcceptPauseMs, this, [this] {
            if (m_notifier) {
                m_notifier->setEnabled(true);
            }
        });
        return;
    }
}

void SingleInstance::serve(int descriptor)
{
    if (!peerIsSameUser(descriptor)) {
        VLOG_ERROR(Logger::app(), "Refused an instance request from another user");
        ::close(descriptor);
        return;
    }
    if (m_peers.size() >= maxPeers) {
        dropPeer(m_peers.first());
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(qintptr(descriptor), QLocalSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    m_peers.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropPeer(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // Whether it says nothing or speaks slowly, a peer has this long for its request and our
    // answer; then its descriptor goes back.
    QTimer::singleShot(peerTimeoutMs, socket, [this, socket] {
        VLOG_INFO(Logger::app(), "Dropped an instance request that did not finish in time");
        dropPeer(socket);
    });
    if (socket->bytesAvailable() > 0) {
        readRequest(socket);
    }
}

void SingleInstance::dropPeer(QLocalSocket* socket)
{
    if (!m_peers.removeOne(socket)) {
        return;
    }
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (socket->property("vantyrDone").toBool()) {
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestSize) {
            VLOG_ERROR(Logger::app(), "Instance request too large; dropped");
            dropPeer(socket);
        }
        return;
    }
    socket->setProperty("vantyrDone", true);
    const QByteArray line = socket->readLine(maxRequestSize + 1);
    // Any process of the user may write here: a request nested deeper than a start writes is
    // refused before it becomes a value, and the value is only read in place, never copied.
    const std::optional<Json> request =
        json::parse(line.trimmed(), nullptr, json::requestDepthLimit);
    QStringList paths;
    bool valid = request && request->is_object();
    const Json* open = valid && request->contains("open") ? &request->at("open") : nullptr;
    if (open && !open->is_array()) {
        valid = false;
        open = nullptr;
    }
    static const Json noNames = Json::array();
    for (const Json& item : open ? *open : noNames) {
        if (!item.is_string()) {
            valid = false;
            break;
        }
        const QString name = json::toQString(item.get_ref<const std::string&>());
        // Only absolute paths: a relative one would be read against our own folder. A name that
        // is not UTF-8 comes as its file URL, kept so that the import can say why it cannot take
        // the file.
        if (name.startsWith(QLatin1String("file:"))) {
            const QUrl url = fromForwardedName(name).adjusted(QUrl::NormalizePathSegments);
            if (url.isLocalFile() && url.host().isEmpty() &&
                url.path(QUrl::FullyEncoded).startsWith(QLatin1Char('/'))) {
                paths << QString::fromLatin1(url.toEncoded());
            }
        } else if (QDir::isAbsolutePath(name)) {
            paths << QDir::cleanPath(name);
        }
    }
    socket->write(valid ? "{\"ok\":true}\n" : "{\"ok\":false}\n");
    socket->flush();
    socket->disconnectFromServer();
    if (valid) {
        Q_EMIT activationRequested(paths);
    }
}

QString SingleInstance::forwardedName(const QUrl& url)
{
    return FileURL::hasUTF8Path(url) ? url.toLocalFile() : QString::fromLatin1(url.toEncoded());
}

QUrl SingleInstance::fromForwardedName(const QString& name)
{
    return name.startsWith(QLatin1String("file:")) ? QUrl::fromEncoded(name.toLatin1())
                                                   : FileURL::fromPath(name);
}

bool SingleInstance::forwardToRunningInstance(const QStringList& absolutePaths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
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
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    const auto reply = json::parse(socket.readLine().trimmed());
    return reply && reply->is_object() && reply->value("ok", false);
}

} // namespace vantyr
