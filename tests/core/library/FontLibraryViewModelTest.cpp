/*
 * Drives the library model through the life of the program with real font files: starting up,
 * scanning and rebuilding, sources, tags, favourites, activation, import and export, categories
 * and the preview text. Many tests act on one model, then call restart() and make a new one, so
 * that what the second shows can have come only from the state files. Work on workers is awaited
 * with waitForLibrary(), waitUntil() or settleBackgroundWork(); checks placed directly after a
 * call pin down what has to happen before that call returns. Services such as PersistenceService
 * and FontActivationService are shared by the models of a test, and their records are compared
 * with the model's.
 */
#include "LibraryModelTestSupport.h"

#include "library/AppState.h"
#include "support/LogCapture.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "system/NotificationCenter.h"
#include "system/SetAsideNotices.h"
#include "system/SingleInstance.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Text that does not parse, or that holds something other than an array, comes back as an empty
// array. A check for emptiness therefore does not prove that the file is well formed, while a
// check of the size does.
QJsonArray readJsonArray(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).array();
}

// Lets a failed comparison print readable paths. The order is that of the input, and for values
// taken from a set or a hash that order is arbitrary, so callers compare those only when a single
// element is expected.
QStringList paths(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& url : urls) {
        out.append(FileURL::path(url));
    }
    return out;
}

} // namespace

// ---- Start-up

TEST_F(LibraryModelTest, AStartRestoresEveryStateFileInOrder)
{
    // Alpha is copied into this folder as well, so the active source holds three fonts. The paused
    // one holds a fourth, DejaVuSansMono, which must not turn up in the library.
    const QUrl fonts =
        fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}, {"Serif.ttf", "DejaVuSerif.ttf"}});
    const QUrl paused = fontFolder("Paused", {{"Mono.ttf", "DejaVuSansMono.ttf"}});
    const QString alpha = env().path("Fonts/Alpha.ttf");
    ASSERT_TRUE(copyFont(fixtureFont("Alpha"), alpha));
    QUuid tagID;
    {
        FontLibraryViewModel& model = makeModel();
        model.addFolder(fonts);
        model.addFolder(paused);
        // Paused before the first scan has been waited for, so the three fonts counted below are
        // those of the other source alone.
        model.togglePausedSource(paused);
        // The spaces around the name are there to be trimmed: "My Fonts" is what the next start
        // has to show.
        model.renameFolder(fonts, "  My Fonts ");
        ASSERT_TRUE(waitForLibrary(model));
        ASSERT_EQ(model.allFontsCache().size(), 3);
        const std::optional<Tag> tag = model.createTag("Display Faces");
        ASSERT_TRUE(tag);
        tagID = tag->id;
        const Font sans = model.fontsByURL().value(FileURL::fromPath(env().path("Fonts/Sans.ttf")));
        const Font alphaFont = model.fontsByURL().value(FileURL::fromPath(alpha));
        model.toggleTag(tagID, {sans});
        model.setFavorite(true, {sans});
        // Turning a font on also notes it as recently used. The recent list checked after the
        // restart comes from this call, as nothing else here adds to it.
        model.activateFont(alphaFont);
        ASSERT_TRUE(model.isActivated(alphaFont));
        model.setPreviewText("Hamburgefonstiv");
        model.setViewMode(ViewMode::list);
        // Some settings are saved with a delay. Flushing writes what is waiting, so that the
        // restart below finds it on disk.
        model.flushPendingSaves();
    }
    restart();

    // The log capture and the observer are set up before the model exists, because the lines and
    // notices of the start come while it is being made.
    LogCapture log;
    int activationNotices = 0;
    QObject observer;
    NotificationCenter::shared().observe(
        Notifications::activatedFontsChanged, &observer,
        [&activationNotices](const QVariant&) { ++activationNotices; });
    FontLibraryViewModel& model = makeModel();
    // The order of the sources is part of what is saved, so the lists are compared as they stand;
    // the paused ones come from a set of their own.
    EXPECT_EQ(model.folders(), (QList<QUrl>{fonts, paused}));
    EXPECT_EQ(model.pausedSources(), QSet<QUrl>{paused});
    EXPECT_EQ(model.displayName(fonts), "My Fonts");
    // A source that was not renamed shows its folder's name.
    EXPECT_EQ(model.displayName(paused), "Paused");
    EXPECT_EQ(paths(model.favoriteFonts().values()), QStringList{env().path("Fonts/Sans.ttf")});
    EXPECT_EQ(paths(model.recentFontURLs()), QStringList{alpha});
    ASSERT_EQ(model.tags().size(), 1);
    EXPECT_EQ(model.tags().first().name, "display-faces");
    EXPECT_EQ(paths(model.tags().first().fontURLs.values()),
              QStringList{env().path("Fonts/Sans.ttf")});
    EXPECT_EQ(model.previewText(), "Hamburgefonstiv");
    EXPECT_EQ(model.viewMode(), ViewMode::list);
    EXPECT_EQ(model.textPresets().size(), TextPreset::defaultPresets().size());
    EXPECT_TRUE(model.selection() == SidebarSelection::allFonts());
    // The saved activation is pending until the background restore turns it on again.
    EXPECT_EQ(model.unrestoredActivationPaths, QSet<QString>{alpha});
    ASSERT_TRUE(waitUntil([&] { return model.unrestoredActivationPaths.isEmpty(); }));
    EXPECT_EQ(paths(model.activatedFonts().keys()), QStringList{alpha});
    EXPECT_EQ(FontActivationService::shared().activatedFonts(),
              QSet<QUrl>{FileURL::fromPath(alpha)});
    // The restore reports once when it is done and not once per font.
    EXPECT_EQ(activationNotices, 1);

    // The state files are read in the documented order.
    const QStringList order = {"Loaded 2 of 2 folders",   "Found 1 of 1 fonts to activate",
                               "Loaded 1 of 1 favorites", "Loaded 1 recent fonts",
                               "Loaded 1 tags",           "Loaded 15 text presets"};
    // The index of the last line found. Each search begins one line further on, so a text that
    // stands earlier in the log than its predecessor counts as not found.
    qsizetype at = -1;
    const QList<LogCapture::Line> lines = log.lines();
    for (const QString& expected : order) {
        qsizetype found = -1;
        for (qsizetype i = at + 1; i < lines.size(); ++i) {
            if (lines[i].message.contains(expected)) {
                found = i;
                break;
            }
        }
        EXPECT_GT(found, at) << qPrintable(expected);
        // On a failure the captured log is printed, since the name of the absent line alone does
        // not tell what the start did instead.
        if (found < 0) {
            for (const LogCapture::Line& line : lines) {
                std::cerr << qPrintable(line.category) << ": " << qPrintable(line.message) << "\n";
            }
        }
        // A line that was not found gives -1, and max() then keeps the old position. The later
        // lines are still checked from the last place that was right.
        at = std::max(at, found);
    }

    // The library comes back from the cache without parsing anything, and the paused source
    // stays out of it.
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 0);
    // Sans, Serif and Alpha. A fourth reused file would mean that the paused folder had been
    // walked too.
    EXPECT_EQ(model.lastRebuildStats().filesReused, 3);
    EXPECT_EQ(postScriptNames(model.allFontsCache()),
              (QStringList{"DejaVuSans", "DejaVuSerif", "VantyrTestAlpha-Regular"}));
    // A paused source is left out of the watching as well, or a change in it would set off
    // rebuilds for fonts that are not shown.
    EXPECT_TRUE(FileWatcherService::shared().isWatching(fonts));
    EXPECT_FALSE(FileWatcherService::shared().isWatching(paused));
}

// A program that turns fonts off when it quits may leave some on if it ends badly. With
// reactivation switched off, the next start has to turn the saved fonts off and empty the saved
// list, and must not treat them as waiting to be restored.
TEST_F(LibraryModelTest, DeactivateOnQuitWithoutReactivationTurnsSavedFontsOffAtStart)
{
    const QString alpha = env().path("Fonts/Alpha.ttf");
    ASSERT_TRUE(copyFont(fixtureFont("Alpha"), alpha));
    {
        FontLibraryViewModel& model = makeModel();
        model.addFolder(FileURL::fromFolderPath(env().path("Fonts")));
        ASSERT_TRUE(waitForLibrary(model));
        model.activateFont(model.allFontsCache().first());
    }
    restart();
    // Both preferences are set after the restart and before the model is made, because the start
    // decides from them what happens to the saved activations.
    Preferences::shared().setValue("deactivateOnQuit", true);
    Preferences::shared().setValue("reactivateOnLaunch", false);
    // The program that quit left the file registered.
    ASSERT_TRUE(FontActivationService::shared().activate(FileURL::fromPath(alpha)));

    FontLibraryViewModel& model = makeModel();
    // Checked before any waiting: with reactivation off, no path may be marked as pending even for
    // a moment.
    EXPECT_TRUE(model.unrestoredActivationPaths.isEmpty());
    // The links are removed in the background, so the service empties some time after the model
    // has been made.
    ASSERT_TRUE(
        waitUntil([] { return FontActivationService::shared().activatedFonts().isEmpty(); }));
    EXPECT_TRUE(model.activatedFonts().isEmpty());
    ASSERT_TRUE(
        waitUntil([&] { return readJsonArray(dataFile("activated_fonts.json")).isEmpty(); }));
}

// A run killed while it turned fonts on left links that it never recorded: the next start turns
// them off, so that what every program sees is what the library shows; recorded ones stay on.
// A list of activations that is there but cannot be read turns nothing off.
TEST_F(LibraryModelTest, AtStartLinksThatNoSavedActivationNamesAreTurnedOff)
{
    QStringList paths;
    for (const QString& fixture :
         {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}) {
        paths << env().path("Fonts/" + fixture + ".ttf");
        ASSERT_TRUE(copyFont(fixtureFont(fixture), paths.last()));
    }
    // Links go through the service and past the model, so no activation is written to the state
    // file. A failed ASSERT in here leaves the lambda and not the test around it.
    const auto linkEverything = [&] {
        for (const QString& path : paths) {
            ASSERT_TRUE(FontActivationService::shared().activate(FileURL::fromPath(path)));
        }
        ASSERT_EQ(FontRegistry::shared().registeredPaths(FontScope::user).size(), 3);
    };
    {
        FontLibraryViewModel& model = makeModel();
        model.addFolder(FileURL::fromFolderPath(env().path("Fonts")));
        ASSERT_TRUE(waitForLibrary(model));
        // Looked up by path and not by position, as the order of the library's list is not what
        // this test is about.
        const auto alpha =
            std::find_if(model.allFontsCache().cbegin(), model.allFontsCache().cend(),
                         [&](const Font& font) { return FileURL::path(font.fileURL) == paths[0]; });
        ASSERT_NE(alpha, model.allFontsCache().cend());
        model.activateFont(*alpha);
        // The kill: Beta and Gamma are linked, never recorded.
        linkEverything();
    }
    restart();
    {
        LogCapture log;
        FontLibraryViewModel& model = makeModel();
        // Compared without waiting: the extra links have to be gone by the time the model exists,
        // and Alpha's has to have stayed. The count of 2 in the log stands for Beta and Gamma.
        EXPECT_EQ(FontRegistry::shared().registeredPaths(FontScope::user), QStringList{paths[0]});
        EXPECT_TRUE(log.contains("Turned off 2 font(s) that no saved activation names"));
        ASSERT_TRUE(waitUntil([&] { return model.unrestoredActivationPaths.isEmpty(); }));
        EXPECT_EQ(model.activatedFonts().keys(), QList<QUrl>{FileURL::fromPath(paths[0])});
    }
    restart();
    linkEverything();
    // A JSON text that breaks off in the middle. The list cannot tell which links were recorded,
    // so the start must not read it as an empty list, which would turn off all three.
    ASSERT_TRUE(writeFile(dataFile("activated_fonts.json"), "[{\"path\": "));
    makeModel();
    EXPECT_EQ(FontRegistry::shared().registeredPaths(FontScope::user).size(), 3);
}

// A preference file found damaged at the start is told about in the window, and the tags keep
// what the user made of them.
TEST_F(LibraryModelTest, ADamagedPreferenceFileIsToldAboutAtTheStart)
{
    {
        // The tag is written to its own file when it is created, apart from the preferences that
        // are damaged below.
        FontLibraryViewModel& model = makeModel();
        ASSERT_TRUE(model.createTag("Display"));
    }
    restart();
    const QString preferences = AppPaths::preferencesFile();
    // The store is reset before its file is replaced, so that the next access opens the file again
    // and meets the damaged content.
    Preferences::shared().resetForTesting();
    QFile::remove(preferences);
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i) {
        // Fixed bytes that look random, so that each run sees the same damage: the first are 7,
        // 158 and 53. The factor is odd, so all 256 values occur in each block of 256 bytes.
        junk[i] = char((i * 151 + 7) % 256);
    }
    ASSERT_TRUE(writeFile(preferences, junk));
    // The damaged file is set aside as the store opens; the message is read in English.
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // The language was read earlier in the process. After the reset it is taken from the
    // preference just set, and the message below comes out in English.
    LocalizationManager::shared().resetForTesting();

    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(model.errorMessage());
    // Just the beginning is compared, as what follows "corrupted-" differs from run to run.
    EXPECT_TRUE(model.errorMessage()->startsWith(
        "Preference file Vantyr.conf was damaged. Saved as Vantyr.conf.corrupted-"))
        << model.errorMessage()->toStdString();
    ASSERT_EQ(model.tags().size(), 1);
    EXPECT_EQ(model.tags().first().name, "display");
}

// The shared services report to one model at a time, and the one made last takes over from those
// before it. The handler is called directly here, as a failed save would call it.
TEST_F(LibraryModelTest, SaveErrorsAndTemporaryActivationsReachTheNewestModel)
{
    FontLibraryViewModel& first = makeModel();
    FontLibraryViewModel& second = makeModel();
    PersistenceService::shared().onSaveError("Disk full");
    EXPECT_FALSE(first.errorMessage());
    EXPECT_EQ(second.errorMessage(), std::optional<QString>("Disk full"));
    // A text that is already shown is not added again, so a save that keeps failing does not fill
    // the window with the same line.
    PersistenceService::shared().onSaveError("Disk full");
    EXPECT_EQ(second.errorMessage(), std::optional<QString>("Disk full"));
    // A different text is put on a line of its own below the first, so neither error hides the
    // other.
    PersistenceService::shared().onSaveError("Folder gone");
    EXPECT_EQ(second.errorMessage(), std::optional<QString>("Disk full\nFolder gone"));

    // A change of the fonts on until logout makes the newest window redraw.
    QSignalSpy firstRedraws(&first, &FontLibraryViewModel::temporaryActivationsChanged);
    QSignalSpy secondRedraws(&second, &FontLibraryViewModel::temporaryActivationsChanged);
    // Adding to the list alone changes the data; save() follows it before the signal is counted.
    // The path is just an entry in the list, so no font file is needed.
    TemporaryActivations::shared().list.add(env().path("Fonts/Alpha.ttf"), "org.example.Editor");
    TemporaryActivations::shared().save();
    EXPECT_EQ(firstRedraws.count(), 0);
    EXPECT_EQ(secondRedraws.count(), 1);
}

// Something put where the fontconfig fragment belongs while the program runs is found by the
// first temporary activation, set aside as at a start, and told as at a start.
TEST_F(LibraryModelTest, AFragmentSetAsideWhileRunningIsToldAsAtTheStart)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    // What the start may still have to report is out of the way after this, so an error text seen
    // later belongs to the registration below.
    settleBackgroundWork();
    EXPECT_FALSE(model.errorMessage());
    const QString fragment = FontRegistry::sessionConfigFile();
    // A folder where a file belongs: it cannot be read or written as the fragment, and it has to
    // be moved aside before a new one can be written.
    ASSERT_TRUE(QDir().mkpath(fragment));
    const QString font = env().path("Fonts/Alpha.ttf");
    ASSERT_TRUE(copyFont(fixtureFont("Alpha"), font));

    ASSERT_TRUE(FontRegistry::shared().registerFont(font, FontScope::session));
    // The registration itself succeeds at once, while the message reaches the model later through
    // the event loop.
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    EXPECT_TRUE(model.errorMessage()->startsWith(
        "Font settings file 60-vantyr.conf was damaged. Saved as 60-vantyr.conf.corrupted-"))
        << model.errorMessage()->toStdString();
    // After the folder was set aside, a proper file stands in its place.
    EXPECT_TRUE(QFileInfo(fragment).isFile());
    // take() hands over the notices that nobody has told yet. An empty result shows that the model
    // has already collected this one.
    EXPECT_TRUE(SetAsideNotices::shared().take().isEmpty()) << "told once";
    EXPECT_TRUE(FontRegistry::shared().unregisterFont(font, FontScope::session));
}

// Everything set aside before anyone tells is kept: the start's instance socket and fragment,
// and a second fragment put in place of the new one and found by the first temporary activation
// before the window is made. Each is told once, all of them in one message.
TEST_F(LibraryModelTest, EverySetAsideBeforeTheTellingIsToldOnceInOneMessage)
{
    const QString socket = SingleInstance::socketPath();
    // Both places are blocked with folders, so the listening and the check of the fragment each
    // have something to set aside.
    ASSERT_TRUE(QDir().mkpath(socket));
    const QString fragment = FontRegistry::sessionConfigFile();
    ASSERT_TRUE(QDir().mkpath(fragment));
    // Built in place, so the object need not be copied or moved, and kept to the end of the test
    // so that the program's instance goes on listening.
    std::optional<SingleInstance> instance(std::in_place);
    // The folder at the socket's path must not keep the program from listening: it is moved aside
    // first.
    ASSERT_TRUE(instance->listen());
    ASSERT_TRUE(FontRegistry::checkSessionConfig());
    // QFile::remove() works on a file and not on a folder, so its success also shows that the
    // check has written a new fragment here.
    ASSERT_TRUE(QFile::remove(fragment));
    ASSERT_TRUE(QDir().mkpath(fragment));
    const QString font = env().path("Fonts/Alpha.ttf");
    ASSERT_TRUE(copyFont(fixtureFont("Alpha"), font));
    // The second folder is found here, before a model exists to tell of it, so its notice has to
    // be kept next to the two earlier ones.
    ASSERT_TRUE(FontRegistry::shared().registerFont(font, FontScope::session));

    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(model.errorMessage().has_value());
    const QStringList lines = model.errorMessage()->split(QLatin1Char('\n'));
    // The entries set aside are folders, so AllEntries is needed: a filter for files alone would
    // list none of them.
    const QStringList fragmentCopies =
        QDir(QFileInfo(fragment).absolutePath())
            .entryList({QStringLiteral("60-vantyr.conf.corrupted-*")}, QDir::AllEntries);
    // The same name was set aside twice. Two entries mean that the second did not replace the
    // first and got a name of its own.
    ASSERT_EQ(fragmentCopies.size(), 2);
    // One line for the socket and two for the fragments.
    ASSERT_EQ(lines.size(), 3) << model.errorMessage()->toStdString();
    EXPECT_TRUE(lines[0].startsWith("instance.sock in the runtime folder was not Vantyr's "
                                    "instance socket. Saved as instance.sock.corrupted-"));
    // Which of the two fragment lines comes first is left open. What counts is that each copy is
    // named by its own name in exactly one line.
    for (const QString& copy : fragmentCopies) {
        EXPECT_EQ(lines
                      .filter(QStringLiteral("Font settings file 60-vantyr.conf was damaged. "
                                             "Saved as %1.")
                                  .arg(copy))
                      .size(),
                  1)
            << copy.toStdString();
    }
    // The queued telling of what the activation found finds it told already.
    settleBackgroundWork();
    EXPECT_EQ(model.errorMessage()->split(QLatin1Char('\n')), lines);
    EXPECT_TRUE(SetAsideNotices::shared().take().isEmpty());
    EXPECT_TRUE(FontRegistry::shared().unregisterFont(font, FontScope::session));
}

// Views redraw on every assignment, and the fields with change handlers run them every time, so
// an assignment of the value a property already has must signal too.
TEST_F(LibraryModelTest, EveryPublishedPropertySignalsEachAssignment)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    const QMetaObject* meta = model.metaObject();
    // Starting at propertyOffset() leaves out what QObject itself declares, such as objectName,
    // and looks at the model's own properties.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Asked of the read-only properties too: a view can follow a property only if it has a
        // signal. The write test below is then made for the writable ones.
        ASSERT_TRUE(property.hasNotifySignal()) << property.name();
        if (!property.isWritable()) {
            continue;
        }
        QSignalSpy spy(&model, property.notifySignal());
        // The current value is read and written back unchanged. A setter that returns early for an
        // equal value would give a count of 0 here.
        const QVariant value = property.read(&model);
        ASSERT_TRUE(value.isValid()) << property.name();
        ASSERT_TRUE(property.write(&model, value)) << property.name();
        EXPECT_EQ(spy.count(), 1) << property.name();
    }
}

// ---- The rebuild

TEST_F(LibraryModelTest, RebuildParsesOnlyTouchedFiles)
{
    // Four files but three fonts, as "Copy of Sans.ttf" holds the same face as Sans.ttf. The
    // counts below tell apart what goes by file and what goes by font.
    const QUrl folder = fontFolder("Fonts", {{"A/Sans.ttf", "DejaVuSans.ttf"},
                                             {"A/Serif.ttf", "DejaVuSerif.ttf"},
                                             {"B/Mono.ttf", "DejaVuSansMono.ttf"},
                                             {"B/Copy of Sans.ttf", "DejaVuSans.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    EXPECT_TRUE(model.selection() == SidebarSelection::folder(folder));
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 4);
    EXPECT_EQ(postScriptNames(model.allFontsCache()),
              (QStringList{"DejaVuSans", "DejaVuSansMono", "DejaVuSerif"}));
    // The copy is kept in a list of its own, so three library fonts and one duplicate make up the
    // four files that fontsByURL() knows.
    ASSERT_EQ(model.duplicateFontsCache().size(), 1);
    EXPECT_EQ(model.fontsByURL().size(), 4);
    // A folder's count takes a face once within that folder. The whole tree has Sans, Serif and
    // Mono, which is 3; folder B has Mono and the copy of Sans, which is 2, though the copy is a
    // duplicate in the library.
    EXPECT_EQ(model.fontCount(folder), 3);
    EXPECT_EQ(model.fontCount(FileURL::fromFolderPath(env().path("Fonts/B"))), 2);
    // The folder selection lists the folder's files, the copy included.
    ASSERT_TRUE(waitUntil([&] { return model.fonts().size() == 4; }));

    // The content stays the same and the date goes back by a day. A file is read again when its
    // date differs from the recorded one, even if it is older.
    ASSERT_TRUE(fileops::setModificationDate(env().path("Fonts/A/Serif.ttf"),
                                             QDateTime::currentDateTime().addDays(-1)));
    model.rebuildFontCache();
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 1);
    // The three files whose dates did not change are taken over from the earlier scan.
    EXPECT_EQ(model.lastRebuildStats().filesReused, 3);

    // A newer rebuild replaces a running one: only the last one is published.
    QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
    model.rebuildFontCache();
    model.rebuildFontCache();
    ASSERT_TRUE(waitForLibrary(model));
    settleBackgroundWork(); // the replaced rebuild has ended and been dropped
    EXPECT_EQ(rebuilt.count(), 1);
}

// Files copied or removed in a row should cost one rebuild and not one for each change. The test
// records when batches of changes arrive and when rebuilds start, so that the delay itself is
// checked and not just the final library.
TEST_F(LibraryModelTest, ABurstOfFolderChangesRebuildsOnceAfterItSettles)
{
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    // What the watcher still had to report from adding the folder is delivered before the observer
    // below is set, so it does not count as part of the burst.
    FileWatcherService::shared().waitForPendingWorkForTesting();

    // When each batch of changes reached the model and when each rebuild began, on one clock.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> batches;
    QSet<QString> changedNames;
    FileWatcherService::shared().setDeliveryObserverForTesting(
        [&](const QUrl&, const QList<QUrl>& changed) {
            batches.append(clock.elapsed());
            for (const QUrl& url : changed) {
                changedNames.insert(url.fileName());
            }
        });
    // The observer refers to local variables of this test. It has to be taken out of the shared
    // service on each way out, a failed ASSERT included.
    const auto stopObserving =
        qScopeGuard([] { FileWatcherService::shared().setDeliveryObserverForTesting(nullptr); });
    QList<qint64> rebuildStarts;
    bool scanning = false;
    QObject::connect(&model, &FontLibraryViewModel::isScanningLibraryChanged, [&] {
        // The property also signals when it is set to the value it already has. Only a change from
        // idle to scanning counts as a start, and for that the last value is remembered.
        if (model.isScanningLibrary() && !scanning) {
            rebuildStarts.append(clock.elapsed());
        }
        scanning = model.isScanningLibrary();
    });

    // Each change waits until the model has heard of the one before: the changes keep coming.
    const QString root = FileURL::path(folder);
    // The folder "New" does not exist before this, so the watcher has to pick up a subfolder that
    // appears during the burst as well.
    ASSERT_TRUE(copyFont("DejaVuSerif.ttf", root + "/New/Serif.ttf"));
    ASSERT_TRUE(waitUntil([&] { return changedNames.contains("Serif.ttf"); }));
    ASSERT_TRUE(copyFont("DejaVuSansMono.ttf", root + "/New/Mono.ttf"));
    ASSERT_TRUE(waitUntil([&] { return changedNames.contains("Mono.ttf"); }));
    ASSERT_TRUE(QFile::remove(root + "/Sans.ttf"));
    // The watcher reads changes in order: after this batch no other one can come.
    ASSERT_TRUE(waitUntil([&] { return changedNames.contains("Sans.ttf"); }));
    const qint64 lastBatch = batches.last();
    // A rebuild that began before the last batch could have missed the removal of Sans.ttf. The
    // wait asks for one that began at or after it and has ended.
    ASSERT_TRUE(waitUntil([&] {
        return !rebuildStarts.isEmpty() && rebuildStarts.last() >= lastBatch &&
               !model.isScanningLibrary();
    }));

    // No rebuild began while changes kept coming: each one waited 1.5 s after the batch before
    // it (less a coarse timer's 5 %), and exactly one followed the last batch.
    for (const qint64 start : rebuildStarts) {
        // Finds the latest batch at or before this start. The list is in the order of time, so the
        // last match is the nearest one.
        qint64 batchBefore = -1;
        for (const qint64 batch : batches) {
            if (batch <= start) {
                batchBefore = batch;
            }
        }
        // A coarse timer may fire 5 % early: 1500 ms less 75 ms is 1425 ms, and 1400 leaves a
        // little room for the measuring.
        EXPECT_GE(start - batchBefore, 1400) << "a rebuild " << start << " ms into the burst";
    }
    EXPECT_EQ(std::count_if(rebuildStarts.begin(), rebuildStarts.end(),
                            [&](qint64 start) { return start >= lastBatch; }),
              1);
    EXPECT_EQ(postScriptNames(model.allFontsCache()),
              (QStringList{"DejaVuSansMono", "DejaVuSerif"}));
}

// A start reads the library from the font cache while it walks the folders: when the walk finds
// every file as the cache has it, the cache's fonts are the library, shown as the cache's
// records sorted and grouped; a file that changed while the program was closed is read again.
TEST_F(LibraryModelTest, AStartPublishesTheCachedLibraryOnlyWhenTheWalkFindsItsFilesUnchanged)
{
    const QUrl folder =
        fontFolder("Fonts", {{"A/Sans.ttf", "DejaVuSans.ttf"}, {"B/Serif.ttf", "DejaVuSerif.ttf"}});
    // The family cards are what the library shows, so their names check the sorting and grouping
    // of the cached records and not just the list of fonts.
    const auto familyNames = [](const FontLibraryViewModel& model) {
        QStringList names;
        for (const FontFamily& family : model.cachedFamilyCards()) {
            names.append(family.name);
        }
        return names;
    };
    libraryOf({folder});
    // The cache is written after the library has been published. A restart before it exists would
    // lead to an ordinary scan and not to the case under test.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(dataFile("fonts_cache.json")); }));
    settleBackgroundWork();

    restart();
    {
        FontLibraryViewModel& model = makeModel();
        ASSERT_TRUE(waitForLibrary(model));
        EXPECT_EQ(model.lastRebuildStats().filesParsed, 0);
        EXPECT_EQ(model.lastRebuildStats().filesReused, 2);
        EXPECT_EQ(postScriptNames(model.allFontsCache()),
                  (QStringList{"DejaVuSans", "DejaVuSerif"}));
        EXPECT_EQ(familyNames(model), (QStringList{"DejaVu Sans", "DejaVu Serif"}));
        EXPECT_EQ(model.fontCount(FileURL::fromFolderPath(env().path("Fonts/B"))), 1);
        // The lookup by file has to be filled from the cache as well, since no file is parsed in
        // this start.
        EXPECT_EQ(model.facesForFile(FileURL::fromPath(env().path("Fonts/A/Sans.ttf"))).size(), 1);
        settleBackgroundWork();
    }

    // Another font under the same name, with another date: the cache no longer stands for it.
    restart();
    // The path stays the same and the content becomes DejaVuSansMono. The date is set two hours
    // back so that it surely differs from the recorded one, however fast the test runs.
    const QString serif = env().path("Fonts/B/Serif.ttf");
    ASSERT_TRUE(QFile::remove(serif));
    ASSERT_TRUE(copyFont("DejaVuSansMono.ttf", serif));
    ASSERT_TRUE(fileops::setModificationDate(serif, QDateTime::currentDateTime().addSecs(-7200)));
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    // One file is read again and not both: Sans.ttf still matches its record.
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 1);
    EXPECT_EQ(postScriptNames(model.allFontsCache()),
              (QStringList{"DejaVuSans", "DejaVuSansMono"}));
    EXPECT_EQ(familyNames(model), (QStringList{"DejaVu Sans", "DejaVu Sans Mono"}));
}

// System fonts are kept apart from the user's sources, with a cache file of their own. Three
// starts show how it is used: the first scans and writes it, the second takes it as it is because
// the folders have not changed, and the third finds an added file.
TEST_F(LibraryModelTest, SystemFontsComeFromTheirFoldersAndTheirCache)
{
    ASSERT_TRUE(copyFont("DejaVuSans.ttf", systemFolder() + "/truetype/Sans.ttf"));
    {
        FontLibraryViewModel& model = makeModel();
        // The system fonts load on their own, without a source having been added and apart from
        // the library's scan, so they have a flag of their own to wait for.
        ASSERT_TRUE(waitUntil([&] { return model.isSystemFontsLoaded(); }, 30000));
        EXPECT_EQ(postScriptNames(model.systemFontsCache()), QStringList{"DejaVuSans"});
        EXPECT_EQ(model.systemFamilyCount(), 1);
        ASSERT_TRUE(
            waitUntil([&] { return QFileInfo::exists(dataFile("system_fonts_cache.json")); }));
    }
    restart();
    {
        // Unchanged folders: the cache stands and nothing is scanned.
        FontLibraryViewModel& model = makeModel();
        QSignalSpy scanning(&model, &FontLibraryViewModel::isScanningSystemFontsChanged);
        ASSERT_TRUE(waitUntil([&] { return model.isSystemFontsLoaded(); }));
        EXPECT_EQ(postScriptNames(model.systemFontsCache()), QStringList{"DejaVuSans"});
        settleBackgroundWork(); // the check of the folder dates is done
        // The fonts were there without the scanning flag having been touched, so the window has no
        // progress to show at such a start.
        EXPECT_EQ(scanning.count(), 0);
    }
    restart();
    // A new font in a system folder is found at the next start.
    ASSERT_TRUE(copyFont("DejaVuSerif.ttf", systemFolder() + "/truetype/Serif.ttf"));
    FontLibraryViewModel& model = makeModel();
    // Waits for the number of fonts and not for the loaded flag, which can already be set while
    // the old cache with its single font is shown.
    ASSERT_TRUE(waitUntil([&] { return model.systemFontsCache().size() == 2; }, 30000));
}

// ---- Sources

TEST_F(LibraryModelTest, PausingAndRemovingSources)
{
    const QUrl a = fontFolder("A", {{"Sans.ttf", "DejaVuSans.ttf"}});
    const QUrl b =
        fontFolder("B", {{"Serif.ttf", "DejaVuSerif.ttf"}, {"Sub/Mono.ttf", "DejaVuSansMono.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(a);
    model.addFolder(b);
    // This call comes while the first scan may still be running, so the source has to be
    // recognised from the list of folders and not from scanned fonts.
    model.addFolder(b); // already a source: nothing changes, not even the selection
    model.setSelection(SidebarSelection::allFonts());
    model.addFolder(b);
    EXPECT_TRUE(model.selection() == SidebarSelection::allFonts());
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(model.allFontsCache().size(), 3);

    model.togglePausedSource(b);
    EXPECT_FALSE(FileWatcherService::shared().isWatching(b));
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
    // Both sources stay in the file while one is paused. B is the second record, as it was added
    // second.
    QJsonArray saved = readJsonArray(dataFile("folders.json"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[1].toObject()["isPaused"].toBool());

    model.togglePausedSource(b);
    EXPECT_TRUE(FileWatcherService::shared().isWatching(b));
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(model.allFontsCache().size(), 3);

    // Removing: its fonts leave, recent fonts inside it go, a selection inside it falls back.
    model.setRecentFontURLs({FileURL::fromPath(env().path("B/Sub/Mono.ttf")),
                             FileURL::fromPath(env().path("A/Sans.ttf")),
                             FileURL::fromPath(env().path("BB/Other.ttf"))});
    // The selected folder is not the source itself but one below it. It disappears along with the
    // source, so the selection has to go back to all fonts.
    model.setSelection(SidebarSelection::folder(FileURL::fromFolderPath(env().path("B/Sub"))));
    model.removeSource(b);
    EXPECT_EQ(model.folders(), QList<QUrl>{a});
    EXPECT_TRUE(model.selection() == SidebarSelection::allFonts());
    EXPECT_EQ(paths(model.recentFontURLs()),
              (QStringList{env().path("A/Sans.ttf"), env().path("BB/Other.ttf")}));
    // The shortened list is on disk when removeSource() returns; it does not wait for the delayed
    // save that a newly noted font gets.
    EXPECT_EQ(readJsonArray(dataFile("recent_fonts.json")).size(), 2);
    EXPECT_FALSE(FileWatcherService::shared().isWatching(b));
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
    saved = readJsonArray(dataFile("folders.json"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject()["path"].toString(), env().path("A"));
    // The path is remembered as removed on purpose, which keeps it apart from a folder that is
    // merely out of reach.
    EXPECT_TRUE(PersistenceService::shared().intentionallyRemovedPaths.contains(env().path("B")));

    // Removing the last source empties the library at once.
    model.removeSource(a);
    // No waiting here: with no source left there is nothing to scan, and both lists are empty when
    // the call returns.
    EXPECT_TRUE(model.allFontsCache().isEmpty());
    EXPECT_TRUE(model.fonts().isEmpty());
}

// Covers what can be done to the list of sources besides adding and removing: names, order and the
// check whether a folder can be reached. The folders hold no fonts, since none of this depends on
// the scan.
TEST_F(LibraryModelTest, SourceNamesOrderAndAvailability)
{
    const QUrl a = fontFolder("A", {});
    const QUrl b = fontFolder("B", {});
    const QUrl c = fontFolder("C", {});
    FontLibraryViewModel& model = makeModel();
    for (const QUrl& url : {a, b, c}) {
        model.addFolder(url);
    }
    // A folder that does not exist is not taken as a source, so the count stays at three.
    model.addFolder(FileURL::fromFolderPath(env().path("missing")));
    EXPECT_EQ(model.folders().size(), 3);

    // A name of nothing but spaces counts as no name, and the folder's own name is shown.
    model.renameFolder(a, "   ");
    EXPECT_EQ(model.displayName(a), "A");
    // The text typed so far is part of the editing state. Committing takes it from there, trims
    // the space and the line break, and ends the editing.
    model.setSidebarEditingState(SidebarEditingState::renamingFolder(b, " Bee\n"));
    model.commitFolderRename();
    EXPECT_EQ(model.displayName(b), "Bee");
    EXPECT_EQ(model.sidebarEditingState(), SidebarEditingState::none());

    QSignalSpy folders(&model, &FontLibraryViewModel::foldersChanged);
    // With true the folder goes in front of the target: a, b, c becomes c, a, b.
    model.moveFolder(c, a, true);
    EXPECT_EQ(model.folders(), (QList<QUrl>{c, a, b}));
    model.moveFolder(c, a, true); // already there
    // A folder moved onto itself and one that already stands in its place leave the list alone.
    // Together with the first move that makes one signal.
    model.moveFolder(a, a, false);
    EXPECT_EQ(folders.count(), 1);
    // With false the moved entry goes behind the target: a is taken out of a, b, c and put after
    // c, which gives b, c, a.
    EXPECT_EQ(FontLibraryViewModel::reorderedURLs({a, b, c}, a, c, false), (QList<QUrl>{b, c, a}));

    // The import folder is compared by path and keeps its name.
    model.addSourceFolder(FileURL::fromPath(env().path("B") + "/"), "Imported");
    EXPECT_EQ(model.folders().size(), 3);

    // Only the newest availability check is applied; a file in place of a folder is unavailable.
    ASSERT_TRUE(QDir(env().path("C")).removeRecursively());
    ASSERT_TRUE(writeFile(env().path("C"), "not a folder"));
    // Two checks in a row, so that the first is outdated before it can report. The result has to
    // be C alone, the one path that is no longer a folder.
    model.checkUnavailableSources();
    model.checkUnavailableSources();
    ASSERT_TRUE(waitUntil([&] { return model.unavailableSources() == QSet<QUrl>{c}; }));
}

// A source folder moved while the program was closed is found through its bookmark, which looks
// for it only near where it was: the start saves it where it was found, so that its old record
// goes, the next start finds it in place, and a second move is traced from the new place.
TEST_F(LibraryModelTest, ASourceMovedWhileClosedIsSavedWhereItWasFoundAndFollowedAgain)
{
    const QString original = env().path("Library/Fonts");
    const QString firstMove = env().path("Library/x/y/Fonts");
    // Too deep below the first place for a search from there, near enough to the second.
    const QString secondMove = env().path("Library/x/y/z/w/Fonts");
    // The source is added and the program closed again before the loop, so each round begins with
    // the folder in its saved place.
    fontFolder("Library/Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    makeModel().addFolder(FileURL::fromFolderPath(original));
    restart();

    // Read straight from the file, because the model could show the right folder while the old
    // path was still saved.
    auto storedPaths = [&] {
        QStringList stored;
        for (const QJsonValue& record : readJsonArray(dataFile("folders.json"))) {
            stored << record.toObject().value("path").toString();
        }
        return stored;
    };
    // QDir::rename() does not create the folders above the target, so they are made first.
    auto moveTo = [](const QString& from, const QString& to) {
        return QDir().mkpath(QFileInfo(to).path()) && QDir().rename(from, to);
    };
    // One start of the program: where the folder was saved, where it is now, and how often the log
    // may report an outdated bookmark and a dropped record.
    struct Start {
        const char* what;
        QString from;
        QString to;
        int staleLines;
        int droppedRecords;
    };
    // The middle row does not move the folder. It shows that the first move was saved for good: a
    // start that still relied on the old bookmark would report it as stale again.
    for (const Start& start : {Start{"first move", original, firstMove, 1, 1},
                               Start{"start without a move", firstMove, firstMove, 0, 0},
                               Start{"second move", firstMove, secondMove, 1, 1}}) {
        SCOPED_TRACE(start.what);
        if (start.from != start.to) {
            ASSERT_TRUE(moveTo(start.from, start.to));
        }
        LogCapture log;
        FontLibraryViewModel& model = makeModel();
        EXPECT_EQ(model.folders(), QList<QUrl>{FileURL::fromFolderPath(start.to)});
        // Read as soon as the model exists, so the new place is saved in the course of the start
        // and not by a later save.
        EXPECT_EQ(storedPaths(), QStringList{start.to});
        EXPECT_EQ(log.count("vantyr.persistence", "Bookmark is stale"), start.staleLines);
        EXPECT_EQ(
            log.count("vantyr.persistence", "Dropping stale moved-folder record: " + start.from),
            start.droppedRecords);
        ASSERT_TRUE(waitForLibrary(model));
        ASSERT_EQ(model.allFontsCache().size(), 1);
        // The font's own path has to follow the folder as well, not just the source's entry in the
        // list.
        EXPECT_EQ(FileURL::path(model.allFontsCache().first().fileURL), start.to + "/Sans.ttf");
        // At the end of the round and not at its beginning, so that the next move happens while no
        // model is running.
        restart();
    }
}

// The panel is a function that the model calls, so the test can answer in the user's place. An
// answer without a value stands for cancelling; a folder is added, saved, watched and selected in
// one go.
TEST_F(LibraryModelTest, TheAddFolderPanelAddsWatchesAndSelectsANewSource)
{
    const QUrl folder = fontFolder("A", {{"Sans.ttf", "DejaVuSans.ttf"}});
    FontLibraryViewModel& model = makeModel();
    std::optional<QUrl> answer;
    QStringList asked;
    // The answer is read through a reference at each call, so changing the variable below changes
    // what the next panel returns.
    model.chooseFolder = [&](const QString& message, const QString& prompt) {
        asked.append(message + "|" + prompt);
        return answer;
    };
    model.showAddFolderPanel(); // cancelled
    EXPECT_TRUE(model.folders().isEmpty());
    // The texts are recorded to show that the panel was asked once and with these words, and that
    // cancelling did not ask again.
    EXPECT_EQ(asked, QStringList{"Select a folder with fonts|Add Folder"});

    answer = folder;
    model.showAddFolderPanel();
    EXPECT_EQ(model.folders(), QList<QUrl>{folder});
    EXPECT_TRUE(model.selection() == SidebarSelection::folder(folder));
    EXPECT_TRUE(FileWatcherService::shared().isWatching(folder));
    // The new source is in its file as soon as the panel's call returns.
    EXPECT_EQ(readJsonArray(dataFile("folders.json")).size(), 1);

    // A folder that already is a source changes nothing, not even the selection.
    model.setSelection(SidebarSelection::allFonts());
    QSignalSpy folders(&model, &FontLibraryViewModel::foldersChanged);
    model.showAddFolderPanel();
    EXPECT_EQ(folders.count(), 0);
    EXPECT_TRUE(model.selection() == SidebarSelection::allFonts());
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
}

// The two folder panels' message and button stand as written in every language.
TEST_F(LibraryModelTest, TheFolderPanelsTextsStandAsWrittenInTheRussianInterface)
{
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("ru"));
    // Without the reset the language chosen earlier in the process would stay and the test would
    // run in English.
    LocalizationManager::shared().resetForTesting();
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    QStringList asked;
    model.chooseFolder = [&](const QString& message, const QString& prompt) {
        asked.append(message + "|" + prompt);
        return std::optional<QUrl>();
    };
    model.showAddFolderPanel();
    // The answer is empty, so nothing is copied. The call is made just for the texts with which
    // the export asks for its folder.
    model.exportFonts({model.allFontsCache().first()});
    EXPECT_EQ(asked, (QStringList{"Select a folder with fonts|Add Folder",
                                  "Choose destination folder for export|Export"}));
    // The model's other texts are Russian.
    EXPECT_NE(L("Importing fonts..."), QStringLiteral("Importing fonts..."));
}

// ---- Tags and favourites

TEST_F(LibraryModelTest, TagNamesFollowTheRules)
{
    FontLibraryViewModel& model = makeModel();
    const struct {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"  Display Faces ", "display-faces"},
        {"a/b\\c:d*e?f<g>h|i\"j", "abcdefghij"},
        {"   ", nullptr},
        {"///", nullptr},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"1234567890123456789012345678901", nullptr},
        {"display faces", "display-faces"}, // a second tag of the same name is allowed
    };
    for (const auto& c : cases) {
        const std::optional<Tag> tag = model.createTag(QString::fromUtf8(c.typed));
        if (c.stored) {
            ASSERT_TRUE(tag) << c.typed;
            EXPECT_EQ(tag->name, QString::fromUtf8(c.stored));
        } else {
            EXPECT_FALSE(tag) << c.typed;
        }
    }
    // Four of the seven names gave a tag, the second "display-faces" among them. The sort order
    // counts from 0, so the fourth tag has 3.
    ASSERT_EQ(model.tags().size(), 4);
    EXPECT_EQ(model.tags()[3].sortOrder, 3);
    const QUuid first = model.tags()[0].id;
    // The new name is normalised before it is compared: "ABCDEFGHIJ" becomes "abcdefghij", which
    // the second tag has. Creating a second tag of the same name is allowed, renaming to one is
    // not.
    EXPECT_FALSE(model.renameTag(first, "ABCDEFGHIJ")) << "another tag has this name";
    EXPECT_TRUE(model.renameTag(model.tags()[1].id, "ABCDEFGHIJ")) << "its own name";
    EXPECT_TRUE(model.renameTag(first, "Headlines"));
    // An identifier that belongs to no tag is refused, and nothing is created for it.
    EXPECT_FALSE(model.renameTag(QUuid::createUuid(), "x"));
    EXPECT_EQ(readJsonArray(dataFile("tags.json"))[0].toObject()["name"].toString(), "headlines");
}

TEST_F(LibraryModelTest, TagOperationsChangeTheTagsAndTheirFile)
{
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                             {"Sans-Bold.ttf", "DejaVuSans-Bold.ttf"},
                                             {"Serif.ttf", "DejaVuSerif.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    const QList<Font> all = model.allFontsCache();
    // Gives a font without any data when the name is absent, so a broken set-up shows as a wrong
    // state or count in the checks below.
    const auto byName = [&all](const QString& name) {
        for (const Font& font : all) {
            if (font.postScriptName == name) {
                return font;
            }
        }
        return Font();
    };
    const Font sans = byName("DejaVuSans");
    const Font bold = byName("DejaVuSans-Bold");
    const Font serif = byName("DejaVuSerif");
    const Tag one = *model.createTag("one");
    const Tag two = *model.createTag("two");
    const Tag three = *model.createTag("three");

    // The state says how many of the given fonts carry the tag: 0 for none, 1 for some, 2 for all.
    // The steps below go through the three in turn.
    EXPECT_EQ(model.tagState({sans, serif}, one.id), 0);
    model.toggleTag(one.id, {sans});
    EXPECT_EQ(model.tagState({sans, serif}, one.id), 1);
    model.toggleTag(one.id, {sans, serif}); // not all in: adds
    EXPECT_EQ(model.tagState({sans, serif}, one.id), 2);
    model.addFonts({bold}, one.id);
    // Families and not files are counted: Sans and Sans-Bold are both DejaVu Sans, and with DejaVu
    // Serif that makes 2 for three fonts.
    EXPECT_EQ(model.tagFamilyCounts().value(one.id), 2);
    EXPECT_EQ(model.familyCount(model.tags()[0]), 2);

    // The tag is now the one shown, so the changes that follow have to reach the displayed list
    // without a new selection.
    model.setSelection(SidebarSelection::tag(one.id));
    EXPECT_EQ(postScriptNames(model.fonts()),
              (QStringList{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif"}));
    model.toggleTag(one.id, {sans, serif}); // all in: removes
    EXPECT_EQ(postScriptNames(model.fonts()), QStringList{"DejaVuSans-Bold"});
    EXPECT_EQ(readJsonArray(dataFile("tags.json"))[0].toObject()["fontURLs"].toArray().size(), 1);

    // Moves the third tag in front of the first. The sort orders are given out anew from 0, so
    // they match the positions again and are saved that way.
    model.moveTag(three.id, one.id, true);
    QStringList order;
    for (const Tag& tag : model.tags()) {
        order.append(QStringLiteral("%1:%2").arg(tag.name).arg(tag.sortOrder));
    }
    EXPECT_EQ(order, (QStringList{"three:0", "one:1", "two:2"}));

    // Clearing takes the fonts out and keeps the tag; deleting takes the tag itself away.
    model.clearTag(one.id);
    EXPECT_TRUE(model.fonts().isEmpty());
    EXPECT_EQ(model.tags().size(), 3);
    model.deleteTag(one.id);
    // The deleted tag was the selection. Without falling back, the window would go on showing
    // something that no longer exists.
    EXPECT_TRUE(model.selection() == SidebarSelection::allFonts());
    EXPECT_EQ(readJsonArray(dataFile("tags.json")).size(), 2);

    // Records dropped on a tag join it; bare files are imported into it.
    model.dropFontsOnTag({serif}, two.id);
    EXPECT_EQ(model.tagState({serif}, two.id), 2);
}

// With the favourites shown, each change has to reach three places: the set, the displayed list
// and the file. The displayed list is read here without selecting it again.
TEST_F(LibraryModelTest, FavouritesAreSavedAndReloadTheirList)
{
    const QUrl folder =
        fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}, {"Serif.ttf", "DejaVuSerif.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    const QList<Font> all = model.allFontsCache();
    model.setSelection(SidebarSelection::favorites());
    EXPECT_TRUE(model.fonts().isEmpty());

    QSignalSpy favorites(&model, &FontLibraryViewModel::favoriteFontsChanged);
    model.setFavorite(true, all);
    EXPECT_EQ(model.fonts().size(), 2);
    EXPECT_EQ(model.favoritesFamilyCount(), 2);
    // All of these are favourites already, so no signal comes, which the count of 1 below
    // confirms.
    model.setFavorite(true, all); // no change: nothing happens
    EXPECT_EQ(favorites.count(), 1);
    EXPECT_EQ(readJsonArray(dataFile("favorites.json")).size(), 2);

    model.setSelectedFonts(all);
    EXPECT_TRUE(model.allSelectedFavorite());
    // Takes one of the two selected fonts out, which makes the difference between "all" and "any"
    // of the selection visible.
    model.toggleFavorite(all[0].fileURL);
    EXPECT_FALSE(model.allSelectedFavorite());
    EXPECT_TRUE(model.anySelectedFavorite());
    EXPECT_EQ(model.fonts().size(), 1);
    EXPECT_EQ(readJsonArray(dataFile("favorites.json")).size(), 1);
}

// The list holds the newest first and at most 30 entries, without duplicates. It is saved a while
// after the last change, so that quick browsing does not write the file at each step.
TEST_F(LibraryModelTest, RecentFontsKeepThirtyAndSaveAfterASecond)
{
    FontLibraryViewModel& model = makeModel();
    // After these 35 the list runs from f34 down to f5, as the first five have been pushed out.
    for (int i = 0; i < 35; ++i) {
        model.noteRecentFont(FileURL::fromPath(env().path(QStringLiteral("f%1.ttf").arg(i))));
    }
    // f10 is still in the list, so it moves to the front and nothing drops out: the size stays 30,
    // with f34 now second.
    model.noteRecentFont(FileURL::fromPath(env().path("f10.ttf")));
    ASSERT_EQ(model.recentFontURLs().size(), 30);
    EXPECT_EQ(FileURL::lastPathComponent(model.recentFontURLs()[0]), "f10.ttf");
    EXPECT_EQ(FileURL::lastPathComponent(model.recentFontURLs()[1]), "f34.ttf");
    // Not written yet: no event loop has run since the first font was noted, so the delayed save
    // cannot have fired.
    EXPECT_FALSE(QFileInfo::exists(dataFile("recent_fonts.json")));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(dataFile("recent_fonts.json")); }));
    EXPECT_EQ(readJsonArray(dataFile("recent_fonts.json")).size(), 30);
}

// ---- Selection

TEST_F(LibraryModelTest, SelectionAndExpandedFamily)
{
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                             {"Sans-Bold.ttf", "DejaVuSans-Bold.ttf"},
                                             {"Sans-Oblique.ttf", "DejaVuSans-Oblique.ttf"}});
    // The same face as in the library, now in the system folder too. The expanded family must show
    // it once, and from the library.
    ASSERT_TRUE(copyFont("DejaVuSans.ttf", systemFolder() + "/Sans.ttf"));
    ASSERT_TRUE(copyFont("DejaVuSans-BoldOblique.ttf", systemFolder() + "/Sans-BoldOblique.ttf"));
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_TRUE(waitUntil([&] { return model.systemFontsCache().size() == 2; }, 30000));

    model.setExpandedFamily(QStringLiteral("DejaVu Sans"));
    QStringList styles;
    for (const Font& font : model.expandedFamilyFonts()) {
        // The section before the last is the name of the folder the file lies in, which tells
        // whether a face came from the library or from the system.
        styles.append(font.styleName + "@" + FileURL::path(font.fileURL).section('/', -2, -2));
    }
    // One face per PostScript name, the library's first, by style name.
    EXPECT_EQ(styles, (QStringList{"Bold@Fonts", "Bold Oblique@system-fonts", "Book@Fonts",
                                   "Oblique@Fonts"}));
    model.setSelection(SidebarSelection::systemFonts());
    // A new selection closes the opened family.
    EXPECT_FALSE(model.expandedFamily());
    EXPECT_EQ(model.fonts().size(), 2);

    const QList<Font> all = model.allFontsCache();
    model.toggleFontSelection(all[0]);
    model.toggleFontSelection(all[1]);
    EXPECT_EQ(model.selectedFontIDs(), (QSet<QString>{all[0].id(), all[1].id()}));
    model.toggleFontSelection(all[0]);
    // Toggling the first font again takes it out. Added once more it goes to the end, so the order
    // is that of selecting and not that of the library.
    EXPECT_EQ(model.selectedFonts(), QList<Font>{all[1]});
    model.toggleFontSelection(all[0]);
    EXPECT_EQ(model.selectedFonts(), (QList<Font>{all[1], all[0]}));
    // The single selected font is the first of the list, which is now the one that stayed
    // selected.
    EXPECT_EQ(model.selectedFont(), all[1]);

    // A folder listing that a newer selection replaced is dropped.
    model.setSelection(SidebarSelection::folder(folder));
    model.setSelection(SidebarSelection::favorites());
    settleBackgroundWork(); // the folder's listing has ended
    EXPECT_TRUE(model.fonts().isEmpty());
}

// ---- Activation

TEST_F(LibraryModelTest, ActivationThresholds)
{
    const QString root = env().path("Fonts");
    // 26 copies of one font: the library shows one face, but each file can be turned on by itself
    // and is known by its URL. The broken file gives no font, so the map has 26 entries.
    for (int i = 0; i < 26; ++i) {
        ASSERT_TRUE(copyFont(fixtureFont("Beta"), root + QStringLiteral("/Beta%1.ttf").arg(i)));
    }
    ASSERT_TRUE(writeFile(root + "/Broken.ttf", QByteArray(1024, 'x')));
    FontLibraryViewModel& model = makeModel();
    model.addFolder(FileURL::fromFolderPath(root));
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_EQ(model.fontsByURL().size(), 26);
    QList<Font> fonts;
    for (int i = 0; i < 26; ++i) {
        fonts.append(model.fontsByURL().value(
            FileURL::fromPath(root + QStringLiteral("/Beta%1.ttf").arg(i))));
    }
    int notices = 0;
    QObject observer;
    NotificationCenter::shared().observe(Notifications::activatedFontsChanged, &observer,
                                         [&notices](const QVariant&) { ++notices; });
    QSignalSpy progress(&model, &FontLibraryViewModel::operationProgressChanged);

    // One font.
    model.setActivation(true, {fonts[0]});
    EXPECT_TRUE(model.isActivated(fonts[0]));
    EXPECT_EQ(notices, 1);
    // Up to 20 at once, without progress; those already on are left alone.
    model.setActivation(true, fonts.mid(0, 20));
    EXPECT_EQ(model.activatedFonts().size(), 20);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(readJsonArray(dataFile("activated_fonts.json")).size(), 20);

    // More run in steps with progress; a broken file fails and is summed up once.
    Font broken = fonts[0];
    broken.fileURL = FileURL::fromPath(root + "/Broken.ttf");
    QList<Font> many = fonts.mid(0, 20);
    many.append(fonts.mid(20));
    model.setActivation(false, fonts.mid(0, 20));
    EXPECT_EQ(progress.count(), 0) << "20 off at once";
    // The 26 good fonts and the broken one make the total of 27, and all of them have to be tried
    // although one fails.
    QList<Font> batch = fonts;
    batch.append(broken);
    model.setActivation(true, batch);
    // The progress is there as soon as the call returns, and the application counts as busy from
    // the same moment.
    ASSERT_TRUE(model.operationProgress());
    EXPECT_EQ(model.operationProgress()->title, "Activating fonts...");
    EXPECT_EQ(model.operationProgress()->total, 27);
    EXPECT_TRUE(AppState::shared().operationInProgress());
    model.setActivation(false, fonts); // refused while the run goes on
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }, 30000));
    EXPECT_FALSE(AppState::shared().operationInProgress());
    // All 26 are on, so the call made in between did not turn any off, neither at once nor after
    // the run.
    EXPECT_EQ(model.activatedFonts().size(), 26);
    EXPECT_EQ(
        model.errorMessage(),
        std::optional<QString>("Couldn't activate 1 font(s) — they may be missing or corrupted."));
    EXPECT_EQ(readJsonArray(dataFile("activated_fonts.json")).size(), 26);
    // Each font turned on is noted as recent. 26 is below the limit of 30, so none has dropped
    // out, and the broken file is not among them.
    EXPECT_EQ(model.recentFontURLs().size(), 26);
    // Both files are complete when the progress is gone; the recent list was saved with the run
    // and not after its usual delay.
    EXPECT_EQ(readJsonArray(dataFile("recent_fonts.json")).size(), 26);

    model.setSelection(SidebarSelection::activated());
    EXPECT_EQ(model.fonts().size(), 26);
    // More than 20 fonts go off in steps behind the progress, so the window stays responsive.
    NotificationCenter::shared().post(Notifications::deactivateAllFontsRequested);
    ASSERT_TRUE(model.operationProgress().has_value());
    EXPECT_EQ(model.operationProgress()->total, 26);
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }));
    EXPECT_TRUE(model.activatedFonts().isEmpty());
    EXPECT_TRUE(FontActivationService::shared().activatedFonts().isEmpty());
    EXPECT_TRUE(model.fonts().isEmpty());
    EXPECT_TRUE(readJsonArray(dataFile("activated_fonts.json")).isEmpty());
}

// A single failure is told with the font's name and its cause, unlike the summed-up message of a
// longer run. The record is made by hand, with a path where no file exists.
TEST_F(LibraryModelTest, SingleActivationFailuresNameTheFont)
{
    FontLibraryViewModel& model = makeModel();
    Font missing;
    missing.fileURL = FileURL::fromPath(env().path("Gone.ttf"));
    missing.familyName = "Gone";
    missing.styleName = "Bold";
    missing.postScriptName = "Gone-Bold";
    model.activateFont(missing);
    EXPECT_EQ(model.errorMessage(),
              std::optional<QString>("Couldn't activate “Gone Bold” — its file is missing."));
    EXPECT_FALSE(model.isActivated(missing));
}

// ---- Copying, importing, exporting

TEST_F(LibraryModelTest, DroppedFilesAreCopiedIntoTheShownFolder)
{
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    const QString drops = env().path("Drops");
    ASSERT_TRUE(copyFont("DejaVuSans.ttf", drops + "/Sans.ttf"));
    // The extension is in capitals, so a check for fonts that minds the case would pass over this
    // file.
    ASSERT_TRUE(copyFont("DejaVuSerif.ttf", drops + "/SERIF.TTF"));
    ASSERT_TRUE(writeFile(drops + "/readme.txt", "x"));
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));

    QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
    model.importDroppedFiles({FileURL::fromPath(drops + "/Sans.ttf"),
                              FileURL::fromPath(drops + "/SERIF.TTF"),
                              FileURL::fromPath(drops + "/readme.txt")});
    // The same text field also carries the summary of a copy. It appears when the copying is over,
    // which makes it the sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    // Three files were dropped, but the text file is not counted. Of the two fonts, Sans.ttf is
    // already in the folder and SERIF.TTF is new.
    EXPECT_EQ(*model.errorMessage(), "Copied 1 of 2 fonts. Already existed: 1, failed: 0.");
    // The spy was made before the drop, so a rebuild that ended before the message appeared is
    // counted as well.
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() > 0; }));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), (QStringList{"DejaVuSans", "DejaVuSerif"}));
    EXPECT_FALSE(QFileInfo::exists(env().path("Fonts/readme.txt")));
}

// An import goes through several stages: it copies into the program's own folder, makes that
// folder a source, puts the fonts into the given tag and turns them on. A second import during the
// run is refused, and a file that turns out to be no font is removed again.
TEST_F(LibraryModelTest, ImportCopiesIntoTheImportFolderTagsAndActivates)
{
    const QString drops = env().path("Drops");
    ASSERT_TRUE(copyFont(fixtureFont("Gamma"), drops + "/Gamma.ttf"));
    ASSERT_TRUE(writeFile(drops + "/Broken.ttf", QByteArray(512, 'x')));
    FontLibraryViewModel& model = makeModel();
    const Tag tag = *model.createTag("new");
    QSignalSpy progress(&model, &FontLibraryViewModel::operationProgressChanged);

    model.importFonts({FileURL::fromPath(drops + "/Gamma.ttf"),
                       FileURL::fromPath(drops + "/Broken.ttf"),
                       FileURL::fromPath(drops + "/notes.txt")},
                      tag.id);
    ASSERT_TRUE(model.operationProgress());
    EXPECT_EQ(model.operationProgress()->title, "Importing fonts...");
    EXPECT_EQ(model.operationProgress()->total, 2);
    model.importFonts({FileURL::fromPath(drops + "/Gamma.ttf")}, std::nullopt);
    EXPECT_EQ(model.errorMessage(),
              std::optional<QString>("Wait for the current operation to finish, then try again."));
    // Clears the refusal, so that the message checked after the run is the import's own.
    model.setErrorMessage(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }, 30000));

    const QString imported = FileURL::path(PersistenceService::shared().importedFontsFolderURL());
    const QUrl gamma = FileURL::fromPath(imported + "/Gamma.ttf");
    EXPECT_TRUE(QFileInfo::exists(imported + "/Gamma.ttf"));
    // No source was there before, so the one entry is the import folder, shown under the name
    // "Imported".
    ASSERT_EQ(model.folders().size(), 1);
    EXPECT_EQ(model.displayName(model.folders()[0]), "Imported");
    EXPECT_EQ(paths(model.activatedFonts().keys()), QStringList{FileURL::path(gamma)});
    // The tag holds the path of the copy and not that of the dropped file, which may be gone
    // later.
    EXPECT_TRUE(model.tags()[0].fontURLs.contains(gamma));
    ASSERT_TRUE(model.errorMessage());
    EXPECT_EQ(*model.errorMessage(),
              "Imported 1 of 2 fonts. Failed: 1 (Broken.ttf: not a font file)");
    // What gives no font leaves no copy.
    EXPECT_EQ(QDir(imported).entryList(QDir::Files | QDir::Hidden), QStringList{"Gamma.ttf"});
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"VantyrTestGamma-Regular"});

    // Dropping a font the library has turns it on when nothing new comes with it.
    model.setActivation(false, model.allFontsCache());
    model.importFonts({gamma}, std::nullopt);
    // No copying is needed for a file that already lies in the import folder, so no operation
    // starts and the font is on when the call returns.
    EXPECT_FALSE(model.operationProgress());
    EXPECT_TRUE(model.isActivated(model.allFontsCache().first()));
}

// An import that turns its fonts on links each file as soon as it has copied and read it, while
// it copies the others: the links are there before the import ends. The rebuild that reads the
// import folder afterwards takes the fonts as the import read them, and every font ends on.
TEST_F(LibraryModelTest, AnImportLinksItsFontsWhileItCopiesAndReadsEachOnce)
{
    // More than the 20 fonts that are turned on at once, so the import is long enough for progress
    // to be seen while it runs.
    const QList<QUrl> files = filesToImport(30);
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    bool linkedWhileImporting = false;
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, &model, [&] {
        const auto& progress = model.operationProgress();
        // The check runs at each step of the import. A current value above 0 means that some files
        // are done, and a link in the registry at that moment cannot come from a stage after the
        // import.
        if (progress && progress->title == "Importing fonts..." && progress->current > 0 &&
            !FontRegistry::shared().registeredPaths(FontScope::user).isEmpty()) {
            linkedWhileImporting = true;
        }
    });
    model.importFonts(files, std::nullopt);
    // The end of the progress and the number of active fonts are waited for together, as either
    // may come first.
    ASSERT_TRUE(waitUntil(
        [&] { return !model.operationProgress() && model.activatedFonts().size() == 30; }, 60000));
    ASSERT_TRUE(waitForLibrary(model));

    EXPECT_TRUE(linkedWhileImporting);
    const QString imported = FileURL::path(PersistenceService::shared().importedFontsFolderURL());
    QStringList copies;
    for (const QString& name : QDir(imported).entryList(QDir::Files)) {
        copies.append(imported + "/" + name);
    }
    // Sorted, because the list is compared as a whole with the registry's: one link for each copy
    // and none for the files they came from.
    copies.sort();
    EXPECT_EQ(copies.size(), 30);
    EXPECT_EQ(FontRegistry::shared().registeredPaths(FontScope::user), copies);
    // Nothing is read a second time. The rebuild takes the 30 records that the import made,
    // although the folder is new to the library.
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 0);
    EXPECT_EQ(model.lastRebuildStats().filesReused, 30);
    // The 30 files hold two fonts: the others are their duplicates.
    EXPECT_EQ(model.allFontsCache().size(), 2);
}

TEST_F(LibraryModelTest, ExportNumbersNamesAndShowsProgressForMoreThanFive)
{
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    const Font sans = model.allFontsCache().first();
    const QString out = env().path("Export");
    QDir().mkpath(out);
    QStringList asked;
    // The return type is written out, because the lambda returns a plain URL while the model
    // expects an optional one.
    model.chooseFolder = [&](const QString& message, const QString& prompt) -> std::optional<QUrl> {
        asked.append(message + "|" + prompt);
        return FileURL::fromFolderPath(out);
    };
    // A file of the same name that belongs to someone else. An export must go around it and not
    // overwrite it.
    ASSERT_TRUE(writeFile(out + "/Sans.ttf", "someone else's file"));

    QSignalSpy progress(&model, &FontLibraryViewModel::operationProgressChanged);
    // The same font twice: Sans.ttf is taken, so the copies become Sans_1.ttf and Sans_2.ttf. The
    // second has to see the name that the first has just used.
    model.exportFonts({sans, sans});
    EXPECT_EQ(asked, QStringList{"Choose destination folder for export|Export"});
    // Copied on a worker (a file on a mount that stops answering never holds up the window),
    // without progress.
    vantyr::testing::settleBackgroundWork();
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(readFile(out + "/Sans.ttf"), QByteArray("someone else's file"));
    EXPECT_TRUE(QFileInfo::exists(out + "/Sans_1.ttf"));
    EXPECT_TRUE(QFileInfo::exists(out + "/Sans_2.ttf"));
    EXPECT_FALSE(model.errorMessage());

    // Six is the first number that shows progress. The fourth font points at a file that does not
    // exist, so one failure falls in the middle of the run.
    QList<Font> six(6, sans);
    Font gone = sans;
    gone.fileURL = FileURL::fromPath(env().path("Gone.ttf"));
    six[3] = gone;
    QList<qint64> steps;
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, &model, [&] {
        if (model.operationProgress()) {
            steps.append(model.operationProgress()->current);
        }
    });
    model.exportFonts(six);
    ASSERT_TRUE(model.operationProgress());
    EXPECT_EQ(model.operationProgress()->title, "Exporting fonts...");
    EXPECT_EQ(model.operationProgress()->total, 6);
    model.exportFonts({sans}); // busy: not even the panel
    // Two panels so far, one for each export that ran. The refused call did not ask for a folder
    // that it could not have used.
    EXPECT_EQ(asked.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }));
    // The steps come at the start, after five files and at the end, so a long export does not
    // signal for each file. The failed file counts as done, or the run would end at 5.
    EXPECT_EQ(steps, (QList<qint64>{0, 5, 6}));
    EXPECT_EQ(model.errorMessage(), std::optional<QString>("Exported 5 fonts. Failed: 1"));
    // Sans.ttf, _1 and _2 are taken, so the five copies that succeed get the numbers 3 to 7. The
    // failed one uses up no number.
    EXPECT_TRUE(QFileInfo::exists(out + "/Sans_7.ttf"));
    EXPECT_FALSE(QFileInfo::exists(out + "/Sans_8.ttf"));
}

// ---- Categories

TEST_F(LibraryModelTest, AUserCategoryChangesTheFamilyAtOnceAndResetRestoresTheAutomaticOne)
{
    // The second copy of Sans becomes a duplicate, and the system folder below adds an Oblique.
    // The category has to reach the family in all three lists.
    const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                             {"Sans-Bold.ttf", "DejaVuSans-Bold.ttf"},
                                             {"Copy/Sans.ttf", "DejaVuSans.ttf"},
                                             {"Serif.ttf", "DejaVuSerif.ttf"}});
    ASSERT_TRUE(copyFont("DejaVuSans-Oblique.ttf", systemFolder() + "/Sans-Oblique.ttf"));
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_TRUE(waitUntil([&] { return model.systemFontsCache().size() == 1; }, 30000));
    // Collects the categories that a family's fonts have in a list. A set with one element means
    // that they all agree, so a single font that was passed over would show.
    const auto categoriesOf = [](const QList<Font>& fonts, const QString& family) {
        QSet<FontCategory> categories;
        for (const Font& font : fonts) {
            if (font.familyName == family) {
                categories.insert(font.category);
            }
        }
        return categories;
    };
    model.setSelection(SidebarSelection::allFonts());
    const QSet<FontCategory> automatic = categoriesOf(model.allFontsCache(), "DejaVu Sans");
    const QSet<FontCategory> automaticSystem =
        categoriesOf(model.systemFontsCache(), "DejaVu Sans");
    // The override must differ from what the program finds by itself, or the checks below would
    // pass without it having done anything.
    ASSERT_FALSE(automatic.contains(FontCategory::display));
    ASSERT_FALSE(automaticSystem.contains(FontCategory::display));

    EXPECT_FALSE(model.categoryOverride("DejaVu Sans"));
    QSignalSpy fonts(&model, &FontLibraryViewModel::fontsChanged);
    model.setCategoryOverride("DejaVu Sans", FontCategory::display);
    EXPECT_EQ(model.categoryOverride("DejaVu Sans"), FontCategory::display);
    EXPECT_EQ(categoriesOf(model.allFontsCache(), "DejaVu Sans"),
              QSet<FontCategory>{FontCategory::display});
    EXPECT_EQ(categoriesOf(model.duplicateFontsCache(), "DejaVu Sans"),
              QSet<FontCategory>{FontCategory::display});
    EXPECT_EQ(categoriesOf(model.systemFontsCache(), "DejaVu Sans"),
              QSet<FontCategory>{FontCategory::display});
    EXPECT_EQ(categoriesOf(model.fonts(), "DejaVu Sans"),
              QSet<FontCategory>{FontCategory::display});
    // The other family stays out of it: the override goes by the family's name and not by the
    // list.
    EXPECT_NE(categoriesOf(model.allFontsCache(), "DejaVu Serif"),
              QSet<FontCategory>{FontCategory::display});
    // The displayed list is signalled once, although fonts in several lists were changed.
    EXPECT_EQ(fonts.count(), 1);
    model.setCategoryOverride("DejaVu Sans", FontCategory::display); // no change: nothing
    EXPECT_EQ(fonts.count(), 1);

    // Another start keeps it.
    restart();
    FontLibraryViewModel& again = makeModel();
    ASSERT_TRUE(waitForLibrary(again));
    EXPECT_EQ(categoriesOf(again.allFontsCache(), "DejaVu Sans"),
              QSet<FontCategory>{FontCategory::display});
    // The system fonts arrive separately from the library, and the saved override has to be
    // applied to them on that way too.
    ASSERT_TRUE(waitUntil([&] { return again.isSystemFontsLoaded(); }));
    EXPECT_EQ(categoriesOf(again.systemFontsCache(), "DejaVu Sans"),
              QSet<FontCategory>{FontCategory::display});

    again.setCategoryOverride("DejaVu Sans", std::nullopt);
    EXPECT_FALSE(again.categoryOverride("DejaVu Sans"));
    // Setting a category works at once, but going back needs the automatic one again, which the
    // changed records no longer hold. It comes from a rebuild and is waited for.
    ASSERT_TRUE(waitForLibrary(again));
    ASSERT_TRUE(waitUntil(
        [&] { return categoriesOf(again.systemFontsCache(), "DejaVu Sans") == automaticSystem; }));
    EXPECT_EQ(categoriesOf(again.allFontsCache(), "DejaVu Sans"), automatic);
    // The automatic category was still in the cache, so no font file had to be read to get it
    // back.
    EXPECT_EQ(again.lastRebuildStats().filesParsed, 0);
}

// The busy flag belongs to the application and outlives the window. If a model that goes away in
// the middle of a run did not take it back, the program would count as busy from then on.
TEST_F(LibraryModelTest, AWindowClosedDuringALongOperationLeavesTheApplicationIdle)
{
    const QString root = env().path("Fonts");
    QList<Font> fonts;
    // 25 is above the 20 that are done at once, so the activation is still running when the call
    // returns. The records are made by hand, as no library is needed for this.
    for (int i = 0; i < 25; ++i) {
        const QString path = root + QStringLiteral("/Beta%1.ttf").arg(i);
        ASSERT_TRUE(copyFont(fixtureFont("Beta"), path));
        Font font;
        font.fileURL = FileURL::fromPath(path);
        font.postScriptName = "VantyrTestBeta-Regular";
        fonts.append(font);
    }
    FontLibraryViewModel& model = makeModel();
    model.setActivation(true, fonts);
    ASSERT_TRUE(AppState::shared().operationInProgress());
    // No waiting before this: the model has to go while its operation is under way.
    restart();
    EXPECT_FALSE(AppState::shared().operationInProgress());
}

TEST_F(LibraryModelTest, TheSavedPreviewTextEndsBetweenTwoCharacters)
{
    FontLibraryViewModel& model = makeModel();
    // One unit short of the 1024 that are saved, so the first character of each tail decides what
    // happens at the limit.
    const QString prefix(1023, QLatin1Char('a'));
    struct Case {
        QString tail;
        QString kept;
    };
    // At the 1024th unit: an emoji (a surrogate pair), a letter with a combining accent, a
    // plain letter.
    for (const Case& c : {Case{QString::fromUtf8("\xF0\x9F\x98\x80") + "b", QString()},
                          Case{QString::fromUtf8("e\xCC\x81") + "z", QString()},
                          Case{QStringLiteral("xyz"), QStringLiteral("x")}}) {
        model.setPreviewText(prefix + c.tail);
        // The preview text is saved with a delay; the flush makes the stored value readable at
        // once.
        model.flushPendingSaves();
        const QString saved = Preferences::shared().stringValue(QStringLiteral("previewText"));
        EXPECT_EQ(saved, prefix + c.kept);
        // The first half of a surrogate pair at the end would be no valid character and could not
        // be shown or encoded when read back.
        EXPECT_FALSE(saved.back().isHighSurrogate());
    }
    // A short text is kept whole.
    model.setPreviewText(QString::fromUtf8("Ёжик \xF0\x9F\xA6\x94"));
    model.flushPendingSaves();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("previewText")),
              QString::fromUtf8("Ёжик \xF0\x9F\xA6\x94"));
}

// A tag name is stored in its one spelling, and one that normalises to nothing or to more than
// 30 characters gives no tag; the screens that take names say nothing about either.
TEST_F(LibraryModelTest, TagNamesAreStoredNormalisedAndRefusedWithoutAMessage)
{
    FontLibraryViewModel& model = makeModel();
    struct Case {
        const char* typed;
        const char* stored; // none when empty
    };
    // Two cases stand on either side of the limit: "a-name-of-thirty-characters-ok" has exactly 30
    // characters and is kept, the one above it has 31 and is refused. " ?* " is not empty as typed
    // but has nothing left once it is normalised.
    const Case cases[] = {
        {"brand", "brand"},
        {"Headlines", "headlines"},
        {"  Sans Serif  ", "sans-serif"},
        {"a/b:c*d?e<f>g|h\\i\"j", "abcdefghij"},
        {"a-name-of-thirty-one-characters", ""},
        {"a-name-of-thirty-characters-ok", "a-name-of-thirty-characters-ok"},
        {" ?* ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<Tag> tag = model.createTag(QString::fromUtf8(c.typed));
        // A refused name and an empty expected one both give an empty text here, so one comparison
        // covers both outcomes.
        EXPECT_EQ(tag ? tag->name : QString(), QString::fromUtf8(c.stored));
        // Asked in each round, so a message is blamed on the name that caused it, whether that
        // name was taken or refused.
        EXPECT_EQ(model.errorMessage(), std::nullopt);
    }
    ASSERT_FALSE(model.tags().isEmpty());
    EXPECT_TRUE(model.renameTag(model.tags().first().id, QStringLiteral("Logos")));
    EXPECT_EQ(model.tags().first().name, QStringLiteral("logos"));
    // The limit holds for renaming as well. The refusal leaves the old name in place and does not
    // shorten the new one to fit.
    EXPECT_FALSE(model.renameTag(model.tags().first().id, QString(31, QLatin1Char('x'))));
    EXPECT_EQ(model.tags().first().name, QStringLiteral("logos"));
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}
