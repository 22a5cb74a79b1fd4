// The detail pane of the main window. A window that starts with the pane closed makes its panel
// the first time the pane opens, by the keyboard's command or the toolbar's inspector button, on
// the font selected before; a window that starts with it open has its panel from the start.
#include "DetailTestSupport.h"

#include "platform/Preferences.h"
#include "support/WindowClicks.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/grid/FamilyHeaderBar.h"
#include "ui/grid/FontCollectionGrid.h"
#include "ui/grid/FontGridView.h"
#include "ui/grid/GridToolbar.h"
#include "ui/grid/NativeCardItem.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QLineEdit>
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
// family header's first after the sidebar's, the detail panel's between the cards and the
// sidebar.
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
    // After the sidebar's stops the header's, one after another, and the panel's right after.
    ASSERT_FALSE(inHeader.isEmpty());
    ASSERT_FALSE(panelStops.isEmpty());
    EXPECT_EQ(inHeader.first(), sidebarStops.isEmpty() ? 0 : sidebarStops.last() + 1);
    EXPECT_EQ(inHeader.last() - inHeader.first() + 1, inHeader.size());
    EXPECT_EQ(panelStops.first(), inHeader.last() + 1);
}
