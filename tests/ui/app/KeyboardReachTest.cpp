// The main window's controls that only the pointer reached before: the toolbar's panel toggles,
// preview size slider and view switch, the strip of active filters and the selection bar with
// its Tag popover. Each is a Tab stop in the window's order, ringed where the keyboard is and
// named for a screen reader, in English and Russian. Every key goes in at the window as the
// window system delivers it.
#include "ShellTestSupport.h"

#include "basics/Environment.h"
#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsService.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/SizeSliderView.h"
#include "ui/kit/AppStyle.h"
#include "ui/list/FontListNative.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListModeHost.h"
#include "ui/list/ListTableView.h"
#include "ui/sidebar/GoogleFontsRow.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::press;
using vantyr::testing::waitUntil;

namespace {

QString nameOf(const QWidget* w)
{
    if (!w) {
        return QStringLiteral("(none)");
    }
    return QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))->text(QAccessible::Name);
}

QWidget* focus()
{
    return QApplication::focusWidget();
}

class KeyboardReachTest : public ShellTest {
protected:
    void TearDown() override
    {
        window.reset();
        GoogleFontsService::resetSharedForTesting();
        ShellTest::TearDown();
    }

    // The window over a library of three families, in `language`.
    void showLibrary(const char* language)
    {
        useLanguage(language);
        // The program's own style: it presses a focused button on Return.
        Theme::apply();
        const QString folder = env().path(QStringLiteral("Fonts"));
        QDir().mkpath(folder);
        for (const char* file :
             {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"}) {
            const QString target = folder + QLatin1Char('/') + QLatin1String(file);
            if (!QFile::exists(target)) {
                ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                            QLatin1String(file),
                                        target));
            }
        }
        window = std::make_unique<MainWindow>();
        window->resize(1600, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        if (model().folders().isEmpty()) {
            model().addFolder(FileURL::fromFolderPath(folder));
        }
        view = window->findChild<FontGridView*>();
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil([&] {
            return view->grid() && view->grid()->isVisible() &&
                   view->grid()->families().size() == 3 && view->searchField()->isVisible();
        }));
    }

    FontLibraryViewModel& model() { return window->content()->viewModel(); }

    // Tab at the window until the keyboard is on `target`.
    bool tabTo(const QWidget* target, Qt::KeyboardModifiers modifiers = {})
    {
        QStringList passed;
        for (int i = 0; i < 80 && focus() != target; ++i) {
            press(Qt::Key_Tab, modifiers);
            passed << (focus() ? focus()->objectName() + QLatin1Char('/') + nameOf(focus())
                               : QStringLiteral("(none)"));
        }
        if (focus() != target) {
            ADD_FAILURE() << "Tab never reached " << qPrintable(nameOf(target)) << ", only "
                          << qPrintable(passed.mid(0, 40).join(QStringLiteral(", ")));
        }
        return focus() == target;
    }

    // The detail panel, opened by a click on the toolbar's toggle (null if it never opens).
    QWidget* openDetailPanelByClick()
    {
        vantyr::testing::clickThroughWindow(view->inspectorToggle());
        QWidget* detail = window->content()->detailPane();
        const bool open = waitUntil([&] { return detail->isVisible() && detail->width() > 200; });
        EXPECT_TRUE(open) << "the detail panel never opened";
        return open ? detail : nullptr;
    }

    // The list, after a click on the view switch's List, once its rows up to `row` are laid out
    // (null if they never are).
    ListTableView* showListByClick(int row)
    {
        vantyr::testing::clickThroughWindow(view->viewModeToggle()->segment(ViewMode::list));
        ListTableView* table = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            FontListNative* list = view->fontsContent()->list();
            table = list ? &list->table() : nullptr;
            return table && table->isVisible() && table->leadCell(row);
        }));
        return table && table->leadCell(row) ? table : nullptr;
    }

    // A click on the name of the list's row `row`.
    static void clickRow(ListTableView* table, int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QPoint at(table->columnViewportPosition(ListCoordinator::nameColumn) + 20,
                        table->rowRect(row).center().y());
        vantyr::testing::clickThroughWindow(table->viewport(), at, modifiers);
    }

    // The stops Tab goes through from `from` until it comes back there.
    QList<QWidget*> tabCycle(QWidget* from)
    {
        QList<QWidget*> stops;
        if (!tabTo(from)) {
            return stops;
        }
        do {
            stops.append(focus());
            press(Qt::Key_Tab);
        } while (focus() != from && stops.size() < 120);
        return stops;
    }

    // The picture of `area` (in `widget`'s coordinates) of the window.
    QImage picture(const QWidget* widget, const QRect& area)
    {
        vantyr::testing::flushBeforeGrab();
        const QRect r(widget->mapTo(window.get(), area.topLeft()), area.size());
        return window->grab(r).toImage();
    }

    static int differing(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                const QColor c = a.pixelColor(x, y);
                const QColor d = b.pixelColor(x, y);
                n += std::abs(c.red() - d.red()) + std::abs(c.green() - d.green()) +
                                 std::abs(c.blue() - d.blue()) >
                             60
                         ? 1
                         : 0;
            }
        }
        return n;
    }

    // Whether Tab finds the keyboard on `stop` with its ring drawn around `area` (in the stop's
    // coordinates, its whole rectangle by default): what the area shows while the keyboard is
    // there and once Tab has taken it on differ.
    void expectRinged(QWidget* stop, QRect area = {})
    {
        if (area.isNull()) {
            area = stop->rect();
        }
        ASSERT_EQ(focus(), stop) << qPrintable(nameOf(focus()));
        EXPECT_TRUE(AppStyle::showsFocusRing(stop)) << qPrintable(nameOf(stop));
        const QImage ringed = picture(stop, area);
        press(Qt::Key_Tab);
        ASSERT_NE(focus(), stop);
        const QImage plain = picture(stop, area);
        EXPECT_GT(differing(ringed, plain), 20) << "a ring around " << qPrintable(nameOf(stop));
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(focus(), stop) << qPrintable(nameOf(focus()));
    }

    std::unique_ptr<MainWindow> window;
    FontGridView* view = nullptr;
};

struct Names {
    const char* language;
    QString sidebar, inspector, grid, list, gallery, size, reset, removeFilter, activate, favorite,
        unfavorite, tag, exportFonts, clear, createTag;
};

const Names kNames[] = {
    {"en", QStringLiteral("Toggle Sidebar"), QStringLiteral("Toggle Inspector"),
     QStringLiteral("Grid"), QStringLiteral("List"), QStringLiteral("Gallery"),
     QStringLiteral("Preview size"), QStringLiteral("Reset"), QStringLiteral("Remove filter "),
     QStringLiteral("Activate"), QStringLiteral("Favorite"), QStringLiteral("Unfavorite"),
     QStringLiteral("Tag"), QStringLiteral("Export"), QStringLiteral("Clear selection"),
     QStringLiteral("+ Create new tag…")},
    {"ru", QStringLiteral("Показать/скрыть боковую панель"),
     QStringLiteral("Показать/скрыть инспектор"), QStringLiteral("Сетка"), QStringLiteral("Список"),
     QStringLiteral("Галерея"), QStringLiteral("Размер образца"), QStringLiteral("Сбросить"),
     QStringLiteral("Убрать фильтр "), QStringLiteral("Активировать"),
     QStringLiteral("В избранное"), QString(), QStringLiteral("Тег"),
     QStringLiteral("Экспортировать"), QStringLiteral("Снять выделение"),
     QStringLiteral("+ Создать новый тег…")},
};

} // namespace

TEST_F(KeyboardReachTest, TheToolbarFiltersAndSelectionBarAreStopsInTheWindowsOrderScreenshot)
{
    for (const Names& names : kNames) {
        SCOPED_TRACE(names.language);
        showLibrary(names.language);
        model().setWeightFilters({FontWeight::regular, FontWeight::bold});
        ASSERT_TRUE(waitUntil([&] { return view->filterPanel()->chips().size() == 2; }));
        const QList<Font> shown = model().fonts();
        ASSERT_GE(shown.size(), 2);
        model().setSelectedFonts({shown.at(0), shown.at(1)});
        SelectionActionBar* bar = view->selectionBar();
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return view->filterPanel()->height() > 0; }));

        ViewModeToggle* modes = view->viewModeToggle();
        QWidget* slider = view->sizeSlider()->slider();
        const QList<PaintedButton*> chips = view->filterPanel()->chips();
        QWidget* reset = view->filterPanel()->resetButton();
        const QList<QWidget*> cycle = tabCycle(slider);
        ASSERT_FALSE(cycle.isEmpty());
        const auto at = [&](const QWidget* w) { return cycle.indexOf(const_cast<QWidget*>(w)); };
        // The toolbar from its leading edge (the sidebar's toggle shows while the sidebar is
        // hidden), the strip of filters, the font area, then the bar.
        const QList<QWidget*> order = {
            slider,
            modes->segment(ViewMode::grid),
            view->sortButton(),
            view->filterButton(),
            view->searchField()->field(),
            view->inspectorToggle(),
            chips.at(0),
            chips.at(1),
            reset,
            view->grid(),
            bar->button(QStringLiteral("selectionActivate")),
            bar->button(QStringLiteral("selectionFavorite")),
            bar->tagButton(),
            bar->button(QStringLiteral("selectionExport")),
            bar->button(QStringLiteral("selectionClear")),
        };
        for (int i = 0; i < order.size(); ++i) {
            EXPECT_GE(at(order[i]), 0) << i << " " << qPrintable(nameOf(order[i]));
            if (i > 0) {
                EXPECT_LT(at(order[i - 1]), at(order[i])) << qPrintable(nameOf(order[i]));
            }
        }
        // The filters come right after the toolbar, the bar right after the font area.
        EXPECT_EQ(at(chips.at(0)), at(view->inspectorToggle()) + 1);
        EXPECT_EQ(at(bar->button(QStringLiteral("selectionActivate"))), at(view->grid()) + 1);
        // The switch is one stop, on the chosen view.
        EXPECT_LT(at(modes->segment(ViewMode::list)), 0);
        EXPECT_LT(at(modes->segment(ViewMode::gallery)), 0);

        // Names a screen reader hears, and the rings.
        struct Stop {
            QWidget* widget;
            QString name;
        };
        const Stop stops[] = {
            {slider, names.size},
            {modes->segment(ViewMode::grid), names.grid},
            {view->inspectorToggle(), names.inspector},
            {chips.at(0), names.removeFilter + chips.at(0)->text()},
            {chips.at(1), names.removeFilter + chips.at(1)->text()},
            {reset, names.reset},
            {bar->button(QStringLiteral("selectionActivate")), names.activate},
            {bar->button(QStringLiteral("selectionFavorite")), names.favorite},
            {bar->tagButton(), names.tag},
            {bar->button(QStringLiteral("selectionExport")), names.exportFonts},
            {bar->button(QStringLiteral("selectionClear")), names.clear},
        };
        for (const Stop& stop : stops) {
            SCOPED_TRACE(qPrintable(stop.name));
            ASSERT_TRUE(tabTo(stop.widget));
            EXPECT_EQ(nameOf(stop.widget), stop.name);
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(stop.widget)->state().focused);
            if (bar->isAncestorOf(stop.widget)) {
                // The bar draws the ring beyond the button's edges, on its capsule.
                const QRectF ring = SelectionActionBar::ringRect(stop.widget);
                expectRinged(stop.widget, ring.toAlignedRect().translated(-stop.widget->pos()));
            } else {
                expectRinged(stop.widget);
            }
        }
        // With the sidebar hidden its toggle leads the toolbar; Space brings the sidebar back.
        view->toggleSidebar();
        ASSERT_TRUE(waitUntil([&] { return view->sidebarToggle()->isVisible(); }));
        ASSERT_TRUE(tabTo(view->sidebarToggle()));
        EXPECT_EQ(nameOf(view->sidebarToggle()), names.sidebar);
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), slider) << qPrintable(nameOf(focus()));
        press(Qt::Key_Tab, Qt::ShiftModifier);
        expectRinged(view->sidebarToggle());
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            vantyr::testing::saveScreenshot(
                picture(view->toolbarFrame(), view->toolbarFrame()->rect()),
                QStringLiteral("keyboard-toolbar-sidebar-") + QLatin1String(names.language));
        }
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !view->sidebarToggle()->isVisible(); }));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            ASSERT_TRUE(tabTo(bar->tagButton()));
            vantyr::testing::saveScreenshot(picture(bar, bar->rect().adjusted(-8, -8, 8, 8)),
                                            QStringLiteral("keyboard-selection-bar-") +
                                                QLatin1String(names.language));
            ASSERT_TRUE(tabTo(chips.at(1)));
            vantyr::testing::saveScreenshot(
                picture(view->filterPanel(), view->filterPanel()->rect()),
                QStringLiteral("keyboard-filter-chip-") + QLatin1String(names.language));
            ASSERT_TRUE(tabTo(slider));
            vantyr::testing::saveScreenshot(
                picture(view->toolbarFrame(), view->toolbarFrame()->rect()),
                QStringLiteral("keyboard-toolbar-slider-") + QLatin1String(names.language));
            ASSERT_TRUE(tabTo(view->inspectorToggle()));
            vantyr::testing::saveScreenshot(
                picture(view->toolbarFrame(), view->toolbarFrame()->rect()),
                QStringLiteral("keyboard-toolbar-inspector-") + QLatin1String(names.language));
        }
        window.reset();
    }
}

TEST_F(KeyboardReachTest, TheViewSwitchIsOneStopWhoseArrowsChooseAndTheSliderMovesByKeys)
{
    showLibrary("en");
    ViewModeToggle* modes = view->viewModeToggle();
    ASSERT_EQ(model().viewMode(), ViewMode::grid);
    model().setSelectedFonts({model().fonts().first()});
    const QList<Font> selected = model().selectedFonts();
    ASSERT_TRUE(tabTo(modes->segment(ViewMode::grid)));
    EXPECT_EQ(nameOf(modes), QStringLiteral("View mode"));
    // The arrows choose, and leave the selection where it is (they are not the grid's here).
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return model().viewMode() == ViewMode::list; }));
    EXPECT_EQ(focus(), modes->segment(ViewMode::list)) << qPrintable(nameOf(focus()));
    EXPECT_TRUE(AppStyle::showsFocusRing(focus()));
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return model().viewMode() == ViewMode::gallery; }));
    EXPECT_EQ(focus(), modes->segment(ViewMode::gallery));
    press(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return model().viewMode() == ViewMode::list; }));
    EXPECT_EQ(focus(), modes->segment(ViewMode::list));
    EXPECT_EQ(model().selectedFonts(), selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(focus())->state().checked);
    // One stop: Tab leaves the switch, Shift+Tab comes back to the chosen segment.
    press(Qt::Key_Tab);
    EXPECT_FALSE(modes->isAncestorOf(focus())) << qPrintable(nameOf(focus()));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), modes->segment(ViewMode::list));
    // The shortcut's paragraph mode has no segment: the switch is still one stop, on the first.
    model().setViewMode(ViewMode::paragraph);
    ASSERT_TRUE(waitUntil([&] {
        return modes->segment(ViewMode::grid)->focusPolicy() == Qt::TabFocus &&
               modes->segment(ViewMode::list)->focusPolicy() == Qt::NoFocus;
    }));
    for (ViewMode mode : {ViewMode::grid, ViewMode::list, ViewMode::gallery}) {
        EXPECT_FALSE(modes->segment(mode)->isChecked());
    }
    model().setViewMode(ViewMode::grid);

    // The slider: each key is one committed edit of whole points.
    PreviewSizeSlider* slider = view->sizeSlider()->slider();
    ASSERT_TRUE(tabTo(slider, Qt::ShiftModifier));
    const double start = model().fontSize();
    struct Step {
        Qt::Key key;
        double size;
    };
    const Step steps[] = {{Qt::Key_Right, start + 1}, {Qt::Key_Up, start + 2},
                          {Qt::Key_Left, start + 1},  {Qt::Key_PageUp, start + 11},
                          {Qt::Key_End, 160},         {Qt::Key_Right, 160},
                          {Qt::Key_Home, 22},         {Qt::Key_PageDown, 22}};
    for (const Step& step : steps) {
        press(step.key);
        EXPECT_TRUE(waitUntil([&] { return model().fontSize() == step.size; }))
            << step.key << ": " << model().fontSize() << " for " << step.size;
        EXPECT_FALSE(slider->isEditing());
        EXPECT_EQ(focus(), slider);
    }
}

// Google Fonts has no gallery: while the library shows its gallery there, the catalogue stands
// as the grid, which the switch marks as chosen; it is still one stop, on that segment, whose
// arrows choose.
TEST_F(KeyboardReachTest, TheViewSwitchWithoutItsChosenSegmentIsStillOneStop)
{
    GoogleFontsService::resetSharedForTesting();
    writeOfflineCatalogue();
    showLibrary("en");
    ViewModeToggle* modes = view->viewModeToggle();
    ASSERT_TRUE(tabTo(modes->segment(ViewMode::grid)));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return model().viewMode() == ViewMode::gallery; }));
    auto* row = window->findChild<GoogleFontsRow*>();
    ASSERT_TRUE(row);
    vantyr::testing::clickThroughWindow(row);
    ASSERT_TRUE(waitUntil([&] {
        return model().selection() == SidebarSelection::googleFonts() &&
               modes->segment(ViewMode::gallery)->isHidden();
    }));
    EXPECT_EQ(model().viewMode(), ViewMode::gallery) << "the toolbar leaves the mode as it is";
    EXPECT_TRUE(modes->segment(ViewMode::grid)->isChecked()) << "the view in use is the grid";
    for (ViewMode mode : {ViewMode::list, ViewMode::gallery}) {
        EXPECT_FALSE(modes->segment(mode)->isChecked());
    }
    const QList<QWidget*> cycle = tabCycle(view->searchField()->field());
    EXPECT_EQ(cycle.count(modes->segment(ViewMode::grid)), 1);
    EXPECT_FALSE(cycle.contains(modes->segment(ViewMode::list)));
    ASSERT_TRUE(tabTo(modes->segment(ViewMode::grid)));
    EXPECT_TRUE(AppStyle::showsFocusRing(focus()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(modes)->text(QAccessible::Description),
              QStringLiteral("Gallery"));
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return model().viewMode() == ViewMode::list; }));
    EXPECT_EQ(focus(), modes->segment(ViewMode::list)) << qPrintable(nameOf(focus()));
    EXPECT_TRUE(modes->segment(ViewMode::list)->isChecked());
    // The arrows never step onto the hidden gallery.
    press(Qt::Key_Right);
    EXPECT_EQ(model().viewMode(), ViewMode::list) << "no hidden segment to step to";
    press(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return model().viewMode() == ViewMode::grid; }));
    EXPECT_EQ(focus(), modes->segment(ViewMode::grid));
}

// The list and the grid of another view mode are made when the mode is first chosen: they
// still stand where the font area stands in Tab's order, before the selection bar over them and
// the detail panel beside, and the bar's "×" hands the keyboard back to them.
TEST_F(KeyboardReachTest, AFontAreaMadeLaterComesBeforeTheSelectionBarAndTheDetailPanel)
{
    showLibrary("en");
    QWidget* detail = openDetailPanelByClick();
    ASSERT_TRUE(detail);
    SelectionActionBar* bar = view->selectionBar();
    QWidget* activate = bar->button(QStringLiteral("selectionActivate"));
    QWidget* clear = bar->button(QStringLiteral("selectionClear"));
    // Where the font area, the bar and the panel stand in one round of Tab.
    const auto expectOrder = [&](QWidget* fonts) {
        const QList<QWidget*> cycle = tabCycle(fonts);
        const qsizetype at = cycle.indexOf(fonts);
        ASSERT_GE(at, 0);
        EXPECT_EQ(cycle.indexOf(activate), at + 1) << qPrintable(nameOf(cycle.value(at + 1)));
        qsizetype firstOfPanel = -1;
        for (qsizetype i = 0; i < cycle.size() && firstOfPanel < 0; ++i) {
            if (detail->isAncestorOf(cycle.at(i))) {
                firstOfPanel = i;
            }
        }
        ASSERT_GE(firstOfPanel, 0) << "the detail panel has stops";
        EXPECT_EQ(firstOfPanel, cycle.indexOf(clear) + 1)
            << qPrintable(nameOf(cycle.at(firstOfPanel)));
    };

    ListTableView* table = showListByClick(1);
    ASSERT_TRUE(table);
    clickRow(table, 0);
    clickRow(table, 1, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    ASSERT_EQ(focus(), table) << qPrintable(nameOf(focus()));
    expectOrder(table);
    ASSERT_TRUE(tabTo(clear));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    EXPECT_EQ(focus(), table) << qPrintable(nameOf(focus()));

    // The grid made again for the grid mode, later.
    vantyr::testing::clickThroughWindow(view->viewModeToggle()->segment(ViewMode::gallery));
    ASSERT_TRUE(waitUntil([&] { return view->grid()->mode() == GridDataMode::gallery; }));
    vantyr::testing::clickThroughWindow(view->viewModeToggle()->segment(ViewMode::grid));
    ASSERT_TRUE(waitUntil(
        [&] { return view->grid()->mode() == GridDataMode::local && view->grid()->isVisible(); }));
    const QList<Font> shown = model().fonts();
    model().setSelectedFonts({shown.at(0), shown.at(1)});
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    expectOrder(view->grid());
    ASSERT_TRUE(tabTo(clear));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    EXPECT_EQ(focus(), view->grid()) << qPrintable(nameOf(focus()));
}

// The sidebar's own hide button is a stop; Return on it hands the keyboard to the toolbar's
// toggle that takes its place, and Return there hands it into the sidebar that comes back, on
// its selected row, rather than on to whatever stop follows the toggle that went.
TEST_F(KeyboardReachTest, TheSidebarsHideButtonAndTheToolbarsToggleHandTheKeyboardOn)
{
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        // The sidebar slides in and out in English, and jumps in Russian.
        vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION",
                                           std::string(language) == "en" ? "0" : "1");
        showLibrary(language);
        auto* sidebar = window->content()->sidebarPane()->findChild<SidebarView*>();
        ASSERT_TRUE(sidebar);
        auto* hide = sidebar->findChild<QWidget*>(QStringLiteral("sidebarHideButton"));
        ASSERT_TRUE(hide);
        ASSERT_TRUE(tabTo(hide));
        EXPECT_EQ(nameOf(hide), std::string(language) == "en"
                                    ? QStringLiteral("Hide Sidebar")
                                    : QStringLiteral("Скрыть боковую панель"));
        expectRinged(hide);
        // Before the list in the order, as it stands above it.
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), sidebar->list()) << qPrintable(nameOf(focus()));
        QWidget* selectedRow = sidebar->keyboard()->currentRow();
        ASSERT_TRUE(selectedRow);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(focus(), hide);

        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !window->content()->sidebarPane()->isVisible(); }));
        EXPECT_EQ(focus(), view->sidebarToggle()) << qPrintable(nameOf(focus()));
        EXPECT_TRUE(AppStyle::showsFocusRing(view->sidebarToggle()));

        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return window->content()->isSidebarVisible(); }));
        EXPECT_TRUE(view->sidebarToggle()->isHidden());
        EXPECT_EQ(focus(), sidebar->list()) << qPrintable(nameOf(focus()));
        EXPECT_TRUE(AppStyle::showsFocusRing(sidebar->list()));
        EXPECT_EQ(model().keyboardZone(), KeyboardZone::sidebar);
        EXPECT_EQ(sidebar->keyboard()->currentRow(), selectedRow);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(selectedRow)->state().focused);
        // The window's shortcut does the same from wherever the keyboard is in the sidebar.
        const QKeyCombination keys =
            window->actionFor(ShortcutAction::toggleSidebar)->shortcut()[0];
        press(keys.key(), keys.keyboardModifiers());
        ASSERT_TRUE(waitUntil([&] { return !window->content()->sidebarPane()->isVisible(); }));
        EXPECT_EQ(focus(), view->sidebarToggle()) << qPrintable(nameOf(focus()));
        // (From elsewhere it leaves the keyboard where it is.)
        ASSERT_TRUE(tabTo(view->searchField()->field()));
        press(keys.key(), keys.keyboardModifiers());
        ASSERT_TRUE(waitUntil([&] { return window->content()->isSidebarVisible(); }));
        EXPECT_EQ(focus(), view->searchField()->field()) << qPrintable(nameOf(focus()));
        window.reset();
    }
}

TEST_F(KeyboardReachTest, TheTagPopoverAndTheBarsButtonsKeepTheKeyboardScreenshot)
{
    for (const Names& names : kNames) {
        SCOPED_TRACE(names.language);
        showLibrary(names.language);
        // The library is the test's: the tag made in the first language is still there.
        if (model().tags().isEmpty()) {
            ASSERT_TRUE(model().createTag(QStringLiteral("serif")));
        }
        const QUuid tag = model().tags().first().id;
        const QList<Font> shown = model().fonts();
        const QList<Font> two = {shown.at(0), shown.at(1)};
        model().setFavorite(false, two);
        model().setSelectedFonts(two);
        SelectionActionBar* bar = view->selectionBar();
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        const auto tagged = [&] {
            for (const Tag& t : model().tags()) {
                if (t.id == tag) {
                    return int(t.fontURLs.size());
                }
            }
            return -1;
        };

        // Opened from the keyboard: on its first item, the arrows walk, Return chooses and the
        // Tag button has the keyboard again.
        ASSERT_TRUE(tabTo(bar->tagButton()));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
        Popover* popover = bar->tagPopover();
        auto* item = popover->findChild<PaintedButton*>(QStringLiteral("tagMenuItem"));
        auto* create = popover->findChild<PaintedButton*>(QStringLiteral("createTagMenuItem"));
        ASSERT_TRUE(item && create);
        ASSERT_TRUE(waitUntil([&] { return focus() == item; })) << qPrintable(nameOf(focus()));
        EXPECT_TRUE(AppStyle::showsFocusRing(item));
        EXPECT_EQ(nameOf(item), QStringLiteral("#serif"));
        press(Qt::Key_Down);
        EXPECT_EQ(focus(), create) << qPrintable(nameOf(focus()));
        EXPECT_EQ(nameOf(create), names.createTag);
        EXPECT_TRUE(AppStyle::showsFocusRing(create));
        press(Qt::Key_Up);
        EXPECT_EQ(focus(), item);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            vantyr::testing::flushBeforeGrab();
            vantyr::testing::saveScreenshot(popover->grab().toImage(),
                                            QStringLiteral("keyboard-tag-popover-") +
                                                QLatin1String(names.language));
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return tagged() == 2; }));
        ASSERT_TRUE(waitUntil([&] { return !bar->tagPopover(); }));
        EXPECT_TRUE(waitUntil([&] { return focus() == bar->tagButton(); }))
            << qPrintable(nameOf(focus()));

        // Escape closes it and gives the keyboard back to the Tag button.
        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] {
            return focus() == bar->tagPopover()->findChild<PaintedButton*>("tagMenuItem");
        }));
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !bar->tagPopover(); }));
        EXPECT_TRUE(waitUntil([&] { return focus() == bar->tagButton(); }))
            << qPrintable(nameOf(focus()));

        // Opened with the pointer while the font area has the keyboard: the keyboard is in the
        // popover, and back in the font area once an item is chosen.
        view->grid()->setFocus(Qt::OtherFocusReason);
        vantyr::testing::clickThroughWindow(bar->tagButton());
        ASSERT_TRUE(waitUntil([&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] {
            return focus() == bar->tagPopover()->findChild<PaintedButton*>("tagMenuItem");
        }));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return tagged() == 0; }));
        ASSERT_TRUE(waitUntil([&] { return !bar->tagPopover(); }));
        EXPECT_TRUE(waitUntil([&] { return focus() == view->grid(); }))
            << qPrintable(nameOf(focus()));

        // A button that gives way to its opposite hands the keyboard to it.
        ASSERT_TRUE(tabTo(bar->button(QStringLiteral("selectionFavorite"))));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return model().allSelectedFavorite(); }));
        PaintedButton* unfavorite = bar->button(QStringLiteral("selectionUnfavorite"));
        ASSERT_TRUE(waitUntil([&] { return unfavorite->isVisible(); }));
        EXPECT_EQ(focus(), unfavorite) << qPrintable(nameOf(focus()));
        if (!names.unfavorite.isEmpty()) {
            EXPECT_EQ(nameOf(unfavorite), names.unfavorite);
        }

        // The bar's x clears the selection; the keyboard goes back to the font area.
        ASSERT_TRUE(tabTo(bar->button(QStringLiteral("selectionClear"))));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return model().selectedFonts().isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
        EXPECT_EQ(focus(), view->grid()) << qPrintable(nameOf(focus()));
        window.reset();
    }
}

TEST_F(KeyboardReachTest, RemovingAFilterFromTheKeyboardKeepsItInTheStrip)
{
    showLibrary("en");
    model().setWeightFilters({FontWeight::regular, FontWeight::bold});
    SearchFilterPanel* strip = view->filterPanel();
    ASSERT_TRUE(waitUntil([&] { return strip->chips().size() == 2 && strip->height() > 0; }));
    const QString second = strip->chips().at(1)->text();
    ASSERT_TRUE(tabTo(strip->chips().at(0)));
    press(Qt::Key_Space);
    // The chip that took its place has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return strip->chips().size() == 1; }));
    ASSERT_EQ(focus(), strip->chips().at(0)) << qPrintable(nameOf(focus()));
    EXPECT_EQ(strip->chips().at(0)->text(), second);
    EXPECT_TRUE(AppStyle::showsFocusRing(focus()));
    // Tab goes on to Reset, which clears the rest: the strip folds away and the keyboard goes on
    // to the font area, the next stop.
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), strip->resetButton());
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !model().hasActiveFilters(); }));
    EXPECT_TRUE(waitUntil([&] { return focus() == view->grid(); })) << qPrintable(nameOf(focus()));
}

TEST_F(KeyboardReachTest, RingsInTheDarkSchemeScreenshot)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useScheme(true);
        showLibrary(language);
        model().setWeightFilters({FontWeight::regular, FontWeight::bold});
        const QList<Font> shown = model().fonts();
        ASSERT_GE(shown.size(), 2);
        model().setSelectedFonts({shown.at(0), shown.at(1)});
        SelectionActionBar* bar = view->selectionBar();
        ASSERT_TRUE(
            waitUntil([&] { return bar->isVisible() && view->filterPanel()->height() > 0; }));
        const QString suffix = QStringLiteral("-dark-") + QLatin1String(language);
        struct Shot {
            QWidget* stop;
            QWidget* around;
            const char* name;
        };
        const Shot shots[] = {
            {view->viewModeToggle()->segment(ViewMode::grid), view->toolbarFrame(),
             "keyboard-toolbar-view-switch"},
            {view->sizeSlider()->slider(), view->toolbarFrame(), "keyboard-toolbar-slider"},
            {view->filterPanel()->resetButton(), view->filterPanel(), "keyboard-filter-reset"},
            {bar->button(QStringLiteral("selectionExport")), bar, "keyboard-selection-bar"},
        };
        for (const Shot& shot : shots) {
            ASSERT_TRUE(tabTo(shot.stop));
            EXPECT_TRUE(AppStyle::showsFocusRing(shot.stop));
            vantyr::testing::saveScreenshot(
                picture(shot.around, shot.around->rect().adjusted(-8, -8, 8, 8)),
                QLatin1String(shot.name) + suffix);
        }
        window.reset();
    }
}

// A click on the selection bar's "Clear selection" after rows or cards were clicked leaves the
// keyboard on the list or the grid the clicks gave it to, not on the next stop of the window's
// chain ("Toggle Inspector", after the bar).
TEST_F(KeyboardReachTest, ClearSelectionClickedLeavesTheKeyboardOnTheFonts)
{
    showLibrary("en");
    QWidget* detail = openDetailPanelByClick();
    ASSERT_TRUE(detail);
    SelectionActionBar* bar = view->selectionBar();
    for (const ViewMode mode : {ViewMode::list, ViewMode::grid}) {
        SCOPED_TRACE(mode == ViewMode::list ? "list" : "grid");
        QWidget* fonts = nullptr;
        if (mode == ViewMode::list) {
            ListTableView* table = showListByClick(2);
            ASSERT_TRUE(table);
            clickRow(table, 0);
            clickRow(table, 2, Qt::ControlModifier);
            fonts = table;
        } else {
            vantyr::testing::clickThroughWindow(view->viewModeToggle()->segment(mode));
            FontCollectionGrid* grid = view->grid();
            ASSERT_TRUE(waitUntil([&] {
                return grid->isVisible() && grid->cardAt(0) && grid->cardAt(2) &&
                       grid->cardAt(2)->isVisible();
            }));
            vantyr::testing::clickThroughWindow(grid->cardAt(0), QPoint(10, 5));
            vantyr::testing::clickThroughWindow(grid->cardAt(2), QPoint(10, 5),
                                                Qt::ControlModifier);
            fonts = grid;
        }
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        ASSERT_EQ(model().selectedFonts().size(), 2);
        ASSERT_EQ(focus(), fonts) << qPrintable(nameOf(focus()));
        vantyr::testing::clickThroughWindow(bar->button(QStringLiteral("selectionClear")));
        ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
        EXPECT_TRUE(model().selectedFonts().isEmpty());
        EXPECT_EQ(focus(), fonts) << qPrintable(nameOf(focus()));
    }
}

// A view mode chosen with a click on the view switch while the keyboard is in the list or the
// grid: the list or the grid that takes the place gets the keyboard, instead of the window
// keeping none (the list that goes) or the next stop of the chain (the grid that hides).
TEST_F(KeyboardReachTest, AModeChosenByClickGivesTheKeyboardToTheFontsShown)
{
    // List is clicked as soon as the window shows its fonts, the toolbar just laid out.
    showLibrary("en");
    ListTableView* table = showListByClick(1);
    ASSERT_TRUE(table);
    clickRow(table, 1);
    ASSERT_EQ(focus(), table) << qPrintable(nameOf(focus()));
    vantyr::testing::clickThroughWindow(view->viewModeToggle()->segment(ViewMode::grid));
    ASSERT_TRUE(waitUntil([&] { return view->grid()->isVisible(); }));
    EXPECT_EQ(focus(), view->grid()) << qPrintable(nameOf(focus()));
    table = showListByClick(1);
    ASSERT_TRUE(table);
    EXPECT_EQ(focus(), table) << qPrintable(nameOf(focus()));
    // The keyboard is where the selected row is: Down goes on from it.
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), table) << qPrintable(nameOf(focus()));
}

namespace {
// What the toolbar looked like each time a part of it was painted: where the view switch's List
// segment stood, and whether the sidebar toggle was on screen.
class ToolbarPaints : public QObject {
public:
    QList<QRect> listSegment;
    int toggleShownAtPaint = 0;
    int toolbarPaints = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(object);
        auto* grid = widget->window()->findChild<FontGridView*>();
        if (!grid ||
            (widget != grid->toolbarFrame() && !grid->toolbarFrame()->isAncestorOf(widget))) {
            return false;
        }
        ++toolbarPaints;
        if (grid->sidebarToggle()->isVisible()) {
            ++toggleShownAtPaint;
        }
        if (QWidget* segment = grid->viewModeToggle()->segment(ViewMode::list);
            segment->isVisible()) {
            listSegment.append(
                QRect(segment->mapTo(segment->window(), QPoint(0, 0)), segment->size()));
        }
        return false;
    }
};
} // namespace

// The toolbar's first frame is its settled one: the view switch stands where it stays (a click at
// once hits it), and with the sidebar shown its toggle never flashes in the row.
TEST_F(KeyboardReachTest, TheToolbarIsPaintedWhereItStaysFromItsFirstFrame)
{
    ToolbarPaints paints;
    qApp->installEventFilter(&paints);
    showLibrary("en");
    // Where the segment stands the moment the fonts show, where a click made at once goes.
    QWidget* segment = view->viewModeToggle()->segment(ViewMode::list);
    const auto standing = [&] {
        return QRect(segment->mapTo(window.get(), QPoint(0, 0)), segment->size());
    };
    const QRect atOnce = standing();
    ASSERT_TRUE(waitUntil([&] { return !paints.listSegment.isEmpty(); }));
    ASSERT_TRUE(window->content()->isSidebarVisible());
    // Every layout the row still asks for is done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    qApp->removeEventFilter(&paints);
    const QRect settled = standing();
    EXPECT_EQ(atOnce, settled);
    EXPECT_EQ(paints.listSegment.first(), settled);
    EXPECT_EQ(paints.listSegment.count(settled), paints.listSegment.size())
        << "frames drew the segment elsewhere";
    EXPECT_GT(paints.toolbarPaints, 0);
    EXPECT_EQ(paints.toggleShownAtPaint, 0) << "of " << paints.toolbarPaints << " paints";
}
