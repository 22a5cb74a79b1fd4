/*
 * Drives the watcher that turns on library fonts missing from documents open in Illustrator and
 * InDesign, with both programs played by a scripted bridge. A poll checks the frontmost program,
 * lists its documents when their names have changed, looks up their fonts in the library index and
 * puts matches on the temporary list. The fonts then wait until the program reports them as taken
 * up, and are released when it quits. The fixture holds the clock and fires each poll, so a test
 * sets `now`, calls `tick` and compares the bridge's request counts, the watcher's state and the
 * log. The remaining tests call the watcher's permission, failure and comparison functions
 * directly.
 */
#include "AutoActivationTestSupport.h"

#include "activation/TemporaryActivations.h"
#include "autoactivation/AdobeAutoActivation.h"
#include "autoactivation/AutoActivationAppFilter.h"
#include "autoactivation/AutoActivationService.h"
#include "basics/FileURL.h"
#include "support/AdobeScriptTable.h"
#include "support/Fontconfig.h"
#include "support/LogCapture.h"
#include "support/ScriptedAdobe.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"

#include <QSignalSpy>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

using Request = ScriptedAdobe::Request;
using DocFont = ScriptedAdobe::Font;

// The log category under which the tests look for the watcher's lines.
const QString kActivation = QStringLiteral("vantyr.activation");

// The watcher over a scripted Illustrator and InDesign, with a library of the three test fonts
// and a clock the test moves. Every poll is run by the test.
class AdobeTest : public AutoActivationServiceTest {
protected:
    // The base class goes first, because the service and the test environment used below come from
    // it. The language is fixed since the tests compare program names and messages in English.
    void SetUp() override
    {
        AutoActivationServiceTest::SetUp();
        Preferences::shared().setValue("appLanguage", QStringLiteral("en"));
        service().responder().socketPath = env().path(QStringLiteral("test.sock"));
        service().googleStore = {};
        auto bridge = std::make_unique<ScriptedAdobe>(adobeScriptTable());
        // The plain pointer has to be taken before the move: the watcher owns the bridge
        // afterwards, and the tests go on scripting it through `adobe`.
        adobe = bridge.get();
        AdobeAutoActivation::resetSharedForTesting(std::move(bridge));
        // The function reads the member at each call, so moving `now` takes effect at the next
        // poll without telling the watcher.
        watcher().clock = [this] { return now; };
        // A day in milliseconds, 86,400,000. The timer is scheduled as usual but cannot run out
        // during a test, which leaves every poll to `tick`.
        watcher().pollInterval = 24 * 3600 * 1000;
    }
    // The watcher goes before the base class is torn down. Its clock captures this fixture and
    // would be left pointing at a destroyed object.
    void TearDown() override
    {
        AdobeAutoActivation::resetSharedForTesting();
        AutoActivationServiceTest::TearDown();
    }

    // Looked up at each use instead of being kept, because `resetSharedForTesting` replaces the
    // object.
    static AdobeAutoActivation& watcher() { return AdobeAutoActivation::shared(); }

    // "Alpha", "Beta" or "Gamma": a copy in the library folder.
    Font libraryFont(const QString& name, const QString& folder = QStringLiteral("Library"))
    {
        // `arg` is applied to the literal before the folder is put in front, so a percent sign in
        // the folder name is not taken for a placeholder.
        const QString file = folder + QStringLiteral("/VantyrTest%1-Regular.ttf").arg(name);
        copyFixture(file, QStringLiteral("activation/VantyrTest%1-Regular.ttf").arg(name));
        return font(file, QStringLiteral("Vantyr Test ") + name, QStringLiteral("Regular"),
                    QStringLiteral("VantyrTest%1-Regular").arg(name));
    }
    // A status given here is fixed, as for the font that stays "NOT_AVAILABLE" however long the
    // test waits. Without one, the font can start out missing and be reported as taken up later.
    static DocFont documentFont(const Font& font, std::optional<QString> status = std::nullopt)
    {
        return {font.postScriptName, font.familyName, font.styleName, status};
    }

    // The index is filled in the background, so this waits until it holds one PostScript name per
    // font. The fonts must therefore have different names: two sharing one would leave the count
    // at 1 and run into the time limit. A failed assertion here ends this helper but not the
    // calling test.
    void useLibrary(const QList<Font>& fonts)
    {
        service().updateLibrary(fonts, {}, {});
        service().setEnabled(true);
        ASSERT_TRUE(waitUntil([&] {
            return service().responder().copySnapshot().index.get().byPostScript.size() ==
                   fonts.size();
        }));
    }

    // Starts the watcher with the process in front and runs its first poll.
    void startInFront(qint32 pid)
    {
        // The watcher starts before the program comes to the front, so it is the change of the
        // front program that begins the polling.
        watcher().start();
        adobe->activate(pid);
        tick();
    }
    // Runs the next poll and waits for its end.
    void tick()
    {
        // The next poll is scheduled only after the last one has ended or a program has come to
        // the front. Firing earlier would find no timer to fire.
        ASSERT_TRUE(waitUntil([] { return watcher().isPollScheduled(); }));
        // The spy is set up before the timer fires; a poll that ended at once would otherwise be
        // missed and the wait would run for its full 30 seconds.
        QSignalSpy finished(&watcher(), &AdobeAutoActivation::tickFinished);
        watcher().firePollTimerForTesting();
        ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
    }
    void quitAndWaitForRelease(qint32 pid)
    {
        // Listening starts before the quit for the same reason. Releasing may involve asking the
        // other program, so its end has to be waited for.
        QSignalSpy released(&watcher(), &AdobeAutoActivation::releaseFinished);
        adobe->quit(pid);
        ASSERT_TRUE(waitUntil([&] { return !released.isEmpty(); }, 30000));
    }

    static QMap<QString, QSet<QString>> temporaryList()
    {
        return TemporaryActivations::shared().list.apps;
    }
    static bool fontconfigSees(const Font& font)
    {
        // Both directions need this wait: a font just turned on might not show yet, and one just
        // turned off might still do so.
        FontRegistry::shared().waitForCacheUpdates();
        return freshFontconfigSeesFile(FileURL::path(font.fileURL));
    }

    // Owned by the shared watcher and valid until the next `resetSharedForTesting`; it must not be
    // used after that call.
    ScriptedAdobe* adobe = nullptr;
    // The start is arbitrary, as the watcher's rules depend on differences. Time stands still
    // until a test adds seconds.
    Date now = Date::fromSecondsSinceReferenceDate(800000000);
};

TEST_F(AdobeTest, TurnsOnADocumentsMissingFontsUntilLogoutAndSeesThemTakenUp)
{
    LogCapture log;
    const Font alpha = libraryFont("Alpha");
    const Font beta = libraryFont("Beta");
    useLibrary({alpha, beta});
    const qint32 pid = adobe->launch(ScriptedAdobe::indesign);
    // Five fonts, one for each outcome: Alpha is missing and in the library, Beta is in the
    // library but already installed, two are missing from both, one of them without a PostScript
    // name, and the last needs nothing.
    adobe->open(pid, {"101",
                      "Poster",
                      "",
                      {documentFont(alpha),
                       documentFont(beta, "INSTALLED"),
                       {"Nowhere-Bold", "Nowhere", "Bold", "NOT_AVAILABLE"},
                       {"", "Lost Sans", "Italic", "NOT_AVAILABLE"},
                       {"Fine-Regular", "Fine", "Regular", "INSTALLED"}}});
    startInFront(pid);

    const QString alphaPath = FileURL::path(alpha.fileURL);
    EXPECT_EQ(temporaryList(),
              (QMap<QString, QSet<QString>>{{alphaPath, {ScriptedAdobe::indesign}}}));
    EXPECT_TRUE(fontconfigSees(alpha)) << "a program started now finds it";
    EXPECT_FALSE(fontconfigSees(beta)) << "InDesign has it already";
    ASSERT_EQ(service().recent().size(), 1);
    const AutoActivationEvent event = service().recent().first();
    EXPECT_EQ(event.fontName, QStringLiteral("Vantyr Test Alpha Regular"));
    EXPECT_EQ(event.appName, QStringLiteral("Adobe InDesign"));
    EXPECT_EQ(event.pid, pid);
    EXPECT_TRUE(event.isTemporary);
    // Lost Sans has no PostScript name, so the line names it by family and style.
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Auto-activation (Adobe): Adobe InDesign "
                                                    "Poster → not in library: Nowhere-Bold, "
                                                    "Lost Sans Italic")),
              1);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Auto-activation (Adobe): Adobe InDesign "
                                                    "Poster → VantyrTestAlpha-Regular.ttf")),
              1);
    ASSERT_EQ(watcher().waiting().size(), 1);
    AdobeAutoActivation::Waiting waiting = watcher().waiting().first();
    // An empty path in the script becomes no path at all in the watcher's document.
    EXPECT_EQ(waiting.document, (AdobeDocument{"101", "Poster", std::nullopt}));
    EXPECT_EQ(waiting.lastSignal, now);
    ASSERT_EQ(waiting.fonts.size(), 1);
    // The last field, the family reported before, stays empty for InDesign: it reports an
    // installed status for each font, so there is no earlier answer to compare with.
    EXPECT_EQ(waiting.fonts.first(),
              (AdobeAutoActivation::Watched{alpha.postScriptName, alpha.familyName, "Regular",
                                            alpha.fileURL, alpha.familyName, std::nullopt}));

    // Not asked before 3 seconds have passed, and the unchanged names cost no document read.
    now = now.addingSeconds(1);
    tick();
    // The last question was asked one second ago, which is less than 3, so the count stays at the
    // one from the first poll.
    EXPECT_EQ(adobe->count(Request::inDesignFonts), 1);
    EXPECT_EQ(adobe->count(Request::listDocuments), 1);
    // The value counts polls with the program in front: the first one and this one make 2,
    // although the clock has moved by one second.
    EXPECT_EQ(watcher().waiting().first().frontmostSeconds, 2);

    // One second and two more reach the limit of 3. InDesign is asked a second time, reports Alpha
    // as installed, and the entry is dropped.
    now = now.addingSeconds(2);
    tick();
    EXPECT_EQ(adobe->count(Request::inDesignFonts), 2);
    EXPECT_TRUE(watcher().waiting().isEmpty());
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Adobe InDesign Poster picked up the fonts")),
              1);
    EXPECT_TRUE(fontconfigSees(alpha)) << "taken up, it stays on until InDesign quits";
}

TEST_F(AdobeTest, NoticesDocumentsThatOpenAndClose)
{
    LogCapture log;
    const Font alpha = libraryFont("Alpha");
    const Font beta = libraryFont("Beta");
    useLibrary({alpha, beta});
    const qint32 pid = adobe->launch(ScriptedAdobe::illustrator);
    // The first field, which holds the document's id for InDesign, is empty here. The watcher has
    // to tell Illustrator's documents apart by name or path.
    adobe->open(pid, {"", "Untitled-1", "", {documentFont(alpha)}});
    startInFront(pid);
    EXPECT_EQ(temporaryList().value(FileURL::path(alpha.fileURL)),
              QSet<QString>{ScriptedAdobe::illustrator});
    ASSERT_EQ(watcher().waiting().size(), 1);
    EXPECT_EQ(watcher().waiting().first().fonts.first().familyBefore, std::nullopt)
        << "Illustrator did not know the font before";
    EXPECT_EQ(adobe->count(Request::illustratorXMP), 1);

    tick();
    EXPECT_EQ(adobe->count(Request::listDocuments), 1) << "same names: no document read";

    // A saved document opens: its fonts come from its file, not from Illustrator.
    const QString flyer = env().path(QStringLiteral("Documents/Flyer.ai"));
    // The packet sits behind other bytes, as it would in a real document, so the reader has to
    // find it within the file.
    ASSERT_TRUE(writeFile(flyer, "%PDF " + ScriptedAdobe::xmpPacket({documentFont(beta)})));
    adobe->open(pid, {"", "Flyer.ai", flyer, {}});
    tick();
    EXPECT_EQ(adobe->count(Request::listDocuments), 2);
    EXPECT_EQ(adobe->count(Request::illustratorXMP), 1);
    EXPECT_EQ(temporaryList().value(FileURL::path(beta.fileURL)),
              QSet<QString>{ScriptedAdobe::illustrator});
    // An unsaved document is remembered by its name and a saved one by its path. Two saved files
    // of the same name in different folders are thus kept apart.
    EXPECT_EQ(watcher().handled().value(pid), (QSet<QString>{"Untitled-1", flyer}));
    ASSERT_EQ(watcher().waiting().size(), 2);

    // Closed: its waiting entry goes without a word; opened again, it is read again.
    adobe->close(pid, QStringLiteral("Untitled-1"));
    tick();
    // Closing removes the key from the handled set. That is what lets the reopened document below
    // count as new and brings the XMP requests from 1 to 2.
    EXPECT_EQ(watcher().handled().value(pid), QSet<QString>{flyer});
    ASSERT_EQ(watcher().waiting().size(), 1);
    EXPECT_EQ(watcher().waiting().first().document.key, flyer);
    adobe->open(pid, {"", "Untitled-1", "", {documentFont(alpha)}});
    tick();
    EXPECT_EQ(adobe->count(Request::illustratorXMP), 2);

    // Illustrator now reports the library's family for both names: taken up.
    now = now.addingSeconds(3);
    tick();
    EXPECT_TRUE(watcher().waiting().isEmpty());
    EXPECT_EQ(
        log.count(kActivation, QStringLiteral("Adobe Illustrator Flyer.ai picked up the fonts")),
        1);
}

TEST_F(AdobeTest, ReleasesFontsWhenTheApplicationQuitsUnlessTheOtherUsesThem)
{
    LogCapture log;
    const Font alpha = libraryFont("Alpha");
    const Font beta = libraryFont("Beta");
    useLibrary({alpha, beta});
    const qint32 indesign = adobe->launch(ScriptedAdobe::indesign);
    adobe->open(indesign, {"7", "Book", "", {documentFont(alpha), documentFont(beta)}});
    const qint32 illustrator = adobe->launch(ScriptedAdobe::illustrator);
    adobe->open(illustrator, {"", "Uses Beta", "", {documentFont(beta)}});
    startInFront(indesign);
    // Illustrator has not been in front, so its document is still unread and both fonts are held
    // by InDesign alone.
    ASSERT_EQ(temporaryList().size(), 2);

    // A second InDesign keeps the fonts listed for InDesign.
    const qint32 second = adobe->launch(ScriptedAdobe::indesign);
    // The check follows without waiting for a release, since the first InDesign is still running
    // and none is due.
    adobe->quit(second);
    EXPECT_EQ(temporaryList().size(), 2);

    // Before letting go, the watcher asks the running Illustrator what it uses. Beta is in its
    // document and changes holder; Alpha is in none and goes off.
    quitAndWaitForRelease(indesign);
    EXPECT_TRUE(watcher().waiting().isEmpty());
    EXPECT_FALSE(watcher().lastNames().contains(indesign));
    EXPECT_EQ(temporaryList(), (QMap<QString, QSet<QString>>{
                                   {FileURL::path(beta.fileURL), {ScriptedAdobe::illustrator}}}));
    EXPECT_FALSE(fontconfigSees(alpha));
    EXPECT_TRUE(fontconfigSees(beta));
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Adobe InDesign quit, 1 temporary fonts kept "
                                                    "for another Adobe app")),
              1);

    // No other Adobe program is left to ask, so the remaining font is released as well.
    quitAndWaitForRelease(illustrator);
    EXPECT_TRUE(temporaryList().isEmpty());
    EXPECT_FALSE(fontconfigSees(beta));
}

// When the other program cannot be asked, its fonts stay on for it.
TEST_F(AdobeTest, QuitKeepsFontsWhenTheOtherProgramCannotTell)
{
    const Font alpha = libraryFont("Alpha");
    useLibrary({alpha});
    const qint32 indesign = adobe->launch(ScriptedAdobe::indesign);
    adobe->open(indesign, {"7", "Book", "", {documentFont(alpha)}});
    startInFront(indesign);

    const qint32 illustrator = adobe->launch(ScriptedAdobe::illustrator);
    // The state could be settled only by prompting the user, so Illustrator's documents stay
    // unknown. Alpha is handed to it as a holder, because turning the font off could take it from
    // an open document.
    adobe->setPermission(illustrator, ScriptBridge::permissionWouldAsk);
    quitAndWaitForRelease(indesign);
    EXPECT_EQ(temporaryList(), (QMap<QString, QSet<QString>>{
                                   {FileURL::path(alpha.fileURL), {ScriptedAdobe::illustrator}}}));
    EXPECT_EQ(adobe->prompts(), 0) << "never a prompt at a quit";
    EXPECT_TRUE(fontconfigSees(alpha));
}

TEST_F(AdobeTest, PermissionDenialIsLoggedOnceStoredAndAskedAgainOnlyEveryFiveSeconds)
{
    LogCapture log;
    useLibrary({libraryFont("Alpha")});
    const qint32 pid = adobe->launch(ScriptedAdobe::indesign);
    adobe->setPermission(pid, ScriptBridge::permissionDenied);
    startInFront(pid);
    EXPECT_EQ(watcher().permissions().value(AdobeApp::indesign), AutomationPermission::denied);
    // The denial is stored under the program's identifier, as text.
    EXPECT_EQ(Preferences::shared().value("adobeAutomationPermissions").toMap(),
              (QVariantMap{{ScriptedAdobe::indesign, QStringLiteral("denied")}}));
    EXPECT_EQ(adobe->count(Request::documentNames), 0);
    EXPECT_EQ(adobe->permissionQueries(), 1);

    // Four seconds after the first query nothing is sent; the fifth second makes the second query
    // due. The refusal is not logged again, as the state has not changed.
    now = now.addingSeconds(4);
    tick();
    EXPECT_EQ(adobe->permissionQueries(), 1);
    now = now.addingSeconds(1);
    tick();
    EXPECT_EQ(adobe->permissionQueries(), 2);
    EXPECT_EQ(adobe->count(Request::documentNames), 0);
    EXPECT_EQ(
        log.count(kActivation,
                  QStringLiteral("Auto-activation (Adobe): Adobe InDesign permission denied")),
        1);
    // Read from the preferences and not from the watcher, so a denial survives a restart.
    EXPECT_EQ(AdobeAutoActivation::loadPermissions().value(AdobeApp::indesign),
              AutomationPermission::denied);
}

// A process whose user was never asked: asked once, by the first poll; a refusal inside an
// event counts as a denial, without a failure line.
TEST_F(AdobeTest, ThePromptComesOncePerProcessAndEventRefusalsUpdateThePermission)
{
    LogCapture log;
    useLibrary({libraryFont("Alpha")});
    const qint32 pid = adobe->launch(ScriptedAdobe::illustrator);
    // The first value answers a query without a prompt, the second one that may prompt. Here the
    // prompt leaves the question open, so the permission stays at `notAsked`.
    adobe->setPermission(pid, ScriptBridge::permissionWouldAsk, ScriptBridge::permissionWouldAsk);
    startInFront(pid);
    EXPECT_EQ(adobe->prompts(), 1);
    EXPECT_EQ(watcher().permissions().value(AdobeApp::illustrator), AutomationPermission::notAsked);
    EXPECT_TRUE(Preferences::shared().value("adobeAutomationPermissions").toMap().isEmpty())
        << "only granted and denied are stored";
    // The next query is due after 5 seconds, but this process has had its prompt and is asked
    // without one.
    now = now.addingSeconds(5);
    tick();
    EXPECT_EQ(adobe->prompts(), 1);

    adobe->setPermission(pid, ScriptBridge::permissionGranted);
    now = now.addingSeconds(5);
    tick();
    EXPECT_EQ(watcher().permissions().value(AdobeApp::illustrator), AutomationPermission::granted);
    EXPECT_EQ(adobe->count(Request::documentNames), 1);
    const int queries = adobe->permissionQueries();

    // Code -1743 counts as a refusal. A granted program is not queried again, so an event that is
    // turned down is how the watcher learns that the permission has been withdrawn.
    adobe->fail(Request::documentNames, -1743, QStringLiteral("Not authorized"));
    tick();
    EXPECT_EQ(adobe->permissionQueries(), queries) << "granted: not queried";
    EXPECT_EQ(watcher().permissions().value(AdobeApp::illustrator), AutomationPermission::denied);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("failed")), 0);
}

TEST_F(AdobeTest, LeavesAFontAlreadyOnFromAnotherFileAlone)
{
    LogCapture log;
    const Font alpha = libraryFont("Alpha");
    const Font beta = libraryFont("Beta");
    useLibrary({alpha, beta});
    // The same font installed by hand, outside the library.
    const QString elsewhere = env().dataHome() + QStringLiteral("/fonts/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("activation/VantyrTestAlpha-Regular.ttf")),
                            elsewhere + QStringLiteral("/VantyrTestAlpha-Regular.ttf")));
    // Beta is on from its library file already, outside the temporary list.
    ASSERT_TRUE(
        FontRegistry::shared().registerFont(FileURL::path(beta.fileURL), FontScope::session));
    const qint32 pid = adobe->launch(ScriptedAdobe::indesign);
    adobe->open(pid, {"3",
                      "Leaflet",
                      "",
                      {documentFont(alpha, "NOT_AVAILABLE"), documentFont(beta, "NOT_AVAILABLE")}});
    // InDesign calls both fonts missing, yet neither is listed, reported or waited for. Alpha is
    // passed over without a line; for Beta, on from the library file itself, the log says so once.
    startInFront(pid);
    EXPECT_TRUE(temporaryList().isEmpty());
    EXPECT_TRUE(service().recent().isEmpty());
    EXPECT_TRUE(watcher().waiting().isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("VantyrTestAlpha")));
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Auto-activation (Adobe): "
                                                    "VantyrTestBeta-Regular.ttf is already on "
                                                    "outside Vantyr")),
              1);
}

TEST_F(AdobeTest, OutsideCheckComparesFilesNotSpellings)
{
    // The path spells its é as e followed by a combining accent (U+0301). The cases use the single
    // character U+00E9, which is the same text but compares as different unless both are
    // normalised.
    const AutoActivationIndex::Entry entry{
        FileURL::fromPath(QStringLiteral("/lib/Cafe\u0301/A.ttf")), "A Regular", "A"};
    struct Case {
        const char* what;
        QString name;
        QStringList files;
        bool expected;
    };
    // The rule behind the results: at least one file offered under exactly this PostScript name
    // must differ from the library file. In the third case "./x/.." cancels out and the accent
    // matches, leaving the library file alone, so the answer is false. A match with no file cannot
    // be shown to be the library's and counts as another.
    const QList<Case> cases{
        {"not offered", "A-Regular", {}, false},
        {"other letter case", "a-regular", {"/other/A.ttf"}, false},
        {"only the library file, spelt otherwise",
         "A-Regular",
         {QStringLiteral("/lib/./x/../Caf\u00e9/A.ttf")},
         false},
        {"another file", "A-Regular", {"/other/A.ttf"}, true},
        {"the library file and another",
         "A-Regular",
         {QStringLiteral("/lib/Caf\u00e9/A.ttf"), "/other/A.ttf"},
         true},
        {"a match without a file", "A-Regular", {QString()}, true},
    };
    for (const Case& c : cases) {
        AvailableFonts fonts;
        // An empty list leaves the name out of the map, so the first case tests a font that is not
        // known at all.
        if (!c.files.isEmpty()) {
            fonts.filesByPostScriptName.insert(QStringLiteral("A-Regular"), c.files);
        }
        std::optional<AvailableFonts> available = fonts;
        EXPECT_EQ(AdobeAutoActivation::isAlreadyOnOutside(c.name, entry, available), c.expected)
            << c.what;
    }
    // The fonts are passed as an optional that is filled when first needed. One value can then
    // serve several checks, and an empty name returns before anything is read.
    std::optional<AvailableFonts> untouched;
    EXPECT_FALSE(AdobeAutoActivation::isAlreadyOnOutside(QString(), entry, untouched));
    EXPECT_FALSE(untouched.has_value()) << "an empty name reads nothing";
}

TEST_F(AdobeTest, RefusesDamagedRepliesAndXMPPacketsWithOneLineEach)
{
    LogCapture log;
    const Font alpha = libraryFont("Alpha");
    useLibrary({alpha});
    const qint32 pid = adobe->launch(ScriptedAdobe::illustrator);
    // The first 80 bytes of a sound packet: it begins properly and breaks off before its end. The
    // same bytes serve as Illustrator's reply for one document and as the saved file of the other.
    const QByteArray cut = ScriptedAdobe::xmpPacket({documentFont(alpha)}).left(80);
    const QString saved = env().path(QStringLiteral("Documents/Cut.ai"));
    ASSERT_TRUE(writeFile(saved, cut));
    adobe->open(pid, {"", "Broken", "", {}, cut});
    adobe->open(pid, {"", "Cut.ai", saved, {}});
    startInFront(pid);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Broken: damaged XMP packet")), 1);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Cut.ai: damaged XMP packet")), 1);
    EXPECT_TRUE(temporaryList().isEmpty()) << "nothing is taken from a damaged packet";

    // A name listing that is not text: refused, the state kept, one line however often.
    adobe->damage(Request::documentNames);
    // A copy from before the failing polls. Damaged documents count as handled, so later polls do
    // not read and log them again.
    const QHash<qint32, QSet<QString>> handled = watcher().handled();
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(watcher().handled(), handled);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Adobe Illustrator listing documents failed, "
                                                    "code -1700: the document names are neither "
                                                    "a list nor text")),
              1);

    // The documents' listing likewise, and a time-out is a failure of its own kind.
    adobe->heal(Request::documentNames);
    adobe->damage(Request::listDocuments);
    // A new document is needed here, since the listing is requested only when the names have
    // changed.
    adobe->open(pid, {"", "New", "", {documentFont(alpha)}});
    tick();
    tick();
    EXPECT_EQ(log.count(kActivation, QStringLiteral("reading documents failed, code -1700")), 1);
    // The new document is not marked as handled after a failed listing, so each poll tries again
    // until one succeeds.
    EXPECT_EQ(watcher().handled(), handled);
    // A different code makes this a new failure with a line of its own, again one for two polls.
    adobe->fail(Request::listDocuments, -1712, QStringLiteral("timed out"), true);
    tick();
    tick();
    EXPECT_EQ(log.count(kActivation, QStringLiteral("reading documents failed, code -1712: timed "
                                                    "out")),
              1);
    adobe->heal(Request::listDocuments);
    tick();
    EXPECT_EQ(temporaryList().size(), 1) << "read once the answers are sound";
    // Still the two lines from the first poll: reading the new document did not bring the damaged
    // ones up again.
    EXPECT_EQ(log.count(kActivation, QStringLiteral("damaged XMP packet")), 2);
}

TEST_F(AdobeTest, PollsOnlyTheFrontmostProgramPastItsChecks)
{
    useLibrary({libraryFont("Alpha")});
    // In front before the watcher starts: polled at once.
    const qint32 illustrator = adobe->launch(ScriptedAdobe::illustrator);
    // The reverse order of `startInFront`: no change of the front program follows the start, so
    // `start` has to look at what is in front already.
    adobe->activate(illustrator);
    watcher().start();
    EXPECT_TRUE(watcher().isPolling());
    tick();
    EXPECT_EQ(adobe->count(Request::documentNames), 1);

    // Still launching: nothing is sent.
    const int queries = adobe->permissionQueries();
    // The false leaves the program in its launching state. The poll still runs and ends, but stops
    // before the permission query, and the next one finds the program ready.
    const qint32 indesign = adobe->launch(ScriptedAdobe::indesign, false);
    adobe->activate(indesign);
    tick();
    EXPECT_EQ(adobe->permissionQueries(), queries);
    EXPECT_EQ(adobe->count(Request::documentNames), 1);
    adobe->finishLaunching(indesign);
    tick();
    EXPECT_EQ(adobe->count(Request::documentNames), 2);

    // Auto-activation off, or InDesign switched off in the filter: nothing is sent.
    service().setEnabled(false);
    tick();
    EXPECT_EQ(adobe->count(Request::documentNames), 2);
    service().setEnabled(true);
    AutoActivationAppFilter::setEnabled(false, ScriptedAdobe::indesign);
    tick();
    EXPECT_EQ(adobe->count(Request::documentNames), 2);
    AutoActivationAppFilter::setEnabled(true, ScriptedAdobe::indesign);
    tick();
    EXPECT_EQ(adobe->count(Request::documentNames), 3);

    // Another program in front stops the poll.
    adobe->activateOther();
    // Checked without a tick: losing the front cancels the scheduled poll at once.
    EXPECT_FALSE(watcher().isPolling());
    EXPECT_FALSE(watcher().isPollScheduled());
}

TEST_F(AdobeTest, WaitsAMinuteOfPollsThenUntilTheProgramComesBack)
{
    LogCapture log;
    const Font alpha = libraryFont("Alpha");
    useLibrary({alpha});
    const qint32 pid = adobe->launch(ScriptedAdobe::indesign);
    // InDesign never takes the font up.
    adobe->open(pid, {"9", "Book", "", {documentFont(alpha, "NOT_AVAILABLE")}});
    startInFront(pid);
    // Each round moves the clock by one second and runs one poll. The limit of 70 ends the test if
    // the pause expected at 60 fails to come. The entry cannot vanish during the loop, because the
    // font's status is fixed as missing.
    while (!watcher().waiting().first().isPaused) {
        ASSERT_LT(watcher().waiting().first().frontmostSeconds, 70);
        now = now.addingSeconds(1);
        tick();
        if (!watcher().waiting().first().isPaused) {
            // While the entry is active, a question is asked as soon as 3 seconds have passed, so
            // the last one is always less than 3 seconds old after a poll.
            EXPECT_LT(now.secondsSince(watcher().waiting().first().lastSignal), 3.0);
        }
    }
    EXPECT_GE(watcher().waiting().first().frontmostSeconds, 60);
    // clang-format off
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Adobe InDesign Book hasn't picked up VantyrTestAlpha-Regular.ttf in a minute — waiting until it comes to the front again")), 1);
    // clang-format on
    const int asked = adobe->count(Request::inDesignFonts);
    // Five seconds would be enough for a question to an active entry, so an unchanged count shows
    // the pause and not the interval.
    now = now.addingSeconds(5);
    tick();
    EXPECT_EQ(adobe->count(Request::inDesignFonts), asked) << "paused";

    // Leaving the front and coming back ends the pause. The count of polls starts over, so it
    // reads 1 after the single tick below.
    adobe->activateOther();
    adobe->activate(pid);
    tick();
    EXPECT_EQ(adobe->count(Request::inDesignFonts), asked + 1) << "asked at once on return";
    EXPECT_FALSE(watcher().waiting().first().isPaused);
    EXPECT_EQ(watcher().waiting().first().frontmostSeconds, 1);
    EXPECT_TRUE(fontconfigSees(alpha));
}

// Fonts of an Adobe program that is gone go off at the start; fonts other programs asked for
// stay until logout.
TEST_F(AdobeTest, StartTurnsOffTheFontsOfAdobeProgramsThatAreGone)
{
    const Font alpha = libraryFont("Alpha");
    const Font beta = libraryFont("Beta");
    TemporaryActivations& temporary = TemporaryActivations::shared();
    // Sets up by hand what an earlier run would have left: both fonts on for the session and
    // listed with their holders.
    for (const Font& font : {alpha, beta}) {
        ASSERT_EQ(temporary.registrar().registerFont(font.fileURL).kind,
                  SessionFontRegistrar::Result::registered);
    }
    temporary.list.add(FileURL::path(alpha.fileURL), ScriptedAdobe::indesign);
    temporary.list.add(FileURL::path(beta.fileURL), QStringLiteral("org.inkscape.Inkscape"));
    temporary.save();
    // No program has been launched in the script, so InDesign counts as gone and Alpha loses its
    // last holder. Inkscape is kept as a holder without a check whether it runs.
    watcher().start();
    EXPECT_EQ(temporaryList(), (QMap<QString, QSet<QString>>{
                                   {FileURL::path(beta.fileURL), {"org.inkscape.Inkscape"}}}));
    EXPECT_FALSE(fontconfigSees(alpha));
    EXPECT_TRUE(fontconfigSees(beta));
}

TEST_F(AdobeTest, PermissionsLoadRecordAndRequest)
{
    LogCapture log;
    // One usable entry out of three: the second names a program the watcher does not know, and
    // "Denied" is not the stored spelling "denied". Such entries are skipped and the rest is kept.
    Preferences::shared().setValue("adobeAutomationPermissions",
                                   QVariantMap{{ScriptedAdobe::illustrator, "granted"},
                                               {"com.example.App", "denied"},
                                               {ScriptedAdobe::indesign, "Denied"}});
    EXPECT_EQ(AdobeAutoActivation::loadPermissions(),
              (QHash<AdobeApp, AutomationPermission>{
                  {AdobeApp::illustrator, AutomationPermission::granted}}));
    // A value of the wrong type is treated more strictly than unknown text: the whole map is
    // refused, including the sound entry for Illustrator.
    Preferences::shared().setValue(
        "adobeAutomationPermissions",
        QVariantMap{{ScriptedAdobe::illustrator, "granted"}, {ScriptedAdobe::indesign, 3}});
    EXPECT_TRUE(AdobeAutoActivation::loadPermissions().isEmpty()) << "one value is not text";

    QSignalSpy changed(&watcher(), &AdobeAutoActivation::permissionsChanged);
    // An unknown state carries no news and is ignored. Recording the same state twice below gives
    // one signal and one log line, since just the first call changes anything.
    watcher().record(AutomationPermission::unknown, AdobeApp::indesign);
    EXPECT_TRUE(changed.isEmpty());
    watcher().record(AutomationPermission::granted, AdobeApp::indesign);
    watcher().record(AutomationPermission::granted, AdobeApp::indesign);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Adobe InDesign permission granted")), 1);

    // Not running: the settings are shown. Running and not denied: the user is asked.
    watcher().requestPermission(AdobeApp::illustrator);
    EXPECT_EQ(adobe->settingsOpened(), 1);
    const qint32 pid = adobe->launch(ScriptedAdobe::illustrator);
    // A plain query would have to ask, and the prompt is answered with a refusal. The request runs
    // in the background, hence the wait for the state to change.
    adobe->setPermission(pid, ScriptBridge::permissionWouldAsk, ScriptBridge::permissionDenied);
    watcher().requestPermission(AdobeApp::illustrator);
    ASSERT_TRUE(waitUntil([] {
        return watcher().permissions().value(AdobeApp::illustrator) == AutomationPermission::denied;
    }));
    EXPECT_EQ(adobe->prompts(), 1);
    EXPECT_EQ(adobe->settingsOpened(), 2) << "refused: shown where to allow it";
    watcher().requestPermission(AdobeApp::illustrator);
    EXPECT_EQ(adobe->settingsOpened(), 3) << "denied: no second prompt";
    EXPECT_EQ(adobe->prompts(), 1);

    // A refresh asks without prompting.
    adobe->setPermission(pid, ScriptBridge::permissionGranted);
    watcher().refreshPermissions();
    ASSERT_TRUE(waitUntil([] {
        return watcher().permissions().value(AdobeApp::illustrator) ==
               AutomationPermission::granted;
    }));
}

TEST_F(AdobeTest, FailuresAreLoggedOncePerProgramStepAndCode)
{
    LogCapture log;
    const auto failure = [](qint64 code, const char* message) {
        return AdobeAutomationError{code, QString::fromUtf8(message)};
    };
    // Program, step and code together decide whether a failure is new; the message does not count.
    // Of these five calls the second repeats the first with another text and is dropped, which
    // leaves four lines.
    watcher().logFailure(failure(-1712, "timed out"), AdobeApp::indesign, "reading fonts");
    watcher().logFailure(failure(-1712, "still timed out"), AdobeApp::indesign, "reading fonts");
    watcher().logFailure(failure(-1712, "timed out"), AdobeApp::indesign, "listing documents");
    watcher().logFailure(failure(-1712, "timed out"), AdobeApp::illustrator, "reading fonts");
    watcher().logFailure(failure(-600, "gone"), AdobeApp::illustrator, "reading fonts");
    EXPECT_EQ(log.count(kActivation, QStringLiteral("failed, code")), 4);
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Auto-activation (Adobe): Adobe InDesign "
                                                    "reading fonts failed, code -1712: timed out")),
              1);
    // These two codes speak of permission and not of a failure: -1743 sets denied and -1744 sets
    // not asked. Neither adds a line, so the count stays at 4.
    watcher().logFailure(failure(-1743, ""), AdobeApp::indesign, "reading fonts");
    watcher().logFailure(failure(-1744, ""), AdobeApp::illustrator, "reading fonts");
    EXPECT_EQ(log.count(kActivation, QStringLiteral("failed, code")), 4);
    EXPECT_EQ(watcher().permissions(),
              (QHash<AdobeApp, AutomationPermission>{
                  {AdobeApp::indesign, AutomationPermission::denied},
                  {AdobeApp::illustrator, AutomationPermission::notAsked}}));
}

TEST_F(AdobeTest, PickUpRules)
{
    using Watched = AdobeAutoActivation::Watched;
    // The document calls the family "Doc" while the library file calls it "Doc Sans". The InDesign
    // rule matches on the first, the Illustrator rule compares with the second.
    const Watched watched{"Doc-Bold", "Doc", "Bold", QUrl(), "Doc Sans", std::nullopt};
    const auto fonts = [](std::optional<bool> installed, QString ps = "Doc-Bold") {
        return QList<AdobeDocumentFont>{{ps, "Doc", "Bold", installed}};
    };
    // A font is missing only if the document still lists it and its status is an explicit false.
    // No status, another PostScript name or an empty list each end the waiting.
    EXPECT_TRUE(AdobeAutoActivation::isStillMissing(watched, fonts(false)));
    EXPECT_FALSE(AdobeAutoActivation::isStillMissing(watched, fonts(true)));
    EXPECT_FALSE(AdobeAutoActivation::isStillMissing(watched, fonts(std::nullopt)));
    EXPECT_FALSE(AdobeAutoActivation::isStillMissing(watched, fonts(false, "Other-Bold")));
    EXPECT_TRUE(AdobeAutoActivation::isStillMissing(watched, fonts(false, "")))
        << "no name: family and style";
    EXPECT_FALSE(AdobeAutoActivation::isStillMissing(watched, {}));

    struct Case {
        const char* what;
        QString reported;
        std::optional<QString> before;
        bool missing;
    };
    // Illustrator gives a family name and no status, so the answer is judged by comparison. The
    // library's family counts as taken up, with letter case and spacing ignored: " doc\tSANS "
    // equals "Doc Sans". Otherwise the name must differ from an earlier one; with none known, a
    // strange family proves nothing and the font stays missing.
    const QList<Case> cases{
        {"unknown to Illustrator", QString(), std::nullopt, true},
        {"the library's family, spelt otherwise", " doc\tSANS ", std::nullopt, false},
        {"same as before", "Courier", "Courier", true},
        {"another family than before", "Anything", "Courier", false},
        {"another family, nothing before", "Anything", std::nullopt, true},
    };
    for (const Case& c : cases) {
        Watched font = watched;
        font.familyBefore = c.before;
        QHash<QString, QString> families;
        // A null string leaves the font out of the map, which is how a font unknown to Illustrator
        // looks to the rule.
        if (!c.reported.isNull()) {
            families.insert("Doc-Bold", c.reported);
        }
        EXPECT_EQ(AdobeAutoActivation::isStillMissingInIllustrator(font, families), c.missing)
            << c.what;
    }
}

TEST_F(AdobeTest, OnThisSystemNoProgramIsFoundAndTheLogSaysSo)
{
    LogCapture log;
    // Replaces the scripted bridge with the default one, so `adobe` is no longer valid in this
    // test.
    AdobeAutoActivation::resetSharedForTesting();
    watcher().start();
    EXPECT_FALSE(watcher().isPolling());
    EXPECT_EQ(log.count(kActivation, QStringLiteral("Auto-activation (Adobe): no documents to "
                                                    "watch: Adobe Illustrator and Adobe InDesign "
                                                    "are not running")),
              1);
    // With no program to query, neither call records a permission. The request would normally end
    // in the settings, and here leaves a log line in their place.
    watcher().refreshPermissions();
    watcher().requestPermission(AdobeApp::indesign);
    EXPECT_TRUE(watcher().permissions().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("there are no Automation settings on this system")));
}

} // namespace
