#include "autoactivation/FontRequestServer.h"

#include "basics/Json.h"
#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/SetAsideNotices.h"
#include "system/SocketPath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vantyr {

namespace {

// An answer larger than this waits until the peer reads before more of its requests are read.
constexpr qsizetype kMaxPendingOutput = 64 * 1024;

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

QByteArray errorAnswer(const char* message)
{
    Json answer = Json::object();
    answer["status"] = "error";
    answer["error"] = message;
    return json::dumpCompact(answer);
}

// The request's members as attributes: texts stay texts, every other value is passed on as a
// value of another type, which no attribute reader takes for a name.
QVariantMap attributesOf(const Json& object)
{
    QVariantMap attributes;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = json::toQString(it.key());
        if (it->is_string()) {
            attributes.insert(key, json::toQString(it->get_ref<const std::string&>()));
        } else if (it->is_boolean()) {
            attributes.insert(key, it->get<bool>());
        } else if (it->is_number()) {
            attributes.insert(key, it->get<double>());
        } else {
            attributes.insert(key, QVariantList());
        }
    }
    return attributes;
}

bool sameUserPeer(int fd, FontRequestServer::Peer& peer)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    return credentials.uid == ::getuid();
}

void wake(int fd)
{
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool fillAddress(sockaddr_un& address, const QByteArray& path)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}

// The name a socket is made under before it is linked to its path: the process's and a random
// part, so that servers starting side by side in one folder each have their own.
const QRegularExpression& pendingName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.pending-(\\d{1,10})-[0-9a-f]{8}\\.sock$"));
    return pattern;
}
// What runs before this one named every pending socket; one that nobody answers is a leftover.
const char* const kOldPendingName = ".pending.sock";

bool processIsAlive(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
           (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Removes the pending sockets that runs which ended in the middle of their start left in
// `folder`: only sockets of this user under a pending name, whose process is gone (or, under the
// old fixed name, that nobody answers).
void removeLeftoverPendingSockets(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        return;
    }
    QList<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const bool old = name == kOldPendingName;
        const QRegularExpressionMatch match = pendingName().match(QFile::decodeName(name));
        if (!old && !match.hasMatch()) {
            continue;
        }
        const QByteArray path = encoded + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
            st.st_uid != ::getuid()) {
            continue;
        }
        if (old ? !socketpath::answers(path) : !processIsAlive(match.captured(1).toLongLong())) {
            leftovers.append(path);
        }
    }
    ::closedir(dir);
    for (const QByteArray& path : leftovers) {
        if (::unlink(path.constData()) == 0) {
            VLOG_INFO(Logger::activation(), "Removed a font-request socket left from a start: %s",
                      path.constData());
        }
    }
}

// Holds the folder's lock while one server of this program makes its socket there, so that two
// starting side by side never take the path from each other. Without a lock to be had it goes on
// unlocked: the pending names and the link still keep them apart.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd); // ends the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

// Shared between the loop and every answer, which may outlive the server.
struct FontRequestServer::Core {
    std::mutex mutex;
    std::vector<std::pair<quint64, QByteArray>> answers;
    bool stopping = false;
    int wakeFd = -1;

    ~Core()
    {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    void post(quint64 connection, QByteArray line)
    {
        std::lock_guard lock(mutex);
        answers.emplace_back(connection, std::move(line));
        wake(wakeFd);
    }
};

struct FontRequestServer::Answer::State {
    std::weak_ptr<Core> core;
    quint64 connection = 0;
    std::atomic<bool> sent{false};

    void send(QByteArray line)
    {
        if (sent.exchange(true)) {
            return;
        }
        if (const std::shared_ptr<Core> strong = core.lock()) {
            strong->post(connection, std::move(line));
        }
    }
    ~State() { send(errorAnswer("no answer")); }
};

void FontRequestServer::Answer::send(const QByteArray& json) const
{
    if (m_state) {
        m_state->send(json);
    }
}

struct FontRequestServer::Connection {
    quint64 id = 0;
    int fd = -1;
    Peer peer;
    QByteArray input;
    QByteArray output;
    bool awaitingAnswer = false;
    // The peer has finished sending: close once everything asked is answered.
    bool inputClosed = false;
    bool broken = false;
    // Turned away because too many are connected: it gets {"status":"busy"}, its input is read
    // and dropped, and it closes once the peer has read the answer and hung up.
    bool turnedAway = false;
    // The rest of a request line that was too long is dropped up to its end.
    bool skippingLine = false;
    qint64 lastActivityMs = 0;

    ~Connection()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

FontRequestServer::FontRequestServer(Limits limits)
    : m_limits(limits)
    , m_core(std::make_shared<Core>())
    , m_tokens(limits.burst)
{
    m_core->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

FontRequestServer::~FontRequestServer()
{
    m_connections.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        // Only our own socket goes: a later instance may have made a new one in its place.
        struct stat st;
        const QByteArray path = QFile::encodeName(m_path);
        if (::lstat(path.constData(), &st) == 0 && quint64(st.st_ino) == m_socketInode) {
            ::unlink(path.constData());
        }
    }
}

QString FontRequestServer::socketPath()
{
    return AppPaths::runtimeDirectory() + QStringLiteral("/font-requests.sock");
}

Result<void> FontRequestServer::listen(const QString& path)
{
    m_setAside.clear();
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address;
    if (!fillAddress(address, encoded)) {
        return Error{ENAMETOOLONG, QStringLiteral("Socket path too long: %1").arg(path)};
    }
    if (m_core->wakeFd < 0) {
        return Error{errno, QStringLiteral("No wake-up descriptor: %1").arg(strerror(errno))};
    }
    const QString folder = QFileInfo(path).absolutePath();
    const FolderLock lock(folder);
    removeLeftoverPendingSockets(folder);

    const Result<QString> room = socketpath::makeRoom(path);
    if (!room) {
        return room.error();
    }
    if (!room->isEmpty()) {
        m_setAside = *room;
        VLOG_ERROR(Logger::activation(),
                   "Set aside what stood at the font-request socket's path %s as %s",
                   qUtf8Printable(path), qUtf8Printable(m_setAside));
        SetAsideNotices::shared().record(
            {SetAsideNotices::Kind::fontRequestSocket, path, m_setAside, QString()});
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Error{errno, QStringLiteral("socket: %1").arg(strerror(errno))};
    }
    // The socket is bound under a name of its own, given its mode and set listening, and only
    // then linked to its path: a client that finds the path can connect at once, and the socket
    // never stands there with the mode the umask gave it. A link, not a rename, so that a socket
    // another process put at the path meanwhile stays. The folder is ours alone (0700) too.
    const QByteArray pending =
        QFile::encodeName(folder) +
        QStringLiteral("/.pending-%1-%2.sock")
            .arg(qint64(::getpid()))
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
            .toLatin1();
    sockaddr_un pendingAddress;
    if (!fillAddress(pendingAddress, pending)) {
        ::close(fd);
        return Error{ENAMETOOLONG, QStringLiteral("Socket path too long: %1").arg(path)};
    }
    struct stat st;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&pendingAddress), sizeof pendingAddress) !=
            0 ||
        ::chmod(pending.constData(), 0600) != 0 || ::listen(fd, 64) != 0 ||
        ::link(pending.constData(), encoded.constData()) != 0 ||
        ::lstat(encoded.constData(), &st) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(pending.constData());
        if (error == EEXIST) {
            return Error{EADDRINUSE, QStringLiteral("Another process serves %1").arg(path)};
        }
        return Error{error, QStringLiteral("Can't listen on %1: %2").arg(path, strerror(error))};
    }
    ::unlink(pending.constData());
    m_listenFd = fd;
    m_socketInode = st.st_ino;
    m_path = path;
    return {};
}

void FontRequestServer::stop()
{
    std::lock_guard lock(m_core->mutex);
    m_core->stopping = true;
    wake(m_core->wakeFd);
}

bool FontRequestServer::takeToken()
{
    const qint64 now = monotonicMs();
    m_tokens = std::min(m_limits.burst,
                        m_tokens + double(now - m_lastRefillMs) * m_limits.perSecond / 1000.0);
    m_lastRefillMs = now;
    if (m_tokens >= 1.0) {
        m_tokens -= 1.0;
        m_limitLogged = false;
        return true;
    }
    ++m_limited;
    if (!m_limitLogged) {
        m_limitLogged = true;
        VLOG_ERROR(Logger::activation(), "Font requests come too fast; answering them as limited");
    }
    return false;
}

void FontRequestServer::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        if (!sameUserPeer(fd, connection->peer)) {
            VLOG_ERROR(Logger::activation(), "Refused a font request from user %ld",
                       long(connection->peer.uid));
            continue;
        }
        const auto served = std::count_if(m_connections.begin(), m_connections.end(),
                                          [](const auto& c) { return !c->turnedAway; });
        if (served >= m_limits.maxConnections) {
            ++m_limited;
            // The client is told why, so that it can say so; only when even the answers to
            // turned-away clients would pile up is the connection closed without one.
            if (qsizetype(m_connections.size()) >= 2 * qsizetype(m_limits.maxConnections)) {
                continue;
            }
            if (!m_busyLogged) {
                m_busyLogged = true;
                VLOG_ERROR(Logger::activation(),
                           "Font requests from more than %ld connections; answering busy",
                           long(m_limits.maxConnections));
            }
            connection->turnedAway = true;
            connection->output = R"({"status":"busy"})"
                                 "\n";
        } else {
            m_busyLogged = false;
        }
        connection->id = m_nextConnectionID++;
        connection->lastActivityMs = monotonicMs();
        m_connections.push_back(std::move(connection));
    }
}

void FontRequestServer::readFrom(Connection& connection)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(connection.fd, buffer, sizeof buffer);
        if (n > 0 && connection.turnedAway) {
            connection.lastActivityMs = monotonicMs();
            continue;
        }
        if (n > 0) {
            connection.input.append(buffer, n);
            connection.lastActivityMs = monotonicMs();
            // A line may not grow past the limit, so never hold much more than that.
            if (connection.input.size() > m_limits.maxRequestBytes + qsizetype(sizeof buffer)) {
                return;
            }
            continue;
        }
        if (n == 0) {
            connection.inputClosed = true;
            // A writer that shut its side down after its last request without a line end still
            // waits for the answer to it.
            if (!connection.input.isEmpty() && !connection.input.endsWith('\n')) {
                connection.input.append('\n');
            }
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            connection.broken = true;
        }
        return;
    }
}

void FontRequestServer::processLines(Connection& connection, const Handler& handler)
{
    while (!connection.awaitingAnswer && !connection.broken && !connection.turnedAway &&
           connection.output.size() < kMaxPendingOutput) {
        const qsizetype end = connection.input.indexOf('\n');
        if (connection.skippingLine) {
            connection.input.remove(0, end < 0 ? connection.input.size() : end + 1);
            connection.skippingLine = end < 0;
            if (end < 0) {
                return;
            }
            continue;
        }
        if (end < 0 ? connection.input.size() > m_limits.maxRequestBytes
                    : end > m_limits.maxRequestBytes) {
            VLOG_ERROR(Logger::activation(), "Refused a font request of more than %ld bytes",
                       long(m_limits.maxRequestBytes));
            // Answered at once, so that the client can say why; the connection goes on with the
            // line after it.
            connection.output += R"({"status":"tooLong"})"
                                 "\n";
            connection.skippingLine = true;
            continue;
        }
        if (end < 0) {
            return;
        }
        const QByteArray line = connection.input.left(end).trimmed();
        connection.input.remove(0, end + 1);
        if (line.isEmpty()) {
            continue;
        }
        if (!takeToken()) {
            connection.output += R"({"status":"limited"})"
                                 "\n";
            continue;
        }
        // A request nested deeper than a few levels is refused before it becomes a value.
        const std::optional<Json> request = json::parse(line, nullptr, json::requestDepthLimit);
        if (!request || !request->is_object()) {
            connection.output += errorAnswer("a request is one JSON object on one line") + '\n';
            continue;
        }
        Answer answer;
        answer.m_state = std::make_shared<Answer::State>();
        answer.m_state->core = m_core;
        answer.m_state->connection = connection.id;
        connection.awaitingAnswer = true;
        handler(connection.peer, attributesOf(*request), std::move(answer));
        // An answer sent inside the handler goes out before the next line is read.
        deliverAnswers();
    }
}

void FontRequestServer::deliverAnswers()
{
    std::vector<std::pair<quint64, QByteArray>> answers;
    {
        std::lock_guard lock(m_core->mutex);
        answers.swap(m_core->answers);
        uint64_t count = 0;
        while (::read(m_core->wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
    for (auto& [id, line] : answers) {
        const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                     [id = id](const auto& c) { return c->id == id; });
        if (it == m_connections.end()) {
            continue; // the peer has gone
        }
        (*it)->output += line + '\n';
        (*it)->awaitingAnswer = false;
        (*it)->lastActivityMs = monotonicMs();
    }
}

bool FontRequestServer::writeTo(Connection& connection)
{
    while (!connection.output.isEmpty()) {
        const ssize_t n = ::send(connection.fd, connection.output.constData(),
                                 size_t(connection.output.size()), MSG_NOSIGNAL);
        if (n > 0) {
            connection.output.remove(0, n);
            connection.lastActivityMs = monotonicMs();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        }
        return false;
    }
    return true;
}

void FontRequestServer::run(const Handler& handler)
{
    m_lastRefillMs = monotonicMs();
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard lock(m_core->mutex);
            if (m_core->stopping) {
                break;
            }
        }
        const qint64 now = monotonicMs();
        // Finished, broken and idle connections go.
        std::erase_if(m_connections, [this, now](const std::unique_ptr<Connection>& c) {
            const qint64 idle = now - c->lastActivityMs;
            const bool done = c->inputClosed && !c->awaitingAnswer && c->output.isEmpty() &&
                              (c->turnedAway || c->input.indexOf('\n') < 0);
            const bool timedOut = c->awaitingAnswer ? idle > 2 * m_limits.idleTimeoutMs
                                                    : idle > m_limits.idleTimeoutMs;
            return c->broken || done || timedOut;
        });

        fds.clear();
        fds.push_back({m_core->wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (const auto& c : m_connections) {
            short events = 0;
            if (!c->inputClosed && !c->awaitingAnswer && c->output.size() < kMaxPendingOutput) {
                events |= POLLIN;
            }
            if (!c->output.isEmpty()) {
                events |= POLLOUT;
            }
            // A hung-up peer still waiting for its answer must not wake the loop again and again.
            fds.push_back({events != 0 ? c->fd : -1, events, 0});
        }
        int timeout = -1;
        for (const auto& c : m_connections) {
            const qint64 limit =
                c->awaitingAnswer ? 2 * m_limits.idleTimeoutMs : m_limits.idleTimeoutMs;
            const qint64 left = std::max<qint64>(0, c->lastActivityMs + limit - now + 1);
            timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
        }
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR) {
            VLOG_ERROR(Logger::activation(), "Font-request poll failed: %s", strerror(errno));
            break;
        }

        if (fds[0].revents & POLLIN) {
            deliverAnswers();
        }
        // Connections accepted now are polled from the next round on.
        const size_t polled = fds.size() - 2;
        for (size_t i = 0; i < polled && i < m_connections.size(); ++i) {
            Connection& connection = *m_connections[i];
            const short revents = fds[i + 2].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                readFrom(connection);
            }
            processLines(connection, handler);
            if (!writeTo(connection)) {
                connection.broken = true;
            } else if (connection.turnedAway && connection.output.isEmpty()) {
                // The answer is out: the peer reads it, then the end.
                ::shutdown(connection.fd, SHUT_WR);
            }
        }
        if (fds[1].revents & POLLIN) {
            acceptConnections();
        }
    }
    m_connections.clear();
}

} // namespace vantyr
