#include "ListTestSupport.h"

#include "basics/FileURL.h"
#include "fonts/FontTransfer.h"
#include "persistence/TextPreset.h"
#include "support/WindowClicks.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListColumns.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
QPoint rowPoint(ListTableView& table, int row)
{
    const QRect r = table.rowRect(row);
    return QPoint(table.columnViewportPosition(ListCoordinator::nameColumn) + 20, r.center().y());
}

void clickRow(ListTableView& table, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, rowPoint(table, row));
}

// A click on a column's title, where the user clicks.
void clickTitle(FlatHeaderView* header, int column)
{
    clickThroughWindow(header->viewport(), header->sectionRect(column).center());
}

QStringList names(const QList<Font>& fonts)
{
    QStringList result;
    for (const Font& f : fonts) {
        result << f.familyName + QLatin1Char('/') + f.styleName;
    }
    return result;
}
} // namespace

TEST_F(ListTest, RowsFollowTheModelThroughAddsRemovalsSortsAndExpansion)
{
    // Families 0..9; every third has three fonts.
    auto members = [](int i) { return i % 3 == 0 ? 3 : 1; };
    showFonts(makeFonts(10, members));
    makeList();
    QAbstractItemModelTester tester(&coordinator(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(coordinator().rowCount(), 10);
    EXPECT_EQ(rowNames().first(), QStringLiteral("P:Family 000"));

    // Expanding: the family's fonts follow its row, the first font too.
    coordinator().toggleExpanded(QStringLiteral("Family 003"));
    // (The model orders a family's fonts by style name.)
    EXPECT_EQ(rowNames().mid(3, 5),
              QStringList({"P:Family 003", "C:Bold", "C:Italic", "C:Regular", "P:Family 004"}));
    EXPECT_TRUE(table().isExpanded(coordinator().index(3, 0)));
    // Stripes: a family by its place among the families, its fonts from their own first.
    QList<bool> zebra;
    for (int row = 3; row < 8; ++row) {
        zebra << coordinator().entry(row)->zebraEven;
    }
    EXPECT_EQ(zebra, QList<bool>({false, true, false, true, true}));

    // Alt expands every family of two or more fonts; Alt on an expanded one collapses all.
    coordinator().toggleExpanded(QStringLiteral("Family 000"), Qt::AltModifier);
    EXPECT_EQ(coordinator().expandedFamilies(),
              QSet<QString>({"Family 000", "Family 003", "Family 006", "Family 009"}));
    EXPECT_EQ(coordinator().rowCountAll(), 10 + 4 * 3);
    coordinator().toggleExpanded(QStringLiteral("Family 006"), Qt::AltModifier);
    EXPECT_TRUE(coordinator().expandedFamilies().isEmpty());
    EXPECT_EQ(coordinator().rowCountAll(), 10);

    // Added and removed families, and a new order, rebuild the rows.
    coordinator().toggleExpanded(QStringLiteral("Family 003"));
    showFonts(makeFonts(14, members));
    ASSERT_TRUE(waitUntil([&] { return coordinator().rowCount() == 14; }));
    EXPECT_EQ(coordinator().rowCountAll(), 14 + 3);
    showFonts(makeFonts(5, members));
    ASSERT_TRUE(waitUntil([&] { return coordinator().rowCount() == 5; }));
    model->setSortAscending(false);
    ASSERT_TRUE(waitUntil([&] { return rowNames().first() == QStringLiteral("P:Family 004"); }));
    EXPECT_EQ(rowNames(),
              QStringList({"P:Family 004", "P:Family 003", "C:Bold", "C:Italic", "C:Regular",
                           "P:Family 002", "P:Family 001", "P:Family 000"}));
    // The family stays open across the rebuild, and the table shows its fonts.
    EXPECT_TRUE(table().isExpanded(coordinator().index(1, 0)));
}

TEST_F(ListTest, OnlyChangesOfTheRowsRebuildThem)
{
    showFonts(makeFonts(20));
    makeList();
    const int rebuilds = coordinator().rebuildCount();
    const Font first = *coordinator().font(0);
    model->setSelectedFonts({first});
    model->setFavorite(true, {first});
    model->setPreviewText(QStringLiteral("Hamburgefonstiv"));
    settle();
    list->updateFromModel();
    EXPECT_EQ(coordinator().rebuildCount(), rebuilds);
    EXPECT_TRUE(coordinator().isRowSelected(0));
    EXPECT_EQ(coordinator().previewText(0), QStringLiteral("Hamburgefonstiv"));

    // A forced reload rebuilds even when nothing changed.
    coordinator().reload(true);
    EXPECT_EQ(coordinator().rebuildCount(), rebuilds + 1);
    showFonts(makeFonts(21));
    ASSERT_TRUE(waitUntil([&] { return coordinator().rowCount() == 21; }));
    EXPECT_GT(coordinator().rebuildCount(), rebuilds + 1);
}

TEST_F(ListTest, ClicksWriteTheLibrarySelection)
{
    showFonts(makeFonts(8, [](int i) { return i == 2 ? 2 : 1; }));
    makeList();
    coordinator().toggleExpanded(QStringLiteral("Family 002"));
    settle();
    // Rows: 0 F0, 1 F1, 2 F2 (its Bold), 3 F2/Bold, 4 F2/Regular, 5 F3, ...
    ASSERT_EQ(coordinator().rowCountAll(), 10);

    // Shift before any plain click selects the clicked font alone.
    clickRow(table(), 1, Qt::ShiftModifier);
    EXPECT_EQ(names(model->selectedFonts()), QStringList({"Family 001/Regular"}));
    clickRow(table(), 5);
    EXPECT_EQ(names(model->selectedFonts()), QStringList({"Family 003/Regular"}));
    EXPECT_TRUE(coordinator().isRowSelected(5));
    // From the anchor up to the clicked row, in row order; the family row and its first font
    // row add that font once.
    clickRow(table(), 1, Qt::ShiftModifier);
    EXPECT_EQ(names(model->selectedFonts()),
              QStringList({"Family 001/Regular", "Family 002/Bold", "Family 002/Regular",
                           "Family 003/Regular"}));
    EXPECT_EQ(coordinator().selectionAnchorID(), coordinator().font(5)->id());
    // Ctrl adds and removes one font.
    clickRow(table(), 7, Qt::ControlModifier);
    EXPECT_EQ(model->selectedFonts().size(), 5);
    clickRow(table(), 7, Qt::ControlModifier);
    EXPECT_EQ(model->selectedFonts().size(), 4);
    // A click below the last row changes nothing.
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {},
                      QPoint(200, table().viewport()->height() - 2));
    EXPECT_EQ(model->selectedFonts().size(), 4);
    // A selection made elsewhere reaches the rows at the next update.
    model->setSelectedFonts({*coordinator().font(0)});
    settle();
    EXPECT_TRUE(coordinator().isRowSelected(0));
    EXPECT_FALSE(coordinator().isRowSelected(5));
}

TEST_F(ListTest, HeaderClicksWriteTheLibraryOrder)
{
    showFonts(makeFonts(5));
    makeList();
    FlatHeaderView* header = table().flatHeader();
    EXPECT_EQ(coordinator().sortColumn(), QStringLiteral("name"));
    EXPECT_TRUE(header->chevronOrigin(ListCoordinator::nameColumn));

    clickTitle(header, ListCoordinator::nameColumn);
    EXPECT_FALSE(model->sortAscending());
    ASSERT_TRUE(waitUntil([&] { return rowNames().first() == QStringLiteral("P:Family 004"); }));
    clickTitle(header, ListCoordinator::dateColumn);
    EXPECT_EQ(model->sortMode(), FontSortMode::dateAdded);
    EXPECT_TRUE(model->sortAscending());
    EXPECT_EQ(coordinator().sortColumn(), QStringLiteral("date"));
    // Columns without an order do nothing.
    clickTitle(header, ListCoordinator::previewColumn);
    EXPECT_EQ(model->sortMode(), FontSortMode::dateAdded);

    // The chevron starts 6 after the title, but never closer than 13 to the column's end.
    const QRect r = header->sectionRect(ListCoordinator::dateColumn);
    const double title = QFontMetricsF(header->titleFont()).horizontalAdvance(header->title(6));
    EXPECT_EQ(header->chevronOrigin(ListCoordinator::dateColumn)->x(),
              std::round(std::min(r.left() + FlatHeaderView::titleInset + title + 6,
                                  r.right() + 1 - 13.0)));

    // The Recent view keeps the order of use: no chevron, and clicks change nothing.
    model->setSelection(SidebarSelection::recent());
    settle();
    EXPECT_FALSE(coordinator().sortColumn());
    clickTitle(header, ListCoordinator::nameColumn);
    EXPECT_EQ(model->sortMode(), FontSortMode::dateAdded);

    // The catalogue has no dates: the date column sorts it by popularity, which no column shows.
    model->setSelection(SidebarSelection::googleFonts());
    settle();
    clickTitle(header, ListCoordinator::dateColumn);
    EXPECT_EQ(model->googleSortMode(), FontSortMode::popularity);
    EXPECT_FALSE(coordinator().sortColumn());
}

TEST_F(ListTest, ChevronsExpandFamiliesAndButtonsActOnTheirTargets)
{
    showFonts(makeFonts(4, [](int i) { return i < 2 ? 3 : 1; }));
    makeList();
    ListLeadCell* cell = table().leadCell(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->chevron()->isVisible());
    EXPECT_EQ(cell->chevron()->iconName(), QStringLiteral("chevron.right"));
    EXPECT_FALSE(table().leadCell(2)->chevron()->isVisible());

    clickThroughWindow(cell->chevron());
    settle();
    EXPECT_EQ(coordinator().rowCountAll(), 4 + 3);
    EXPECT_EQ(table().leadCell(0)->chevron()->iconName(), QStringLiteral("chevron.down"));
    // Font rows never show the chevron.
    EXPECT_FALSE(table().leadCell(1)->chevron()->isVisible());
    // Rows refreshed while the button is held (the pointer or the library changed) keep the
    // press: the release still closes the family.
    {
        ListIconButton* chevron = table().leadCell(0)->chevron();
        QWindow* window = chevron->window()->windowHandle();
        const QPoint at = window->mapFromGlobal(chevron->mapToGlobal(chevron->rect().center()));
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        model->setPreviewText(QStringLiteral("Held"));
        settle();
        list->updateFromModel();
        coordinator().setHoveredRow(2);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        settle();
        EXPECT_EQ(coordinator().rowCountAll(), 4);
        clickThroughWindow(table().leadCell(0)->chevron());
        settle();
        ASSERT_EQ(coordinator().rowCountAll(), 4 + 3);
    }
    // Alt on the chevron of a collapsed family opens every family of two or more.
    clickThroughWindow(table().leadCell(4)->chevron(), Qt::AltModifier);
    settle();
    EXPECT_EQ(coordinator().rowCountAll(), 4 + 3 + 3);

    // The favourite of a family row marks all its fonts, a font row's only its font.
    const QList<Font> family = model->cachedGroupedFonts().first().fonts;
    QTest::mouseClick(table().leadCell(0)->favoriteButton(), Qt::LeftButton);
    for (const Font& f : family) {
        EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
    }
    EXPECT_EQ(table().leadCell(0)->favoriteButton()->iconName(),
              QStringLiteral("icon-favorites-fill"));
    EXPECT_EQ(table().leadCell(0)->favoriteButton()->opacity(), 1.0);
    QTest::mouseClick(table().leadCell(2)->favoriteButton(), Qt::LeftButton);
    EXPECT_FALSE(model->favoriteFonts().contains(family.at(1).fileURL));
    EXPECT_TRUE(model->favoriteFonts().contains(family.at(0).fileURL));
    // One favourite among several still shows the family as a favourite.
    EXPECT_EQ(table().leadCell(0)->favoriteButton()->iconName(),
              QStringLiteral("icon-favorites-fill"));
}

TEST_F(ListTest, StoredWidthsSurviveARestartAndBadOnesFallBack)
{
    showFonts(makeFonts(3));
    makeList(1400, 500);
    EXPECT_EQ(table().columnWidth(QStringLiteral("name")), 220);
    EXPECT_EQ(table().columnWidth(QStringLiteral("format")), 76);
    // The user drags the name column wider; the preview gives the room.
    const int preview = table().header()->sectionSize(ListCoordinator::previewColumn);
    table().header()->resizeSection(ListCoordinator::nameColumn, 260);
    EXPECT_EQ(table().header()->sectionSize(ListCoordinator::previewColumn), preview - 40);
    ASSERT_TRUE(table().hasPendingWidthSave());
    ASSERT_TRUE(waitUntil([&] { return !table().hasPendingWidthSave(); }));
    EXPECT_EQ(ListColumnWidths::stored().name, 260);

    list.reset();
    makeList(1400, 500);
    EXPECT_EQ(table().columnWidth(QStringLiteral("name")), 260);
    EXPECT_EQ(table().header()->sectionSize(ListCoordinator::nameColumn), 260);

    struct Case {
        const char* stored;
        int name;
        int format;
    };
    const Case cases[] = {
        // Below its minimum: at the minimum; "format" falls back to 55, raised to 68.
        {R"({"name":80})", 100, 68},
        {R"({"name":300,"format":"wide"})", 220, 76},
        {"{{{", 220, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        list.reset();
        Preferences::shared().setValue(QStringLiteral("listColumnWidths"),
                                       QString::fromUtf8(c.stored));
        makeList(1400, 500);
        EXPECT_EQ(table().header()->sectionSize(ListCoordinator::nameColumn), c.name);
        EXPECT_EQ(table().header()->sectionSize(ListCoordinator::formatColumn), c.format);
        EXPECT_EQ(table().header()->sectionSize(ListCoordinator::leadColumn), 74);
    }
}

TEST_F(ListTest, NarrowWindowsGiveUpColumnsInOrder)
{
    showFonts(makeFonts(3));
    makeList(1000, 400);
    const int bar = table().width() - table().viewport()->width();
    auto widthFor = [&](int viewport) {
        list->resize(viewport + bar, 400);
        settle();
        QStringList hidden;
        for (const char* id : {"lead", "name", "preview", "styles", "format", "category", "date"}) {
            if (table().isColumnHidden(QString::fromLatin1(id))) {
                hidden << QString::fromLatin1(id);
            }
        }
        return hidden;
    };
    // All seven stay from 860 on, the preview taking what the others leave; below, the date
    // goes first, then the category, the format and the styles.
    EXPECT_EQ(widthFor(1100), QStringList());
    EXPECT_EQ(widthFor(860), QStringList());
    EXPECT_EQ(table().header()->sectionSize(ListCoordinator::previewColumn), 120);
    EXPECT_EQ(widthFor(859), QStringList({"date"}));
    EXPECT_EQ(widthFor(700), QStringList({"date"}));
    EXPECT_EQ(widthFor(650), QStringList({"category", "date"}));
    EXPECT_EQ(widthFor(600), QStringList({"format", "category", "date"}));
    EXPECT_EQ(widthFor(500), QStringList({"styles", "format", "category", "date"}));
    // Widening brings them back at their widths, and the table fills the window.
    EXPECT_EQ(widthFor(1100), QStringList());
    EXPECT_EQ(table().header()->sectionSize(ListCoordinator::dateColumn), 160);
    EXPECT_EQ(table().header()->length(), table().viewport()->width());
}

TEST_F(ListTest, RowsFollowThePreviewSizeLive)
{
    showFonts(makeFonts(30));
    makeList();
    EXPECT_EQ(table().currentRowHeight(), 38);
    model->liveFontSizeValue = 96;
    Q_EMIT model->liveFontSize(96);
    EXPECT_EQ(table().currentRowHeight(), 68);
    settle();
    EXPECT_EQ(table().rowRect(1).top(), 68);
    const auto preview = ListCellDelegate::previewFor(coordinator(), 0, &table());
    EXPECT_EQ(preview->size, 48);
    model->liveFontSizeValue.reset();
    model->setFontSize(60);
    EXPECT_EQ(table().currentRowHeight(), 50);
}

TEST_F(ListTest, PreviewsAreAskedForTheRowsOnScreenOnly)
{
    PreviewRenderer::shared().clearCachesForTesting();
    showFonts(makeFonts(600));
    makeList(1100, 500);
    auto shownTexts = [&] {
        QSet<QString> texts;
        for (const int row : table().visibleRows()) {
            texts.insert(coordinator().previewText(row));
        }
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return table().pendingPreviewCount() == 0; }, 20000));
    const QStringList first = table().requestedPreviewTexts();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_LE(first.size(), table().visibleRows().size());
    for (const QString& text : first) {
        EXPECT_TRUE(shownTexts().contains(text)) << qPrintable(text);
    }

    // Far down, only the rows there are asked for; lines of rows scrolled past are not made.
    table().clearRequestedPreviews();
    table().verticalScrollBar()->setValue(table().verticalScrollBar()->maximum() / 2);
    table().viewport()->repaint();
    ASSERT_TRUE(waitUntil([&] { return table().pendingPreviewCount() == 0; }, 20000));
    const QSet<QString> shown = shownTexts();
    EXPECT_FALSE(table().requestedPreviewTexts().isEmpty());
    for (const QString& text : table().requestedPreviewTexts()) {
        EXPECT_TRUE(shown.contains(text)) << qPrintable(text);
    }
    // The pool of row controls stays the size of the screen.
    EXPECT_LE(table().leadCellPoolSize(), table().visibleRows().size() + 2);
}

// The long sample at the smallest size over a screen of families, one of whose files is damaged:
// once every row on screen shows its line, the list asks for none again, however often it paints
// and whatever the renderer's cache lets go of (other views' lines push its lines out).
TEST_F(ListTest, RowsOnScreenHoldTheirLinesAndAskForNoMore)
{
    PreviewRenderer::shared().clearCachesForTesting();
    const QList<TextPreset>& presets = TextPreset::defaultPresets();
    model->applyPreset(*std::find_if(presets.begin(), presets.end(), [](const TextPreset& p) {
        return p.languageCode == QLatin1String("LG");
    }));
    model->setFontSize(PreviewSettings::smallestFontSize);
    const QList<Font> fonts = makeFonts(40);
    // Drawn in the interface font, and never cached by the renderer.
    ASSERT_TRUE(writeFile(FileURL::path(fonts.at(3).fileURL), QByteArray("not a font")));
    showFonts(fonts);
    makeList(1100, 800);
    const QList<int> rows = table().visibleRows();
    ASSERT_GE(rows.size(), 13);
    auto everyRowDrawn = [&] {
        table().viewport()->repaint();
        return table().pendingPreviewCount() == 0 &&
               table().heldPreviewCount() == table().visibleRows().size();
    };
    ASSERT_TRUE(waitUntil(everyRowDrawn));
    const qsizetype asked = table().requestedPreviewTexts().size();
    EXPECT_EQ(asked, rows.size());
    const QImage drawn = table().viewport()->grab().toImage();

    for (int round = 0; round < 3; ++round) {
        table().viewport()->repaint();
        settleBackgroundWork();
    }
    PreviewRenderer::shared().clearCachesForTesting();
    table().viewport()->repaint();
    settleBackgroundWork();
    EXPECT_EQ(table().requestedPreviewTexts().size(), asked);
    EXPECT_EQ(table().pendingPreviewCount(), 0);
    EXPECT_EQ(table().viewport()->grab().toImage(), drawn);

    // Each line is made for what its cell shows of the text, not for the whole text.
    const int cell = table().header()->sectionSize(ListCoordinator::previewColumn);
    const auto preview = ListCellDelegate::previewFor(coordinator(), 0, &table(), cell);
    ASSERT_TRUE(preview);
    const std::shared_ptr<const PreviewLine> line = table().previewLine(preview->key);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->endsEarly);
    EXPECT_LT(line->shaped.advance * preview->size / ShapingFont::referenceSize, 3 * cell);

    // Rows scrolled away let go of their lines.
    table().verticalScrollBar()->setValue(table().verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil(everyRowDrawn));
    EXPECT_EQ(table().heldPreviewCount(), table().visibleRows().size());
}

TEST_F(ListTest, RowsDragTheirFontAsJson)
{
    showFonts(makeFonts(3, [](int) { return 2; }));
    makeList();
    std::unique_ptr<QMimeData> data(coordinator().mimeData({coordinator().indexForRow(1)}));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(fonttransfer::jsonType));
    const QList<Font> dragged = fonttransfer::read(*data);
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged.first(), *coordinator().font(1));
    EXPECT_EQ(coordinator().mimeData({coordinator().index(99, 0)}), nullptr);
}

TEST_F(ListTest, CellsShowTheRowsFacts)
{
    QList<Font> fonts = makeFonts(3, [](int i) { return i == 0 ? 2 : 1; });
    fonts[3].supportsCyrillic = false;
    const QString otf =
        fonts[2].fileURL.toLocalFile().replace(QStringLiteral(".ttf"), QStringLiteral(".otf"));
    QFile::copy(fonts[2].fileURL.toLocalFile(), otf);
    fonts[2].fileURL = QUrl::fromLocalFile(otf);
    fonts[2].category = FontCategory::script;
    showFonts(fonts);
    makeList();
    coordinator().toggleExpanded(QStringLiteral("Family 000"));
    ListCoordinator& c = coordinator();
    EXPECT_EQ(c.cellText(0, ListCoordinator::stylesColumn), QStringLiteral("2 styles"));
    EXPECT_EQ(c.cellText(1, ListCoordinator::stylesColumn), QString());
    EXPECT_EQ(c.cellText(1, ListCoordinator::nameColumn), QStringLiteral("Bold"));
    EXPECT_EQ(c.cellText(0, ListCoordinator::formatColumn), QStringLiteral("TT"));
    EXPECT_EQ(c.cellText(3, ListCoordinator::formatColumn), QStringLiteral("OT"));
    EXPECT_EQ(c.cellText(3, ListCoordinator::categoryColumn), QStringLiteral("Script"));
    EXPECT_EQ(c.previewText(0), QStringLiteral("Family 000 Bold"));

    // A sample in Cyrillic is drawn in the interface font for a font without Cyrillic.
    model->setPreviewText(QStringLiteral("Съешь"));
    settle();
    EXPECT_FALSE(ListCellDelegate::previewFor(c, 0, &table())->placeholder);
    EXPECT_TRUE(ListCellDelegate::previewFor(c, 4, &table())->placeholder);
}

// The Category column shows the stored name in every language, as the category filter and the
// library's order know it; the column's title follows the interface.
TEST_F(ListTest, TheCategoryColumnShowsTheStoredNameInTheRussianInterface)
{
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("ru"));
    LocalizationManager::shared().resetForTesting();
    QList<Font> fonts = makeFonts(3, [](int) { return 1; });
    fonts[0].category = FontCategory::sansSerif;
    fonts[1].category = FontCategory::slabSerif;
    fonts[2].category = FontCategory::unknown;
    showFonts(fonts);
    makeList();
    const QStringList expected = {QStringLiteral("Sans Serif"), QStringLiteral("Slab Serif"),
                                  QStringLiteral("Other")};
    for (int row = 0; row < expected.size(); ++row) {
        const QModelIndex cell = coordinator().index(row, ListCoordinator::categoryColumn);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), expected.at(row)) << row;
        // A screen reader hears it with the row.
        ListLeadCell* lead = table().leadCell(row);
        ASSERT_NE(lead, nullptr);
        EXPECT_TRUE(lead->accessibleDescription().endsWith(expected.at(row)))
            << qPrintable(lead->accessibleDescription());
    }
    EXPECT_EQ(coordinator().headerData(ListCoordinator::categoryColumn, Qt::Horizontal).toString(),
              QStringLiteral("Категория"));
}

TEST_F(ListTest, SystemFontsShowTheLock)
{
    Font system;
    system.fileURL =
        QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    system.familyName = QStringLiteral("DejaVu Sans");
    system.styleName = QStringLiteral("Book");
    system.postScriptName = QStringLiteral("DejaVuSans");
    showFonts({system});
    makeList();
    ListLeadCell* cell = table().leadCell(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->activationButton()->iconName(), QStringLiteral("lock"));
    EXPECT_FALSE(cell->activationButton()->isEnabled());
    EXPECT_TRUE(cell->activationButton()->toolTip().isEmpty());
    // Its favourite still works.
    QTest::mouseClick(cell->favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(model->favoriteFonts().contains(system.fileURL));
}
