// Reading the update feed: its form, version order, the limits on what it may say and where it
// may send us, and the checks against a real server on 127.0.0.1.
#include "settings/UpdateService.h"
#include "persistence/PersistenceService.h"
#include "settings/UpdateFeed.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TinyHttpServer.h"
#include "system/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::TinyHttpServer;
using vantyr::testing::waitUntil;

namespace {

// Wraps the items in a complete feed. channelLink is a whole link element, not a bare address, and
// stands in the channel itself, where it serves as the page for items whose own link may not be
// opened.
QByteArray feed(const QByteArray& items, const QByteArray& channelLink = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Vantyr</title>" +
           channelLink + items + "</channel></rss>";
}

// The two versions have different jobs: version is the build number that is compared, shortVersion
// is the text people see. extra is raw XML placed inside the item.
QByteArray item(const QByteArray& version, const QByteArray& shortVersion,
                const QByteArray& link = "https://vantyr.example/releases/x",
                const QByteArray& extra = "")
{
    return "<item><title>Vantyr</title><link>" + link + "</link><sparkle:version>" + version +
           "</sparkle:version><sparkle:shortVersionString>" + shortVersion +
           "</sparkle:shortVersionString>" + extra + "</item>";
}

} // namespace

TEST(UpdateFeedTest, VersionsCompareAsReleaseNumbersRead)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Runs of digits compare as numbers, so 1.10 is above 1.9 and 015 equals 15. A further number
    // makes a version newer (1.0.0 over 1.0), a further word makes it older (1.0b2 under 1.0), and
    // a number beats a word in the same place (1.0.1 over 1.0b). The twenty-digit number does not
    // fit in 64 bits, so a plain conversion to an integer would get it wrong.
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"2", "10", -1},
        {"1.0", "1.0", 0},
        {"1.0.0", "1.0", 1},
        {"1.0", "1.0b2", 1},
        {"1.0b2", "1.0b10", -1},
        {"1.0a1", "1.0b1", -1},
        {"1.0.1", "1.0b", 1},
        {"015", "15", 0},
        {"2.0-beta", "2.0", -1},
        {"99999999999999999999", "1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign, so each row also covers the opposite branch, and
        // a result of 0 has to stay 0.
        EXPECT_EQ(UpdateFeed::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(UpdateFeedTest, FeedTextIsPlainAndShort)
{
    // Line breaks, tabs and runs of spaces become one space, the ends are trimmed and the
    // invisible zero-width space is removed.
    EXPECT_EQ(UpdateFeed::plainText("  1.4\n\t(beta)\u200b ", 40), "1.4 (beta)");
    const QString longText(200, 'x');
    const QString cut = UpdateFeed::plainText(longText, UpdateFeed::maxVersionLength);
    // The ellipsis counts towards the limit: the cut text is exactly maxVersionLength long with
    // the ellipsis as its last character.
    EXPECT_EQ(cut.size(), UpdateFeed::maxVersionLength);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // Markup is text: it is shown as written, never read as markup (labels show plain text).
    EXPECT_EQ(UpdateFeed::plainText("<b>2.0</b>", 40), "<b>2.0</b>");
}

TEST(UpdateFeedTest, ParsesItemsAndKeepsOnlyPagesWeMayOpen)
{
    // Eight items go in and five come out. Build 19 is left out for its beta channel, build 20 for
    // being meant for macOS, and the last for having no version. Build 18 has an empty link, so
    // its release notes page is used, and build 21 carries its versions on the enclosure instead
    // of in elements of its own.
    const QByteArray document = feed(
        item("15", "1.4") + item("16", "1.5", "javascript:alert(1)") + // no page we may open
            item("17", "1.6", "http://vantyr.example/plain") +         // plain HTTP elsewhere
            item("18", "1.7", "",
                 "<sparkle:releaseNotesLink>https://vantyr.example/notes"
                 "</sparkle:releaseNotesLink>") +
            item("19", "1.8", "https://vantyr.example/beta",
                 "<sparkle:channel>beta</sparkle:channel>") +
            "<item><link>https://vantyr.example/mac</link><enclosure url=\"https://x/y.zip\" "
            "sparkle:version=\"20\" sparkle:shortVersionString=\"1.9\" "
            "sparkle:os=\"macos\"/></item>"
            "<item><link>https://vantyr.example/enclosure</link><enclosure url=\"https://x/z\" "
            "sparkle:version=\"21\" sparkle:shortVersionString=\"2.0\"/></item>"
            "<item><title>no version</title><link>https://vantyr.example/n</link></item>",
        "<link>https://vantyr.example/</link>");
    const auto items = UpdateFeed::parse(document);
    ASSERT_TRUE(items) << qPrintable(items.error().message);
    QStringList versions;
    for (const UpdateItem& i : items.value()) {
        // Joining version and page lets one comparison check which items remain, their order and
        // the page chosen for each.
        versions << i.displayVersion + "@" + i.page.toString();
    }
    EXPECT_EQ(versions, QStringList({"1.4@https://vantyr.example/releases/x",
                                     // a forbidden link falls back to the channel's page
                                     "1.5@https://vantyr.example/", "1.6@https://vantyr.example/",
                                     "1.7@https://vantyr.example/notes",
                                     "2.0@https://vantyr.example/enclosure"}));
    // The comparison uses the build number, not the displayed version, and is strict: from 15 the
    // newest is 21, and from 21 there is nothing.
    const auto newest = UpdateFeed::newestNewerThan(items.value(), "15");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, "21");
    EXPECT_FALSE(UpdateFeed::newestNewerThan(items.value(), "21"));
}

TEST(UpdateFeedTest, MalformedDocumentsAreErrors)
{
    // In turn: nothing at all, no XML, XML with the wrong root, a feed that breaks off inside an
    // item, and a feed without a channel.
    for (const QByteArray& document :
         {QByteArray(), QByteArray("not xml"), QByteArray("<html><body/></html>"),
          QByteArray("<rss><channel><item><sparkle:version>2"),
          QByteArray("<rss version=\"2.0\"></rss>")}) {
        EXPECT_FALSE(UpdateFeed::parse(document)) << document.constData();
    }
    // A feed without items is simply a feed with nothing new.
    const auto empty = UpdateFeed::parse(feed(""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().isEmpty());
}

// Sets up an installed version 1.3 with build 14, against which the served feeds are judged: build
// 15 is an update, 14 and 9 are not. The shared services are dropped after the isolated
// environment is set up, so that they are created anew inside it, and dropped again before it is
// taken down. A test picks its feed with useFeed() and runs a check with userCheck(), or calls the
// service directly.
class UpdateServiceTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        QCoreApplication::setApplicationVersion("1.3");
        qApp->setProperty("buildVersion", "14");
        UpdateService::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
    }
    void TearDown() override
    {
        UpdateService::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
        IsolatedTest::TearDown();
    }
    void useFeed(const QUrl& url)
    {
        Preferences::shared().setValue("updateFeedURL", url.toString());
    }

    // A check the user asked for, to its end.
    UpdateService::Outcome userCheck()
    {
        UpdateService& service = UpdateService::shared();
        std::optional<UpdateService::Outcome> outcome;
        // Connected before the check starts so that its end cannot be missed. The lambda writes to
        // a local variable and the service outlives this call, so the connection must be cut again
        // before returning.
        auto connection = QObject::connect(&service, &UpdateService::userCheckFinished,
                                           [&](const UpdateService::Outcome& o) { outcome = o; });
        service.checkForUpdates();
        EXPECT_FALSE(service.canCheckForUpdates()) << "a check is running";
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        QObject::disconnect(connection);
        EXPECT_TRUE(service.canCheckForUpdates());
        // If the wait ran out there is no outcome; a default one lets the caller go on to its own
        // checks instead of reading an empty optional.
        return outcome.value_or(UpdateService::Outcome{});
    }

    TinyHttpServer server;
};

TEST_F(UpdateServiceTest, UserChecksAgainstAServedFeed)
{
    using Kind = UpdateService::Outcome::Kind;
    TinyHttpServer::Response big;
    // The padding alone uses up the size limit, and behind it stands a valid, newer release.
    // Without the limit this case would report build 99 as an update instead of failing.
    big.body = feed(QByteArray(int(UpdateFeed::maxFeedBytes), ' ') + item("99", "9.9"));
    TinyHttpServer::Response streamedBig = big;
    // With no length announced, the size cannot be judged up front; the limit has to hold while
    // the body is being read.
    streamedBig.omitLength = true;
    struct Case {
        const char* name;
        TinyHttpServer::Response response;
        Kind kind;
        const char* version;
    };
    const Case cases[] = {
        {"newer",
         {200, feed(item("14", "1.3") + item("15", "1.4")), {}, false},
         Kind::updateAvailable,
         "1.4"},
        {"same", {200, feed(item("14", "1.3")), {}, false}, Kind::upToDate, nullptr},
        {"older", {200, feed(item("9", "1.0")), {}, false}, Kind::upToDate, nullptr},
        {"malformed", {200, "<rss><channel><item>", {}, false}, Kind::failed, nullptr},
        {"oversized", big, Kind::failed, nullptr},
        {"oversized without length", streamedBig, Kind::failed, nullptr},
        {"server error", {500, "oops", {}, false}, Kind::failed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            QStringLiteral("/%1.xml").arg(QString::fromLatin1(c.name).replace(' ', '-'));
        server.serve(path, c.response);
        // The service is not reset between rounds, so each check has to pick up the feed address
        // as it stands in the preferences now.
        useFeed(server.url(path));
        const UpdateService::Outcome outcome = userCheck();
        EXPECT_EQ(int(outcome.kind), int(c.kind)) << qPrintable(outcome.error);
        if (c.version) {
            ASSERT_TRUE(outcome.item);
            EXPECT_EQ(outcome.item->displayVersion, c.version);
        }
        // A check the user asked for shows its result in its own window, not in the sidebar.
        EXPECT_FALSE(UpdateService::shared().availableVersion());
    }
}

TEST_F(UpdateServiceTest, OnlySecureOrLocalAddressesAreRead)
{
    // Plain HTTP to another host, a different scheme on the local host, a local file and text that
    // is no address: with such a feed a check cannot even be started.
    for (const char* address : {"http://vantyr.example/appcast.xml", "ftp://127.0.0.1/a.xml",
                                "file:///etc/passwd", "not a url"}) {
        useFeed(QUrl(QString::fromLatin1(address)));
        UpdateService::resetSharedForTesting();
        EXPECT_FALSE(UpdateService::shared().canCheckForUpdates()) << address;
    }
    // A local feed that sends us on to plain HTTP elsewhere is not followed.
    TinyHttpServer::Response redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "http://vantyr.example/appcast.xml"}};
    server.serve("/moved.xml", redirect);
    useFeed(server.url("/moved.xml"));
    UpdateService::resetSharedForTesting();
    // The first address is acceptable, so the check may start; the refusal comes only once the
    // server answers with the redirect.
    EXPECT_TRUE(UpdateService::shared().canCheckForUpdates());
    vantyr::testing::LogCapture log;
    const UpdateService::Outcome outcome = userCheck();
    EXPECT_EQ(outcome.kind, UpdateService::Outcome::Kind::failed);
    EXPECT_TRUE(outcome.error.contains("refused redirect")) << qPrintable(outcome.error);
    EXPECT_EQ(log.count("vantyr.update", "Update aborted"), 1);
}

TEST_F(UpdateServiceTest, AScheduledFindBecomesTheSidebarReminderUntilSeen)
{
    // The version text carries a line break and escaped markup. Reading the XML turns the escapes
    // into real angle brackets, and the clean-up turns the line break into a space, so the
    // reminder shows "1.4 <i>beta</i>" literally.
    server.serve("/feed.xml", {200, feed(item("15", "1.4\n&lt;i&gt;beta&lt;/i&gt;")), {}, false});
    useFeed(server.url("/feed.xml"));
    UpdateService& service = UpdateService::shared();
    QSignalSpy changed(&service, &UpdateService::availableVersionChanged);
    // Unlike a check the user asked for, this one reports its find through availableVersion(),
    // which is what the sidebar reads.
    service.checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return service.availableVersion().has_value(); }, 20000));
    EXPECT_EQ(*service.availableVersion(), "1.4 <i>beta</i>");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(Preferences::shared().doubleValue("lastUpdateCheckDate"), 0.0);

    // Seeing the release (or dismissing it) ends the reminder.
    service.finishUpdateSession();
    EXPECT_FALSE(service.availableVersion());
    // One signal for the reminder appearing and one for it going away.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(UpdateServiceTest, TheScheduleRunsOnlyWhenSwitchedOn)
{
    UpdateService& service = UpdateService::shared();
    service.startUpdater();
    EXPECT_FALSE(service.scheduleTimer().isActive());
    // Switching the setting on has to start the timer by itself, because startUpdater() has
    // already run and found it off.
    service.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(Preferences::shared().boolValue("automaticallyChecksForUpdates"));
    ASSERT_TRUE(service.scheduleTimer().isActive());
    // Never read during the start itself.
    EXPECT_GE(service.scheduleTimer().remainingTime(), UpdateService::firstCheckDelayMs - 1000);
    service.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(service.scheduleTimer().isActive());
}

TEST_F(UpdateServiceTest, OpeningTheReleasePageLeadsToABackupAtQuit)
{
    UpdateService& service = UpdateService::shared();
    const QString backups = PersistenceService::shared().backupsFolderURL().toLocalFile();
    // At this point no release page has been opened, so the call has to leave the folder empty.
    // The same call further down does write a file, which shows that the pending update makes the
    // difference.
    service.makePreUpdateBackup();
    EXPECT_TRUE(QDir(backups).entryList(QDir::Files).isEmpty()) << "nothing pending, no backup";

    QList<QUrl> opened;
    // Takes the place of the real browser and reports success. It also records the addresses, so
    // the later comparison proves that the javascript: link never reached it.
    service.setPageOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_FALSE(service.openUpdatePage(UpdateItem{"15", "1.4", QUrl("javascript:alert(1)")}));
    EXPECT_FALSE(service.updateReadyToInstall());
    EXPECT_TRUE(
        service.openUpdatePage(UpdateItem{"15", "1.4", QUrl("https://vantyr.example/1.4")}));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://vantyr.example/1.4")});
    EXPECT_TRUE(service.updateReadyToInstall());

    // A slash in the build version would split the file name into a folder and a file. It is
    // expected as a hyphen, so 1.3 and "2.0/beta" give "pre-update-1.3-2.0-beta_".
    qApp->setProperty("buildVersion", "2.0/beta");
    service.makePreUpdateBackup();
    const QStringList files = QDir(backups).entryList({"pre-update-*.json"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("pre-update-1.3-2.0-beta_")) << qPrintable(files[0]);
}
