/*
 * Feeds a small hand-made catalogue into the shared GoogleFontsService and checks what the library
 * model lists from it. The service signals the model, and the model then filters and sorts the
 * families when filteredGoogleFonts() is asked. Selection, sort mode and direction are set on the
 * model before the list is read, and favourites are matched through the local file a family would
 * have.
 */
#include "LibraryModelTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

GoogleFont catalogueFamily(const char* name, qint64 popularity, const char* file)
{
    GoogleFont font;
    font.family = QString::fromUtf8(name);
    font.category = QStringLiteral("Sans Serif");
    font.subsets = {QStringLiteral("latin")};
    font.weights = {QStringLiteral("regular")};
    font.popularity = popularity;
    // The URL's path ends in the same opaque.ttf for every family, and the font's own file name
    // stands after the "#". The test below expects that name for the local file.
    font.staticFiles = {
        QUrl(QStringLiteral("https://example.com/s/opaque.ttf#") + QString::fromUtf8(file))};
    return font;
}

class ModelGoogleFontsTest : public LibraryModelTest {};

} // namespace

// The catalogue list, its sort and its filters read what the Google Fonts service publishes.
TEST_F(ModelGoogleFontsTest, TheCatalogueListShowsTheServicesCatalogue)
{
    FontLibraryViewModel& model = makeModel();
    QSignalSpy changed(&model, &FontLibraryViewModel::googleCatalogChanged);
    EXPECT_TRUE(model.filteredGoogleFonts().isEmpty());

    GoogleFontsCatalog catalog;
    catalog.families = {catalogueFamily("Rare", 10, "Rare-Regular.ttf"),
                        catalogueFamily("Common", 5000, "Common-Regular.ttf"),
                        catalogueFamily("Middle", 300, "Middle-Regular.ttf")};
    GoogleFontsService& service = GoogleFontsService::shared();
    service.apply(catalog);
    // No event loop runs between apply() and this check, so the signal has to come from within
    // apply().
    EXPECT_EQ(changed.size(), 1);

    model.setSelection(SidebarSelection::googleFonts());
    model.setActiveSortMode(FontSortMode::popularity);
    model.setActiveSortAscending(false);
    QStringList names;
    for (const GoogleFont& font : model.filteredGoogleFonts()) {
        names.append(font.family);
    }
    EXPECT_EQ(names, (QStringList{"Common", "Middle", "Rare"}));
    EXPECT_EQ(model.googleFilterCounts().total, 3);

    // A favourite downloaded file of a family keeps that family under "favourites only".
    const QList<QUrl> middleFiles = service.localFileURLs(catalog.families[2]);
    ASSERT_EQ(middleFiles.size(), 1);
    EXPECT_EQ(FileURL::lastPathComponent(middleFiles.first()), "Middle-Regular.ttf");
    model.setFavoriteFonts({middleFiles.first()});
    model.setFavoritesOnly(true);
    ASSERT_EQ(model.filteredGoogleFonts().size(), 1);
    EXPECT_EQ(model.filteredGoogleFonts().first().family, "Middle");
}
