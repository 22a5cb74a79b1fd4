/*
 * Runs a real library model against the shared auto-activation service and checks what passes
 * between them. The model supplies its fonts, the paths that carry user marks, and the folders
 * that are managed or to be skipped; the service turns the library into an index that its
 * responder hands out in snapshots. Index updates come after a delay, so the tests wait for a
 * state instead of checking straight after a change. The service is shared by the whole process,
 * so each test resets it at both ends and sets the socket path before switching it on.
 */
#include "LibraryModelTestSupport.h"

#include "autoactivation/AutoActivationService.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Each rebuild hands auto-activation the library, the marked paths and the program's folders.
TEST_F(LibraryModelTest, RebuildsHandAutoActivationTheLibraryAndWhatCarriesUserData)
{
    AutoActivationService::resetSharedForTesting();
    AutoActivationService& service = AutoActivationService::shared();
    service.responder().socketPath = env().path(QStringLiteral("test.sock"));
    service.setEnabled(true);

    const QUrl fonts = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                            {"Serif.ttf", "DejaVuSerif.ttf"},
                                            {"Mono.ttf", "DejaVuSansMono.ttf"}});
    const QUrl paused = fontFolder("Paused", {{"Bold.ttf", "DejaVuSans-Bold.ttf"}});
    // The paused folder is added through a link, so that both the link and the folder it leads to
    // must turn up among the skipped ones.
    const QString link = env().path("PausedLink");
    ASSERT_TRUE(QFile::link(FileURL::path(paused), link));
    const QUrl linked = FileURL::fromFolderPath(link);
    FontLibraryViewModel& model = makeModel();
    model.addFolder(fonts);
    model.addFolder(linked);
    model.togglePausedSource(linked);
    ASSERT_TRUE(waitForLibrary(model));

    const QUrl sans = FileURL::fromPath(env().path("Fonts/Sans.ttf"));
    const QUrl serif = FileURL::fromPath(env().path("Fonts/Serif.ttf"));
    model.toggleFavorite(sans);
    const std::optional<Tag> tag = model.createTag("Body");
    ASSERT_TRUE(tag);
    // The sans font is now both a favourite and tagged, yet its path appears once in the marked
    // set.
    model.toggleTag(tag->id, {model.fontsByURL().value(serif), model.fontsByURL().value(sans)});
    EXPECT_EQ(model.currentMarkedPaths(),
              (QSet<QString>{FileURL::path(sans), FileURL::path(serif)}));

    PersistenceService& persistence = PersistenceService::shared();
    const FontLibraryViewModel::ManagedAndSkippedFolders folders = model.managedAndSkippedFolders();
    EXPECT_EQ(folders.managed,
              (QList<QUrl>{persistence.importedFontsFolderURL(), persistence.packsFolderURL()}));
    EXPECT_EQ(folders.skipped, (QList<QUrl>{persistence.googleFontsFolderURL(), linked, paused}));
    EXPECT_TRUE(QFileInfo::exists(FileURL::path(persistence.packsFolderURL())));

    // The library as last rebuilt reaches the index, debounced.
    QSignalSpy indexed(&service, &AutoActivationService::indexUpdated);
    model.rebuildFontCache();
    ASSERT_TRUE(waitForLibrary(model));
    // A signal alone is not enough: another rebuild may still be waiting, and the snapshot should
    // be taken after the last one.
    ASSERT_TRUE(
        waitUntil([&] { return !indexed.isEmpty() && !service.isRebuildPending(); }, 20000));
    const AutoActivationIndex index = service.responder().copySnapshot().index.get();
    // The index keys are PostScript names in lower case.
    EXPECT_TRUE(index.byPostScript.contains("dejavusans"));
    EXPECT_TRUE(index.byPostScript.contains("dejavusansmono"));
    EXPECT_FALSE(index.byPostScript.contains("dejavusans-bold"))
        << "a paused source is not scanned";
    AutoActivationService::resetSharedForTesting();
}

// At a start the service is switched on and the store reports before the library has been
// read: one index is made ready, from the library, and built only when first asked for. An empty
// library makes none, and each later change makes a new one.
TEST_F(LibraryModelTest, AStartBuildsTheAutoActivationIndexOnceFromTheReadLibrary)
{
    const auto launch = [this]() -> std::pair<FontLibraryViewModel*, AutoActivationService*> {
        AutoActivationService::resetSharedForTesting();
        FontLibraryViewModel& model = makeModel();
        AutoActivationService& service = AutoActivationService::shared();
        service.responder().socketPath = env().path(QStringLiteral("test.sock"));
        // This is emptied before start(), so that the service has no watcher to launch in the
        // test.
        service.startAdobeWatcher = {};
        service.start();
        return {&model, &service};
    };
    // The order matters: the library has to be read and the background work finished before the
    // absence of a pending rebuild means anything.
    const auto settled = [](FontLibraryViewModel& model, AutoActivationService& service) {
        if (!waitForLibrary(model)) {
            return false;
        }
        settleBackgroundWork();
        return waitUntil([&service] { return !service.isRebuildPending(); });
    };

    auto [empty, emptyService] = launch();
    ASSERT_TRUE(settled(*empty, *emptyService));
    EXPECT_EQ(emptyService->indexUpdateCount(), 0);
    EXPECT_EQ(emptyService->responder().copySnapshot().index.get(), AutoActivationIndex::empty());

    empty->addFolder(fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                          {"Serif.ttf", "DejaVuSerif.ttf"},
                                          {"Mono.ttf", "DejaVuSansMono.ttf"}}));
    // Three fonts arriving with one folder make one update, not one for each file.
    ASSERT_TRUE(waitUntil([&] { return emptyService->indexUpdateCount() == 1; }, 20000));
    ASSERT_TRUE(settled(*empty, *emptyService));

    restart();
    auto [model, service] = launch();
    // The scan must still be running here, or the test would not show that the service started
    // before the library was read.
    ASSERT_TRUE(model->isScanningLibrary());
    ASSERT_TRUE(settled(*model, *service));
    EXPECT_EQ(service->indexUpdateCount(), 1);
    // This has to be checked before the next line, because get() is what builds the index and
    // raises the count from 0 to 1.
    EXPECT_EQ(service->indexBuildCount(), 0) << "nothing has asked for the index yet";
    EXPECT_EQ(service->responder().copySnapshot().index.get().byPostScript.size(), 3);
    EXPECT_EQ(service->indexBuildCount(), 1);

    // The file goes into a folder that is already a source, so a rebuild alone takes the index
    // from three names to four.
    ASSERT_TRUE(copyFont("DejaVuSans-Bold.ttf", env().path("Fonts/Bold.ttf")));
    model->rebuildFontCache();
    ASSERT_TRUE(waitUntil(
        [&] { return service->responder().copySnapshot().index.get().byPostScript.size() == 4; },
        20000));
    // The start made one update and the new file at least one more; the exact number is left open.
    EXPECT_GE(service->indexUpdateCount(), 2);
    AutoActivationService::resetSharedForTesting();
}
