// The look at a socket path that a start makes while it holds the runtime folder's lock: a server
// that listens but does not accept (a process that stopped, its queue full) is found as one that
// answers, at once, and its socket stays. A blocking connect would wait there until that process
// accepts, perhaps never, and every later start would wait behind the lock. Real sockets.
#include "autoactivation/FontRequestServer.h"
#include "support/TestEnvironment.h"
#include "system/SingleInstance.h"
#include "system/SocketPath.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace vantyr;
using namespace std::chrono_literals;

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

std::optional<ino_t> inodeAt(const QString& path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return std::nullopt;
    }
    return st.st_ino;
}

// A socket at `path` that listens and never accepts, with its queue of connections full: a new
// blocking connect waits there until the listener accepts or goes.
class FullQueue {
public:
    explicit FullQueue(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = encoded(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0) {
            return;
        }
        for (int i = 0; i < 1000; ++i) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0) {
                m_clients.push_back(client);
                continue;
            }
            const int error = errno;
            ::close(client);
            m_full = error == EAGAIN;
            break;
        }
    }
    ~FullQueue() { close(); }
    FullQueue(const FullQueue&) = delete;
    FullQueue& operator=(const FullQueue&) = delete;

    bool full() const { return m_full; }

    // Lets a connect that waits on the queue go on (to be refused).
    void close()
    {
        for (const int client : m_clients) {
            ::close(client);
        }
        m_clients.clear();
        if (m_listener >= 0) {
            ::close(m_listener);
            m_listener = -1;
        }
    }

private:
    int m_listener = -1;
    std::vector<int> m_clients;
    bool m_full = false;
};

class SocketProbeTest : public vantyr::testing::IsolatedTest {
protected:
    // Runs `look` beside the test and gives whether it ended. A look that waits on the queue is
    // let go when the deadline (which only ends a test that fails anyway) has passed.
    static bool endsWithoutWaiting(FullQueue& queue, const std::function<void()>& look)
    {
        std::packaged_task<void()> task(look);
        std::future<void> done = task.get_future();
        std::thread thread(std::move(task));
        const bool ended = done.wait_for(60s) == std::future_status::ready;
        if (!ended) {
            queue.close();
        }
        thread.join();
        return ended;
    }
};

} // namespace

TEST_F(SocketProbeTest, AServerWhoseQueueIsFullAnswersAndKeepsItsSocket)
{
    const QString folder = env().path(QStringLiteral("runtime-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(encoded(folder).constData(), 0700);

    struct Case {
        const char* what;
        QString path;
        // Looks at the path as a start does; true when it found the server there.
        std::function<bool()> look;
    };
    const QString requests = folder + QStringLiteral("/font-requests.sock");
    const QString pending = folder + QStringLiteral("/.pending.sock");
    const QList<Case> cases = {
        {"the probe", requests, [&] { return socketpath::answers(encoded(requests)); }},
        {"making room for a socket", requests,
         [&] {
             const Result<QString> room = socketpath::makeRoom(requests);
             return !room && room.error().code == EADDRINUSE;
         }},
        {"the font-request server", requests,
         [&] {
             FontRequestServer server;
             const Result<void> listening = server.listen(requests);
             return !listening && listening.error().code == EADDRINUSE;
         }},
        // A start's leftover under the old pending name is removed only when nobody answers.
        {"the leftovers of a start", pending,
         [&] {
             FontRequestServer server;
             return bool(server.listen(requests));
         }},
        {"the single instance", SingleInstance::socketPath(),
         [] {
             SingleInstance instance;
             return !instance.listen() && instance.failureReason().isEmpty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FullQueue queue(c.path);
        ASSERT_TRUE(queue.full());
        const std::optional<ino_t> before = inodeAt(c.path);
        ASSERT_TRUE(before);
        bool found = false;
        ASSERT_TRUE(endsWithoutWaiting(queue, [&] { found = c.look(); }))
            << "the look waited on the full queue";
        EXPECT_TRUE(found);
        EXPECT_EQ(inodeAt(c.path), before) << "the socket stays";
        queue.close();
        QFile::remove(c.path);
        QFile::remove(requests);
    }
}
