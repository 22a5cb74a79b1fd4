// Where the sheets and alerts stand: over the middle of their window where the screen has room
// for that, and otherwise moved just enough to lie wholly inside the screen's available area, for
// a short window at each edge of the screen and partly beyond one. Each opens as the user opens
// it (a menu of the menu bar, a card's menu, a sidebar row's menu) on the real X server.
#include "LayerOpening.h"
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/PackArchives.h"
#include "support/SheetPlacement.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/packs/PackImportView.h"
#include "ui/packs/PackSheets.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/SourceTreeNode.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The arithmetic alone, on a screen whose available area starts below a panel.
TEST(WindowPlacement, CentresOnTheHostAndKeepsInsideTheAvailableArea)
{
    const QRect area(0, 30, 1600, 970);
    struct Case {
        const char* what;
        QRect host;
        QSize size;
        QPoint expected;
    };
    const Case cases[] = {
        {"room for it", QRect(400, 200, 800, 600), QSize(600, 400), QPoint(500, 300)},
        {"taller than a window at the top", QRect(0, 30, 760, 480), QSize(620, 600),
         QPoint(70, 30)},
        {"taller than a window at the bottom", QRect(840, 520, 760, 480), QSize(620, 600),
         QPoint(910, 400)},
        {"a window partly beyond the left edge", QRect(-500, 300, 760, 480), QSize(620, 300),
         QPoint(0, 390)},
        {"a window partly beyond the right edge", QRect(1300, 300, 760, 480), QSize(620, 300),
         QPoint(980, 390)},
        {"larger than the area", QRect(100, 100, 760, 480), QSize(1700, 1100), QPoint(0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::centredOver(c.host, c.size, area), c.expected);
    }
}

// A main window's frame kept from an earlier run, on a screen whose available area starts beside
// a panel on the left and below one at the top; and the size a first run opens at there.
TEST(WindowPlacement, AKeptFrameStaysWhereItLiesOnTheAreaAndIsBroughtOntoItElse)
{
    const QRect area(48, 30, 1552, 970);
    const QSize minimum(720, 502);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"on the area", QRect(100, 60, 1200, 800), QRect(100, 60, 1200, 800)},
        {"filling the area", area, area},
        {"under the top panel", QRect(100, 0, 1200, 800), QRect(100, 30, 1200, 800)},
        {"beyond the right edge", QRect(900, 100, 1200, 800), QRect(400, 100, 1200, 800)},
        {"below the bottom", QRect(100, 800, 1200, 800), QRect(100, 200, 1200, 800)},
        {"from a larger screen", QRect(300, 200, 2400, 1500), QRect(48, 30, 1552, 970)},
        {"left on another screen", QRect(-1900, 100, 1200, 800), QRect(48, 100, 1200, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect brought = WindowPlacement::broughtOnto(c.frame, minimum, area);
        EXPECT_EQ(brought, c.expected) << describe(brought).toStdString();
    }
    // Wider or taller than the area, never smaller than the window's least size.
    EXPECT_EQ(WindowPlacement::broughtOnto(QRect(0, 0, 2400, 1500), QSize(720, 1200), area),
              QRect(48, 30, 1552, 1200));

    EXPECT_EQ(WindowPlacement::openingSize(QSize(1200, 800), minimum, area), QSize(1200, 800));
    EXPECT_EQ(WindowPlacement::openingSize(QSize(1200, 800), minimum, QRect(0, 0, 1024, 700)),
              QSize(1024, 700));
    EXPECT_EQ(WindowPlacement::openingSize(QSize(1200, 800), minimum, QRect(0, 0, 800, 500)),
              QSize(800, 502));
}

class SheetPlacementOnAnXServer : public OnAnXServer<ShellTest> {
protected:
    void SetUp() override
    {
        OnAnXServer<ShellTest>::SetUp();
        if (IsSkipped()) {
            return;
        }
        window = std::make_unique<MainWindow>();
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        source = FileURL::fromFolderPath(testFacesFolder());
        model().addFolder(source);
        view = window->findChild<FontGridView*>();
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil([&] { return showsTheTestFaces(view->grid(), model()); }, 60000));
        PackSheets::setFileChooser(
            [this](QWidget*, const QString&, const QString&, bool) { return chosen; });
    }

    void TearDown() override
    {
        PackSheets::setFileChooser({});
        closeMenus();
        window.reset();
        OnAnXServer<ShellTest>::TearDown();
    }

    FontLibraryViewModel& model() const { return window->content()->viewModel(); }

    QUrl packFile()
    {
        const QString path = env().path(QStringLiteral("Downloads/Grotesk.vantyr"));
        EXPECT_TRUE(writeOneFamilyPack(path));
        return FileURL::fromPath(path);
    }

    // The window, as short as it goes (its content's least height under the menu bar), with its
    // outer frame's top left corner at `at` (the X server of the tests has no window manager to
    // add a frame); gives the frame.
    std::optional<QRect> placeWindow(const QPoint& at)
    {
        const QRect frame(at, shortWindow());
        window->setGeometry(frame);
        if (!waitUntil([&] { return window->frameGeometry() == frame; })) {
            ADD_FAILURE() << "the window stands at "
                          << describe(window->frameGeometry()).toStdString();
            return std::nullopt;
        }
        if (!activateWindow(window->windowHandle())) {
            ADD_FAILURE() << "the window does not become active";
            return std::nullopt;
        }
        // The keyboard on the first card, chosen with a click, for the card's menu.
        if (!waitUntil([&] {
                return view->grid()->cardAt(0) && view->grid()->cardAt(0)->isVisible() &&
                       model().isFilteringIdle();
            })) {
            ADD_FAILURE() << "no card on screen";
            return std::nullopt;
        }
        clickThroughWindow(view->grid()->cardAt(0), QPoint(10, 5));
        if (!waitUntil([&] {
                return model().selectedFonts().size() == 1 &&
                       QApplication::focusWidget() == view->grid();
            })) {
            ADD_FAILURE() << "the click leaves the keyboard elsewhere";
            return std::nullopt;
        }
        return window->frameGeometry();
    }

    // 760 wide and as short as the window goes.
    QSize shortWindow() const
    {
        return QSize(760, 480)
            .expandedTo(window->minimumSizeHint())
            .expandedTo(window->minimumSize());
    }

    std::unique_ptr<MainWindow> window;
    FontGridView* view = nullptr;
    QUrl source;
    QList<QUrl> chosen;
};

} // namespace

TEST_F(SheetPlacementOnAnXServer, EverySheetAndAlertStaysOnTheScreenCentredWhereItFits)
{
    const QRect area = window->screen()->availableGeometry();
    const QSize shortWindow = this->shortWindow();
    ASSERT_LT(shortWindow.height(), 600) << "the window is shorter than the duplicates sheet";
    struct Place {
        const char* what;
        QPoint at;
    };
    const int right = area.right() + 1 - shortWindow.width();
    const int bottom = area.bottom() + 1 - shortWindow.height();
    const int middleX = area.x() + (area.width() - shortWindow.width()) / 2;
    const int middleY = area.y() + (area.height() - shortWindow.height()) / 2;
    const Place places[] = {
        {"top left corner", area.topLeft()},
        {"top edge", QPoint(middleX, area.y())},
        {"top right corner", QPoint(right, area.y())},
        {"right edge, partly beyond it", QPoint(area.right() + 1 - 400, middleY)},
        {"bottom right corner", QPoint(right, bottom)},
        {"bottom edge", QPoint(middleX, bottom)},
        {"bottom left corner", QPoint(area.x(), bottom)},
        {"left edge, partly beyond it", QPoint(area.x() - 360, middleY)},
        {"middle of the screen", QPoint(middleX, middleY)},
    };
    SidebarView* sidebar = window->content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    struct Layer {
        const char* what;
        std::function<void()> open;
        // Whether the program places it (a frameless sheet); an alert with the window system's
        // frame is placed by Qt, over its window and inside the same area.
        bool placedByTheProgram;
    };
    const Layer layers[] = {
        {"the duplicates sheet, from the Font menu",
         [&] { chooseFromMenuBar(*window, "fontMenu", "findDuplicatesAction"); }, true},
        {"the pack sheet, from the File menu",
         [&] {
             chosen = {packFile()};
             chooseFromMenuBar(*window, "fileMenu", "openPackAction");
         },
         true},
        {"the card's \"Create new tag…\" alert, from its menu",
         [&] {
             press(Qt::Key_Menu);
             chooseFromOpenMenu({QStringLiteral("Tags"), QStringLiteral("Create new tag…")});
         },
         true},
        {"the sidebar's \"Remove folder?\" alert, from its source's menu",
         [&] {
             SourceTreeNode* node = sidebar->sourceNode(source);
             ASSERT_TRUE(node && node->row());
             sidebar->list()->ensureWidgetVisible(node->row());
             ASSERT_TRUE(waitUntil([&] { return node->row()->isVisible(); }));
             clickThroughWindow(node->row(), node->row()->rect().center(), Qt::NoModifier,
                                Qt::RightButton);
             chooseFromOpenMenu({QStringLiteral("Remove from library")});
         },
         false},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        const std::optional<QRect> placed = placeWindow(place.at);
        ASSERT_TRUE(placed);
        const QRect frame = *placed;
        for (const Layer& layer : layers) {
            SCOPED_TRACE(layer.what);
            ASSERT_TRUE(activateWindow(window->windowHandle()));
            layer.open();
            QWidget* shown = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                QWidget* active = QApplication::activeWindow();
                shown = active && active != window.get() ? active : nullptr;
                return shown && shown->isVisible();
            })) << "nothing came up";
            const QPointer<QWidget> opened = shown;
            // A sheet takes its size as its content arrives, and is placed again each time.
            const auto placement = [&] {
                const QRect at = opened->frameGeometry();
                QString problems;
                if (!area.contains(at)) {
                    problems += QStringLiteral(" not inside the screen's area ") + describe(area);
                }
                if (!at.intersects(frame)) {
                    problems += QStringLiteral(" not over its window");
                }
                if (layer.placedByTheProgram) {
                    // Centred on the window, then moved in only as far as the area needs.
                    const QPoint expected = sheetPlaceInside(frame, at.size(), area);
                    if ((at.topLeft() - expected).manhattanLength() > 2) {
                        problems +=
                            QStringLiteral(" not at %1,%2").arg(expected.x()).arg(expected.y());
                    }
                }
                return problems.isEmpty() ? QString()
                                          : QStringLiteral("stands at ") + describe(at) + problems;
            };
            EXPECT_TRUE(waitUntil([&] { return opened && placement().isEmpty(); }))
                << (opened ? placement() : QStringLiteral("it closed")).toStdString();
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !opened || !opened->isVisible(); }));
            ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
        }
    }
}
