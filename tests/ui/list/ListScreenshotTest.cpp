#include "ListTestSupport.h"

#include "../app/ScreenshotSupport.h"
#include "persistence/TextPreset.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListModeHost.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the list with an expanded family in both languages, over a library of the Debian
// fonts the tests install. Each picture is also checked: rows are there, every preview on screen
// has ink and is not cut at its sides, the fonts of the expanded family sit indented under it,
// and the header shows its titles and the sort chevron.
class ListScreenshot : public ListTest {
protected:
    // The queued reloads and row layouts have run, and every preview they ask for is drawn.
    static bool previewsDrawn(ListTableView& table)
    {
        return waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents();
                return previewsReady(table);
            },
            20000);
    }

    static bool previewsReady(ListTableView& table)
    {
        const int cell = table.header()->sectionSize(ListCoordinator::previewColumn);
        for (const int row : table.visibleRows()) {
            const auto preview =
                ListCellDelegate::previewFor(table.coordinator(), row, &table, cell);
            if (preview && !preview->placeholder && !table.previewLine(preview->key)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ListScreenshot, ExpandedFamilyInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QList<Font> fonts = debianFonts();
    ASSERT_GT(fonts.size(), 40);
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        Preferences::shared().setValue("detailPanelWidth", 0.0);
        MainWindow window;
        window.resize(1400, 900);
        FontLibraryViewModel& model = window.content()->viewModel();
        model.setFonts(fonts);
        model.applyFilters();
        ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
        model.setPreviewText(QString());
        model.setViewMode(ViewMode::list);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* host = window.findChild<ListModeHost*>();
        ASSERT_NE(host, nullptr);
        ASSERT_NE(host->list(), nullptr);
        ListTableView& table = host->list()->table();
        ListCoordinator& c = host->list()->coordinator();
        ASSERT_TRUE(waitUntil([&] { return c.rowCountAll() > 10; }));

        // The second family of several styles opens below its row.
        QString expanded;
        int familiesWithStyles = 0;
        for (int row = 0; row < c.rowCountAll() && expanded.isEmpty(); ++row) {
            if (c.entry(row)->count >= 3 && ++familiesWithStyles == 2) {
                expanded = *c.familyName(row);
            }
        }
        ASSERT_FALSE(expanded.isEmpty());
        c.toggleExpanded(expanded);
        const int familyRow = *c.rowForFontID(c.targetFonts(Font(), expanded).first().id());
        // One of its styles selected, to show the selection.
        model.setSelectedFonts({*c.font(familyRow + 2)});
        ASSERT_TRUE(previewsDrawn(table));
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(image.save(screenshotFolder() + QStringLiteral("/list-%1.png").arg(language)));

        const QPoint origin = table.viewport()->mapTo(&window, QPoint(0, 0));
        const QRect viewport(origin, table.viewport()->size());
        const QList<int> rows = table.visibleRows();
        ASSERT_GE(rows.size(), 10);
        const int previewX = table.columnViewportPosition(ListCoordinator::previewColumn);
        const int previewWidth = table.header()->sectionSize(ListCoordinator::previewColumn);
        for (const int row : rows) {
            SCOPED_TRACE(qPrintable(c.cellText(row, ListCoordinator::nameColumn)));
            const QRect r = table.rowRect(row).translated(origin);
            if (!viewport.contains(r)) {
                continue;
            }
            const QRect preview(origin.x() + previewX, r.top(), previewWidth, r.height());
            EXPECT_GT(darkPixelsIn(image, preview.adjusted(12, 4, -12, -4)), 20);
            // Nothing runs into the cell's side margins: long samples end in an ellipsis.
            EXPECT_EQ(darkPixelsIn(image, QRect(preview.left(), r.top(), 8, r.height())), 0);
            EXPECT_EQ(darkPixelsIn(image, QRect(preview.right() - 8, r.top(), 8, r.height())), 0);
            // The name is there, and a font of the expanded family is indented under it.
            const int nameX =
                origin.x() + table.columnViewportPosition(ListCoordinator::nameColumn);
            const bool child = c.entry(row)->kind == ListCoordinator::Entry::Kind::child;
            EXPECT_GT(darkPixelsIn(image, QRect(nameX, r.top(), 160, r.height())), 10);
            EXPECT_EQ(darkPixelsIn(image, QRect(nameX, r.top(), child ? 34 : 10, r.height())), 0);
        }
        // The family's fonts follow its row.
        EXPECT_EQ(c.entry(familyRow + 1)->kind, ListCoordinator::Entry::Kind::child);
        // The header's titles and the name column's chevron.
        FlatHeaderView* header = table.flatHeader();
        const QPoint headerOrigin = header->viewport()->mapTo(&window, QPoint(0, 0));
        const QRect nameTitle =
            header->sectionRect(ListCoordinator::nameColumn).translated(headerOrigin);
        EXPECT_GT(darkPixelsIn(image, nameTitle.adjusted(8, 10, 0, -2)), 10);
        ASSERT_TRUE(header->chevronOrigin(ListCoordinator::nameColumn));
        const QPointF chevron = *header->chevronOrigin(ListCoordinator::nameColumn) + headerOrigin;
        EXPECT_GT(darkPixelsIn(image, QRect(int(chevron.x()) - 1, int(chevron.y()) - 4, 10, 8)), 0);

        // The long sample at the smallest size: each row shows the start of the text in its own
        // font, cut with "…" inside the cell.
        const QList<TextPreset>& presets = TextPreset::defaultPresets();
        model.applyPreset(*std::find_if(presets.begin(), presets.end(), [](const TextPreset& p) {
            return p.languageCode == QLatin1String("LG");
        }));
        model.setFontSize(PreviewSettings::smallestFontSize);
        ASSERT_TRUE(previewsDrawn(table));
        const QImage longSample = window.grab().toImage();
        EXPECT_TRUE(longSample.save(screenshotFolder() +
                                    QStringLiteral("/list-long-%1.png").arg(language)));
        for (const int row : table.visibleRows()) {
            SCOPED_TRACE(qPrintable(c.cellText(row, ListCoordinator::nameColumn)));
            const QRect r = table.rowRect(row).translated(origin);
            // (A font without Cyrillic shows the sample greyed in the interface font.)
            if (!viewport.contains(r) ||
                ListCellDelegate::previewFor(c, row, &table)->placeholder) {
                continue;
            }
            const QRect preview(origin.x() + previewX, r.top(), previewWidth, r.height());
            // Ink up to the cell's end, where the ellipsis is, and none in its margins.
            EXPECT_GT(darkPixelsIn(longSample, QRect(preview.left() + 12, r.top(), 60, r.height())),
                      20);
            EXPECT_GT(
                darkPixelsIn(longSample, QRect(preview.right() - 40, r.top(), 28, r.height())), 0);
            EXPECT_EQ(darkPixelsIn(longSample, QRect(preview.left(), r.top(), 8, r.height())), 0);
            EXPECT_EQ(darkPixelsIn(longSample, QRect(preview.right() - 8, r.top(), 8, r.height())),
                      0);
        }
    }
}
