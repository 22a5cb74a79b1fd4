// Requests over the real socket from a second process: the font-request client, run as a
// program of its own, asks the service in this process.
#include "AutoActivationTestSupport.h"

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationService.h"
#include "autoactivation/FontRequestServer.h"
#include "basics/Json.h"
#include "fonts/FontParser.h"
#include "persistence/PersistenceService.h"
#include "support/Fontconfig.h"
#include "support/LogCapture.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"

#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

const QString kAlpha = QStringLiteral("Vantyr Test Alpha");

struct ClientRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QStringList lines() const
    {
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

class FontRequestTest : public AutoActivationServiceTest {
protected:
    // Switches the service on with these library fonts and waits for their index (none is built
    // for no fonts: the empty one in place answers alike).
    void startWith(const QList<Font>& fonts)
    {
        QSignalSpy indexed(&service(), &AutoActivationService::indexUpdated);
        service().updateLibrary(fonts, {}, {});
        service().setEnabled(true);
        ASSERT_TRUE(waitUntil(
            [&] {
                return (fonts.isEmpty() || !indexed.isEmpty()) && !service().isRebuildPending();
            },
            20000));
        ASSERT_TRUE(
            waitUntil([] { return QFileInfo::exists(FontRequestServer::socketPath()); }, 20000));
    }

    // Runs the client (or a copy of it under another name) while this thread goes on serving.
    ClientRun ask(const QStringList& arguments, const QByteArray& input = {},
                  const QString& program = QStringLiteral(VANTYR_FONT_REQUEST))
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted(20000)) {
            ADD_FAILURE() << "the client did not start";
            return {};
        }
        if (!input.isEmpty()) {
            process.write(input);
        }
        process.closeWriteChannel();
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000));
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    Font alpha(const QString& relative = QStringLiteral("library/Alpha.ttf"))
    {
        const QString path = copyFixture(relative);
        return FontParser::parseFile(FileURL::fromPath(path)).first();
    }
};

TEST_F(FontRequestTest, AServedFontIsOnForANewProgramAndLaterRequestsFindItOn)
{
    const Font font = alpha();
    startWith({font});
    const QString path = FileURL::path(font.fileURL);
    ASSERT_FALSE(freshFontconfigSeesFile(path));

    const ClientRun first = ask({QStringLiteral("vantyrtestalpha-regular")});
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_EQ(first.lines(), QStringList{path});
    EXPECT_TRUE(freshFontconfigSeesFile(path));
    EXPECT_TRUE(freshFontconfigFamilies().contains(kAlpha));

    // Held until logout by the program that ran the client: this test program.
    const QSet<QString> holders = TemporaryActivations::shared().list.apps.value(path);
    EXPECT_EQ(holders,
              QSet<QString>{QFileInfo(QCoreApplication::applicationFilePath()).fileName()});
    ASSERT_TRUE(waitUntil([this] { return service().recent().size() == 1; }));
    const AutoActivationEvent event = service().recent().first();
    EXPECT_EQ(event.fontName, QStringLiteral("Vantyr Test Alpha Regular"));
    EXPECT_EQ(event.urls, QList<QUrl>{font.fileURL});
    EXPECT_EQ(event.pid, qint32(QCoreApplication::applicationPid()));
    EXPECT_FALSE(event.isTemporary);

    // Already on: answered at once, and the same program asking again adds no event.
    QSignalSpy handled(&service(), &AutoActivationService::replyHandled);
    const ClientRun again = ask({QStringLiteral("--json"), QStringLiteral("--family"), kAlpha});
    EXPECT_EQ(again.exitCode, 0);
    const auto answer = json::parse(again.out.trimmed());
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["status"], "served");
    EXPECT_EQ((*answer)["files"], Json::array({json::toStd(path)}));
    ASSERT_TRUE(waitUntil([&] { return !handled.isEmpty(); }));
    EXPECT_EQ(service().recent().size(), 1);

    // Turning it off takes it away from new programs again.
    TemporaryActivations::shared().turnOff({font.fileURL});
    EXPECT_FALSE(freshFontconfigSeesFile(path));
}

// The index is built when the first request needs it, from the library last handed over, and
// that request is answered from it; a new library makes a new index, built by the next request.
TEST_F(FontRequestTest, TheFirstRequestBuildsTheIndexItIsAnsweredFrom)
{
    const Font font = alpha();
    const QString betaPath = copyFixture(QStringLiteral("library/Beta.ttf"),
                                         QStringLiteral("activation/VantyrTestBeta-Regular.ttf"));
    const Font beta = FontParser::parseFile(FileURL::fromPath(betaPath)).first();
    startWith({font, beta});
    EXPECT_FALSE(service().responder().copySnapshot().index.isBuilt());
    EXPECT_EQ(service().indexBuildCount(), 0);

    const ClientRun first = ask({QStringLiteral("VantyrTestBeta-Regular")});
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_EQ(first.lines(), QStringList{betaPath});
    EXPECT_TRUE(service().responder().copySnapshot().index.isBuilt());
    EXPECT_EQ(service().indexBuildCount(), 1);

    // Beta leaves the library: the next index is not built until asked, then no longer has it.
    QSignalSpy indexed(&service(), &AutoActivationService::indexUpdated);
    service().updateLibrary({font}, {}, {});
    ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty() && !service().isRebuildPending(); }));
    EXPECT_FALSE(service().responder().copySnapshot().index.isBuilt());
    const ClientRun gone = ask({QStringLiteral("VantyrTestBeta-Regular")});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_TRUE(gone.err.contains("no such font")) << gone.err.constData();
    const ClientRun kept = ask({QStringLiteral("--family"), kAlpha});
    EXPECT_EQ(kept.exitCode, 0) << kept.err.constData();
    EXPECT_EQ(kept.lines(), QStringList{FileURL::path(font.fileURL)});
    EXPECT_EQ(service().indexBuildCount(), 2);
}

TEST_F(FontRequestTest, AnswersForFontsItDoesNotHaveAndProgramsItMustNotServe)
{
    startWith({alpha()});
    const ClientRun missing = ask({QStringLiteral("--family"), QStringLiteral("Nowhere Sans")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("no such font")) << missing.err.constData();

    // A known program by its executable's name, with auto-activation turned off for it.
    const QString inkscape = env().path(QStringLiteral("bin/inkscape"));
    QDir().mkpath(QFileInfo(inkscape).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTYR_FONT_REQUEST), inkscape));
    QFile::setPermissions(inkscape, QFile::ReadOwner | QFile::ExeOwner);
    AutoActivationAppFilter::setEnabled(false, QStringLiteral("org.inkscape.Inkscape"));
    ASSERT_TRUE(waitUntil([this] {
        return service().responder().copySnapshot().appFilter.disabled.contains(
            "org.inkscape.Inkscape");
    }));
    const ClientRun refused =
        ask({QStringLiteral("--json"), QStringLiteral("Vantyr Test Alpha Regular")}, {}, inkscape);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains("\"refused\"")) << refused.out.constData();

    // Other programs (this test program is not in the table) once "Other apps" is off.
    AutoActivationAppFilter::setOtherApps(false);
    ASSERT_TRUE(
        waitUntil([this] { return !service().responder().copySnapshot().appFilter.otherApps; }));
    const ClientRun other =
        ask({QStringLiteral("--json"), QStringLiteral("Vantyr Test Alpha Regular")});
    EXPECT_TRUE(other.out.contains("\"refused\"")) << other.out.constData();
    EXPECT_TRUE(service().recent().isEmpty());

    // Switched off: nothing is answered, and nothing is logged as a request.
    service().setEnabled(false);
    const ClientRun off =
        ask({QStringLiteral("--json"), QStringLiteral("Vantyr Test Alpha Regular")});
    EXPECT_TRUE(off.out.contains("\"off\"")) << off.out.constData();
}

TEST_F(FontRequestTest, BadRequestsAreAnsweredOrDroppedAndFloodsLimited)
{
    FontRequestServer::Limits limits;
    limits.burst = 20;
    limits.perSecond = 1;
    service().responder().limits = limits;
    startWith({alpha()});

    // Malformed lines get an error (also one nested thousands of levels deep, refused before it
    // is read); a request that names a path reads as no font at all.
    const QByteArray deep = "{\"family\": " + QByteArray(3000, '[') + QByteArray(3000, ']') + "}\n";
    const ClientRun malformed = ask({QStringLiteral("--batch")},
                                    "not json\n[1, 2]\n" + deep + "{\"path\": \"/etc/passwd\"}\n");
    const QStringList answers = malformed.lines();
    ASSERT_EQ(answers.size(), 4) << malformed.err.constData();
    EXPECT_TRUE(answers[0].contains("\"error\""));
    EXPECT_TRUE(answers[1].contains("\"error\""));
    EXPECT_TRUE(answers[2].contains("\"error\"")) << answers[2].toStdString();
    EXPECT_TRUE(answers[3].contains("\"notFound\""));

    // An oversized request is answered as such, and the connection goes on with the next line;
    // the client says why.
    const QByteArray huge = "{\"name\": \"" + QByteArray(64 * 1024, 'x') + "\"}\n";
    const ClientRun oversized = ask({QStringLiteral("--batch")}, huge + "{\"family\": \"No\"}\n");
    ASSERT_EQ(oversized.lines().size(), 2) << oversized.err.constData();
    EXPECT_EQ(oversized.lines()[0], R"({"status":"tooLong"})");
    EXPECT_TRUE(oversized.lines()[1].contains(R"("status":"notFound")"));
    const ClientRun longName = ask({QString(9000, QLatin1Char('x'))});
    EXPECT_EQ(longName.exitCode, 2);
    EXPECT_TRUE(longName.err.contains("the request is longer than Vantyr accepts"))
        << longName.err.constData();

    // A flood: the first requests within the burst are answered, the rest are limited.
    QByteArray flood;
    for (int i = 0; i < 200; ++i) {
        flood += "{\"family\": \"Nowhere\"}\n";
    }
    const ClientRun flooded = ask({QStringLiteral("--batch")}, flood);
    const QStringList floodAnswers = flooded.lines();
    ASSERT_EQ(floodAnswers.size(), 200);
    const auto limited = std::count_if(floodAnswers.cbegin(), floodAnswers.cend(),
                                       [](const QString& a) { return a.contains("limited"); });
    EXPECT_GE(limited, 150);
    EXPECT_LE(limited, 190);
}

// With every connection taken by idle clients, a new client is told that Vantyr is busy (never
// reset unanswered) and says so; once they go it is served again.
TEST_F(FontRequestTest, ClientsBeyondTheConnectionLimitAreToldItIsBusy)
{
    FontRequestServer::Limits limits;
    limits.maxConnections = 4;
    // The idle clients stay connected for as long as the test takes.
    limits.idleTimeoutMs = 600000;
    service().responder().limits = limits;
    startWith({alpha()});
    const QByteArray path = QFile::encodeName(FontRequestServer::socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    std::vector<int> idle;
    for (int i = 0; i < limits.maxConnections; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    // Each idle connection is known to the server once a request on it is answered; then they
    // stay silent.
    for (const int fd : idle) {
        const QByteArray request = "{\"family\": \"No\"}\n";
        ASSERT_EQ(::write(fd, request.constData(), size_t(request.size())), request.size());
        char answer[256];
        ASSERT_GT(::read(fd, answer, sizeof answer), 0);
    }

    const ClientRun turnedAway = ask({kAlpha});
    EXPECT_EQ(turnedAway.exitCode, 1) << turnedAway.err.constData();
    EXPECT_TRUE(turnedAway.err.contains("Vantyr is serving too many programs at once"))
        << turnedAway.err.constData();
    const ClientRun json = ask({QStringLiteral("--json"), kAlpha});
    EXPECT_EQ(json.lines(), QStringList{R"({"status":"busy"})"}) << json.err.constData();

    for (const int fd : idle) {
        ::close(fd);
    }
    EXPECT_TRUE(waitUntil([&] { return ask({QStringLiteral("--json"), kAlpha}).exitCode == 0; }));
}

// A client that shuts its writing side down after its last request, without a line end, still
// gets every answer, the last one included, before the socket closes.
TEST_F(FontRequestTest, ALastRequestWithoutItsLineEndIsAnsweredAtTheEndOfInput)
{
    startWith({alpha()});
    const QByteArray path = QFile::encodeName(FontRequestServer::socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // A read that waits past the server's own idle limit fails the test instead of hanging it.
    const timeval patience{60, 0};
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience), 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray requests = "{\"family\": \"No\"}\n{\"family\": \"Nowhere\"}";
    ASSERT_EQ(::write(fd, requests.constData(), size_t(requests.size())), requests.size());
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    QByteArray received;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, n);
    }
    ::close(fd);
    const QList<QByteArray> answers = received.split('\n');
    ASSERT_EQ(answers.size(), 3) << received.constData();
    EXPECT_TRUE(answers[0].startsWith(R"({"status":")")) << received.constData();
    EXPECT_TRUE(answers[1].startsWith(R"({"status":")")) << received.constData();
    EXPECT_TRUE(answers[2].isEmpty());
}

TEST_F(FontRequestTest, TheSocketIsTheUsersAloneAndServedFromItsOwnThread)
{
    startWith({});
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(FontRequestServer::socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QThread* thread = service().responder().thread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->objectName(), QStringLiteral("Vantyr Auto-Activation"));
    EXPECT_TRUE(thread->isRunning());

    // Another user's program is refused by the socket's owner check, even where the folder and
    // the socket would let it connect (only root can arrange that here).
    if (::getuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"))) {
        // Asking for the path would make the runtime folder private again.
        const QString path = FontRequestServer::socketPath();
        const QByteArray socket = QFile::encodeName(path);
        for (QString folder = QFileInfo(path).absolutePath(); folder != QStringLiteral("/");
             folder = QFileInfo(folder).absolutePath()) {
            struct stat st;
            const QByteArray encoded = QFile::encodeName(folder);
            if (::stat(encoded.constData(), &st) == 0) {
                ::chmod(encoded.constData(), (st.st_mode & 07777) | S_IXOTH);
            }
        }
        ::chmod(socket.constData(), 0666);
        LogCapture log;
        const ClientRun stranger =
            ask({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral(VANTYR_FONT_REQUEST),
                 QStringLiteral("--socket"), path, QStringLiteral("Vantyr Test Alpha Regular")},
                {}, QStringLiteral("/usr/bin/setpriv"));
        EXPECT_EQ(stranger.exitCode, 2) << stranger.err.constData();
        EXPECT_TRUE(stranger.out.isEmpty());
        EXPECT_TRUE(waitUntil([&] {
            return log.contains("Refused a font request from user 65534");
        })) << stranger.err.constData();
        ::chmod(socket.constData(), 0600);
    }

    // A second service cannot take over the socket of the first: it reports it unavailable.
    AutoActivationService second;
    QSignalSpy unavailable(&second, &AutoActivationService::isAvailableChanged);
    second.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !unavailable.isEmpty(); }));
    EXPECT_FALSE(second.isAvailable());
    EXPECT_TRUE(service().isAvailable());
}

// A folder with files in the socket's place (left there by hand or by another program) is set
// aside beside it as it is, the socket is made there and served, and the user hears, as of a
// damaged data file, where what was there went.
TEST_F(FontRequestTest, WhatStandsInTheSocketsPlaceIsSetAsideAndTheUserTold)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const QString path = FontRequestServer::socketPath();
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
    QStringList told;
    PersistenceService::shared().onSaveError = [&told](const QString& message) {
        told.append(message);
    };
    LogCapture log;
    startWith({alpha()});
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    const QStringList copies =
        QDir(folder).entryList({QStringLiteral("font-requests.sock.corrupted-*")},
                               QDir::AllEntries | QDir::Hidden | QDir::System);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(
        QFileInfo(folder + QLatin1Char('/') + copies.first() + QStringLiteral("/inner")).isDir());
    EXPECT_EQ(told, QStringList{QStringLiteral("font-requests.sock in the runtime folder was not "
                                               "the font-request socket. Saved as %1. What was "
                                               "there is kept as it was, in %2. Auto-activation "
                                               "goes on as usual.")
                                    .arg(copies.first(), folder)});
    EXPECT_TRUE(
        log.contains(QStringLiteral("Set aside what stood at the font-request socket's path")));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_TRUE(service().isAvailable());

    // Served: the client is answered by this program.
    const ClientRun missing = ask({QStringLiteral("--family"), QStringLiteral("Nowhere Sans")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("no such font")) << missing.err.constData();
}

} // namespace
