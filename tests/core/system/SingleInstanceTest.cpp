#include "system/SingleInstance.h"
#include "basics/Environment.h"
#include "basics/FileURL.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "system/SetAsideNotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantyr;

class SingleInstanceTest : public vantyr::testing::IsolatedTest {};

namespace {
// Runs the forwarding client on a worker thread so that the primary's event loop can answer.
bool forwardFromThread(const QStringList& paths)
{
    bool ok = false;
    QThread* thread =
        QThread::create([&] { ok = SingleInstance::forwardToRunningInstance(paths, 30000); });
    thread->start();
    vantyr::testing::waitUntil([&] { return thread->isFinished(); });
    thread->wait();
    delete thread;
    return ok;
}
} // namespace

TEST_F(SingleInstanceTest, SecondStartHandsItsFilesToTheFirst)
{
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    EXPECT_TRUE(SingleInstance::socketPath().startsWith(env().runtimeHome()));
    QSignalSpy spy(&primary, &SingleInstance::activationRequested);

    EXPECT_TRUE(forwardFromThread({"/fonts/A.otf", "/fonts/My Pack.vantyr"}));
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(),
              (QStringList{"/fonts/A.otf", "/fonts/My Pack.vantyr"}));

    // A start without files only asks to be shown.
    EXPECT_TRUE(forwardFromThread({}));
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 2; }));
    EXPECT_TRUE(spy.at(1).at(0).toStringList().isEmpty());

    // A name that is not UTF-8 comes across with its bytes, for the import to say why it cannot
    // take it; a relative one does not.
    const QUrl latin1 = FileURL::fromPathBytes("/fonts/latin1-\xe9.ttf");
    EXPECT_TRUE(forwardFromThread({SingleInstance::forwardedName(latin1), "/fonts/plain.ttf",
                                   "file:relative-\xe9.ttf", "file:///fonts/../x/%FF.ttf"}));
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 3; }));
    QList<QUrl> received;
    for (const QString& name : spy.at(2).at(0).toStringList()) {
        received << SingleInstance::fromForwardedName(name);
    }
    EXPECT_EQ(received, (QList<QUrl>{latin1, FileURL::fromPath("/fonts/plain.ttf"),
                                     FileURL::fromPathBytes("/x/\xff.ttf")}));

    // A name that holds a NUL comes across whole, in either form, for the import to refuse it:
    // cut at the NUL it would name another file.
    const QString withNul = QStringLiteral("/fonts/a") + QChar(0) + QStringLiteral("b.ttf");
    const QUrl nulURL = QUrl::fromEncoded("file:///fonts/a%00b.ttf");
    EXPECT_TRUE(forwardFromThread({withNul, SingleInstance::forwardedName(nulURL)}));
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 4; }));
    received.clear();
    for (const QString& name : spy.at(3).at(0).toStringList()) {
        received << SingleInstance::fromForwardedName(name);
    }
    ASSERT_EQ(received.size(), 2);
    for (const QUrl& url : received) {
        EXPECT_TRUE(FileURL::hasNulInPath(url)) << url.toEncoded().toStdString();
        EXPECT_EQ(FileURL::readableName(url), QStringLiteral("a\\x00b.ttf"));
        EXPECT_EQ(url.toEncoded(), "file:///fonts/a%00b.ttf");
    }

    // While the first runs, a second cannot become the primary.
    SingleInstance second;
    EXPECT_FALSE(second.listen());
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedRunIsReplacedAndNoServerMeansNoForward)
{
    EXPECT_FALSE(SingleInstance::forwardToRunningInstance({"/a.ttf"}, 300));
    // A socket file that nobody listens on any more.
    vantyr::testing::writeFile(SingleInstance::socketPath(), "stale");
    SingleInstance primary;
    EXPECT_TRUE(primary.listen());
    EXPECT_TRUE(primary.isListening());
}

// Whatever of this user's stands in the socket's place in the runtime folder (a file, a folder
// with files, a link wherever it leads, a FIFO) is set aside beside it as it is, as a damaged data
// file is, once, for the user to be told; the start becomes the primary and later starts reach
// it. A folder there used to make every start fail, and a file or link was deleted unseen.
TEST_F(SingleInstanceTest, WhatStandsInTheSocketsPlaceIsSetAsideAndTheStartServes)
{
    using vantyr::testing::readFile;
    using vantyr::testing::writeFile;
    const QString path = SingleInstance::socketPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString elsewhere = env().path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/folder")));
    ASSERT_TRUE(writeFile(elsewhere + QStringLiteral("/file"), "kept"));
    struct Case {
        const char* what;
        std::function<bool()> make;
        // What the copy set aside must be.
        std::function<void(const QString& copy)> check;
    };
    const QList<Case> cases = {
        {"a regular file", [&] { return writeFile(path, "junk"); },
         [](const QString& copy) { EXPECT_EQ(readFile(copy), "junk"); }},
        {"a folder with files",
         [&] {
             return QDir().mkpath(path + QStringLiteral("/inner")) &&
                    writeFile(path + QStringLiteral("/inner/note"), "note");
         },
         [](const QString& copy) {
             EXPECT_EQ(readFile(copy + QStringLiteral("/inner/note")), "note");
         }},
        {"a link to a file elsewhere",
         [&] { return QFile::link(elsewhere + QStringLiteral("/file"), path); },
         [&](const QString& copy) {
             EXPECT_EQ(QFileInfo(copy).symLinkTarget(), elsewhere + QStringLiteral("/file"));
             EXPECT_EQ(readFile(elsewhere + QStringLiteral("/file")), "kept");
         }},
        {"a link to a folder elsewhere",
         [&] { return QFile::link(elsewhere + QStringLiteral("/folder"), path); },
         [&](const QString& copy) {
             EXPECT_EQ(QFileInfo(copy).symLinkTarget(), elsewhere + QStringLiteral("/folder"));
             EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/folder")).isDir());
         }},
        {"a FIFO",
         [&] { return vantyr::testing::makeSpecialFile(path, vantyr::testing::SpecialFile::fifo); },
         [](const QString& copy) {
             EXPECT_TRUE(vantyr::testing::isSpecialFile(copy, vantyr::testing::SpecialFile::fifo));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        vantyr::testing::LogCapture log;
        QString copy;
        {
            SingleInstance primary;
            ASSERT_TRUE(primary.listen()) << qPrintable(primary.failureReason());
            const QList<SetAsideNotices::Notice> setAside = SetAsideNotices::shared().take();
            ASSERT_EQ(setAside.size(), 1);
            EXPECT_EQ(setAside.first().kind, SetAsideNotices::Kind::instanceSocket);
            EXPECT_EQ(setAside.first().path, path);
            copy = setAside.first().copyPath;
            EXPECT_TRUE(copy.startsWith(path + QStringLiteral(".corrupted-"))) << qPrintable(copy);
            EXPECT_TRUE(SetAsideNotices::shared().take().isEmpty()) << "kept for one telling";
            c.check(copy);
            EXPECT_EQ(log.count(QStringLiteral("vantyr.app"),
                                QStringLiteral("Set aside what stood at the instance socket's "
                                               "path %1 as %2")
                                    .arg(path, copy)),
                      1);
            QSignalSpy spy(&primary, &SingleInstance::activationRequested);
            EXPECT_TRUE(forwardFromThread({QStringLiteral("/fonts/A.otf")}));
            EXPECT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
        }
        // The socket goes with the primary; what was set aside stays.
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(QFileInfo(copy).exists() || QFileInfo(copy).isSymLink());
        EXPECT_EQ(QFileInfo(copy).absolutePath(), folder);
    }
}

// The socket of an instance that runs is never touched: a later start finds it answering, gives
// no reason of its own, sets nothing aside and hands its files to the running one.
TEST_F(SingleInstanceTest, ALiveInstancesSocketIsNeverTouched)
{
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(SingleInstance::socketPath()).constData(), &before), 0);
    SingleInstance second;
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.failureReason().isEmpty());
    EXPECT_TRUE(SetAsideNotices::shared().take().isEmpty());
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(SingleInstance::socketPath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    QSignalSpy spy(&primary, &SingleInstance::activationRequested);
    EXPECT_TRUE(forwardFromThread({QStringLiteral("/fonts/B.otf")}));
    EXPECT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
}

// Two starts at the same moment: one becomes the primary and keeps its socket, the other finds it.
TEST_F(SingleInstanceTest, SimultaneousStartsMakeOnePrimary)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::latch started(2);
        std::latch listened(2);
        std::latch checked(1);
        bool becamePrimary[2] = {false, false};
        bool primaryAnswers = false;
        QList<QThread*> threads;
        for (int i = 0; i < 2; ++i) {
            threads << QThread::create([&, i] {
                SingleInstance instance;
                started.arrive_and_wait();
                becamePrimary[i] = instance.listen();
                listened.arrive_and_wait();
                if (i == 0) {
                    QLocalSocket probe;
                    probe.connectToServer(SingleInstance::socketPath());
                    primaryAnswers = probe.waitForConnected(30000);
                    checked.count_down();
                }
                checked.wait();
            });
            threads.last()->start();
        }
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        EXPECT_NE(becamePrimary[0], becamePrimary[1]);
        EXPECT_TRUE(primaryAnswers);
    }
}

// Anything of the user may write to the socket: what is not a request of a later start is refused
// (a document nested 200,000 levels deep before anything walks it), and the listener goes on.
TEST_F(SingleInstanceTest, MalformedRequestsAreRefusedAndRelativePathsDropped)
{
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    QSignalSpy spy(&primary, &SingleInstance::activationRequested);
    struct Case {
        QByteArray request;
        QByteArray reply;
    };
    const QByteArray deep =
        "{\"open\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}\n";
    const Case cases[] = {
        {"not json\n", "{\"ok\":false}"},
        {"{\"open\": \"/a.ttf\"}\n", "{\"ok\":false}"},
        {"{\"open\": [1, 2]}\n", "{\"ok\":false}"},
        {deep, "{\"ok\":false}"},
        {"{\"open\": [], \"more\": "
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}\n",
         "{\"ok\":false}"},
        {"{\"open\": [\"relative/a.ttf\", \"/abs/b.ttf\"]}\n", "{\"ok\":true}"},
    };
    for (const Case& c : cases) {
        QByteArray reply;
        QThread* thread = QThread::create([&] {
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::socketPath());
            if (!socket.waitForConnected(30000)) {
                return;
            }
            socket.write(c.request);
            socket.waitForBytesWritten(30000);
            while (!socket.canReadLine() && socket.waitForReadyRead(30000)) {
            }
            reply = socket.readLine().trimmed();
        });
        thread->start();
        vantyr::testing::waitUntil([&] { return thread->isFinished(); });
        thread->wait();
        delete thread;
        EXPECT_EQ(reply, c.reply) << c.request.constData();
    }
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{"/abs/b.ttf"});
}

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// A peer that connects and says nothing; -1 when the socket cannot be reached now.
int idlePeer(const QByteArray& path, int* failure = nullptr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (failure) {
        *failure = errno;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

} // namespace

// A thousand peers that connect and never speak, from another process, while this one may open
// only a hundred more descriptors: the listener must still answer the next start.
TEST_F(SingleInstanceTest, IdlePeersCannotWearOutTheListener)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlimit low{rlim_t(openDescriptors() + 100), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    QSignalSpy spy(&primary, &SingleInstance::activationRequested);
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());

    int report[2];
    int release[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain system calls here: this process is a copy of a threaded one.
        const rlimit plenty{std::min<rlim_t>(4096, saved.rlim_max), saved.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &plenty);
        int connected = 0;
        for (int attempts = 0; connected < 1000 && attempts < 200000; ++attempts) {
            int failure = 0;
            if (idlePeer(path, &failure) >= 0) {
                ++connected;
            } else if (failure == EAGAIN) {
                ::usleep(200); // the listener's queue is full until it accepts
            } else {
                break; // the socket is gone
            }
        }
        ::write(report[1], &connected, sizeof connected);
        char byte;
        ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    int connected = -1;
    EXPECT_TRUE(vantyr::testing::waitUntil(
        [&] { return ::read(report[0], &connected, sizeof connected) == sizeof connected; },
        120000));
    EXPECT_EQ(connected, 1000);
    EXPECT_LE(primary.peerCount(), SingleInstance::maxPeers);

    // The idle peers are still connected when the next start comes.
    EXPECT_TRUE(forwardFromThread({"/fonts/A.otf"}));
    EXPECT_TRUE(vantyr::testing::waitUntil([&] { return spy.count() == 1; }));
    SingleInstance second;
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.failureReason().isEmpty());

    ::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {report[0], report[1], release[0], release[1]}) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(SingleInstanceTest, APeerThatSaysNothingIsDroppedAfterItsTime)
{
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    const int fd = idlePeer(QFile::encodeName(SingleInstance::socketPath()));
    ASSERT_GE(fd, 0);
    char byte;
    // End of file: the listener hung up on it.
    EXPECT_TRUE(vantyr::testing::waitUntil([&] { return ::read(fd, &byte, 1) == 0; },
                                           SingleInstance::peerTimeoutMs * 10));
    ::close(fd);
    EXPECT_TRUE(vantyr::testing::waitUntil([&] { return primary.peerCount() == 0; }));
    EXPECT_TRUE(forwardFromThread({}));
}

// A runtime folder left over from an ended session (gone and not to be made, or a file) is not
// used; the private fallback is. When nothing works, the reason is the real one.
TEST_F(SingleInstanceTest, AStaleRuntimeFolderFallsBackAndNothingUsableSaysWhy)
{
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    LocalizationManager::shared().resetForTesting();
    const QString file = env().path("not-a-folder");
    ASSERT_TRUE(vantyr::testing::writeFile(file, "x"));
    const QString tmp = env().path("tmp");
    QDir().mkpath(tmp);
    Environment::setForTesting("TMPDIR", QFile::encodeName(tmp));
    for (const QString& stale : {file, file + "/run/user"}) {
        SCOPED_TRACE(stale.toStdString());
        Environment::setForTesting("XDG_RUNTIME_DIR", QFile::encodeName(stale));
        SingleInstance primary;
        ASSERT_TRUE(primary.listen()) << primary.failureReason().toStdString();
        EXPECT_TRUE(SingleInstance::socketPath().startsWith(tmp + "/vantyr-runtime-"));
        EXPECT_TRUE(forwardFromThread({"/fonts/B.otf"}));
    }

    Environment::setForTesting("TMPDIR", QFile::encodeName(file));
    SingleInstance lonely;
    EXPECT_FALSE(lonely.listen());
    EXPECT_EQ(lonely.failureReason(),
              "Vantyr cannot start: XDG_RUNTIME_DIR names “" + file + "/run/user" +
                  "”, which is not a folder it can write to, and no private folder could be "
                  "made in " +
                  file + " either.");
}
