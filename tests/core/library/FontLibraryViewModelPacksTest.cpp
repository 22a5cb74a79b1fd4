/*
 * Runs font pack installs and updates against a real model, with archives made from DejaVu faces.
 * Most tests build an archive with pack(), hand it to installPack() through install(), and then
 * compare the model's sources, progress, error text and saved files. The remaining ones call the
 * two helpers of an update directly: forgetPackFonts(), which drops what is remembered about
 * removed folders, and waitForLibraryScan(), which holds a caller back until the library is
 * loaded. Installs finish in the background, so results are read after install() or waitUntil()
 * has returned true. The tests use process-wide services besides the model, and some compare both.
 */
#include "LibraryModelTestSupport.h"

#include "packs/FontPackInstaller.h"
#include "support/LogCapture.h"
#include "support/PackArchives.h"
#include "system/NotificationCenter.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class FontLibraryViewModelPacksTest : public LibraryModelTest {
protected:
    // Read as a plain path with no closing slash, which is why the tests append "/Grotesk" and the
    // like themselves.
    QString packsPath() { return FileURL::path(PersistenceService::shared().packsFolderURL()); }

    // The slug serves as the display name too. The faces are filled in only for a PostScript name
    // that is not empty; otherwise they stay as a new FontPackEntry has them.
    static FontPackEntry entry(const QString& slug, const QString& postScriptName = {})
    {
        FontPackEntry e;
        e.slug = slug;
        e.name = slug;
        if (!postScriptName.isEmpty()) {
            e.faces = QList<FontPackFace>{{postScriptName, std::nullopt, std::nullopt}};
        }
        return e;
    }

    // A pack of DejaVu faces, one entry per {slug, DejaVu file}.
    QUrl pack(const QString& fileName, const QList<QPair<QString, QString>>& entries)
    {
        // Pairs of the path inside the archive and the file it is taken from: {"sans",
        // "DejaVuSans.ttf"} becomes the member "sans/DejaVuSans.ttf", so the slug is the folder
        // that the entry unpacks to.
        QList<QPair<QString, QString>> members;
        for (const auto& [slug, file] : entries) {
            members.append({slug + QLatin1Char('/') + file, dejaVuPath(file)});
        }
        const QString path = env().path(QStringLiteral("Downloads/") + fileName);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed write
        // is reported here and the URL is returned all the same.
        EXPECT_TRUE(writeGroteskPack(path, members));
        return FileURL::fromPath(path);
    }

    // Installs and waits until the model has taken the result in and rebuilt.
    static bool install(FontLibraryViewModel& model, const QUrl& url,
                        const QList<FontPackEntry>& entries, const QStringList& stale)
    {
        // The spy has to exist before installPack() is called, or a rebuild that comes early would
        // not be counted and the wait below would run to its time-out.
        QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
        model.installPack(url, entries, QStringLiteral("Grotesk"), QStringLiteral("grotesk"),
                          stale);
        return waitUntil(
            [&] {
                // One sign alone is not enough. Without the progress check an install could still
                // be copying, without the count the old library could be read, and without the
                // scan check a second rebuild could still be on its way.
                return !model.operationProgress() && rebuilt.count() > 0 &&
                       !model.isScanningLibrary();
            },
            60000);
    }

    // Looks through the library's own list, so a font held back as a duplicate is not found unless
    // that list carries its name. Gives null when no font matches, which the caller has to check.
    static const Font* fontNamed(const FontLibraryViewModel& model, const QString& postScriptName)
    {
        for (const Font& font : model.allFontsCache()) {
            if (font.postScriptName == postScriptName) {
                return &font;
            }
        }
        return nullptr;
    }
};

} // namespace

// The main path: a first install becomes a selected source; the next version installs into
// the same folder, trashes the folder it no longer carries and forgets that folder's activated
// and recent fonts, saving both lists and telling the program once.
TEST_F(FontLibraryViewModelPacksTest, InstallsThenUpdatesWithStaleFoldersTrashed)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    const QUrl v1 = pack(QStringLiteral("grotesk-1.vantyr"),
                         {{"sans", "DejaVuSans.ttf"}, {"mono", "DejaVuSansMono.ttf"}});
    QList<FontLibraryViewModel::OperationProgress> progress;
    // The signal also comes when the progress is cleared. Such a change is left out, so the last
    // value in the list is the last step that was shown.
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, [&] {
        if (model.operationProgress()) {
            progress.append(*model.operationProgress());
        }
    });
    ASSERT_TRUE(install(model, v1, {entry("sans"), entry("mono")}, {}));
    const QUrl folder = FileURL::fromFolderPath(packsPath() + QStringLiteral("/Grotesk"));
    EXPECT_EQ(model.folders(), QList<QUrl>{folder});
    EXPECT_EQ(model.selection(), SidebarSelection::folder(folder));
    EXPECT_FALSE(model.errorMessage());
    ASSERT_FALSE(progress.isEmpty());
    // The total counts the two entries asked for; no folder is stale in a first install. The run
    // therefore begins at 0 of 2 and its last shown step is 2 of 2.
    EXPECT_EQ(progress.first(), (FontLibraryViewModel::OperationProgress{"Adding pack...", 0, 2}));
    EXPECT_EQ(progress.last(), (FontLibraryViewModel::OperationProgress{"Adding pack...", 2, 2}));
    EXPECT_EQ(model.libraryPostScriptNames(), (QSet<QString>{"DejaVuSans", "DejaVuSansMono"}));

    const Font* mono = fontNamed(model, QStringLiteral("DejaVuSansMono"));
    const Font* sans = fontNamed(model, QStringLiteral("DejaVuSans"));
    ASSERT_TRUE(mono && sans);
    const Font monoFont = *mono;
    model.activateFont(monoFont);
    model.activateFont(*sans);
    model.noteRecentFont(monoFont.fileURL);
    model.noteRecentFont(sans->fileURL);
    ASSERT_TRUE(model.activatedFonts().contains(monoFont.fileURL));

    // Counting starts after the two activations above, so the notices they cause stay out and the
    // 1 expected below belongs to the update.
    int notified = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::activatedFontsChanged, &context,
                                         [&](const QVariant&) { ++notified; });
    const QUrl v2 = pack(QStringLiteral("grotesk-2.vantyr"),
                         {{"sans", "DejaVuSans.ttf"}, {"serif", "DejaVuSerif.ttf"}});
    // Moves the selection off the pack's folder. Otherwise the later check that the folder is
    // selected would hold even if the update had left the selection alone.
    model.setSelection(SidebarSelection::allFonts());
    LogCapture log;
    // The archive holds sans and serif, but just serif is asked for and mono is named as stale.
    // The sans folder must survive from the first install, which gives DejaVuSans and DejaVuSerif
    // afterwards.
    ASSERT_TRUE(install(model, v2, {entry("serif")}, {QStringLiteral("mono")}));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.app"),
                        QStringLiteral("pack: moved 1 folder(s) the pack no longer carries to the "
                                       "Trash, 0 could not be moved")),
              1);

    EXPECT_EQ(model.folders(), QList<QUrl>{folder});
    EXPECT_EQ(model.selection(), SidebarSelection::folder(folder));
    EXPECT_EQ(model.libraryPostScriptNames(), (QSet<QString>{"DejaVuSans", "DejaVuSerif"}));
    EXPECT_FALSE(QFile::exists(packsPath() + QStringLiteral("/Grotesk/mono")));
    // The folder goes to the desktop's Trash with its contents, under "files" in the data folder,
    // and so can be brought back.
    EXPECT_TRUE(
        QFile::exists(env().dataHome() + QStringLiteral("/Trash/files/mono/DejaVuSansMono.ttf")));
    // The model and the activation service each keep their own record of what is on, so both have
    // to have let go of the font.
    EXPECT_FALSE(model.activatedFonts().contains(monoFont.fileURL));
    EXPECT_FALSE(FontActivationService::shared().activatedFonts().contains(monoFont.fileURL));
    EXPECT_EQ(model.recentFontURLs(), QList<QUrl>{sans->fileURL});
    EXPECT_EQ(notified, 1);
    const QByteArray activated = readFile(dataFile(QStringLiteral("activated_fonts.json")));
    EXPECT_FALSE(activated.contains("DejaVuSansMono")) << activated.constData();
    // The quotes matter: DejaVuSans without them is also the beginning of DejaVuSansMono and would
    // match an entry that should be gone.
    EXPECT_TRUE(activated.contains("\"DejaVuSans\"")) << activated.constData();
    const QByteArray recent = readFile(dataFile(QStringLiteral("recent_fonts.json")));
    EXPECT_FALSE(recent.contains("DejaVuSansMono")) << recent.constData();
}

// While another operation shows progress nothing is touched; an empty request does nothing; a
// failing unpack after the stale folders went reports only its own message.
TEST_F(FontLibraryViewModelPacksTest, RefusalsAndFailures)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    const QUrl url = pack(QStringLiteral("p.vantyr"), {{"sans", "DejaVuSans.ttf"}});

    // Neither entries nor stale folders, so there is no work: no progress is shown and no error
    // either.
    model.installPack(url, {}, QStringLiteral("Grotesk"), QStringLiteral("grotesk"), {});
    EXPECT_FALSE(model.operationProgress());
    EXPECT_FALSE(model.errorMessage());

    // Set by hand in place of a real operation. Nothing ends it on its own, so it stays until the
    // test clears it below.
    model.setOperationProgress(FontLibraryViewModel::OperationProgress{"Importing fonts...", 0, 3});
    model.installPack(url, {entry("sans")}, QStringLiteral("Grotesk"), QStringLiteral("grotesk"),
                      {});
    EXPECT_EQ(
        model.errorMessage(),
        QStringLiteral("Wait for the current operation to finish, then open the pack again."));
    // The refusal must leave the running operation's progress as it was, not replace it with the
    // pack's.
    EXPECT_EQ(model.operationProgress()->title, QStringLiteral("Importing fonts..."));
    model.setOperationProgress(std::nullopt);
    model.setErrorMessage(std::nullopt);
    // An install that was started in spite of the refusal would write from a worker. Draining the
    // pool first makes the empty folder below mean that none was started.
    tasks::pool(tasks::Priority::userInitiated).waitForDone();
    EXPECT_TRUE(QDir(packsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // An earlier install with a folder the next version drops, then a pack that cannot be read.
    const QString earlier = packsPath() + QStringLiteral("/Earlier");
    // The marker file holds the pack's identifier. The folder is called "Earlier" while the
    // install below asks for "Grotesk", so the stale folder can be found only through the marker
    // and not through the folder's name.
    ASSERT_TRUE(writeFile(earlier + QStringLiteral("/.vantyrpack"), "grotesk"));
    ASSERT_TRUE(writeFile(earlier + QStringLiteral("/old/Old.txt"), "old"));
    const QString broken = env().path(QStringLiteral("Downloads/broken.vantyr"));
    ASSERT_TRUE(writeFile(broken, "not a zip"));
    // Made after the error text was cleared above, so it counts just what this install reports.
    QSignalSpy errors(&model, &FontLibraryViewModel::errorMessageChanged);
    model.installPack(FileURL::fromPath(broken), {entry("sans")}, QStringLiteral("Grotesk"),
                      QStringLiteral("grotesk"), {QStringLiteral("old")});
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }, 30000));
    // One signal means one message: the removal of the stale folder, which worked, must not add a
    // text of its own.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("Couldn't unpack: ")))
        << qPrintable(*model.errorMessage());
    // The stale folder is gone although the unpack failed, which shows that removing comes before
    // unpacking and is not undone.
    EXPECT_FALSE(QFile::exists(earlier + QStringLiteral("/old")));
    EXPECT_TRUE(model.folders().isEmpty());
}

// Only stale folders: they go, progress shows one step, the library is rebuilt and the
// selection stays. A source the user removed comes back with the next update.
TEST_F(FontLibraryViewModelPacksTest, StaleOnlyUpdatesAndRemovedSourcesComingBack)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_TRUE(install(model,
                        pack(QStringLiteral("p.vantyr"),
                             {{"sans", "DejaVuSans.ttf"}, {"serif", "DejaVuSerif.ttf"}}),
                        {entry("sans"), entry("serif")}, {}));
    // value(0) gives an empty URL when there is no source, so a wrong list shows up in the
    // comparisons below and not as an access past the end.
    const QUrl folder = model.folders().value(0);
    // A selection other than the pack's folder, to show that an update without new entries does
    // not take it over.
    model.setSelection(SidebarSelection::favorites());

    QList<FontLibraryViewModel::OperationProgress> progress;
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, [&] {
        if (model.operationProgress()) {
            progress.append(*model.operationProgress());
        }
    });
    // No archive is needed when nothing is unpacked, so the URL may be empty here.
    ASSERT_TRUE(install(model, QUrl(), {}, {QStringLiteral("serif")}));
    // The whole list is compared: one stale folder gives a total of 1, and 0 of 1 is the only step
    // shown before the progress is cleared.
    EXPECT_EQ(progress, (QList<FontLibraryViewModel::OperationProgress>{{"Adding pack...", 0, 1}}));
    EXPECT_EQ(model.selection(), SidebarSelection::favorites());
    EXPECT_EQ(model.libraryPostScriptNames(), QSet<QString>{"DejaVuSans"});

    // Removing a source also records its path as intentionally removed. The last check of this
    // test needs that record to be cleared again by the install.
    model.removeSource(folder);
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_TRUE(model.folders().isEmpty());
    ASSERT_TRUE(install(model, pack(QStringLiteral("p2.vantyr"), {{"mono", "DejaVuSansMono.ttf"}}),
                        {entry("mono")}, {}));
    // The second archive has another file name, yet its content lands in the same folder as
    // before, since the pack's name and identifier are unchanged.
    EXPECT_EQ(model.folders(), QList<QUrl>{folder});
    EXPECT_FALSE(
        PersistenceService::shared().intentionallyRemovedPaths.contains(FileURL::path(folder)));
}

// Prefixes end in "/": the fonts of "Sans" stay when the stale folder is "San"; with nothing to
// forget nothing is saved or posted. A saved activation that the start-up restore could not turn
// on again (a damaged file) is let go with its folder too.
TEST_F(FontLibraryViewModelPacksTest, ForgettingMatchesWholeFolders)
{
    const QUrl source =
        fontFolder(QStringLiteral("Lib"), {{"Sans/DejaVuSans.ttf", "DejaVuSans.ttf"}});
    const QString broken = FileURL::path(source) + QStringLiteral("/Sans/Broken.ttf");
    // This file exists, so the saved activation does not fail for want of a file: it fails because
    // the content is no font.
    ASSERT_TRUE(writeFile(broken, "not a font"));
    ASSERT_TRUE(writeFile(dataFile(QStringLiteral("activated_fonts.json")),
                          QStringLiteral(R"([{"path": "%1", "postScriptName": "Broken",
                                               "familyName": "Broken"}])")
                              .arg(broken)
                              .toUtf8()));
    FontLibraryViewModel& model = makeModel();
    // The model has begun its restore in the background. This signal tells that the restore has
    // reported, and the spy must be in place before the event loop runs again.
    QSignalSpy restored(&model, &FontLibraryViewModel::activatedFontsChanged);
    model.addFolder(source);
    ASSERT_TRUE(waitUntil([&] { return !model.allFontsCache().isEmpty(); }, 60000));
    // The scan and the restore end independently, so both are waited for. Before the restore has
    // reported, the set compared below could still hold paths that are merely pending.
    ASSERT_TRUE(waitUntil([&] { return restored.count() > 0; }, 10000));
    ASSERT_EQ(model.unrestoredActivationPaths, QSet<QString>{broken});
    const Font font = model.allFontsCache().first();
    model.activateFont(font);
    model.noteRecentFont(font.fileURL);
    // Writes the recent fonts now, so that no delayed save from the set-up is left for the part
    // under test.
    model.saveRecentFontsNow();
    int notified = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::activatedFontsChanged, &context,
                                         [&](const QVariant&) { ++notified; });
    QSignalSpy recents(&model, &FontLibraryViewModel::recentFontURLsChanged);
    // "…/San" is the beginning of "…/Sans/DejaVuSans.ttf" as text, but "…/San/" is not. A
    // comparison without the closing slash would forget the font here.
    model.forgetPackFonts(
        {FileURL::fromFolderPath(FileURL::path(source) + QStringLiteral("/San"))});
    EXPECT_TRUE(model.activatedFonts().contains(font.fileURL));
    EXPECT_EQ(model.unrestoredActivationPaths, QSet<QString>{broken});
    EXPECT_EQ(model.recentFontURLs(), QList<QUrl>{font.fileURL});
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(recents.count(), 0);

    // Now the folder itself is named: the active font, the activation that could not be restored
    // and the recent entry all lie under "…/Sans/" and go together, with one notice for all of
    // them.
    model.forgetPackFonts(
        {FileURL::fromFolderPath(FileURL::path(source) + QStringLiteral("/Sans"))});
    EXPECT_TRUE(model.activatedFonts().isEmpty());
    EXPECT_TRUE(model.unrestoredActivationPaths.isEmpty());
    EXPECT_TRUE(model.recentFontURLs().isEmpty());
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(readFile(dataFile(QStringLiteral("activated_fonts.json"))).contains("Broken"));
}

// The plan waits for a loaded library: at once when it is, after its scan otherwise (also when
// its sources hold no fonts), and at the time-out with a log line when the scan goes on.
TEST_F(FontLibraryViewModelPacksTest, WaitsForTheLibraryScan)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    QObject context;
    bool ready = false;
    // The first argument is a time-out in seconds. The object is the caller on whose behalf the
    // callback runs, and the callback is dropped once that object is gone.
    model.waitForLibraryScan(20, &context, [&] { ready = true; });
    EXPECT_FALSE(ready); // always later
    ASSERT_TRUE(waitUntil([&] { return ready; }, 2000));

    const QUrl empty = FileURL::fromFolderPath(env().path(QStringLiteral("Empty")));
    QDir().mkpath(FileURL::path(empty));
    ready = false;
    model.addFolder(empty);
    // addFolder() marks the scan as running before it returns, so the wait below cannot take the
    // library as loaded.
    ASSERT_TRUE(model.isScanningLibrary());
    QElapsedTimer timer;
    timer.start();
    model.waitForLibraryScan(20, &context, [&] { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }, 15000));
    // Below the 20 s given above, so the callback came from the end of the scan and not from the
    // time-out.
    EXPECT_LT(timer.elapsed(), 15000);

    // A scan held up behind busy workers: the wait ends at its time-out.
    QThreadPool& pool = tasks::pool(tasks::Priority::userInitiated);
    // Shared with the jobs, so the semaphore lives until the last of them has returned, even if
    // the test ends early.
    const auto gate = std::make_shared<QSemaphore>();
    // One blocked job for each thread the pool may use. With a single thread left free the scan
    // could run and finish before the time-out was seen.
    const int workers = pool.maxThreadCount();
    for (int i = 0; i < workers; ++i) {
        pool.start([gate] { gate->acquire(); });
    }
    LogCapture log;
    ready = false;
    model.rebuildFontCache();
    ASSERT_TRUE(model.isScanningLibrary());
    // A time-out of 0 s ends the wait on the next turns of the event loop, while the scan is still
    // queued behind the blocked workers.
    model.waitForLibraryScan(0, &context, [&] { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }, 5000));
    // Shows that the callback came although the scan had not ended.
    EXPECT_TRUE(model.isScanningLibrary());
    // One permit for each blocked job. With fewer, some workers would stay blocked and the pool
    // could not be drained.
    gate->release(workers);
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.app"),
                        QStringLiteral("pack: library scan didn't finish in 0s — the plan "
                                       "may be inaccurate")),
              1);

    // Nothing reaches a caller that is gone, not even after what was queued before.
    auto gone = std::make_unique<QObject>();
    bool called = false;
    // No scan is running at this point, so the callback would be due at once and is merely waiting
    // for its turn in the event loop when the caller is destroyed.
    model.waitForLibraryScan(20, gone.get(), [&] { called = true; });
    gone.reset();
    bool later = false;
    // Queued after the wait's own call. Once this timer has fired, a callback that was still to
    // come would have had its turn, so checking for its absence means something.
    QTimer::singleShot(0, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }, 2000));
    EXPECT_FALSE(called);
}
