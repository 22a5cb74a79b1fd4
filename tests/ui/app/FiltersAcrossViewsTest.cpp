// The filters are one set for the library and the Google Fonts catalogue: what the Filters popover
// and the strip under the toolbar show as chosen is what each list is filtered by, whichever view
// they were chosen in and however often the sidebar switches between them. Real windows, clicks at
// the controls; the shipped catalogue, its file addresses moved to a closed port of this machine.
#include "ShellTestSupport.h"

#include "googlefonts/GoogleFontFacets.h"
#include "googlefonts/GoogleFontsService.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GoogleCatalogArea.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/sidebar/GoogleFontsRow.h"

#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::clickThroughWindow;
using vantyr::testing::waitUntil;

namespace {

class FiltersAcrossViews : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GoogleFontsService::resetSharedForTesting();
        writeOfflineCatalogue();
        // One sans serif and one serif family.
        const QString root = env().path(QStringLiteral("Sources"));
        QDir().mkpath(root);
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                        QLatin1String(name),
                                    root + QLatin1Char('/') + QLatin1String(name)));
        }
        openWindow(root);
    }

    // The main window, its library the source folder `root` (none: the folder it has kept).
    void openWindow(const QString& root = QString())
    {
        view = nullptr;
        window.reset();
        window = std::make_unique<MainWindow>();
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        if (!root.isEmpty()) {
            model().addFolder(FileURL::fromFolderPath(root));
        }
        view = window->findChild<FontGridView*>();
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil(
            [&] {
                return view->grid()->families().size() == 2 && model().isFilteringIdle() &&
                       model().filterCounts().total == 2;
            },
            60000));
    }

    void TearDown() override
    {
        window.reset();
        GoogleFontsService::resetSharedForTesting();
        ShellTest::TearDown();
    }

    FontLibraryViewModel& model() { return window->content()->viewModel(); }

    // The Filters popover, opened with a click on the toolbar's button.
    FilterPopoverContent* openFilters()
    {
        if (!view->showFilterPopover()) {
            clickThroughWindow(view->filterButton());
        }
        if (!waitUntil([&] {
                return view->showFilterPopover() && view->filterPopover() &&
                       view->filterPopover()->isVisible();
            })) {
            return nullptr;
        }
        return qobject_cast<FilterPopoverContent*>(view->filterPopover()->content());
    }

    bool closeFilters()
    {
        if (view->showFilterPopover()) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : window.get(),
                            Qt::Key_Escape);
        }
        return waitUntil([&] { return !view->showFilterPopover(); });
    }

    // Chooses (or leaves) the chip `key` in the Filters popover with a click, and closes it.
    bool clickChip(const QString& key)
    {
        FilterPopoverContent* content = openFilters();
        if (!content || !content->chip(key) ||
            !waitUntil([&] { return content->chip(key)->isEnabled(); })) {
            return false;
        }
        const bool was = content->isChipSelected(key);
        clickThroughWindow(content->chip(key));
        if (!waitUntil([&] { return content->isChipSelected(key) != was; })) {
            return false;
        }
        return closeFilters();
    }

    // The titles of the strip's chips under the toolbar.
    QStringList stripChips() const
    {
        QStringList titles;
        if (view->filterPanel()->isVisible()) {
            for (PaintedButton* chip : view->filterPanel()->chips()) {
                titles << chip->text();
            }
        }
        return titles;
    }

    GoogleCatalogArea* showCatalogue()
    {
        auto* row = window->findChild<GoogleFontsRow*>();
        if (!row) {
            return nullptr;
        }
        clickThroughWindow(row);
        GoogleCatalogArea* area = nullptr;
        waitUntil([&] {
            area = window->findChild<GoogleCatalogArea*>();
            return area && area->isVisible() && !area->grid()->googleFonts().isEmpty();
        });
        return area && area->isVisible() ? area : nullptr;
    }

    bool showLibrary()
    {
        auto* allFonts = window->findChild<QWidget*>(QStringLiteral("sidebarAllFontsRow"));
        if (!allFonts) {
            return false;
        }
        clickThroughWindow(allFonts);
        return waitUntil([&] {
            return model().selection().kind == SidebarSelection::Kind::allFonts &&
                   view->grid()->isVisible() && model().isFilteringIdle();
        });
    }

    // Whether the catalogue's grid shows exactly the families of `categories` (all of them for
    // none), as many as the popover's count for them says.
    static bool catalogueShows(const GoogleCatalogArea* area, FontLibraryViewModel& model,
                               const QSet<FontCategory>& categories)
    {
        const QList<GoogleFont>& shown = area->grid()->googleFonts();
        int expected = 0;
        for (const GoogleFont& font : GoogleFontsService::shared().families()) {
            expected += categories.isEmpty() || categories.contains(fontCategory(font));
        }
        return shown.size() == expected && model.googleFilterCounts().total == expected &&
               std::all_of(shown.begin(), shown.end(), [&](const GoogleFont& font) {
                   return categories.isEmpty() || categories.contains(fontCategory(font));
               });
    }

    bool libraryShows(const QStringList& families) const
    {
        QStringList names;
        for (const FontFamily& family : view->grid()->families()) {
            names << family.name;
        }
        return names == families;
    }

    std::unique_ptr<MainWindow> window;
    FontGridView* view = nullptr;
};

} // namespace

TEST_F(FiltersAcrossViews, ACategoryChosenInEitherViewFiltersBothOnEverySwitch)
{
    const QSet<FontCategory> serif{FontCategory::serif};
    const QSet<FontCategory> sans{FontCategory::sansSerif};

    // The catalogue seen once, as it is, before any filter.
    GoogleCatalogArea* area = showCatalogue();
    ASSERT_TRUE(area);
    ASSERT_TRUE(waitUntil([&] { return catalogueShows(area, model(), {}); }));
    ASSERT_TRUE(showLibrary());

    // Chosen in the library, as a user tries them: Sans, Sans and Serif, then Serif alone. The
    // library shows its serif family, and so does the catalogue.
    ASSERT_TRUE(clickChip(QStringLiteral("category:sansSerif")));
    ASSERT_TRUE(waitUntil([&] { return libraryShows({QStringLiteral("DejaVu Sans")}); }));
    ASSERT_TRUE(clickChip(QStringLiteral("category:serif")));
    ASSERT_TRUE(waitUntil([&] {
        return libraryShows({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")});
    }));
    ASSERT_TRUE(clickChip(QStringLiteral("category:sansSerif")));
    ASSERT_TRUE(waitUntil([&] { return libraryShows({QStringLiteral("DejaVu Serif")}); }));
    EXPECT_EQ(stripChips(), QStringList{QStringLiteral("Serif")});
    area = showCatalogue();
    ASSERT_TRUE(area);
    EXPECT_EQ(stripChips(), QStringList{QStringLiteral("Serif")});
    EXPECT_TRUE(waitUntil([&] { return catalogueShows(area, model(), serif); }))
        << area->grid()->googleFonts().size() << " families shown, the first "
        << area->grid()->googleFonts().value(0).family.toStdString();
    FilterPopoverContent* content = openFilters();
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->isChipSelected(QStringLiteral("category:serif")));
    EXPECT_EQ(content->statusText().toStdString(),
              QStringLiteral("Shown %1").arg(area->grid()->googleFonts().size()).toStdString());
    ASSERT_TRUE(closeFilters());

    // Back and forth: each view keeps showing what the chip says.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(showLibrary());
        EXPECT_TRUE(waitUntil([&] { return libraryShows({QStringLiteral("DejaVu Serif")}); }));
        EXPECT_EQ(stripChips(), QStringList{QStringLiteral("Serif")});
        area = showCatalogue();
        ASSERT_TRUE(area);
        EXPECT_TRUE(waitUntil([&] { return catalogueShows(area, model(), serif); }));
    }

    // Chosen in the catalogue: Sans Serif instead of Serif, in both views.
    ASSERT_TRUE(clickChip(QStringLiteral("category:serif")));
    EXPECT_TRUE(waitUntil([&] { return catalogueShows(area, model(), {}); }));
    EXPECT_TRUE(stripChips().isEmpty());
    ASSERT_TRUE(clickChip(QStringLiteral("category:sansSerif")));
    EXPECT_TRUE(waitUntil([&] { return catalogueShows(area, model(), sans); }));
    EXPECT_EQ(stripChips(), QStringList{QStringLiteral("Sans")});
    ASSERT_TRUE(showLibrary());
    EXPECT_TRUE(waitUntil([&] { return libraryShows({QStringLiteral("DejaVu Sans")}); }));
    EXPECT_EQ(stripChips(), QStringList{QStringLiteral("Sans")});

    // The strip's chip takes it away in the catalogue too.
    area = showCatalogue();
    ASSERT_TRUE(area);
    ASSERT_TRUE(waitUntil([&] { return stripChips().size() == 1; }));
    clickThroughWindow(view->filterPanel()->chips().first());
    EXPECT_TRUE(waitUntil([&] { return catalogueShows(area, model(), {}); }));
    ASSERT_TRUE(showLibrary());
    EXPECT_TRUE(waitUntil([&] {
        return libraryShows({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")});
    }));
}

// The window as the user sees it with Serif chosen in the library and the catalogue opened, in
// both languages: the strip names the category and the catalogue shows its serif families.
TEST_F(FiltersAcrossViews, ScreenshotsOfTheCatalogueFilteredFromTheLibrary)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        openWindow();
        ASSERT_TRUE(clickChip(QStringLiteral("category:serif")));
        GoogleCatalogArea* area = showCatalogue();
        ASSERT_TRUE(area);
        ASSERT_TRUE(
            waitUntil([&] { return catalogueShows(area, model(), {FontCategory::serif}); }));
        // Offline, each card on screen ends with its family's name and "Retry".
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<NativeCardItem*> cards = area->grid()->boundCards().values();
                return !cards.isEmpty() &&
                       std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
                           return static_cast<GoogleCardItem*>(card)->displayState() ==
                                  GoogleCardItem::DisplayState::failed;
                       });
            },
            60000));
        vantyr::testing::flushBeforeGrab();
        vantyr::testing::saveScreenshot(window->grab().toImage(),
                                        QStringLiteral("google-catalogue-serif-%1").arg(language));
    }
}
