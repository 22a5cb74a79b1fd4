/*
 * Drives the service from its two ends: library updates going in, and the replies that its
 * responder would hand over. An update leads to an index built in the background, which lands in
 * the responder's snapshot, so the tests wait before they read it. Replies are made by hand and
 * passed to handleReply(), which logs them, turns fonts on where asked and adds to the list of
 * recent events. The service is a shared object, renewed around each test by the base fixture.
 */
#include "AutoActivationTestSupport.h"

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationService.h"
#include "support/LogCapture.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"

#include <QSignalSpy>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

using Reply = AutoActivationResponder::Reply;

// Above the kernel's largest process id: a program that is gone.
constexpr qint32 kGone = 2000000000;

class ServiceTest : public AutoActivationServiceTest {
protected:
    void SetUp() override
    {
        // The base class replaces the shared services, so it has to run first; settings made on
        // the old service would be lost.
        AutoActivationServiceTest::SetUp();
        // The tests compare texts such as "(whole family)", so the language is fixed, and this is
        // done before the localization is reset.
        Preferences::shared().setValue("appLanguage", QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        // The socket of these tests is their own: the index and the events are what is tested.
        service().responder().socketPath = env().path(QStringLiteral("test.sock"));
        // With no store, the index holds only what updateLibrary() hands over, which the exact
        // counts and keys below depend on.
        service().googleStore = {};
    }

    // toTurnOn and finish keep their defaults, so such a reply is only logged and listed. A test
    // that wants fonts turned on sets both itself.
    static Reply served(qint32 pid, const QList<AutoActivationIndex::Entry>& entries,
                        AutoActivationIndex::Request request = {})
    {
        Reply reply;
        reply.pid = pid;
        reply.request = std::move(request);
        reply.outcome = Reply::Outcome::served;
        reply.entries = entries;
        return reply;
    }

    // The family is the first word of the name: "Alpha Regular" gives the family "Alpha" and the
    // file "fonts/Alpha Regular.ttf", which is created if it does not exist.
    AutoActivationIndex::Entry entry(const QString& name)
    {
        return {FileURL::fromPath(fileFor(QStringLiteral("fonts/") + name + ".ttf")), name,
                name.section(' ', 0, 0)};
    }
};

TEST_F(ServiceTest, StartsFromThePreferenceAndRebuildsOnceAfterABurst)
{
    Preferences::shared().setValue("autoActivation", false);
    service().start();
    EXPECT_FALSE(service().isEnabled());
    EXPECT_FALSE(service().responder().hasStarted()) << "no thread while off";

    // Without a stored value the service is on, so removing the key is enough for the second
    // start.
    Preferences::shared().remove("autoActivation");
    QSignalSpy indexed(&service(), &AutoActivationService::indexUpdated);
    int adobeStarts = 0;
    // The counter stands in for the real watcher and has to be in place before start() calls it.
    service().startAdobeWatcher = [&adobeStarts] { ++adobeStarts; };
    service().start();
    EXPECT_EQ(adobeStarts, 1);
    EXPECT_TRUE(service().isEnabled());
    EXPECT_TRUE(service().responder().hasStarted());
    // The start brings a build of its own. It must be over before the count is taken, or it would
    // be mistaken for the one after the burst.
    ASSERT_TRUE(waitUntil([&] { return !service().isRebuildPending(); }));
    const int updates = service().indexUpdateCount();

    // Three library updates in a row: one build, with the last one's fonts.
    const Font a = font("fonts/A.ttf", "A", "Regular", "A-Regular");
    const Font b = font("fonts/B.ttf", "B", "Regular", "B-Regular");
    service().updateLibrary({a}, {}, {});
    service().updateLibrary({a, b}, {}, {});
    service().updateLibrary({b}, {}, {});
    // The count may rise while another build still waits, so the second wait lets that one finish
    // as well; only then does "exactly one more" mean anything.
    ASSERT_TRUE(waitUntil([&] { return service().indexUpdateCount() > updates; }));
    ASSERT_TRUE(waitUntil([&] { return !service().isRebuildPending(); }));
    EXPECT_EQ(service().indexUpdateCount(), updates + 1);
    const AutoActivationIndex index = service().responder().copySnapshot().index.get();
    // Font A was in the first two updates but not in the last: an update replaces the library and
    // does not add to it.
    EXPECT_EQ(index.byPostScript.keys(), QStringList{"b-regular"});

    // Switching off while a rebuild waits: it never stores, and the index is empty.
    service().updateLibrary({a, b}, {}, {});
    service().setEnabled(false);
    // Read without waiting, since switching off has to empty the index before setEnabled()
    // returns.
    EXPECT_EQ(service().responder().copySnapshot().index.get(), AutoActivationIndex::empty());
    // The same check again once the pending build is over, because a late result could otherwise
    // bring the fonts back.
    ASSERT_TRUE(waitUntil([&] { return !service().isRebuildPending(); }));
    EXPECT_EQ(service().responder().copySnapshot().index.get(), AutoActivationIndex::empty());
    EXPECT_FALSE(service().responder().copySnapshot().isEnabled);
    EXPECT_EQ(service().findLibraryEntry({"A-Regular", "A", "Regular"}), std::nullopt);

    // On again: built at once from what the library last handed over.
    service().setEnabled(true);
    // No update follows the switch-on, so both fonts come from the one made just before the
    // switch-off.
    ASSERT_TRUE(waitUntil(
        [&] { return service().responder().copySnapshot().index.get().byPostScript.size() == 2; }));
}

TEST_F(ServiceTest, FindsAdobeDocumentFontsByPostScriptNameElseFamilyAndStyle)
{
    const Font regular = font("fonts/Doc-Regular.ttf", "Doc Sans", "Regular", "DocSans-Regular");
    const Font bold = font("fonts/Doc-Bold.ttf", "Doc Sans", "Bold", "DocSans-Bold");
    service().updateLibrary({regular, bold}, {}, {});
    // The spy is made before the switch-on so that it can't miss the signal of the first build.
    QSignalSpy indexed(&service(), &AutoActivationService::indexUpdated);
    service().setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty(); }));

    // An empty text stands for "no entry", which lets hits and misses be compared in the same way.
    const auto found = [this](const char* ps, const char* family, const char* style) {
        const auto entry = service().findLibraryEntry({ps, family, style});
        return entry ? FileURL::path(entry->url) : QString();
    };
    EXPECT_EQ(found("  docsans-REGULAR ", "", ""), FileURL::path(regular.fileURL));
    EXPECT_EQ(found("Unknown-Name", "doc sans", " bold"), FileURL::path(bold.fileURL));
    // A style without a family is too little to choose by.
    EXPECT_EQ(found("Unknown-Name", "", "Bold"), QString());
    EXPECT_EQ(found("Doc Sans Bold", "", ""), QString()) << "the full name is not consulted";
    ASSERT_TRUE(QFile::remove(FileURL::path(bold.fileURL)));
    // PostScript name and family with style both lead to the deleted file, so neither way may
    // return it.
    EXPECT_EQ(found("DocSans-Bold", "Doc Sans", "Bold"), QString());
}

TEST_F(ServiceTest, LogsEveryReplyAndListsServedFontsOnce)
{
    LogCapture log;
    const auto alpha = entry("Alpha Regular");
    // A refused request and one without a match are logged, but the recent list is for fonts that
    // were served.
    Reply refused = served(kGone, {});
    refused.outcome = Reply::Outcome::offForApp;
    refused.request.name = QStringLiteral("Alpha-Regular");
    service().handleReply(refused);
    Reply missing = served(kGone, {});
    missing.outcome = Reply::Outcome::notFound;
    missing.request.family = QStringLiteral("Nowhere");
    service().handleReply(missing);
    EXPECT_TRUE(service().recent().isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("asked Alpha-Regular → skipped, turned off for this app")));
    EXPECT_TRUE(log.contains(QStringLiteral("asked Nowhere → not in library")));
    EXPECT_TRUE(log.contains(QStringLiteral("pid 2000000000 asked"))) << "a program that is gone";

    // The same program twice: one event; another program: a second one.
    service().handleReply(served(kGone, {alpha}, {QStringLiteral("Alpha-Regular"), {}, {}}));
    service().handleReply(served(kGone, {alpha}, {QStringLiteral("Alpha-Regular"), {}, {}}));
    service().handleReply(served(200, {alpha}, {QStringLiteral("Alpha-Regular"), {}, {}}));
    ASSERT_EQ(service().recent().size(), 2);
    // The newest event comes first, so kGone's single event has moved to place 1.
    EXPECT_EQ(service().recent()[0].pid, 200);
    // The list shows the font's own name, not the "Alpha-Regular" that was asked for; the log line
    // gives the file's name instead.
    EXPECT_EQ(service().recent()[1].fontName, QStringLiteral("Alpha Regular"));
    EXPECT_TRUE(log.contains(QStringLiteral("asked Alpha-Regular → Alpha Regular.ttf")));

    // A whole family: named after the request's family, else its name.
    const QList<AutoActivationIndex::Entry> family = {entry("Fam Regular"), entry("Fam Bold")};
    service().handleReply(served(300, family, {std::nullopt, QStringLiteral("Fam"), {}}));
    EXPECT_EQ(service().recent().first().fontName, QStringLiteral("Fam (whole family)"));
    EXPECT_EQ(service().recent().first().urls.size(), 2);
    service().handleReply(served(301, family, {QStringLiteral("fam"), {}, {}}));
    EXPECT_EQ(service().recent().first().fontName, QStringLiteral("fam (whole family)"));

    // Ten other events later the same font for the same program is listed again.
    for (int i = 0; i < 10; ++i) {
        // The ids 1000 to 1009 all differ, so none of these is a repeat. Together with 200, 300
        // and 301, thirteen events now stand before kGone's first one, too many for the guard to
        // find it.
        service().handleReply(served(1000 + i, {alpha}));
    }
    service().handleReply(served(kGone, {alpha}));
    EXPECT_EQ(service().recent().first().pid, kGone);

    // Adobe events have no repeat guard; the list keeps the newest 50.
    for (int i = 0; i < 60; ++i) {
        service().recordAdobeEvent(alpha, AdobeApp::indesign, std::nullopt);
    }
    // Sixty events were added on top of the earlier ones, so the oldest must have been dropped.
    ASSERT_EQ(service().recent().size(), AutoActivationService::recentLimit);
    const AutoActivationEvent adobe = service().recent().first();
    // These events come from a document and not from a process that asked: the id is 0, and the
    // name is that of the Adobe program passed in.
    EXPECT_EQ(adobe.pid, 0);
    EXPECT_TRUE(adobe.isTemporary);
    EXPECT_TRUE(adobe.appIcon.isNull());
    EXPECT_EQ(adobe.appName, QStringLiteral("Adobe InDesign"));
}

TEST_F(ServiceTest, TurnsOnWhatIsNotOnBeforeAnswering)
{
    const auto alpha = entry("Alpha Regular");
    // No file is ever made at this path, so turning it on has to fail while the other font
    // succeeds.
    const QString missingPath = env().path(QStringLiteral("fonts/Gone.ttf"));
    const AutoActivationIndex::Entry gone{FileURL::fromPath(missingPath), "Gone Regular", "Gone"};
    Reply reply = served(4242, {alpha, gone}, {std::nullopt, QStringLiteral("Alpha"), {}});
    reply.toTurnOn = reply.entries;
    reply.bundleID = QStringLiteral("org.inkscape.Inkscape");
    QStringList answered;
    bool finished = false;
    // The callback writes to local variables by reference, so it must run before the test ends.
    // The check right after handleReply() goes further: the answer is given before that call
    // returns.
    reply.finish = [&](const QStringList& paths) {
        answered = paths;
        finished = true;
    };
    service().handleReply(reply);
    ASSERT_TRUE(finished);
    EXPECT_EQ(answered, QStringList{FileURL::path(alpha.url)}) << "a file that can't be turned on "
                                                                  "is left out";
    EXPECT_TRUE(FontRegistry::shared().isRegistered(FileURL::path(alpha.url), FontScope::session));
    // The font is noted under the asking program's bundle identifier.
    EXPECT_EQ(TemporaryActivations::shared().list.apps.value(FileURL::path(alpha.url)),
              QSet<QString>{"org.inkscape.Inkscape"});
    ASSERT_EQ(service().recent().size(), 1);
    // Two fonts were asked for and one could be turned on, so the event has that font's name and
    // not "Alpha (whole family)".
    EXPECT_EQ(service().recent().first().fontName, QStringLiteral("Alpha Regular"));
}

} // namespace

namespace {

// The Google Fonts store's files are served too, and yield to the user's own copy of a font.
TEST_F(ServiceTest, ServesTheGoogleFontsStoreAfterTheUsersOwnCopies)
{
    // SetUp() took the store away from the service, so a new one is made that still has it. The
    // reference is taken after the reset, and the socket path has to be set again on the new
    // object.
    AutoActivationService::resetSharedForTesting();
    AutoActivationService& withStore = AutoActivationService::shared();
    withStore.responder().socketPath = env().path(QStringLiteral("test.sock"));
    const QString stored =
        GoogleFontsService::shared().storeDir().toLocalFile() + QStringLiteral("/Alpha.ttf");
    // The file is in the store before the switch-on. QFile::copy() makes no folders, so the
    // store's folder must already exist here.
    ASSERT_TRUE(QFile::copy(fixturePath("activation/VantyrTestAlpha-Regular.ttf"), stored));
    // Takes a new snapshot at each call, which lets waitUntil() follow the index as it changes;
    // the text is empty as long as the font is not indexed.
    const auto best = [&withStore] {
        const AutoActivationIndex index = withStore.responder().copySnapshot().index.get();
        const QList<AutoActivationIndex::Entry> entries =
            index.byPostScript.value(QStringLiteral("vantyrtestalpha-regular"));
        return entries.isEmpty() ? QString() : FileURL::path(entries.first().url);
    };

    withStore.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return best() == stored; }, 20000))
        << "the store's index arrives after the switch-on and brings a rebuild";

    const QString own = copyFixture(QStringLiteral("fonts/Alpha.ttf"));
    // The date lies about 31.7 years before the reference date, so the user's copy can't win by
    // being newer, only by not being the store's.
    Font ownFont = font(QStringLiteral("fonts/Alpha.ttf"), "Vantyr Test Alpha", "Regular",
                        "VantyrTestAlpha-Regular", -1e9);
    withStore.updateLibrary({ownFont}, {}, {});
    ASSERT_TRUE(waitUntil([&] { return best() == own; }, 20000));
}

} // namespace
