// The detail pane of the main window. A window that starts with the pane closed makes its panel
// the first time the pane opens, by the keyboard's command or the toolbar's inspector button, on
// the font selected before; a window that starts with it open has its panel from the start.
#include "DetailTestSupport.h"

#include "basics/Environment.h"
#include "support/WindowClicks.h"
#include "system/Preferences.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/FontAxesSection.h"
#include "ui/detail/FontCoversSection.h"
#include "ui/detail/FontFamilyView.h"
#include "ui/gridscreen/FamilyHeaderBar.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class DetailPaneTest : public DetailTest {
protected:
    // The window on the test's fonts, shown and active, its cards on screen.
    void showWindow(const QList<Font>& fonts)
    {
        window = std::make_unique<MainWindow>();
        window->resize(1280, 860);
        FontLibraryViewModel& model = window->content()->viewModel();
        model.setFonts(fonts);
        model.applyFilters();
        ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
        grid = window->findChild<FontCollectionGrid*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !grid->visibleCards().isEmpty(); }));
    }

    void TearDown() override
    {
        window.reset();
        DetailTest::TearDown();
    }

    // The widgets Tab reaches from the focused one, pressed at the window until it comes back.
    QList<QWidget*> tabStops()
    {
        QList<QWidget*> stops;
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || now == start || stops.contains(now)) {
                break;
            }
            stops.append(now);
        }
        return stops;
    }

    std::unique_ptr<MainWindow> window;
    FontCollectionGrid* grid = nullptr;
};

// The positions in `stops` of the widgets under `root`.
QList<qsizetype> positionsUnder(const QList<QWidget*>& stops, const QWidget* root)
{
    QList<qsizetype> at;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (root->isAncestorOf(stops.at(i))) {
            at.append(i);
        }
    }
    return at;
}

} // namespace

TEST_F(DetailPaneTest, AClosedPaneMakesItsPanelWhenItFirstOpens)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Library/DejaVu"));
    ASSERT_FALSE(fonts.isEmpty());
    showWindow(fonts);
    QWidget* pane = window->content()->detailPane();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(pane->findChild<DetailPanelView*>(), nullptr);

    // A card clicked, then Ctrl+I at the window: the pane opens with a panel on that font.
    NativeCardItem* card = grid->visibleCards().first();
    clickThroughWindow(card, QPoint(20, card->height() - 20));
    FontLibraryViewModel& model = window->content()->viewModel();
    ASSERT_TRUE(waitUntil([&] { return model.selectedFonts().size() == 1; }));
    QTest::keyClick(window->windowHandle(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible(); }));
    auto* panel = pane->findChild<DetailPanelView*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, window->content()->detailPanel());
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(waitUntil([&] { return panel->inputs().font == model.selectedFont(); }));
    EXPECT_FALSE(panel->isShowingEmptyState());

    // Closed by the keys and opened by the toolbar's inspector button: the same panel, on the
    // font selected while it was closed.
    QTest::keyClick(window->windowHandle(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !pane->isVisible(); }));
    model.setSelectedFonts({});
    clickThroughWindow(window->findChild<FontGridView*>()->inspectorToggle());
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible(); }));
    EXPECT_EQ(pane->findChild<DetailPanelView*>(), panel);
    EXPECT_TRUE(waitUntil([&] { return panel->isShowingEmptyState(); }));
}

TEST_F(DetailPaneTest, AWindowThatStartsWithThePaneOpenHasItsPanelAtOnce)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Library/DejaVu"));
    ASSERT_FALSE(fonts.isEmpty());
    Preferences::shared().setValue(QStringLiteral("detailPanelWidth"), 320.0);
    MainWindow before;
    EXPECT_NE(before.content()->detailPane()->findChild<DetailPanelView*>(), nullptr);

    showWindow(fonts);
    QWidget* pane = window->content()->detailPane();
    auto* panel = pane->findChild<DetailPanelView*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(pane->width(), 320);
    EXPECT_TRUE(panel->isShowingEmptyState());
}

// Panels made after the window take the Tab stops they had when they were made with it: the
// family header's first after the sidebar's, then the family's styles, the detail panel's between
// the font area and the sidebar.
TEST_F(DetailPaneTest, PanelsMadeLaterStandInTheTabOrderWhereTheyWouldHaveBeen)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Library/DejaVu"));
    ASSERT_FALSE(fonts.isEmpty());
    showWindow(fonts);
    auto* sidebar = window->content()->findChild<SidebarView*>();
    auto* gridView = window->findChild<FontGridView*>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(gridView, nullptr);

    QTest::keyClick(window->windowHandle(), Qt::Key_I, Qt::ControlModifier);
    QWidget* pane = window->content()->detailPane();
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible(); }));
    gridView->searchField()->field()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return gridView->searchField()->field()->hasFocus(); }));
    const QList<QWidget*> stops = tabStops();
    const QList<qsizetype> inGrid = positionsUnder(stops, gridView);
    const QList<qsizetype> inPanel = positionsUnder(stops, pane);
    const QList<qsizetype> inSidebar = positionsUnder(stops, sidebar);
    ASSERT_FALSE(inPanel.isEmpty());
    ASSERT_FALSE(inSidebar.isEmpty());
    // From the search field: the cards, the panel's stops one after another, then round to the
    // sidebar.
    ASSERT_GT(inPanel.first(), 0);
    EXPECT_EQ(stops.at(inPanel.first() - 1), grid);
    EXPECT_EQ(inPanel.last() - inPanel.first() + 1, inPanel.size());
    EXPECT_EQ(inSidebar.first(), inPanel.last() + 1);
    EXPECT_FALSE(inGrid.isEmpty());

    // A family opened: its header's stops come after the sidebar's.
    window->content()->viewModel().setExpandedFamily(fonts.first().familyName);
    ASSERT_TRUE(waitUntil([&] {
        auto* header = gridView->findChild<FamilyHeaderBar*>();
        return header && header->isVisible();
    }));
    sidebar->setFocus(Qt::TabFocusReason);
    QWidget* first = sidebar->nextInFocusChain();
    while (first != sidebar && !(first->focusPolicy() & Qt::TabFocus && first->isVisible())) {
        first = first->nextInFocusChain();
    }
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> fromSidebar = tabStops();
    fromSidebar.prepend(first);
    const QList<qsizetype> inHeader = positionsUnder(fromSidebar, gridView->familyHeader());
    const QList<qsizetype> panelStops = positionsUnder(fromSidebar, pane);
    const QList<qsizetype> sidebarStops = positionsUnder(fromSidebar, sidebar);
    const QList<qsizetype> familyStops =
        positionsUnder(fromSidebar, gridView->findChild<FontFamilyView*>());
    // After the sidebar's stops the header's, one after another, then the family's styles
    // below it where the font area stands, and the panel's right after.
    ASSERT_FALSE(inHeader.isEmpty());
    ASSERT_FALSE(panelStops.isEmpty());
    ASSERT_FALSE(familyStops.isEmpty());
    EXPECT_EQ(inHeader.first(), sidebarStops.isEmpty() ? 0 : sidebarStops.last() + 1);
    EXPECT_EQ(inHeader.last() - inHeader.first() + 1, inHeader.size());
    EXPECT_EQ(familyStops.first(), inHeader.last() + 1);
    EXPECT_EQ(familyStops.last() - familyStops.first() + 1, familyStops.size());
    EXPECT_EQ(panelStops.first(), familyStops.last() + 1);
}

// The sample and the glyph rows grow to every line their text wraps to, however the panel is
// wide and whichever of them are shaped first, also after an axis moves: no row is cut short and
// the column below them moves down to make room.
TEST_F(DetailPaneTest, TheSampleAndTheGlyphRowsShowAllTheirLines)
{
    const QList<Font> fonts = installFont(variableSource, QStringLiteral("Library/Inter"));
    ASSERT_FALSE(fonts.isEmpty());
    for (const double width : {280.0, 320.0, 360.0}) {
        SCOPED_TRACE(width);
        Preferences::shared().setValue(QStringLiteral("detailPanelWidth"), width);
        showWindow(fonts);
        DetailPanelView* panel = window->content()->detailPanel();
        ASSERT_NE(panel, nullptr);
        NativeCardItem* card = grid->visibleCards().first();
        clickThroughWindow(card, QPoint(20, card->height() - 20));
        ASSERT_TRUE(waitUntil([&] { return !panel->isShowingEmptyState(); }));

        EXPECT_TRUE(waitUntil([&] { return unsettledRows(panel).isEmpty(); }, 10000))
            << qPrintable(unsettledRows(panel));

        // The weight moved by the keyboard: the sample is shaped again at the new weight.
        QSlider* weight = panel->axesSection()->slider(QStringLiteral("wght"));
        ASSERT_NE(weight, nullptr);
        clickThroughWindow(weight, QPoint(weight->width() / 2, weight->height() / 2));
        QTest::keyClick(window->windowHandle(), Qt::Key_End);
        ASSERT_EQ(weight->value(), weight->maximum());
        EXPECT_TRUE(waitUntil(
            [&] {
                return panel->sampleButton()->preview()->inputs().variations &&
                       unsettledRows(panel).isEmpty();
            },
            10000))
            << qPrintable(unsettledRows(panel));
        window.reset();
    }
}

// The pointer moved onto another cover, with motion on: the carousel fades from the cover it
// showed to the new one, growing warmer (the second cover is orange to pink, the first blue to
// violet) frame by frame; no frame shows the new cover whole and then the old one again.
TEST_F(DetailPaneTest, TheCarouselFadesFromTheCoverItShowed)
{
    const QList<Font> fonts = installFont(variableSource, QStringLiteral("Library/Inter"));
    ASSERT_FALSE(fonts.isEmpty());
    writeCovers(QStringLiteral("Library/Inter"), fonts.first().familyName, 3);
    Preferences::shared().setValue(QStringLiteral("detailPanelWidth"), 340.0);
    vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0");
    showWindow(fonts);
    DetailPanelView* panel = window->content()->detailPanel();
    ASSERT_NE(panel, nullptr);
    NativeCardItem* card = grid->visibleCards().first();
    clickThroughWindow(card, QPoint(20, card->height() - 20));
    CoverCarousel* carousel = panel->carousel();
    auto settled = [&] {
        return !carousel->currentImage().isNull() && carousel->fade() == 1.0 &&
               carousel->scaler().pendingCount() == 0;
    };
    ASSERT_TRUE(waitUntil([&] { return panel->isCoversSectionShown() && settled(); }, 20000));

    // Red less blue at a point of the gradient, away from the disc and the dots.
    auto warmth = [&] {
        const QColor c = carousel->grab().toImage().pixelColor(14, 14);
        return c.red() - c.blue();
    };
    const int first = warmth();
    EXPECT_LT(first, 0);
    QTest::mouseMove(carousel, QPoint(carousel->width() / 2, carousel->height() / 2));
    ASSERT_EQ(carousel->currentIndex(), 1);
    // Looked at straight after the move and then at every turn of the event loop.
    QList<int> frames{warmth()};
    auto showsSecond = [&] {
        const QImage second = FontImagesCache::shared().cachedImage(
            FontImagesCache::imageKey(carousel->imageURLs().at(1), {}));
        return !second.isNull() && carousel->currentImage().cacheKey() == second.cacheKey();
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            frames.append(warmth());
            return showsSecond() && settled();
        },
        20000));
    frames.append(warmth());
    EXPECT_GT(frames.last(), 0);
    QStringList seen;
    for (int w : frames) {
        seen.append(QString::number(w));
    }
    for (qsizetype i = 1; i < frames.size(); ++i) {
        // A step of the fade, give or take the rounding of a blend.
        EXPECT_GE(frames.at(i), frames.at(i - 1) - 2) << qPrintable(seen.join(QLatin1Char(' ')));
    }
}

// Tab goes down the panel as it reads, from the sample through the axis sliders to "Show in File
// Manager" at the bottom, and on from a naming-table text clicked to select from it, also after
// another font remade the sliders and the texts: the rows made for a font stand in the order
// where they show.
TEST_F(DetailPaneTest, TabGoesDownThePanelInTheOrderItReads)
{
    QList<Font> fonts = installFont(variableSource, QStringLiteral("Library/Inter"));
    ASSERT_FALSE(fonts.isEmpty());
    const Font inter = fonts.first();
    ASSERT_FALSE(inter.sortedVariationAxes().isEmpty());
    ASSERT_TRUE(DetailPanelView::hasMetadataTexts(inter));
    const QList<Font> dejavu = installFont(plainSource, QStringLiteral("Library/DejaVu"));
    ASSERT_FALSE(dejavu.isEmpty());
    fonts += dejavu;
    Preferences::shared().setValue(QStringLiteral("detailPanelWidth"), 340.0);
    showWindow(fonts);
    DetailPanelView* panel = window->content()->detailPanel();
    ASSERT_NE(panel, nullptr);
    FontLibraryViewModel& model = window->content()->viewModel();
    QWidget* reveal = panel->infoSection()->findChild<QWidget*>(QStringLiteral("revealButton"));
    ASSERT_NE(reveal, nullptr);
    const QWidget* content = panel->scrollArea()->widget();

    // The panel's stops from the sample on, pressed with Tab until the keyboard leaves it.
    const auto stopsFromTheSample = [&] {
        QList<QWidget*> stops;
        panel->sampleButton()->setFocus(Qt::TabFocusReason);
        stops.append(QApplication::focusWidget());
        for (int i = 0; i < 60; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || !panel->isAncestorOf(now) || stops.contains(now)) {
                break;
            }
            stops.append(now);
        }
        return stops;
    };
    const auto describe = [&](const QList<QWidget*>& stops) {
        QStringList names;
        for (const QWidget* stop : stops) {
            names.append(stop->objectName() + QLatin1Char('@') +
                         QString::number(stop->mapTo(content, QPoint(0, 0)).y()));
        }
        return names.join(QStringLiteral(", "));
    };
    for (const char* round : {"first shown", "shown again after another font"}) {
        SCOPED_TRACE(round);
        if (QLatin1String(round) != QLatin1String("first shown")) {
            model.setSelectedFonts({dejavu.first()});
            ASSERT_TRUE(waitUntil([&] { return panel->inputs().font == dejavu.first(); }));
            ASSERT_TRUE(waitUntil([&] { return panel->axesSection()->isHidden(); }));
        }
        model.setSelectedFonts({inter});
        ASSERT_TRUE(waitUntil([&] {
            return panel->inputs().font == inter &&
                   panel->axesSection()->slider(QStringLiteral("wght")) != nullptr;
        }));
        settle();
        const QList<QWidget*> stops = stopsFromTheSample();
        SCOPED_TRACE(qPrintable(describe(stops)));
        ASSERT_EQ(stops.first(), panel->sampleButton());
        EXPECT_EQ(stops.last(), reveal);
        const qsizetype weightAt =
            stops.indexOf(panel->axesSection()->slider(QStringLiteral("wght")));
        EXPECT_EQ(weightAt, 1) << "the weight slider comes right after the sample";
        for (qsizetype i = 1; i < stops.size(); ++i) {
            EXPECT_GT(stops.at(i)->mapTo(content, QPoint(0, 0)).y(),
                      stops.at(i - 1)->mapTo(content, QPoint(0, 0)).y())
                << qPrintable(stops.at(i)->objectName()) << " after "
                << qPrintable(stops.at(i - 1)->objectName());
        }
        // A naming-table text clicked to select from it: Tab goes on down to the button below.
        QList<QWidget*> texts =
            panel->metadataSection()->findChildren<QWidget*>(QStringLiteral("metadataValue"));
        ASSERT_FALSE(texts.isEmpty());
        QWidget* text = texts.last();
        panel->scrollArea()->ensureWidgetVisible(text);
        clickThroughWindow(text, QPoint(2, 2));
        ASSERT_EQ(QApplication::focusWidget(), text);
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), reveal);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), stops.at(stops.size() - 2));
    }
}
