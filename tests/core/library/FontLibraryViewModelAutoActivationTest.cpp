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
    ASSERT_TRUE(
        waitUntil([&] { return !indexed.isEmpty() && !service.isRebuildPending(); }, 20000));
    const AutoActivationIndex index = service.responder().copySnapshot().index;
    EXPECT_TRUE(index.byPostScript.contains("dejavusans"));
    EXPECT_TRUE(index.byPostScript.contains("dejavusansmono"));
    EXPECT_FALSE(index.byPostScript.contains("dejavusans-bold"))
        << "a paused source is not scanned";
    AutoActivationService::resetSharedForTesting();
}
