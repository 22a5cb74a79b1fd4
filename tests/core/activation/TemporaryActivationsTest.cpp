/*
 * Exercises the record of fonts that are turned on for the session, a map from font path to the
 * set of app identifiers holding each font. Edits to `record.list` change memory alone; `save` and
 * the record's other calls write the map to the preferences and report through `onChange`. Four
 * tests hand the record stubbed registrar functions, so they can see which fonts it asks to turn
 * off and can make single fonts fail. The last test uses the shared record and the real registry,
 * and checks with a fresh fontconfig what a newly started program would find.
 */
#include "ActivationTestSupport.h"
#include "fonts/Font.h"
#include "support/Fontconfig.h"
#include "system/Preferences.h"

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The preferences key the record loads from and saves to. The tests write it directly to plant
// stored values and read it back to check what was saved.
const QString kKey = QStringLiteral("temporaryActivations");

// Counts what the record asks of the session scope.
struct RecordingRegistrar {
    // Kept in call order, so a test can compare the whole list and notice a repeated or unexpected
    // call.
    QList<QUrl> unregistered;

    // Both functions report success. The unregister function captures `this`, so the struct has to
    // outlive the record built from it; the tests get that by declaring the registrar before the
    // record.
    SessionFontRegistrar make()
    {
        SessionFontRegistrar registrar;
        registrar.registerFont = [](const QUrl&) {
            return SessionFontRegistrar::Result{SessionFontRegistrar::Result::registered, 0};
        };
        registrar.unregister = [this](const QUrl& url) {
            unregistered.append(url);
            return true;
        };
        return registrar;
    }
};

using TemporaryActivationsTest = ActivationTest;

TEST_F(TemporaryActivationsTest, LoadsOnlyAWellFormedRecord)
{
    // Three shapes that must load: a list naming the same app twice, a `QVariantList` holding text
    // instead of a `QStringList`, and an empty list. Each gives one path, hence the expected count
    // of 3 below.
    const QVariantMap good = {
        {QStringLiteral("/f/A.otf"), QStringList{QStringLiteral("com.adobe.illustrator"),
                                                 QStringLiteral("com.adobe.illustrator")}},
        {QStringLiteral("/f/B.otf"), QVariantList{QStringLiteral("com.adobe.InDesign")}},
        {QStringLiteral("/f/C.otf"), QStringList{}},
    };
    const struct {
        const char* name;
        QVariant stored;
        int paths;
    } cases[] = {
        {"well formed", good, 3},
        {"a value that is a string", QVariantMap{{QStringLiteral("/f/A.otf"), QStringLiteral("x")}},
         0},
        {"an array holding a number",
         QVariantMap{{QStringLiteral("/f/A.otf"), QVariantList{QStringLiteral("x"), 3}}}, 0},
        {"not a dictionary", QStringList{QStringLiteral("/f/A.otf")}, 0},
        {"missing", QVariant(), 0},
    };
    for (const auto& c : cases) {
        // An invalid variant stands for a missing key. Removing the key also clears what the
        // previous case stored, which would otherwise be loaded again.
        if (c.stored.isValid()) {
            Preferences::shared().setValue(kKey, c.stored);
        } else {
            Preferences::shared().remove(kKey);
        }
        RecordingRegistrar registrar;
        TemporaryActivations record(Preferences::shared(), registrar.make());
        EXPECT_EQ(record.list.apps.size(), c.paths) << c.name;
    }

    Preferences::shared().setValue(kKey, good);
    RecordingRegistrar registrar;
    TemporaryActivations record(Preferences::shared(), registrar.make());
    // Two equal identifiers went in and one comes out, because the holders of a path form a set.
    EXPECT_EQ(record.list.apps.value(QStringLiteral("/f/A.otf")),
              QSet<QString>{QStringLiteral("com.adobe.illustrator")});
    // A path without holders is kept in the map, so that such fonts can still be found and turned
    // off.
    EXPECT_EQ(record.list.pathsWithoutApps(), QStringList{QStringLiteral("/f/C.otf")});
    record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.InDesign"));
    record.save();
    EXPECT_EQ(
        Preferences::shared().value(kKey).toMap().value(QStringLiteral("/f/A.otf")).toStringList(),
        (QStringList{QStringLiteral("com.adobe.InDesign"),
                     QStringLiteral("com.adobe.illustrator")}));
}

TEST_F(TemporaryActivationsTest, MakePermanentTouchesOnlyListedFonts)
{
    RecordingRegistrar registrar;
    TemporaryActivations record(Preferences::shared(), registrar.make());
    int changes = 0;
    record.onChange = [&changes] { ++changes; };
    const QUrl listed = FileURL::fromPath(QStringLiteral("/f/A.otf"));
    const QUrl other = FileURL::fromPath(QStringLiteral("/f/B.otf"));

    record.makePermanent(listed);
    EXPECT_TRUE(registrar.unregistered.isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(Preferences::shared().contains(kKey)) << "nothing written for an empty record";

    // `add` returns true when the path is new to the record. The second call adds another holder
    // to a listed path and returns false.
    EXPECT_TRUE(
        record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.illustrator")));
    EXPECT_FALSE(record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.InDesign")));
    record.makePermanent(other);
    EXPECT_TRUE(registrar.unregistered.isEmpty());

    // One call turns the session registration off, drops the path with both its holders, and
    // announces the change once.
    record.makePermanent(listed);
    EXPECT_EQ(registrar.unregistered, QList<QUrl>{listed});
    EXPECT_TRUE(record.list.apps.isEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Preferences::shared().value(kKey).toMap(), QVariantMap{});
}

} // namespace

namespace {

// Holders come and go; fonts nobody holds go off, each change saved and announced.
TEST_F(TemporaryActivationsTest, HoldersPruneRemoveAndTurnOff)
{
    RecordingRegistrar registrar;
    TemporaryActivations record(Preferences::shared(), registrar.make());
    int changes = 0;
    record.onChange = [&changes] { ++changes; };

    record.pruneApps({});
    EXPECT_EQ(changes, 0) << "an empty record is left alone";
    // `removeApp` only takes the holder away and returns the fonts nobody holds any more. Turning
    // them off is left to the caller, who can pass the result to `turnOff`.
    EXPECT_TRUE(record.removeApp(QStringLiteral("com.adobe.illustrator")).isEmpty());
    EXPECT_EQ(changes, 1) << "removing a holder saves even when nothing changed";

    record.list.add(QStringLiteral("/f/B.otf"), QStringLiteral("com.adobe.illustrator"));
    record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.InDesign"));
    record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("org.inkscape.Inkscape"));
    // Inkscape holds A.otf as well but is missing from the names: only the Adobe programs are
    // listed here, each by its display name and in sorted order.
    EXPECT_EQ(
        record.appNames({Font{FileURL::fromPath("/f/A.otf")}, Font{FileURL::fromPath("/f/B.otf")}}),
        (QStringList{"Adobe Illustrator", "Adobe InDesign"}));
    EXPECT_EQ(record.appNames({Font{FileURL::fromPath("/f/A.otf")}}),
              QStringList{"Adobe InDesign"});

    // A.otf still has Inkscape as a holder, so no font comes free and the result is empty.
    EXPECT_EQ(record.removeApp(QStringLiteral("com.adobe.InDesign")), QList<QUrl>{});
    changes = 0;
    // The argument is the set of apps that may stay. Inkscape is not in it, so A.otf loses its
    // last holder and is unregistered, while B.otf keeps Illustrator. The single call announces
    // two changes, taking the count from 0 to 2.
    record.pruneApps({QStringLiteral("com.adobe.illustrator")});
    EXPECT_EQ(registrar.unregistered, QList<QUrl>{FileURL::fromPath("/f/A.otf")});
    EXPECT_EQ(record.list.apps.keys(), QStringList{"/f/B.otf"});
    EXPECT_EQ(changes, 2);

    // An empty list returns without saving or announcing, so the count stays at 2.
    record.turnOff({});
    EXPECT_EQ(changes, 2);
}

TEST_F(TemporaryActivationsTest, AFailedTurnOffOrReRegistrationIsHandledPerFont)
{
    QList<QUrl> unregistered;
    SessionFontRegistrar registrar;
    registrar.registerFont = [](const QUrl& url) {
        return url.path().endsWith("Lost.otf")
                   ? SessionFontRegistrar::Result{SessionFontRegistrar::Result::failed, 301}
                   : SessionFontRegistrar::Result{SessionFontRegistrar::Result::alreadyRegistered,
                                                  0};
    };
    registrar.unregister = [&unregistered](const QUrl& url) {
        unregistered << url;
        // A false result means that the font could not be turned off.
        return !url.path().endsWith("Stuck.otf");
    };
    TemporaryActivations record(Preferences::shared(), registrar);
    int changes = 0;
    record.onChange = [&changes] { ++changes; };
    for (const char* path : {"/f/Stuck.otf", "/f/Free.otf", "/f/Lost.otf"}) {
        record.list.add(QString::fromLatin1(path), QStringLiteral("com.adobe.illustrator"));
    }

    // Two fonts are given but one change is announced, so saving happens per call. Free.otf leaves
    // the record; Stuck.otf stays listed because its unregistering failed.
    record.turnOff({FileURL::fromPath("/f/Stuck.otf"), FileURL::fromPath("/f/Free.otf")});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(record.list.apps.keys(), (QStringList{"/f/Lost.otf", "/f/Stuck.otf"}));

    // Stuck.otf reports that it is already registered, which counts as success. Lost.otf fails and
    // is dropped from the record, and Unlisted.otf is skipped since the record does not hold it.
    record.reactivate({FileURL::fromPath("/f/Stuck.otf"), FileURL::fromPath("/f/Lost.otf"),
                       FileURL::fromPath("/f/Unlisted.otf")});
    EXPECT_EQ(record.list.apps.keys(), QStringList{"/f/Stuck.otf"});
    EXPECT_EQ(changes, 2) << "only the lost font writes the record";
    EXPECT_FALSE(unregistered.contains(FileURL::fromPath("/f/Unlisted.otf")));
}

// Through the real session scope: a new program sees the font until it is turned off, and
// nothing of it once the session's runtime folder is gone (the user logged out).
TEST_F(TemporaryActivationsTest, SessionFontsAreSeenByNewProgramsUntilOffOrLogout)
{
    const QUrl alpha = font(QStringLiteral("Alpha"), QStringLiteral("a/Alpha.ttf"));
    const QUrl beta = font(QStringLiteral("Beta"), QStringLiteral("b/Beta.ttf"));
    TemporaryActivations& record = TemporaryActivations::shared();
    for (const QUrl& url : {alpha, beta}) {
        // Listing a font does not turn it on, so the test registers the file first and adds the
        // holder afterwards.
        ASSERT_EQ(record.registrar().registerFont(url).kind,
                  SessionFontRegistrar::Result::registered);
        record.list.add(FileURL::path(url), QStringLiteral("com.adobe.InDesign"));
    }
    record.save();
    // The fresh lookup must come after pending cache updates, or it could still see the state
    // before the registration.
    FontRegistry::shared().waitForCacheUpdates();
    EXPECT_TRUE(freshFontconfigSeesFile(FileURL::path(alpha)));
    EXPECT_TRUE(freshFontconfigSeesFile(FileURL::path(beta)));

    // Both fonts come free, but `mid(0, 1)` passes on just the first, Alpha. Beta therefore stays
    // on and stays in the record without a holder, which is the state the logout part below starts
    // from.
    record.turnOff(record.removeApp(QStringLiteral("com.adobe.InDesign")).mid(0, 1));
    FontRegistry::shared().waitForCacheUpdates();
    EXPECT_FALSE(freshFontconfigSeesFile(FileURL::path(alpha)));
    EXPECT_TRUE(freshFontconfigSeesFile(FileURL::path(beta)));

    // Logout empties the runtime folder; the next start finds nobody holding Beta and lets it go.
    resetServices();
    QDir(FontRegistry::sessionFolder()).removeRecursively();
    EXPECT_FALSE(freshFontconfigSeesFile(FileURL::path(beta)));
    // The shared record is fetched again after `resetServices`; the reference taken at the top
    // must not be used beyond that point.
    TemporaryActivations::shared().pruneApps({});
    EXPECT_TRUE(TemporaryActivations::shared().list.apps.isEmpty());
}

} // namespace
