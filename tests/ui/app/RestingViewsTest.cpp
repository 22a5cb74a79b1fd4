#include "PaintCount.h"
#include "ScreenshotSupport.h"
#include "ShellTestSupport.h"

#include "basics/BackgroundTasks.h"
#include "persistence/TextPreset.h"
#include "support/ThreadWaits.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cards/FontPreviews.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/cards/PreviewView.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListCells.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QCursor>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::darkPixelsIn;
using vantyr::testing::settleBackgroundWork;
using vantyr::testing::waitUntil;

// A window at rest asks the preview renderer for nothing: once every preview on screen shows its
// line, however often the window paints, no line is asked for again and no preview falls back to
// its grey stand-in, even when the renderer's cache keeps no more than the newest line (in a
// large library the other views' lines push out those a view shows). The list with the long
// sample at the smallest size once took its lines from the cache on every paint: each answer
// pushed out a line another row needed, and the window redrew without end at several cores,
// its previews blinking between the text and the stand-in. And once a view has drawn what it
// shows, no thread that drew it wakes by itself: Qt's pools ended each idle thread 30 s after its
// last task, which took a tick or more of a core from a window where nothing happened.
class RestingViews : public vantyr::testing::OnAnXServer<ShellTest> {
protected:
    void TearDown() override
    {
        PreviewRenderer::shared().setLineCacheBytesForTesting(PreviewRenderer::lineCacheBytes);
        OnAnXServer<ShellTest>::TearDown();
    }

    // The shown previews of the window's cards and its detail panel that have a text to show.
    static QList<const PreviewView*> shownPreviews(const QWidget& window)
    {
        QList<const PreviewView*> shown;
        for (const PreviewView* view : window.findChildren<PreviewView*>()) {
            if (view->isVisible() && !view->visibleRegion().isEmpty() &&
                !view->inputs().text.isEmpty()) {
                shown << view;
            }
        }
        return shown;
    }

    // Every place of the gallery on screen holds its card (it makes them a few per turn, each
    // slice once the last is painted), and every card knows its covers, with no cover being
    // scaled or fading in: until then the previews drawn are not yet all the gallery shows.
    static bool gallerySettled(const FontCollectionGrid& grid)
    {
        const QList<GalleryCardItem*> cards = grid.visibleGalleryCards();
        return !grid.galleryCardsLeft() && !cards.isEmpty() &&
               std::all_of(cards.begin(), cards.end(), [](const GalleryCardItem* card) {
                   return !card->isLoading() && card->imageURLs() && card->fadeProgress() >= 1.0 &&
                          card->scaler().pendingCount() == 0;
               });
    }

    // No pool has a task running or waiting (the parser's ends its tasks as it returns).
    static bool poolsIdle()
    {
        using tasks::Priority;
        const Priority priorities[] = {Priority::userInitiated, Priority::utility,
                                       Priority::background,    Priority::drawing,
                                       Priority::scanning,      Priority::copying};
        return QThreadPool::globalInstance()->activeThreadCount() == 0 &&
               std::all_of(std::begin(priorities), std::end(priorities), [](Priority priority) {
                   return tasks::pool(priority).activeThreadCount() == 0;
               });
    }

    // The list's rows on screen whose preview is drawn in their own font (a font without the
    // sample's letters shows the sample greyed in the interface font).
    static QList<int> rowsDrawnInTheirFont(ListTableView& table)
    {
        QList<int> rows;
        for (const int row : table.visibleRows()) {
            const auto preview = ListCellDelegate::previewFor(table.coordinator(), row, &table);
            if (preview && !preview->placeholder &&
                table.viewport()->rect().contains(table.rowRect(row))) {
                rows << row;
            }
        }
        return rows;
    }

    // Every such row of the picture of the list's viewport has the ink of its line in its preview
    // cell: the stand-in is a light grey.
    static bool everyRowInked(ListTableView& table, const QImage& picture)
    {
        const int left = table.header()->sectionPosition(ListCoordinator::previewColumn) -
                         table.header()->offset();
        const int width = table.header()->sectionSize(ListCoordinator::previewColumn);
        for (const int row : rowsDrawnInTheirFont(table)) {
            const QRect r = table.rowRect(row);
            if (darkPixelsIn(picture, QRect(left, r.top(), width, r.height())) < 20) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(RestingViews, AskForNoLineOnceEveryPreviewIsDrawnOnAnXServer)
{
    PreviewRenderer& renderer = PreviewRenderer::shared();
    renderer.clearCachesForTesting();
    renderer.setLineCacheBytesForTesting(1);

    Preferences::shared().setValue("detailPanelWidth", 320.0);
    MainWindow window;
    window.move(0, 0);
    window.resize(1300, 850);
    FontLibraryViewModel& model = window.content()->viewModel();
    // Distinct families of real fonts, nearly all of which draw the (Russian) long sample.
    model.setFonts(FontParser::parseAll(vantyr::testing::debianFontFiles(
        {QStringLiteral("fonts-dejavu-core"), QStringLiteral("fonts-dejavu-extra"),
         QStringLiteral("fonts-liberation2"), QStringLiteral("fonts-freefont-ttf"),
         QStringLiteral("fonts-linuxlibertine"), QStringLiteral("fonts-crosextra-carlito"),
         QStringLiteral("fonts-cmu"), QStringLiteral("fonts-sil-gentiumplus"),
         QStringLiteral("fonts-open-sans"), QStringLiteral("fonts-noto-mono")})));
    model.applyFilters();
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
    const QList<TextPreset>& presets = TextPreset::defaultPresets();
    model.applyPreset(*std::find_if(presets.begin(), presets.end(), [](const TextPreset& p) {
        return p.languageCode == QLatin1String("LG");
    }));
    model.setSelectedFonts({model.fonts().first()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer rests off the window: under it a card would lift and ask for its hover's lines.
    const QPoint rest = window.screen()->geometry().bottomRight() - QPoint(4, 4);
    ASSERT_FALSE(window.frameGeometry().contains(rest));
    QCursor::setPos(rest);
    auto* gridScreen = window.findChild<FontGridView*>();
    ASSERT_NE(gridScreen, nullptr);

    struct Case {
        ViewMode mode;
        double size;
    };
    // At the preview size slider's smallest and largest sizes.
    const Case cases[] = {{ViewMode::list, 22},      {ViewMode::list, 160},
                          {ViewMode::grid, 22},      {ViewMode::grid, 160},
                          {ViewMode::paragraph, 22}, {ViewMode::paragraph, 160},
                          {ViewMode::gallery, 22},   {ViewMode::gallery, 160}};
    for (const Case& c : cases) {
        const ViewMode mode = c.mode;
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 at %2").arg(rawValue(mode)).arg(c.size)));
        model.setViewMode(mode);
        model.setFontSize(c.size);
        ListTableView* table = nullptr;
        QWidget* viewport = nullptr;
        if (mode == ViewMode::list) {
            ASSERT_TRUE(waitUntil([&] {
                table = window.findChild<ListTableView*>();
                return table && table->isVisible();
            }));
            viewport = table->viewport();
            ASSERT_GE(rowsDrawnInTheirFont(*table).size(), c.size < 100 ? 13 : 3);
        } else {
            ASSERT_TRUE(waitUntil([&] { return gridScreen->grid()->isVisible(); }));
            viewport = gridScreen->grid()->viewport();
        }
        // Whether the window shows every line; `settle` lets the background work end first, or
        // else that work is only looked at.
        auto everyPreviewDrawn = [&](bool settle) {
            if (settle) {
                settleBackgroundWork();
            } else if (!poolsIdle()) {
                return false;
            }
            QCoreApplication::sendPostedEvents();
            if (renderer.pendingLineCount() > 0) {
                return false;
            }
            const QList<const PreviewView*> previews = shownPreviews(window);
            if (!std::all_of(previews.begin(), previews.end(),
                             [](const PreviewView* view) { return view->isPreviewReady(); })) {
                return false;
            }
            if (mode == ViewMode::gallery && !gallerySettled(*gridScreen->grid())) {
                return false;
            }
            return !table || everyRowInked(*table, viewport->grab().toImage());
        };
        // Looked at before anything waits for the pools: a wait for a pool ends its idle threads.
        ASSERT_TRUE(waitUntil([&] { return everyPreviewDrawn(false); }))
            << "the previews on screen never all showed their lines at once";
        ASSERT_TRUE(waitUntil(vantyr::testing::everyOtherThreadAsleep));
        const QStringList due = vantyr::testing::threadsDueToWake();
        EXPECT_TRUE(due.isEmpty()) << "threads that wake by themselves in a window at rest:\n"
                                   << due.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(waitUntil([&] { return everyPreviewDrawn(true); }))
            << "the previews on screen never all showed their lines at once";
        if (mode != ViewMode::list) {
            EXPECT_GE(shownPreviews(window).size(), c.size < 100 ? 4 : 2);
        }

        const qint64 asked = renderer.requestCount();
        const QImage drawn = viewport->grab().toImage();
        const PaintCount paints(viewport);
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            window.repaint();
            viewport->repaint();
            settleBackgroundWork();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const QImage again = viewport->grab().toImage();
            EXPECT_EQ(renderer.requestCount(), asked);
            EXPECT_EQ(renderer.pendingLineCount(), 0);
            EXPECT_TRUE(again == drawn) << "the previews changed at rest";
            if (table) {
                EXPECT_TRUE(everyRowInked(*table, again)) << "a row shows its grey stand-in";
            }
        }
        EXPECT_GE(paints.paints, 10);
    }
}
