// Where the keyboard stands, and what a screen reader hears there, at the places a keyboard-only
// walk of the window found wanting: the sidebar list at start-up and its ring, the empty state's
// links that vanish with what they cleared, the search field's clear button beside the "Clear
// Search" link, the sidebar's add popover, the import sheet as it opens, the text preset sheet's
// box and a rescan of the library.
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/Announcements.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/list/FontListNative.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListModeHost.h"
#include "ui/list/ListTableView.h"
#include "ui/packs/ImportFontView.h"
#include "ui/settings/SettingsView.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using vantyr::testing::press;
using vantyr::testing::tabTo;
using vantyr::testing::waitUntil;

namespace {

QString nameOf(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Writes down each widget that receives a focus-in event, with its name and size.
class FocusInLog : public QObject {
public:
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            seen.append(QStringLiteral("%1 \"%2\" %3x%4")
                            .arg(QLatin1String(widget->metaObject()->className()), nameOf(widget))
                            .arg(widget->width())
                            .arg(widget->height()));
        }
        return false;
    }
};

class FocusTargetsTest : public ShellTest {
protected:
    void TearDown() override
    {
        window.reset();
        ShellTest::TearDown();
    }

    MainWindow& showWindow()
    {
        window = std::make_unique<MainWindow>();
        window->resize(1300, 760);
        window->show();
        EXPECT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        return *window;
    }

    // A source of two DejaVu families, read.
    void addFonts(FontLibraryViewModel& model)
    {
        const QString folder = env().path(QStringLiteral("Fonts"));
        QDir().mkpath(folder);
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
            QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file),
                        folder + QLatin1Char('/') + QLatin1String(file));
        }
        model.addFolder(FileURL::fromFolderPath(folder));
        ASSERT_TRUE(waitUntil([&] { return model.cachedFamilyCards().size() == 2; }, 20000));
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

// The window gives the sidebar list the focus when it opens: the selected row is the list's
// current row then, heard by screen readers, with the ring once the keyboard is in use.
TEST_F(FocusTargetsTest, AtStartTheSidebarListHasTheSelectedRowAsItsCurrentRow)
{
    vantyr::testing::HeardAnnouncements heard;
    MainWindow& w = showWindow();
    FontLibraryViewModel& model = w.content()->viewModel();
    auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sidebar->list(); }));
    ASSERT_EQ(model.selection(), SidebarSelection::allFonts());
    QWidget* allFonts = sidebar->librarySection()->allFontsRow();
    EXPECT_TRUE(waitUntil([&] { return sidebar->keyboard()->currentRow() == allFonts; }));
    EXPECT_TRUE(waitUntil(
        [&] { return !heard.items().isEmpty() && heard.items().last().first == allFonts; }));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(allFonts);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->state().focused);

    // A Tab round the window and back keeps it so.
    press(Qt::Key_Tab);
    ASSERT_TRUE(tabTo(&w, sidebar->list()));
    EXPECT_EQ(sidebar->keyboard()->currentRow(), allFonts);
    EXPECT_TRUE(AppStyle::showsFocusRing(sidebar->list()));
}

// The window opens with the keyboard on the sidebar's list and no ring, as it was opened by no
// key; the first key pressed, whatever it is, shows the ring where the keyboard is. A modifier
// alone shows nothing. A window opened by a key shows its ring from its start.
TEST_F(FocusTargetsTest, TheRingShowsFromTheFirstKeyOfAnyKind)
{
    struct Case {
        Qt::Key key;
        bool rings;
        // Whether the selection stays on the first row, whose picture then differs by the ring.
        bool staysOnFirstRow;
    };
    const Case cases[] = {
        {Qt::Key_Home, true, true},   {Qt::Key_Down, true, false},    {Qt::Key_Escape, true, true},
        {Qt::Key_Shift, false, true}, {Qt::Key_Control, false, true},
    };
    Theme::apply();
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QKeySequence(c.key).toString()));
        MainWindow& w = showWindow();
        auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
        ASSERT_TRUE(sidebar);
        QWidget* allFonts = sidebar->librarySection()->allFontsRow();
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::focusWidget() == sidebar->list() &&
                   sidebar->keyboard()->currentRow() == allFonts;
        }));
        const auto picture = [&] {
            vantyr::testing::flushBeforeGrab();
            return allFonts->grab().toImage();
        };
        EXPECT_FALSE(AppStyle::showsFocusRing(sidebar->list()));
        const QImage before = picture();
        press(c.key);
        EXPECT_EQ(AppStyle::showsFocusRing(sidebar->list()), c.rings);
        EXPECT_EQ(QApplication::focusWidget(), sidebar->list());
        if (c.staysOnFirstRow) {
            ASSERT_EQ(sidebar->keyboard()->currentRow(), allFonts);
            EXPECT_EQ(picture() != before, c.rings) << "the ring around the row";
        } else {
            EXPECT_NE(sidebar->keyboard()->currentRow(), allFonts);
        }
        window.reset();
    }

    // Settings opened with its key: the ring is on its section list at once.
    MainWindow& w = showWindow();
    w.setSettingsOpener([] { SettingsView::open(); });
    press(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] {
        return SettingsView::existing() && QApplication::activeWindow() == SettingsView::existing();
    }));
    SettingsView* settings = SettingsView::existing();
    QWidget* section = settings->sidebarRow(SettingsSection::general);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == section; }));
    EXPECT_TRUE(AppStyle::showsFocusRing(section));
    delete settings;
}

// "Clear Search" and "Clear Filters" go with what they cleared: pressed from the keyboard, they
// hand it to the search field rather than let it fall to the next stop (the sidebar).
TEST_F(FocusTargetsTest, TheEmptyStatesLinksHandTheKeyboardToTheSearchField)
{
    MainWindow& w = showWindow();
    FontLibraryViewModel& model = w.content()->viewModel();
    addFonts(model);
    auto* grid = w.findChild<FontGridView*>();
    auto* search = w.findChild<SearchField*>();
    ASSERT_TRUE(grid && search);
    const auto noMatch = [&] { return grid->emptyState(FontGridView::Content::noMatch); };
    struct Case {
        const char* link;
        std::function<void()> hideAll;
    };
    const Case cases[] = {
        {"clearSearchLink", [&] { model.setSearchText(QStringLiteral("zzzz")); }},
        {"clearFiltersLink", [&] { model.setFavoritesOnly(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        c.hideAll();
        ASSERT_TRUE(waitUntil([&] { return noMatch()->isVisible(); }));
        auto* link = noMatch()->findChild<PaintedButton*>(QLatin1String(c.link));
        ASSERT_TRUE(link);
        ASSERT_TRUE(waitUntil([&] { return link->isVisible(); }));
        ASSERT_TRUE(tabTo(&w, link));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !noMatch()->isVisible(); }));
        EXPECT_EQ(QApplication::focusWidget(), search->field());
    }
    // The field's clear button is named apart from the link.
    model.setSearchText(QStringLiteral("zzzz"));
    ASSERT_TRUE(waitUntil([&] { return noMatch()->isVisible(); }));
    EXPECT_EQ(nameOf(search->clearButton()), QStringLiteral("Clear search field"));
    EXPECT_EQ(nameOf(noMatch()->clearSearchLink()), QStringLiteral("Clear Search"));
    useLanguage("ru");
    search->retranslate();
    noMatch()->refresh();
    EXPECT_EQ(nameOf(search->clearButton()), QStringLiteral("Очистить поле поиска"));
    EXPECT_NE(nameOf(search->clearButton()), nameOf(noMatch()->clearSearchLink()));
}

// The sidebar's add popover is heard by the name of the button that opened it, and the import
// sheet, which opens with the keyboard on itself (Return imports), by its title.
TEST_F(FocusTargetsTest, TheAddPopoverAndTheImportSheetAreHeardByName)
{
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        const bool english = std::string(language) == "en";
        MainWindow& w = showWindow();
        auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
        auto* add = sidebar->findChild<QWidget*>(QStringLiteral("sidebarAddButton"));
        ASSERT_TRUE(tabTo(&w, add));
        press(Qt::Key_Space);
        ASSERT_TRUE(
            waitUntil([&] { return sidebar->addPopover() && sidebar->addPopover()->isVisible(); }));
        EXPECT_EQ(nameOf(sidebar->addPopover()),
                  english ? QStringLiteral("Add tag or source") : nameOf(add));
        EXPECT_FALSE(nameOf(sidebar->addPopover()).isEmpty());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil(
            [&] { return !sidebar->addPopover() || !sidebar->addPopover()->isVisible(); }));

        const QString file = env().path(QStringLiteral("Downloads/DejaVuSans.ttf"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), file);
        for (const QList<QUrl>& urls :
             {QList<QUrl>{FileURL::fromPath(file)},
              QList<QUrl>{FileURL::fromPath(file), FileURL::fromPath(file)}}) {
            auto sheet = std::make_unique<ImportFontView>(urls, w.content()->viewModel());
            sheet->show();
            ASSERT_TRUE(vantyr::testing::activateWindow(sheet->windowHandle()));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            EXPECT_EQ(focus, sheet->content());
            const QString expected =
                urls.size() == 1
                    ? (english ? QStringLiteral("Import Font") : QStringLiteral("Импорт шрифта"))
                    : (english ? QStringLiteral("Import Fonts") : QStringLiteral("Импорт шрифтов"));
            EXPECT_EQ(nameOf(focus), expected);
        }
        window.reset();
    }
}

// The new text preset's box shows the keyboard by the fields' accent border, in both schemes.
TEST_F(FocusTargetsTest, ScreenshotsOfTheTextPresetSheetsBoxShowWhereTheKeyboardIs)
{
    for (const bool dark : {false, true}) {
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + language);
            useScheme(dark);
            useLanguage(language);
            MainWindow& w = showWindow();
            auto* sheet = new AddCustomPresetSheet(w.content()->viewModel(), {}, &w);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
            ASSERT_TRUE(vantyr::testing::activateWindow(sheet->windowHandle()));
            QPlainTextEdit* box = sheet->textField();
            ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
            const auto edge = [&] {
                vantyr::testing::flushBeforeGrab();
                return box->grab().toImage().pixelColor(box->width() / 2, 0);
            };
            const QColor focusedEdge = edge();
            EXPECT_GT(focusedEdge.blue() - focusedEdge.red(), 40) << "the accent border";
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                vantyr::testing::saveScreenshot(
                    sheet->grab().toImage(),
                    QStringLiteral("preset-sheet-keyboard-%1-%2")
                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             QLatin1String(language)));
            }
            ASSERT_TRUE(vantyr::testing::tabUntil(sheet, [&] { return !box->hasFocus(); }));
            const QColor restingEdge = edge();
            EXPECT_LT(restingEdge.blue() - restingEdge.red(), 40);
            EXPECT_NE(restingEdge.rgb(),
                      box->grab().toImage().pixelColor(box->width() / 2, box->height() / 2).rgb())
                << "a border to be seen";
            sheet->close();
            window.reset();
        }
    }
}

// A watched folder that changes has the library read again; meanwhile the font area's place shows
// the scanning state. It stands over the cards or the list that has the keyboard, which stays
// there: no widget elsewhere hears of the keyboard on the way (a screen reader would read each),
// and once the library is read the keyboard is still on the cards or in the list.
TEST_F(FocusTargetsTest, ARescanLeavesTheKeyboardWhereItIsAndMovesItNowhereElse)
{
    struct Case {
        ViewMode mode;
        bool removeAFile;
    };
    for (const Case& c : {Case{ViewMode::grid, true}, Case{ViewMode::list, false}}) {
        SCOPED_TRACE(c.mode == ViewMode::grid ? "grid, a file removed" : "list, a file added");
        MainWindow& w = showWindow();
        FontLibraryViewModel& model = w.content()->viewModel();
        addFonts(model);
        auto* view = w.findChild<FontGridView*>();
        ASSERT_TRUE(view);
        if (c.mode == ViewMode::list) {
            ASSERT_TRUE(tabTo(&w, view->viewModeToggle()->segment(ViewMode::grid)));
            press(Qt::Key_Right);
            ASSERT_TRUE(waitUntil([&] {
                return view->fontsContent()->list() && view->fontsContent()->list()->isVisible();
            }));
        }
        QWidget* area = c.mode == ViewMode::grid
                            ? static_cast<QWidget*>(view->grid())
                            : static_cast<QWidget*>(&view->fontsContent()->list()->table());
        ASSERT_TRUE(tabTo(&w, area));
        press(Qt::Key_Down);
        ASSERT_EQ(model.selectedFonts().size(), 1);
        // Every widget that hears of the keyboard coming to it, the one that has it too (a focus
        // that went away and came back).
        FocusInLog moves;
        qApp->installEventFilter(&moves);
        // What the window shows as the rebuild starts.
        bool scanningShown = false;
        auto scanning =
            QObject::connect(&model, &FontLibraryViewModel::isScanningLibraryChanged, &w, [&] {
                if (model.isScanningLibrary()) {
                    view->refresh();
                    EmptyStateView* state = view->emptyState(FontGridView::Content::scanning);
                    scanningShown = state->isVisible() && area->isVisible() &&
                                    view->currentContentWidget() == state;
                }
            });
        QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
        const QString folder = env().path(QStringLiteral("Fonts"));
        if (c.removeAFile) {
            ASSERT_TRUE(QFile::remove(FileURL::path(model.selectedFonts().first().fileURL)));
        } else {
            ASSERT_TRUE(
                QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                            folder + QStringLiteral("/DejaVuSansMono.ttf")));
        }
        ASSERT_TRUE(waitUntil([&] { return rebuilt.count() > 0; }, 20000));
        const qsizetype families = c.removeAFile ? 1 : 3;
        EXPECT_TRUE(waitUntil(
            [&] {
                return model.cachedFamilyCards().size() == families && model.isFilteringIdle() &&
                       view->currentContentWidget() == view->fontsContent();
            },
            20000));
        qApp->removeEventFilter(&moves);
        QObject::disconnect(scanning);
        EXPECT_TRUE(scanningShown) << "the scanning state over the font area";
        EXPECT_EQ(QApplication::focusWidget(), area);
        EXPECT_TRUE(moves.seen.isEmpty()) << qPrintable(moves.seen.join(QStringLiteral(", ")));
        EXPECT_FALSE(view->emptyState(FontGridView::Content::scanning)->isVisible());
        window.reset();
        // The next case starts from a library of two families again.
        QDir(folder).removeRecursively();
    }
}
