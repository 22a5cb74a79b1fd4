// Where the font-request socket is made: what stands in its place, servers that start side by
// side in one folder, and what starts that ended half-way left there. Real sockets, real files.
#include "autoactivation/FontRequestServer.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::LogCapture;
using vantyr::testing::readFile;
using vantyr::testing::writeFile;

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// What is at `path` itself, a link not followed.
std::optional<struct stat> itemAt(const QString& path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

bool isSocket(const QString& path)
{
    const std::optional<struct stat> st = itemAt(path);
    return st && S_ISSOCK(st->st_mode);
}

// Every name in the folder, the hidden ones too.
QSet<QString> namesIn(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

// A connected client of the socket at `path`; -1 when nothing accepts there.
int connectTo(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = encoded(path);
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks whoever serves `path` and gives the answer's line; empty when nobody accepts or answers.
QByteArray ask(const QString& path)
{
    const int fd = connectTo(path);
    if (fd < 0) {
        return {};
    }
    const QByteArray request = "{\"name\":\"Any\"}\n";
    QByteArray answer;
    if (::write(fd, request.constData(), size_t(request.size())) == request.size()) {
        char buffer[256];
        while (!answer.contains('\n')) {
            // The deadline only ends a test that fails anyway: a server answers at once.
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 60000) <= 0) {
                break;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer.trimmed();
}

// A server that listened, serving on a thread of its own and answering with its name.
class Serving {
public:
    Serving(std::unique_ptr<FontRequestServer> server, const QByteArray& name)
        : m_server(std::move(server))
        , m_thread([this, name] {
            m_server->run([name](const FontRequestServer::Peer&, const QVariantMap&,
                                 FontRequestServer::Answer answer) {
                answer.send("{\"server\":\"" + name + "\"}");
            });
        })
    {}
    ~Serving()
    {
        m_server->stop();
        m_thread.join();
    }

private:
    std::unique_ptr<FontRequestServer> m_server;
    std::thread m_thread;
};

// A socket file that nobody serves any more, as a run that was killed leaves it.
bool leaveSocketFile(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = encoded(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class FontRequestSocketTest : public vantyr::testing::IsolatedTest {
protected:
    // A folder of this user's alone, as the runtime folder is.
    QString privateFolder(const QString& name)
    {
        const QString folder = env().path(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        ::chmod(encoded(folder).constData(), 0700);
        return folder;
    }
};

} // namespace

// Whatever of this user's stands in the socket's place in a folder of this user's alone (a file,
// a folder with or without files, a link wherever it leads, a FIFO) is set aside beside it as it
// is, and the socket is made and served in its place. A link is moved as the link: what it leads
// to stays where and as it was.
TEST_F(FontRequestSocketTest, WhatStandsInTheSocketsPlaceIsSetAsideAndTheSocketServes)
{
    const QString elsewhere = env().path("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere + "/folder"));
    ASSERT_TRUE(writeFile(elsewhere + "/file", "kept"));
    struct Case {
        const char* what;
        std::function<bool(const QString& path)> make;
        // What the copy set aside must be.
        std::function<void(const QString& copy)> check;
    };
    const auto isLinkTo = [](const QString& copy, const QString& target) {
        EXPECT_TRUE(QFileInfo(copy).isSymLink());
        EXPECT_EQ(QFileInfo(copy).symLinkTarget(), target);
    };
    const QList<Case> cases = {
        {"a regular file", [](const QString& path) { return writeFile(path, "junk"); },
         [](const QString& copy) { EXPECT_EQ(readFile(copy), "junk"); }},
        {"an empty folder", [](const QString& path) { return QDir().mkdir(path); },
         [](const QString& copy) {
             EXPECT_TRUE(QFileInfo(copy).isDir());
             EXPECT_TRUE(namesIn(copy).isEmpty());
         }},
        {"a folder with files",
         [](const QString& path) {
             return QDir().mkpath(path + "/inner") && writeFile(path + "/inner/note", "note");
         },
         [](const QString& copy) { EXPECT_EQ(readFile(copy + "/inner/note"), "note"); }},
        {"a link to a file elsewhere",
         [&](const QString& path) { return QFile::link(elsewhere + "/file", path); },
         [&](const QString& copy) {
             isLinkTo(copy, elsewhere + "/file");
             EXPECT_EQ(readFile(elsewhere + "/file"), "kept");
         }},
        {"a link to a folder elsewhere",
         [&](const QString& path) { return QFile::link(elsewhere + "/folder", path); },
         [&](const QString& copy) {
             isLinkTo(copy, elsewhere + "/folder");
             EXPECT_TRUE(QFileInfo(elsewhere + "/folder").isDir());
         }},
        {"a link that leads nowhere",
         [&](const QString& path) { return QFile::link(elsewhere + "/gone", path); },
         [&](const QString& copy) { isLinkTo(copy, elsewhere + "/gone"); }},
        {"a FIFO",
         [](const QString& path) { return ::mkfifo(encoded(path).constData(), 0600) == 0; },
         [](const QString& copy) {
             const std::optional<struct stat> st = itemAt(copy);
             ASSERT_TRUE(st);
             EXPECT_TRUE(S_ISFIFO(st->st_mode));
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = privateFolder(QStringLiteral("run%1").arg(round++));
        const QString path = folder + "/font-requests.sock";
        ASSERT_TRUE(c.make(path));
        LogCapture log;
        auto server = std::make_unique<FontRequestServer>();
        const Result<void> listening = server->listen(path);
        ASSERT_TRUE(listening) << qPrintable(listening.error().message);
        const QString copy = server->setAsidePath();
        EXPECT_TRUE(copy.startsWith(path + ".corrupted-")) << qPrintable(copy);
        EXPECT_EQ(namesIn(folder),
                  (QSet<QString>{"font-requests.sock", QFileInfo(copy).fileName()}));
        c.check(copy);
        EXPECT_TRUE(isSocket(path));
        EXPECT_EQ(log.count("vantyr.activation",
                            QStringLiteral("Set aside what stood at the font-request socket's "
                                           "path %1 as %2")
                                .arg(path, copy)),
                  1);
        {
            Serving serving(std::move(server), "this");
            EXPECT_EQ(ask(path), "{\"server\":\"this\"}");
        }
        // The socket goes with its server; what was set aside stays.
        EXPECT_EQ(namesIn(folder), QSet<QString>{QFileInfo(copy).fileName()});
    }
}

// What is not plainly ours to move stays as it is and no socket is made: a socket another
// server answers on (it goes on serving), and what lies in a folder others may write to or
// belongs to another user. A socket that nobody answers on is a leftover: it goes, and nothing is
// set aside.
TEST_F(FontRequestSocketTest, OnlyWhatIsPlainlyOursMakesWayForTheSocket)
{
    {
        const QString path = privateFolder("live") + "/font-requests.sock";
        auto first = std::make_unique<FontRequestServer>();
        ASSERT_TRUE(first->listen(path));
        Serving serving(std::move(first), "first");
        FontRequestServer second;
        const Result<void> listening = second.listen(path);
        ASSERT_FALSE(listening);
        EXPECT_EQ(listening.error().code, EADDRINUSE);
        EXPECT_TRUE(second.setAsidePath().isEmpty());
        EXPECT_EQ(ask(path), "{\"server\":\"first\"}");
    }
    {
        const QString folder = privateFolder("stale");
        const QString path = folder + "/font-requests.sock";
        ASSERT_TRUE(leaveSocketFile(path));
        auto server = std::make_unique<FontRequestServer>();
        ASSERT_TRUE(server->listen(path));
        EXPECT_TRUE(server->setAsidePath().isEmpty());
        EXPECT_EQ(namesIn(folder), QSet<QString>{"font-requests.sock"});
        Serving serving(std::move(server), "new");
        EXPECT_EQ(ask(path), "{\"server\":\"new\"}");
    }
    {
        const QString folder = privateFolder("shared");
        ::chmod(encoded(folder).constData(), 0777);
        const QString path = folder + "/font-requests.sock";
        ASSERT_TRUE(writeFile(path, "someone's"));
        FontRequestServer server;
        const Result<void> listening = server.listen(path);
        ASSERT_FALSE(listening);
        EXPECT_EQ(listening.error().code, EEXIST);
        EXPECT_EQ(readFile(path), "someone's");
        EXPECT_EQ(namesIn(folder), QSet<QString>{"font-requests.sock"});
    }
    // Only root can give a file to another user here.
    if (::getuid() == 0) {
        const QString folder = privateFolder("stranger");
        const QString path = folder + "/font-requests.sock";
        ASSERT_TRUE(writeFile(path, "theirs"));
        ASSERT_EQ(::chown(encoded(path).constData(), 65534, 65534), 0);
        FontRequestServer server;
        ASSERT_FALSE(server.listen(path));
        EXPECT_EQ(readFile(path), "theirs");
        EXPECT_EQ(namesIn(folder), QSet<QString>{"font-requests.sock"});
    }
}

// Servers that start at the same moment in one folder: one serves the path, the other is told
// that another serves it, a client reaches the one that serves, and no socket is left under a
// name of its own. Many rounds, so that their steps fall in many orders.
TEST_F(FontRequestSocketTest, TwoServersStartingInOneFolderNeverTakeEachOthersSocket)
{
    const QString folder = privateFolder("together");
    const QString path = folder + "/font-requests.sock";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::array<std::unique_ptr<FontRequestServer>, 2> servers{
            std::make_unique<FontRequestServer>(), std::make_unique<FontRequestServer>()};
        std::array<Result<void>, 2> results;
        std::latch start(2);
        {
            std::jthread a([&] {
                start.arrive_and_wait();
                results[0] = servers[0]->listen(path);
            });
            std::jthread b([&] {
                start.arrive_and_wait();
                results[1] = servers[1]->listen(path);
            });
        }
        ASSERT_NE(bool(results[0]), bool(results[1])) << "exactly one serves";
        const int winner = results[0] ? 0 : 1;
        EXPECT_EQ(results[1 - winner].error().code, EADDRINUSE)
            << qPrintable(results[1 - winner].error().message);
        EXPECT_EQ(namesIn(folder), QSet<QString>{"font-requests.sock"});
        const QByteArray name = winner == 0 ? "a" : "b";
        {
            Serving serving(std::move(servers[winner]), name);
            EXPECT_EQ(ask(path), "{\"server\":\"" + name + "\"}");
        }
        EXPECT_TRUE(namesIn(folder).isEmpty());
    }
}

// A start that ended between making its socket and linking it to the path leaves the socket under
// its pending name. The next start removes such sockets of processes that have ended, and of the
// old fixed name when nobody answers there; a pending socket of a process that runs (another
// server on its way), and anything else of another name or kind, stays.
TEST_F(FontRequestSocketTest, PendingSocketsOfStartsThatEndedAreRemoved)
{
    const QString folder = privateFolder("leftovers");
    const QString path = folder + "/font-requests.sock";
    const pid_t ended = endedProcess();
    const QString endedName = QStringLiteral(".pending-%1-0123abcd.sock").arg(ended);
    const QString runningName = QStringLiteral(".pending-%1-89abcdef.sock").arg(::getpid());
    const QString fileName = QStringLiteral(".pending-%1-00000000.sock").arg(ended);
    const QString otherName = QStringLiteral(".pending-x.sock");
    ASSERT_TRUE(leaveSocketFile(folder + "/" + endedName));
    ASSERT_TRUE(leaveSocketFile(folder + "/.pending.sock"));
    ASSERT_TRUE(leaveSocketFile(folder + "/" + runningName));
    ASSERT_TRUE(leaveSocketFile(folder + "/" + otherName));
    ASSERT_TRUE(writeFile(folder + "/" + fileName, "a file"));

    auto server = std::make_unique<FontRequestServer>();
    ASSERT_TRUE(server->listen(path));
    EXPECT_EQ(namesIn(folder),
              (QSet<QString>{"font-requests.sock", runningName, otherName, fileName}));
    Serving serving(std::move(server), "new");
    EXPECT_EQ(ask(path), "{\"server\":\"new\"}");
}
