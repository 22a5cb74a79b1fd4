/*
 * Drives the font activation service with copies of small fixture fonts and checks each result
 * from several sides: the service's own sets, its signals, its log lines, Qt's font list and the
 * families a fresh Fontconfig reports. Fonts move between scopes: user scope reaches other
 * programs, process scope serves previews here only, and session scope holds temporary
 * activations. The service and registry are shared objects reset around each test, except where a
 * test builds its own pair. Where Fontconfig's view depends on a cache rebuild started in a batch,
 * the tests wait for the registry's cache updates before looking.
 */
#include "ActivationTestSupport.h"
#include "support/Fontconfig.h"
#include "support/LogCapture.h"
#include "system/Preferences.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// These are the family names inside the fixture files, as font lists report them, while font()
// takes the short names.
const QString kAlpha = QStringLiteral("Vantyr Test Alpha");
const QString kBeta = QStringLiteral("Vantyr Test Beta");
const QString kLog = QStringLiteral("vantyr.activation");

using FontActivationServiceTest = ActivationTest;

// Takes one file through on, on again, a restart, off, and off again. The repeated steps must
// succeed too, each with a log line of its own.
TEST_F(FontActivationServiceTest, ActivatedFontsReachNewProgramsUntilDeactivated)
{
    LogCapture log;
    const QUrl url = font(QStringLiteral("Alpha"), QStringLiteral("Alpha.ttf"));
    QSignalSpy changed(&service(), &FontActivationService::activatedFontsChanged);

    ASSERT_TRUE(service().activate(url));
    EXPECT_EQ(service().activatedFonts(), QSet<QUrl>{url});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(log.count(kLog, QStringLiteral("Activated in system: ") + FileURL::path(url)), 1);
    EXPECT_TRUE(freshFontconfigFamilies().contains(kAlpha));
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));

    // Again, and again after a restart: the registration is already there.
    EXPECT_TRUE(service().activate(url));
    // Only the service is reset, not the registry. Its set therefore starts empty while the
    // registration is still in place, and the next activate has to adopt it instead of failing.
    FontActivationService::resetSharedForTesting();
    EXPECT_TRUE(service().activatedFonts().isEmpty());
    EXPECT_TRUE(service().activate(url));
    EXPECT_EQ(service().activatedFonts(), QSet<QUrl>{url});
    // One line comes from the repeat before the reset and one from the call after it.
    EXPECT_EQ(log.count(kLog, QStringLiteral("Font already registered, marking as activated: ")),
              2);

    // With false the file does not fall back to a preview, so both sets end up empty.
    ASSERT_TRUE(service().deactivate(url, false));
    EXPECT_TRUE(service().activatedFonts().isEmpty());
    EXPECT_TRUE(service().previewActivatedFonts().isEmpty());
    EXPECT_EQ(log.count(kLog, QStringLiteral("Deactivated from system: ")), 1);
    EXPECT_FALSE(freshFontconfigFamilies().contains(kAlpha));

    // Turning off a file that is already off counts as success.
    EXPECT_TRUE(service().deactivate(url, false));
    EXPECT_EQ(log.count(kLog, QStringLiteral(
                                  "Font not registered in .user scope, cleared from tracking: ")),
              1);
}

// A file is either activated or a preview, not both. Activating moves it out of the preview set
// and its usage order, and deactivating with true moves it back.
TEST_F(FontActivationServiceTest, ActivationTakesOverThePreviewRegistrationAndGivesItBack)
{
    const QUrl url = font(QStringLiteral("Beta"), QStringLiteral("Beta.ttf"));
    ASSERT_TRUE(service().activateForPreviewNow(url));
    EXPECT_EQ(service().previewActivatedFonts(), QSet<QUrl>{url});
    EXPECT_FALSE(freshFontconfigFamilies().contains(kBeta)) << "a preview is for this process only";
    // The font this process holds changes hands without being dropped and read again.
    QSignalSpy reread(qApp, &QGuiApplication::fontDatabaseChanged);

    ASSERT_TRUE(service().activate(url));
    EXPECT_TRUE(service().previewActivatedFonts().isEmpty());
    EXPECT_TRUE(service().previewLRUOrder().isEmpty());
    EXPECT_TRUE(QFontDatabase::families().contains(kBeta)) << "still drawable here";

    ASSERT_TRUE(service().deactivate(url, true));
    EXPECT_EQ(service().previewActivatedFonts(), QSet<QUrl>{url});
    EXPECT_TRUE(QFontDatabase::families().contains(kBeta));
    EXPECT_FALSE(freshFontconfigFamilies().contains(kBeta));
    // The spy is read only after pending cache work is done, since a late update could still make
    // Qt read its fonts again.
    FontRegistry::shared().waitForCacheUpdates();
    EXPECT_EQ(reread.count(), 0);
    EXPECT_TRUE(QFontDatabase::families().contains(kBeta));
}

TEST_F(FontActivationServiceTest, FailedActivationsAreLoggedAndChangeNothing)
{
    LogCapture log;
    const QString broken = env().path(QStringLiteral("sources/Broken.otf"));
    // The file exists and has a plausible size but holds no font data, so it gets past the missing
    // file check and fails on its format.
    ASSERT_TRUE(writeFile(broken, QByteArray(2048, 'x')));
    // The cases differ in where they are refused: no such file, unreadable content, a font that
    // belongs to the system, and a URL that is not a local file. The system font is picked by its
    // index further down, so the order matters.
    const struct {
        QUrl url;
        int code;
    } cases[] = {
        {FileURL::fromPath(env().path(QStringLiteral("sources/Missing.ttf"))),
         FontRegistryError::fileNotFound},
        {FileURL::fromPath(broken), FontRegistryError::unrecognizedFormat},
        {FileURL::fromPath(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")),
         FontRegistryError::systemRequired},
        {QUrl(QStringLiteral("https://example.com/Font.ttf")), FontRegistryError::invalidFilePath},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(service().activate(c.url)) << c.url.toString().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Activation error for %1: code=%2, ")
                                     .arg(FileURL::path(c.url))
                                     .arg(c.code)))
            << c.url.toString().toStdString();
    }
    EXPECT_TRUE(service().activatedFonts().isEmpty());
    // A refused activation must not leave even the folder for user fonts behind.
    EXPECT_FALSE(QFileInfo::exists(FontRegistry::userFolder()));

    // A system font keeps drawing in previews: its preview registration comes back after the
    // refused activation.
    const QUrl system = cases[2].url;
    ASSERT_TRUE(service().activateForPreviewNow(system));
    EXPECT_FALSE(service().activate(system));
    EXPECT_EQ(service().previewActivatedFonts(), QSet<QUrl>{system});
    // Deactivating a system font is refused with the same code as activating it.
    EXPECT_FALSE(service().deactivate(system, true));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to deactivate from system %1: code=%2, ")
                                 .arg(FileURL::path(system))
                                 .arg(FontRegistryError::systemRequired)));
}

// Takes write permission away from the folder that holds the links, so a link can be neither added
// nor removed there. Both calls must fail and leave the sets, the preview and the folder's content
// as they were.
TEST_F(FontActivationServiceTest, ReadOnlyLinkFolderLeavesEverythingAsItWas)
{
    LogCapture log;
    const QUrl on = font(QStringLiteral("Alpha"), QStringLiteral("on/A.ttf"));
    ASSERT_TRUE(service().activate(on));
    const QString bucket =
        QFileInfo(FontRegistry::shared().linkPath(FileURL::path(on), FontScope::user))
            .absolutePath();
    // A second font whose link belongs in the same, now read-only, subfolder.
    QUrl next;
    // linkPath works on a path whose file does not exist yet, so candidates cost no copying and
    // only the match is created. The loop gives up after 2000 tries, and the assertion below then
    // reports it.
    for (int i = 0; next.isEmpty() && i < 2000; ++i) {
        const QString candidate = env().path(QStringLiteral("sources/next/%1/B.ttf").arg(i));
        if (QFileInfo(FontRegistry::shared().linkPath(candidate, FontScope::user)).absolutePath() ==
            bucket) {
            next = font(QStringLiteral("Beta"), QStringLiteral("next/%1/B.ttf").arg(i));
        }
    }
    ASSERT_FALSE(next.isEmpty());
    // The second font is a preview beforehand, so the failed activation has something to give
    // back.
    ASSERT_TRUE(service().activateForPreviewNow(next));

    // Mode 0555 still allows listing and entering the folder, so only changes to its entries fail.
    ASSERT_EQ(::chmod(QFile::encodeName(bucket).constData(), 0555), 0);
    {
        PermissionBitsApply permissionBits;
        EXPECT_FALSE(service().activate(next));
        EXPECT_FALSE(service().deactivate(on, true));
    }
    ::chmod(QFile::encodeName(bucket).constData(), 0755);

    EXPECT_TRUE(
        log.contains(QStringLiteral("Activation error for %1: code=%2, Can't add the font to %3")
                         .arg(FileURL::path(next))
                         .arg(FontRegistryError::insufficientPermissions)
                         .arg(bucket)));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to deactivate from system %1: code=%2, ")
                                 .arg(FileURL::path(on))
                                 .arg(FontRegistryError::insufficientPermissions)));
    EXPECT_EQ(service().activatedFonts(), QSet<QUrl>{on});
    EXPECT_EQ(service().previewActivatedFonts(), QSet<QUrl>{next}) << "its preview came back";
    // The one entry is the link of the first font: it was not removed, and nothing half made was
    // left for the second.
    EXPECT_EQ(QDir(bucket).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    const QStringList families = freshFontconfigFamilies();
    EXPECT_TRUE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta));
}

// Requests are only noted during the call and answered together later. Callbacks are grouped by
// file in the order the files were first asked for, not in the order of the calls.
TEST_F(FontActivationServiceTest, PreviewRequestsAreGatheredIntoOneBatch)
{
    LogCapture log;
    const QUrl a = font(QStringLiteral("Alpha"), QStringLiteral("A.ttf"));
    const QUrl b = font(QStringLiteral("Beta"), QStringLiteral("B.ttf"));
    const QUrl missing = FileURL::fromPath(env().path(QStringLiteral("sources/Missing.ttf")));
    QList<QPair<QString, bool>> calls;
    // Makes a callback that appends its name and result to calls. The name is copied because the
    // request outlives this call, and the list is shared by reference.
    auto record = [&calls](const QString& name) {
        return [&calls, name](bool ok) { calls.append({name, ok}); };
    };

    service().activateForPreview(a, record(QStringLiteral("a1")));
    service().activateForPreview(b, record(QStringLiteral("b")));
    service().activateForPreview(a, record(QStringLiteral("a2")));
    service().activateForPreview(missing, record(QStringLiteral("missing")));
    service().activateForPreview(b, {});
    EXPECT_TRUE(calls.isEmpty()) << "nothing happens inside the calls";
    EXPECT_TRUE(service().previewActivatedFonts().isEmpty());

    // Five requests give four answers, because the last one passes an empty callback.
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 4; }));
    // a2 was asked for after b but is answered before it, together with a1.
    const QList<QPair<QString, bool>> expected = {{QStringLiteral("a1"), true},
                                                  {QStringLiteral("a2"), true},
                                                  {QStringLiteral("b"), true},
                                                  {QStringLiteral("missing"), false}};
    EXPECT_EQ(calls, expected);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(service().previewActivatedFonts(), (QSet<QUrl>{a, b}));
    EXPECT_EQ(service().previewLRUOrder(), (QList<QUrl>{a, b}));
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Failed to activate for preview %1: ").arg(FileURL::path(missing))));

    // A file the service holds completes inside the call and becomes the most recent.
    bool answered = false;
    service().activateForPreview(a, [&answered](bool ok) { answered = ok; });
    // No waiting here: the flag must already be set when the call returns.
    EXPECT_TRUE(answered);
    EXPECT_EQ(service().previewLRUOrder(), (QList<QUrl>{b, a}));

    // Activated files count as held.
    ASSERT_TRUE(service().activate(b));
    // Cleared so that the next check cannot pass on the earlier answer.
    answered = false;
    service().activateForPreview(b, [&answered](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
}

// Fills the previews to the limit, uses the oldest once more and adds another. The one evicted
// must be the one used longest ago, not the one registered first.
TEST_F(FontActivationServiceTest, PreviewRegistrationsAreBoundedLeastRecentlyUsedFirst)
{
    const int limit = FontActivationService::previewLimit;
    QList<QUrl> urls;
    // One file more than the limit, so the last one forces an eviction.
    for (int i = 0; i <= limit; ++i) {
        urls.append(font(QStringLiteral("Gamma"), QStringLiteral("many/%1.ttf").arg(i)));
    }
    for (int i = 0; i < limit; ++i) {
        ASSERT_TRUE(service().activateForPreviewNow(urls[i]));
    }
    EXPECT_EQ(service().previewActivatedFonts().size(), limit);
    // Using the oldest makes the second one the first to go.
    EXPECT_TRUE(service().activateForPreviewNow(urls[0]));
    // The order was 0, 1, 2 and so on, and using 0 again moved it to the end. That leaves 1 in
    // front, so 1 is evicted and 2 becomes the oldest.
    ASSERT_TRUE(service().activateForPreviewNow(urls[limit]));

    EXPECT_EQ(service().previewActivatedFonts().size(), limit);
    EXPECT_FALSE(service().previewActivatedFonts().contains(urls[1]));
    EXPECT_TRUE(service().previewActivatedFonts().contains(urls[0]));
    // Leaving the set is not enough; the registry must have let go of the file as well.
    EXPECT_FALSE(FontRegistry::shared().isRegistered(FileURL::path(urls[1]), FontScope::process));
    EXPECT_EQ(service().previewLRUOrder().first(), urls[2]);
    EXPECT_EQ(service().previewLRUOrder().last(), urls[limit]);
    EXPECT_TRUE(service().permanentDeactivationFailures().isEmpty());
}

// The text system here never refuses to let go of a font it was given, so this registry refuses
// for the files a test names.
class StickyRegistry : public FontRegistry {
public:
    // Holds the file paths that are refused. Tests change it while running, to make a font stick
    // or come free.
    QSet<QString> stuck;

    Result<void> unregisterFont(const QString& path, FontScope scope) override
    {
        // Only removal in process scope is refused, which is the scope of previews. The error is
        // returned before the base class is called, so the font really stays registered.
        if (scope == FontScope::process && stuck.contains(path)) {
            return Error{FontRegistryError::registrationFailed, QStringLiteral("stuck")};
        }
        return FontRegistry::unregisterFont(path, scope);
    }
};

// A preview the registry will not release must not block the bound for good. After three failed
// removals it is set apart as a permanent failure and no longer counts towards the limit.
TEST_F(FontActivationServiceTest, PreviewsThatCannotBeRemovedAreLeftAloneAfterRepeatedFailures)
{
    LogCapture log;
    StickyRegistry registry;
    // A service of its own on the refusing registry, so the shared pair plays no part here.
    FontActivationService local(registry);
    const int limit = FontActivationService::previewLimit;
    QList<QUrl> urls;
    for (int i = 0; i < limit + 3; ++i) {
        urls.append(font(QStringLiteral("Gamma"), QStringLiteral("many/%1.ttf").arg(i)));
    }
    for (int i = 0; i < limit; ++i) {
        ASSERT_TRUE(local.activateForPreviewNow(urls[i]));
    }
    // File 0 is the oldest preview, so it is the first choice at each eviction.
    registry.stuck.insert(FileURL::path(urls[0]));
    QSignalSpy failed(&local, &FontActivationService::permanentDeactivationFailuresChanged);

    // Each new registration tries the oldest again and drops the next one instead.
    for (int i = limit; i < limit + 3; ++i) {
        ASSERT_TRUE(local.activateForPreviewNow(urls[i]));
    }
    // The first addition fails on 0 and drops 1, the second fails on 0 and drops 2. The third
    // failure sets 0 apart, which by itself brings the count back to the limit, so 3 stays.
    EXPECT_EQ(log.count(kLog, QStringLiteral("Failed to remove preview font ")), 3);
    EXPECT_EQ(local.permanentDeactivationFailures(), QSet<QUrl>{urls[0]});
    // The signal comes once, when the file is set apart, and not for the earlier failures.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(local.previewActivatedFonts().size(), limit);
    EXPECT_FALSE(local.previewActivatedFonts().contains(urls[0]));
    EXPECT_FALSE(local.previewActivatedFonts().contains(urls[1]));
    EXPECT_FALSE(local.previewActivatedFonts().contains(urls[2]));
    EXPECT_TRUE(local.previewActivatedFonts().contains(urls[3]));
    EXPECT_TRUE(registry.isRegistered(FileURL::path(urls[0]), FontScope::process));

    // Still registered, so drawable; and not tried again by the bound.
    bool answered = false;
    local.activateForPreview(urls[0], [&answered](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
    // An explicit request does try again, and while the registry still refuses, the file stays in
    // the failure set.
    EXPECT_FALSE(local.unregisterPreview(urls[0]));
    EXPECT_TRUE(local.permanentDeactivationFailures().contains(urls[0]));

    registry.stuck.clear();
    // Once the registry lets go, the same call succeeds, and emptying the failure set sends the
    // second signal.
    EXPECT_TRUE(local.unregisterPreview(urls[0]));
    EXPECT_TRUE(local.permanentDeactivationFailures().isEmpty());
    EXPECT_EQ(failed.count(), 2);
}

TEST_F(FontActivationServiceTest, UnregisterPreviewForgetsTheFile)
{
    const QUrl url = font(QStringLiteral("Alpha"), QStringLiteral("A.ttf"));
    EXPECT_FALSE(service().unregisterPreview(url)) << "nothing to remove";
    // Qt's font list is the process's: a test before this one may have left the family there as
    // a system font. Taking the preview away gives back exactly what was there before it.
    const bool listedBefore = QFontDatabase::families().contains(kAlpha);
    ASSERT_TRUE(service().activateForPreviewNow(url));
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    // Created after the preview was registered, so it counts the removal alone.
    QSignalSpy changed(&service(), &FontActivationService::previewActivatedFontsChanged);
    EXPECT_TRUE(service().unregisterPreview(url));
    EXPECT_TRUE(service().previewActivatedFonts().isEmpty());
    EXPECT_TRUE(service().previewLRUOrder().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QFontDatabase::families().contains(kAlpha), listedBefore);
}

class DeactivateAllTest : public ActivationTest, public ::testing::WithParamInterface<bool> {};

// Turns off 25 fonts in slices, the first inside the call and the rest from the event loop. The
// parameter says whether they stay behind as previews.
TEST_P(DeactivateAllTest, TurnsEverythingOffInStepsAndRefusesNewActivations)
{
    const bool keepPreview = GetParam();
    LogCapture log;
    QSet<QUrl> urls;
    {
        // Holds the 25 activations together as one batch, which ends with this block, before
        // Fontconfig is asked.
        FontActivationService::Batch batch;
        for (int i = 0; i < 25; ++i) {
            // Odd numbers take Alpha and even ones Beta, giving 12 and 13 files, so both families
            // must vanish at the end.
            const QUrl url = font(i % 2 ? QStringLiteral("Alpha") : QStringLiteral("Beta"),
                                  QStringLiteral("all/%1/F.ttf").arg(i));
            ASSERT_TRUE(service().activate(url));
            urls.insert(url);
        }
    }
    ASSERT_TRUE(freshFontconfigFamilies().contains(kAlpha));
    QSignalSpy terminating(&service(), &FontActivationService::isTerminatingChanged);
    bool done = false;

    service().deactivateAll(keepPreview, [&done] { done = true; });
    EXPECT_TRUE(service().isTerminating());
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(done);
    // Ten of 25 are gone when the call returns, which leaves 15. The done callback has not run
    // yet.
    EXPECT_EQ(service().activatedFonts().size(), 15) << "the first ten went at once";
    // New activations are refused from the moment shutdown begins, or a late one could outlive the
    // run that turns everything off.
    EXPECT_FALSE(service().activate(font(QStringLiteral("Gamma"), QStringLiteral("late.ttf"))));

    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_TRUE(service().activatedFonts().isEmpty());
    EXPECT_EQ(log.count(kLog, QStringLiteral("Deactivated all fonts (async): 25")), 1);
    // With previews kept, all 25 files move to the preview set; otherwise it is empty.
    EXPECT_EQ(service().previewActivatedFonts(), keepPreview ? urls : QSet<QUrl>{});
    EXPECT_TRUE(FontRegistry::shared().registeredPaths(FontScope::user).isEmpty());
    const QStringList families = freshFontconfigFamilies();
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta));
}

// Runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(KeepPreview, DeactivateAllTest, ::testing::Bool());

// A long run links every file first and activates them afterwards: a file is counted as on, and
// drawn here, only once activated, and one left linked by a run that was cut short goes at quit.
TEST_F(FontActivationServiceTest, PreparedFilesCountAsOnOnlyOnceActivated)
{
    const QUrl alpha = font(QStringLiteral("Alpha"), QStringLiteral("Alpha.ttf"));
    const QUrl beta = font(QStringLiteral("Beta"), QStringLiteral("Beta.ttf"));
    QSignalSpy changed(&service(), &FontActivationService::activatedFontsChanged);
    {
        FontActivationService::Batch batch;
        ASSERT_TRUE(service().prepareActivation(alpha));
        ASSERT_TRUE(service().prepareActivation(beta));
        EXPECT_TRUE(service().prepareActivation(beta)) << "twice is fine";
        // The rebuild starts while the batch is still open, so linked files can reach other
        // programs before they are activated one by one.
        service().startCacheRebuild();
        EXPECT_TRUE(service().activatedFonts().isEmpty());
        // Linking ahead sends no signal, since the set of activated fonts has not changed.
        EXPECT_EQ(changed.count(), 0);

        ASSERT_TRUE(service().activate(alpha));
        EXPECT_EQ(service().activatedFonts(), QSet<QUrl>{alpha});
        EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    }
    // The rebuild runs on its own, so Fontconfig is asked only once it has finished.
    FontRegistry::shared().waitForCacheUpdates();
    QStringList families = freshFontconfigFamilies();
    EXPECT_TRUE(families.contains(kAlpha));
    EXPECT_TRUE(families.contains(kBeta)) << "linked, not yet activated";

    bool done = false;
    service().deactivateAll(false, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_FALSE(service().prepareActivation(beta)) << "refused while quitting";
    // Beta was linked but never activated, so it is missing from the service's own set. The
    // registry must be empty all the same, which shows that quitting does not go by that set
    // alone.
    EXPECT_TRUE(FontRegistry::shared().registeredPaths(FontScope::user).isEmpty());
    families = freshFontconfigFamilies();
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta));
}

// A long run turning files off removes every link first: a file still counts as on, and stays
// drawable here, until it is deactivated; other programs stop listing it once the rebuild started
// then has run. A file turned on again before its deactivation stays on.
TEST_F(FontActivationServiceTest, FilesUnlinkedAheadCountAsOffOnlyOnceDeactivated)
{
    LogCapture log;
    const QUrl alpha = font(QStringLiteral("Alpha"), QStringLiteral("Alpha.ttf"));
    const QUrl beta = font(QStringLiteral("Beta"), QStringLiteral("Beta.ttf"));
    // A file that was never activated is mixed in, to show that unlinking ahead tolerates files
    // without a link.
    const QUrl neverOn = font(QStringLiteral("Alpha"), QStringLiteral("Other.ttf"));
    {
        FontActivationService::Batch batch;
        ASSERT_TRUE(service().activate(alpha));
        ASSERT_TRUE(service().activate(beta));
    }
    FontRegistry::shared().waitForCacheUpdates();
    ASSERT_TRUE(freshFontconfigFamilies().contains(kAlpha));
    QSignalSpy changed(&service(), &FontActivationService::activatedFontsChanged);
    {
        FontActivationService::Batch batch;
        service().prepareDeactivation({alpha, beta, neverOn});
        service().startCacheRebuild();
        // The links go at once, while the service's set below still lists both files.
        EXPECT_TRUE(FontRegistry::shared().registeredPaths(FontScope::user).isEmpty());
        EXPECT_EQ(service().activatedFonts(), (QSet<QUrl>{alpha, beta}));
        EXPECT_EQ(changed.count(), 0);

        ASSERT_TRUE(service().deactivate(alpha, true));
        EXPECT_EQ(service().activatedFonts(), QSet<QUrl>{beta});
        EXPECT_EQ(service().previewActivatedFonts(), QSet<QUrl>{alpha});
        EXPECT_TRUE(QFontDatabase::families().contains(kAlpha)) << "still drawable here";
        // The link was already gone, yet the file gets the ordinary line, because it had been
        // unlinked ahead and not merely found missing.
        EXPECT_EQ(
            log.count(kLog, QStringLiteral("Deactivated from system: ") + FileURL::path(alpha)), 1);
        // This file had no link to remove, so it takes the path of a font that was not registered.
        EXPECT_TRUE(service().deactivate(neverOn, false));
        EXPECT_EQ(log.count(kLog, QStringLiteral("Font not registered in .user scope, cleared "
                                                 "from tracking: ") +
                                      FileURL::path(neverOn)),
                  1);
    }
    FontRegistry::shared().waitForCacheUpdates();
    QStringList families = freshFontconfigFamilies();
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta)) << "unlinked, not yet deactivated";

    // Beta is still in the set of activated fonts here, though its link is gone. Activating it
    // must therefore not stop at that set but link the file again, which the last check confirms.
    ASSERT_TRUE(service().activate(beta));
    EXPECT_EQ(service().activatedFonts(), QSet<QUrl>{beta});
    FontRegistry::shared().waitForCacheUpdates();
    EXPECT_TRUE(freshFontconfigFamilies().contains(kBeta));
}

// The service strips a file's mark the first time it activates it and remembers having done so.
// The static function has no such memory and strips whenever it finds a mark.
TEST_F(FontActivationServiceTest, QuarantineIsStrippedOncePerFile)
{
    LogCapture log;
    const QUrl url = font(QStringLiteral("Alpha"), QStringLiteral("Downloaded.ttf"));
    const QByteArray path = QFile::encodeName(FileURL::path(url));
    auto mark = [&path] {
        return ::setxattr(path.constData(), "user.com.apple.quarantine", "0081;", 5, 0) == 0;
    };
    auto marked = [&path] {
        // A size of 0 asks only for the length of the value, and a missing attribute gives -1.
        return ::getxattr(path.constData(), "user.com.apple.quarantine", nullptr, 0) >= 0;
    };
    // Not every file system stores user attributes, so a failure to set one skips the test instead
    // of failing it.
    if (!mark()) {
        GTEST_SKIP() << "the temporary folder has no extended attributes";
    }

    ASSERT_TRUE(service().activate(url));
    EXPECT_FALSE(marked());
    EXPECT_EQ(log.count(kLog, QStringLiteral("Stripped quarantine: Downloaded.ttf")), 1);

    // Once per file: a mark that comes back later is left to the next run.
    ASSERT_TRUE(mark());
    ASSERT_TRUE(service().deactivate(url, true));
    ASSERT_TRUE(service().activate(url));
    // The file was turned off and on again by the same service, which had already dealt with it
    // once, so the new mark survives.
    EXPECT_TRUE(marked());

    // The static form keeps no memory, and a file without a mark is left as it is.
    FontActivationService::stripQuarantine(url);
    EXPECT_FALSE(marked());
    FontActivationService::stripQuarantine(url);
    // One line is from the first activation and one from the first static call. The second static
    // call found no mark and logged nothing.
    EXPECT_EQ(log.count(kLog, QStringLiteral("Stripped quarantine: ")), 2);
}

TEST_F(FontActivationServiceTest, AFailedQuarantineStripDoesNotStopTheActivation)
{
    LogCapture log;
    const QUrl url = font(QStringLiteral("Beta"), QStringLiteral("Locked.ttf"));
    const QByteArray path = QFile::encodeName(FileURL::path(url));
    if (::setxattr(path.constData(), "user.com.apple.quarantine", "0081;", 5, 0) != 0) {
        GTEST_SKIP() << "the temporary folder has no extended attributes";
    }
    // Removing a user attribute needs write permission on the file, while registering a font only
    // has to read it.
    ASSERT_EQ(::chmod(path.constData(), 0444), 0);
    {
        PermissionBitsApply permissionBits;
        EXPECT_TRUE(service().activateForPreviewNow(url));
    }
    // EACCES is the error for the missing permission. The failure is logged and the preview is
    // registered regardless.
    EXPECT_TRUE(
        log.contains(QStringLiteral("Quarantine strip failed, errno %1: Locked.ttf").arg(EACCES)));
    EXPECT_TRUE(service().previewActivatedFonts().contains(url));
}

// A font turned on temporarily for one app is registered in session scope. Activating it must move
// it to user scope and drop it from the temporary record, both in memory and in the preferences.
TEST_F(FontActivationServiceTest, ActivatingATemporaryFontMakesItAnOrdinaryActivation)
{
    LogCapture log;
    const QUrl url = font(QStringLiteral("Beta"), QStringLiteral("Temp.ttf"));
    TemporaryActivations& temporary = TemporaryActivations::shared();
    ASSERT_EQ(temporary.registrar().registerFont(url).kind,
              SessionFontRegistrar::Result::registered);
    temporary.list.add(FileURL::path(url), QStringLiteral("com.adobe.illustrator"));
    temporary.save();
    int changes = 0;
    // Set only after the record is filled and saved, so the count covers just what activate does.
    temporary.onChange = [&changes] { ++changes; };
    ASSERT_TRUE(FontRegistry::shared().isRegistered(FileURL::path(url), FontScope::session));

    ASSERT_TRUE(service().activate(url));
    EXPECT_FALSE(FontRegistry::shared().isRegistered(FileURL::path(url), FontScope::session));
    EXPECT_TRUE(FontRegistry::shared().isRegistered(FileURL::path(url), FontScope::user));
    EXPECT_TRUE(temporary.list.apps.isEmpty());
    EXPECT_EQ(changes, 1);
    // The saved record must be empty too, or a later start would still find the font listed as
    // temporary.
    EXPECT_EQ(Preferences::shared().value(QStringLiteral("temporaryActivations")).toMap(),
              QVariantMap{});
    EXPECT_EQ(log.count(kLog, QStringLiteral("Temporary font turned on for good: Temp.ttf")), 1);
    EXPECT_TRUE(freshFontconfigSeesFile(FileURL::path(url)));
}

} // namespace
