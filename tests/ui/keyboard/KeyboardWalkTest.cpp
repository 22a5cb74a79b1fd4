// The keyboard walk over every screen state of the program, in English and Russian: one test per
// state and language, each in a program of its own on an X server of its own. A state is brought
// about as the user brings it about (a start with a library, clicks, keys, a file manager's
// request), then walked with KeyboardWalker. A new screen state joins the table below; one whose
// findings wait for a mend under way stands in kAwaiting as well until the mend lands.
#include "KeyboardWalkSupport.h"

#include "library/AppState.h"
#include "support/PackArchives.h"
#include "ui/app/AboutWindow.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/WindowChrome.h"
#include "ui/settings/SettingsView.h"

#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/detail/CoverLightboxView.h"
#include "ui/duplicates/DuplicatesListView.h"
#include "ui/duplicates/DuplicatesStatusViews.h"
#include "ui/duplicates/DuplicatesView.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/GoogleCatalogArea.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/settings/KeyboardSettingsContent.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

using namespace vantyr;
using namespace vantyr::testing;
using namespace vantyr::testing::walk;

namespace {

struct ScreenState {
    const char* name;
    void (*run)(KeyboardWalk&);
};

// The open pop-up menu, once it shows.
QWidget* openPopupMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// The layer that `button` opens with Space, once `shown` gives it.
Layer openedBySpace(KeyboardWalk& t, const QString& name, QWidget* button,
                    std::function<QWidget*()> shown)
{
    return {name, [&t, button, name] { t.tabTo(button, name); },
            [&t] { t.walker().press(Qt::Key_Space); }, std::move(shown)};
}

// The menu of what the keyboard is on, from the Menu key.
Layer menuOfFocus(KeyboardWalk& t, const QString& name)
{
    return {name, {}, [&t] { t.walker().press(Qt::Key_Menu); }, openPopupMenu};
}

// The font area of the window with the keyboard in it.
bool tabToFontArea(KeyboardWalk& t)
{
    QWidget* area = t.gridView()->currentContentWidget();
    // (The list's titles over its rows are a stop of their own.)
    return t.tabUntil(QStringLiteral("the font area"), [area](QWidget* w) {
        return w && area && (w == area || area->isAncestorOf(w)) && !qobject_cast<QHeaderView*>(w);
    });
}

// The library in `mode`, then the Google Fonts row of the sidebar clicked.
void walkGoogleFonts(KeyboardWalk& t, ViewMode mode)
{
    t.launch({.mode = ViewMode::grid});
    t.switchMode(mode);
    t.clickSidebarRow(QStringLiteral("sidebarGoogleFontsRow"));
    ASSERT_TRUE(waitUntil([&] {
        return t.model().selection().kind == SidebarSelection::Kind::googleFonts &&
               t.gridView()->currentContentWidget() &&
               t.gridView()->currentContentWidget()->isVisible();
    }));
    t.waitIdle();
    // Right on a row without folders under it leaves the selection.
    t.firstKey(Qt::Key_Right);
    t.walker().walkAndCheck(&t.window());
}

// Two fonts selected: the first with a click, the second with Ctrl and a click.
void selectTwo(KeyboardWalk& t, bool inList)
{
    if (inList) {
        t.clickRow(0);
        t.clickRow(2, Qt::ControlModifier);
    } else {
        t.clickCard(0);
        t.clickCard(2, Qt::ControlModifier);
    }
    ASSERT_TRUE(waitUntil([&] { return t.model().selectedFonts().size() == 2; }));
    t.waitIdle();
}

// After the walk of a selection: the bar's "Clear selection" pressed from the keyboard gives the
// keyboard to the font area.
void clearSelectionFromTheBar(KeyboardWalk& t)
{
    SelectionActionBar* bar = t.gridView()->selectionBar();
    PaintedButton* clear = bar ? bar->button(QStringLiteral("selectionClear")) : nullptr;
    if (!clear || !t.tabTo(clear, QStringLiteral("“Clear selection”"))) {
        return;
    }
    t.walker().press(Qt::Key_Space);
    QWidget* area = t.gridView()->currentContentWidget();
    t.walker().expectFocusOn(
        QStringLiteral("“Clear selection”"),
        [area](QWidget* w) { return w && area && (w == area || area->isAncestorOf(w)); },
        QStringLiteral("the font area"));
}

// The sheet the window shows, once it shows.
QWidget* sheetOf(KeyboardWalk& t)
{
    QDialog* sheet = t.window().content()->currentSheet();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// A request a file manager makes: the import of two font files of the Downloads folder.
void requestImport(KeyboardWalk& t)
{
    QList<QUrl> urls;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        const QString path = t.homePath(QStringLiteral("Downloads/") + QLatin1String(file));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file),
                    path);
        urls << FileURL::fromPath(path);
    }
    AppState::shared().setImportFontURLs(urls);
    AppState::shared().setShowImportSheet(true);
}

// The same for a pack of two families: Carlito, which the library lacks, and DejaVu Sans,
// which it has. Its reading waits until the sheet shows its first state and has the window
// system's keyboard, as it does when a pack takes a while to read.
void requestPack(KeyboardWalk& t)
{
    const QString path = t.homePath(QStringLiteral("Downloads/Grotesk.vantyr"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(ZipWriter()
                    .manifest(packManifest(QStringLiteral("Grotesk"), QStringLiteral("grotesk"),
                                           {{"carlito", "Carlito", {"Carlito"}},
                                            {"sans", "DejaVu Sans", {"DejaVuSans"}}}))
                    .copy(QStringLiteral("fonts/carlito/Carlito-Regular.ttf"),
                          QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"))
                    .copy(QStringLiteral("fonts/sans/DejaVuSans.ttf"),
                          dejaVuPath(QStringLiteral("DejaVuSans.ttf")))
                    .write(path));
    HeldPool held(tasks::Priority::userInitiated);
    AppState::shared().setPackURL(FileURL::fromPath(path));
    AppState::shared().setShowPackSheet(true);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* sheet = sheetOf(t);
        return sheet && QApplication::activeWindow() == sheet;
    }));
}

// The sheet that `request` (a file manager's) brings up over the window: opened by no key of the
// window, it rings its stops from the first key, Left (which leaves it as it is).
Layer sheetAFileManagerAsksFor(KeyboardWalk& t, const QString& name, void (*request)(KeyboardWalk&))
{
    return {name,  {},          [&t, request] { request(t); }, [&t] { return sheetOf(t); },
            false, Qt::Key_Left};
}

// The keyboard in the grid on a card, as the walk of a sheet opened from the window begins.
void keyboardOnACard(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    t.clickCard(1);
    t.firstKey(Qt::Key_Right);
}

// The settings window from Ctrl+, with its section `index` chosen with the arrows of the section
// list and its page scrolled to its end with clicks below the scroll bar's handle.
void walkSettingsSection(KeyboardWalk& t, int index)
{
    t.launch({.mode = ViewMode::grid});
    t.firstKey(Qt::Key_Up);
    Layer settings{QStringLiteral("Settings"),
                   {},
                   [&t] { t.walker().press(Qt::Key_Comma, Qt::ControlModifier); },
                   []() -> QWidget* { return SettingsView::existing(); }};
    settings.arrange = [&t, index](QWidget* window) {
        auto* view = static_cast<SettingsView*>(window);
        for (int i = 0; i < index; ++i) {
            t.walker().press(Qt::Key_Down);
        }
        t.waitIdle();
        ASSERT_EQ(view->selectedSection(), SettingsSections::all().at(index));
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("settingsContentScroll"));
        QScrollBar* bar = scroll ? scroll->verticalScrollBar() : nullptr;
        for (int i = 0; bar && bar->isVisible() && bar->value() < bar->maximum() && i < 50; ++i) {
            vantyr::testing::clickThroughWindow(bar, QPoint(bar->width() / 2, bar->height() - 3));
            Walker::settle();
        }
        // The walk starts with the page at its end.
        ASSERT_TRUE(bar);
        ASSERT_TRUE(!bar->isVisible() || bar->value() == bar->maximum());
    };
    t.walker().checkLayer(settings);
}

// Debian packages whose faces, beside the library's own, make a library longer than a screen:
// about a hundred families, each with a PostScript name of its own.
const QStringList kManyFamilies = {
    QStringLiteral("fonts-dejavu-core"),    QStringLiteral("fonts-dejavu-extra"),
    QStringLiteral("fonts-liberation2"),    QStringLiteral("fonts-crosextra-carlito"),
    QStringLiteral("fonts-linuxlibertine"), QStringLiteral("fonts-cantarell"),
    QStringLiteral("fonts-freefont-ttf"),   QStringLiteral("fonts-cmu"),
    QStringLiteral("fonts-sil-gentiumplus")};

// The keyboard on the last card or row of a font area longer than the view: a click on the
// first, then End.
void keyboardAtTheEnd(KeyboardWalk& t, ViewMode mode)
{
    t.launch({.mode = ViewMode::grid, .morePackages = kManyFamilies});
    t.switchMode(mode);
    if (mode == ViewMode::list) {
        t.clickRow(0);
    } else {
        t.clickCard(0);
    }
    t.firstKey(Qt::Key_End);
    QAbstractScrollArea* area = mode == ViewMode::list
                                    ? static_cast<QAbstractScrollArea*>(t.list())
                                    : static_cast<QAbstractScrollArea*>(t.gridView()->grid());
    ASSERT_TRUE(area && area->verticalScrollBar()->maximum() > 0) << "the font area fits its view";
    EXPECT_GT(area->verticalScrollBar()->value(), 0) << "End goes to the last family";
}

// The duplicates sheet's move from the keyboard, once its list is walked: "Move … to the
// Trash", then "Move to Trash" in the alert. The keyboard comes to "Done", and the result is
// walked.
void moveDuplicatesByKeyboard(KeyboardWalk& t, QWidget* layer)
{
    auto* sheet = qobject_cast<DuplicatesView*>(layer);
    ASSERT_TRUE(sheet && sheet->listView());
    // The walk ends where it began, on the list: the button is a Shift+Tab away, past every
    // group's stops.
    QWidget* moveButton = sheet->listView()->moveButton();
    for (int i = 0; i < 8 && QApplication::focusWidget() != moveButton; ++i) {
        t.walker().press(Qt::Key_Tab, Qt::ShiftModifier);
    }
    if (QApplication::focusWidget() != moveButton) {
        t.walker().finding(QStringLiteral("“Move … to the Trash”"),
                           QStringLiteral("reached: Shift+Tab from the list never comes to it"));
        return;
    }
    t.walker().press(Qt::Key_Return);
    QMessageBox* confirm = vantyr::testing::shownAlert(QStringLiteral("duplicatesConfirmation"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == confirm; }));
    auto* move = confirm->findChild<QPushButton*>(QStringLiteral("duplicatesConfirmMove"));
    if (!t.tabTo(move, QStringLiteral("“Move to Trash”"))) {
        return;
    }
    // The move ends on its own, away from the alert's key: a reader hears the result where the
    // keyboard lands.
    DuplicatesDoneView* done = nullptr;
    t.walker().checkArrival(QStringLiteral("“Move to Trash”"), sheet, [&] {
        t.walker().press(Qt::Key_Return);
        if (!waitUntil([&] { return sheet->phase() == DuplicatesView::Phase::done; }, 120000)) {
            return;
        }
        t.waitIdle();
        done = qobject_cast<DuplicatesDoneView*>(sheet->currentScreen());
        QWidget* doneButton = done ? done->doneButton() : nullptr;
        t.walker().expectFocusOn(
            QStringLiteral("“Move to Trash”"), [doneButton](QWidget* w) { return w == doneButton; },
            QStringLiteral("“Done”, the default"));
    });
    ASSERT_TRUE(done) << "the move never ended";
    t.walker().walkAndCheck(sheet);
}

const ScreenState kStates[] = {
    {"Welcome",
     [](KeyboardWalk& t) {
         t.launch({.library = false});
         // The window opens with the keyboard in the sidebar's list, on its first row.
         t.firstKey(Qt::Key_Up);
         t.walker().walkAndCheck(&t.window());
     }},
    {"Grid",
     [](KeyboardWalk& t) {
         t.walkLibrary({.mode = ViewMode::grid});
         t.walker().checkLayer(menuOfFocus(t, QStringLiteral("the card's menu")));
     }},
    {"List",
     [](KeyboardWalk& t) {
         t.walkLibrary({.mode = ViewMode::list});
         t.walker().checkLayer(menuOfFocus(t, QStringLiteral("the row's menu")));
     }},
    {"Paragraph", [](KeyboardWalk& t) { t.walkLibrary({.mode = ViewMode::paragraph}); }},
    {"Gallery",
     [](KeyboardWalk& t) {
         t.walkLibrary({.mode = ViewMode::gallery});
         t.walker().checkLayer(menuOfFocus(t, QStringLiteral("the gallery card's menu")));
     }},
    {"GoogleFontsFromGrid", [](KeyboardWalk& t) { walkGoogleFonts(t, ViewMode::grid); }},
    {"GoogleFontsFromList", [](KeyboardWalk& t) { walkGoogleFonts(t, ViewMode::list); }},
    {"GoogleFontsFromParagraph", [](KeyboardWalk& t) { walkGoogleFonts(t, ViewMode::paragraph); }},
    {"GoogleFontsFromGallery", [](KeyboardWalk& t) { walkGoogleFonts(t, ViewMode::gallery); }},
    {"ListAtStart",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::list});
         t.firstKey(Qt::Key_Up);
         t.walker().walkAndCheck(&t.window());
     }},
    {"ListAfterARowClick",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid, .detailPanel = true});
         // The view switch's List, then a row.
         vantyr::testing::clickThroughWindow(
             t.gridView()->viewModeToggle()->segment(ViewMode::list));
         t.waitIdle();
         t.clickRow(1);
         // Left on a family's closed row leaves it as it is.
         t.firstKey(Qt::Key_Left);
         t.walker().walkAndCheck(&t.window());
     }},
    {"GridOneSelected",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.clickCard(1);
         t.firstKey(Qt::Key_Right);
         t.walker().walkAndCheck(&t.window());
     }},
    {"GridSeveralSelected",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         selectTwo(t, false);
         t.firstKey(Qt::Key_Right, Qt::ShiftModifier);
         t.walker().walkAndCheck(&t.window());
         clearSelectionFromTheBar(t);
     }},
    {"ListOneSelected",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.switchMode(ViewMode::list);
         // The keyboard chooses: Tab into the list, Down.
         ASSERT_TRUE(tabToFontArea(t));
         t.firstKey(Qt::Key_Down);
         t.walker().walkAndCheck(&t.window());
     }},
    {"ListSeveralSelected",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.switchMode(ViewMode::list);
         selectTwo(t, true);
         t.firstKey(Qt::Key_Left);
         t.walker().walkAndCheck(&t.window());
         clearSelectionFromTheBar(t);
     }},
    {"DetailPanel1600",
     [](KeyboardWalk& t) {
         t.launch({.detailPanel = true});
         // Inter, the variable face: the panel shows its axes.
         t.clickCard(3);
         t.firstKey(Qt::Key_Left);
         t.walker().walkAndCheck(&t.window());
     }},
    {"DetailPanel1100",
     [](KeyboardWalk& t) {
         t.launch({.size = QSize(1100, 760), .detailPanel = true});
         t.clickCard(3);
         t.firstKey(Qt::Key_Left);
         t.walker().walkAndCheck(&t.window());
     }},
    {"CoverViewer",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         // DejaVu Sans, whose folder holds its covers.
         t.clickCard(0);
         t.walker().checkLayer(
             {QStringLiteral("the cover viewer"),
              {},
              [&t] { t.walker().press(Qt::Key_Space); },
              [&t]() -> QWidget* { return t.window().content()->coverLightbox(); }},
             [&t](QWidget* viewer, const QList<Stop>&) {
                 // Space on a step button steps; the viewer stays.
                 for (QAbstractButton* b : viewer->findChildren<QAbstractButton*>()) {
                     if (!b->isVisible() ||
                         b->objectName().contains(QLatin1String("close"), Qt::CaseInsensitive) ||
                         !t.tabTo(b, b->accessibleName())) {
                         continue;
                     }
                     t.walker().press(Qt::Key_Space);
                     auto* lightbox = qobject_cast<CoverLightboxView*>(viewer);
                     if (!t.model().coverLightbox() || (lightbox && lightbox->isClosePending())) {
                         t.walker().finding(
                             stopOf(b), QStringLiteral("taken: Space here closes the viewer "
                                                       "instead of doing what the button does"));
                         return;
                     }
                 }
             });
     }},
    {"SortPopover",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.walker().checkLayer(
             openedBySpace(t, QStringLiteral("the Sort popover"), t.gridView()->sortButton(),
                           [&t]() -> QWidget* { return t.gridView()->sortPopover(); }),
             [&t](QWidget* popover, const QList<Stop>&) {
                 auto* content = popover->findChild<SortPopoverContent*>();
                 PaintedButton* chosen =
                     content ? content->row(t.model().activeSortMode()) : nullptr;
                 QAccessibleInterface* node =
                     chosen ? QAccessible::queryAccessibleInterface(chosen) : nullptr;
                 if (!node || !node->state().checked) {
                     t.walker().finding(
                         stopOf(chosen),
                         QStringLiteral("named: the order in use is not told as chosen (checked)"));
                 }
             });
     }},
    {"FiltersPopover",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.walker().checkLayer(
             openedBySpace(t, QStringLiteral("the Filters popover"), t.gridView()->filterButton(),
                           [&t]() -> QWidget* { return t.gridView()->filterPopover(); }));
     }},
    {"TextSamplePicker",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.walker().checkLayer(
             openedBySpace(t, QStringLiteral("the text sample picker"),
                           t.gridView()->previewControl()->sampleButton(),
                           [&t]() -> QWidget* { return t.gridView()->textPicker(); }),
             [&t](QWidget* picker, const QList<Stop>& stops) {
                 t.walker().checkMenuKeys(picker, stops);
             });
     }},
    {"SidebarHidden",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.clickSidebarRow(QStringLiteral("sidebarHideButton"));
         ASSERT_TRUE(waitUntil([&] { return t.gridView()->sidebarToggle()->isVisible(); }));
         t.waitIdle();
         t.firstKey(Qt::Key_Left);
         t.walker().walkAndCheck(&t.window());
         // The toolbar's toggle brings the sidebar back with the keyboard in it.
         if (t.tabTo(t.gridView()->sidebarToggle(), QStringLiteral("“Toggle Sidebar”"))) {
             t.walker().press(Qt::Key_Return);
             QWidget* pane = t.window().content()->sidebarPane();
             t.walker().expectFocusOn(
                 QStringLiteral("Return on “Toggle Sidebar”"),
                 [pane](QWidget* w) { return w && pane->isAncestorOf(w); },
                 QStringLiteral("the sidebar"));
         }
     }},
    {"CardTextEditing",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         NativeCardItem* card = t.gridView()->grid()->cardAt(0);
         ASSERT_TRUE(card);
         vantyr::testing::clickThroughWindow(card, card->preview()->geometry().center());
         t.waitIdle();
         t.firstKey(Qt::Key_Left);
         t.walker().walkAndCheck(&t.window());
     }},
    {"ImportSheet",
     [](KeyboardWalk& t) {
         keyboardOnACard(t);
         t.walker().checkLayer(
             sheetAFileManagerAsksFor(t, QStringLiteral("the import sheet"), requestImport));
     }},
    {"PackSheet",
     [](KeyboardWalk& t) {
         keyboardOnACard(t);
         t.walker().checkLayer(
             sheetAFileManagerAsksFor(t, QStringLiteral("the pack sheet"), requestPack));
     }},
    {"PackSheetShown",
     [](KeyboardWalk& t) {
         keyboardOnACard(t);
         Layer pack = sheetAFileManagerAsksFor(t, QStringLiteral("the pack sheet, its list shown"),
                                               requestPack);
         pack.arrange = [&t](QWidget* sheet) {
             auto* show = sheet->findChild<QWidget*>(QStringLiteral("packFreshToggle"));
             ASSERT_TRUE(show && show->isVisible());
             if (t.tabTo(show, QStringLiteral("“Show”"))) {
                 t.walker().press(Qt::Key_Space);
                 t.waitIdle();
             }
         };
         t.walker().checkLayer(pack);
     }},
    {"DuplicatesSheet",
     [](KeyboardWalk& t) {
         keyboardOnACard(t);
         t.walker().checkLayer({QStringLiteral("the duplicates sheet"),
                                {},
                                [&t] { t.chooseFromMenuBar("fontMenu", "findDuplicatesAction"); },
                                [&t] { return sheetOf(t); }});
     }},
    {"DuplicatesSheetLong",
     [](KeyboardWalk& t) {
         // Every face of the packages twice over: a hundred groups and more.
         t.launch({.mode = ViewMode::grid, .morePackages = kManyFamilies, .twice = true});
         t.clickCard(1);
         t.firstKey(Qt::Key_Right);
         t.walker().checkLayer({QStringLiteral("the duplicates sheet of a hundred groups"),
                                {},
                                [&t] { t.chooseFromMenuBar("fontMenu", "findDuplicatesAction"); },
                                [&t] { return sheetOf(t); }},
                               [&t](QWidget* sheet, const QList<Stop>&) {
                                   auto* view = qobject_cast<DuplicatesView*>(sheet);
                                   if (view) {
                                       EXPECT_GE(view->groups().size(), 100);
                                   }
                                   moveDuplicatesByKeyboard(t, sheet);
                               });
     }},
    {"GridLong",
     [](KeyboardWalk& t) {
         keyboardAtTheEnd(t, ViewMode::grid);
         t.walker().walkAndCheck(&t.window());
     }},
    {"ListLong",
     [](KeyboardWalk& t) {
         keyboardAtTheEnd(t, ViewMode::list);
         t.walker().walkAndCheck(&t.window());
     }},
    {"FiltersPopoverManyLanguages",
     [](KeyboardWalk& t) {
         // Noto's faces of many scripts: the popover's languages run past its view.
         t.launch({.mode = ViewMode::grid,
                   .morePackages = {QStringLiteral("fonts-noto-core")},
                   .moreFiles = QStringLiteral("^Noto(Sans|Serif)[A-Za-z]*-Regular\\.ttf$")});
         t.walker().checkLayer(
             openedBySpace(t, QStringLiteral("the Filters popover"), t.gridView()->filterButton(),
                           [&t]() -> QWidget* { return t.gridView()->filterPopover(); }));
     }},
    {"GoogleFontsFailedCards",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid, .failingGoogle = true});
         t.clickSidebarRow(QStringLiteral("sidebarGoogleFontsRow"));
         ASSERT_TRUE(waitUntil([&] { return t.failedGoogleCard() != nullptr; }));
         t.waitIdle();
         t.firstKey(Qt::Key_Right);
         t.walker().walkAndCheck(&t.window());
         // Enter on a failed card retries it, as its description says.
         t.retryAFailedCardWithEnter();
     }},
    {"TagPopover",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         selectTwo(t, false);
         SelectionActionBar* bar = t.gridView()->selectionBar();
         t.walker().checkLayer(openedBySpace(t, QStringLiteral("the Tag popover"), bar->tagButton(),
                                             [bar]() -> QWidget* { return bar->tagPopover(); }));
     }},
    {"TagSheet",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         selectTwo(t, false);
         SelectionActionBar* bar = t.gridView()->selectionBar();
         ASSERT_TRUE(t.tabTo(bar->tagButton(), QStringLiteral("“Tag”")));
         t.walker().press(Qt::Key_Space);
         ASSERT_TRUE(
             waitUntil([&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
         auto* create = bar->tagPopover()->findChild<QWidget*>(QStringLiteral("createTagMenuItem"));
         ASSERT_TRUE(create);
         for (int i = 0; i < 10 && QApplication::focusWidget() != create; ++i) {
             t.walker().press(Qt::Key_Down);
         }
         Layer sheet{QStringLiteral("the new tag sheet"),
                     {},
                     [&t] { t.walker().press(Qt::Key_Return); },
                     [&t]() -> QWidget* {
                         auto* s = t.window().findChild<QDialog*>(QStringLiteral("newTagSheet"));
                         return s && s->isVisible() ? s : nullptr;
                     }};
         // Back to the button that opened the popover the sheet came from.
         QWidget* tagButton = bar->tagButton();
         sheet.returnsTo = [tagButton](QWidget* w) { return w == tagButton; };
         sheet.returnsToName = QStringLiteral("the Tag button");
         t.walker().checkLayer(sheet);
     }},
    {"SampleSheet",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         ASSERT_TRUE(t.tabTo(t.gridView()->previewControl()->sampleButton(),
                             QStringLiteral("“Choose text sample”")));
         t.walker().press(Qt::Key_Space);
         ASSERT_TRUE(waitUntil([&] {
             return t.gridView()->textPicker() && t.gridView()->textPicker()->isVisible();
         }));
         auto* picker = qobject_cast<TextPickerPopover*>(t.gridView()->textPicker()->content());
         ASSERT_TRUE(picker);
         t.walker().checkLayer(
             openedBySpace(t, QStringLiteral("the custom sample sheet"), picker->footerAddButton(),
                           // The sheet once it shows, active or not: whether it has the keyboard is
                           // for the walk to find (a finder that waited for it to be active called
                           // a sheet that never got the activation one that never opened).
                           [&t]() -> QWidget* {
                               auto* sheet = t.window().findChild<AddCustomPresetSheet*>();
                               return sheet && sheet->isVisible() ? sheet : nullptr;
                           }));
     }},
    {"DeleteTagAlert",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         // The tag's row chosen with the arrows of the sidebar's list, its menu with Shift+F10.
         const QUuid tag = t.model().tags().value(0).id;
         for (int i = 0; i < 12 && t.model().selection() != SidebarSelection::tag(tag); ++i) {
             t.walker().press(Qt::Key_Down);
         }
         ASSERT_EQ(t.model().selection(), SidebarSelection::tag(tag));
         t.waitIdle();
         t.walker().press(Qt::Key_F10, Qt::ShiftModifier);
         QMenu* menu = vantyr::testing::openMenu();
         ASSERT_TRUE(menu);
         QAction* remove = nullptr;
         for (QAction* a : menu->actions()) {
             if (a->text() == L("Delete tag")) {
                 remove = a;
             }
         }
         ASSERT_TRUE(remove);
         for (int i = 0; i < 12 && menu->activeAction() != remove; ++i) {
             t.walker().press(Qt::Key_Down);
         }
         QWidget* list = t.sidebar()->list();
         Layer alert{QStringLiteral("the “Delete tag?” alert"),
                     {},
                     [&t] { t.walker().press(Qt::Key_Return); },
                     [&t]() -> QWidget* { return t.sidebar()->currentAlert(); }};
         alert.returnsTo = [list](QWidget* w) { return w == list; };
         alert.returnsToName = QStringLiteral("the sidebar's list");
         t.walker().checkLayer(alert);
     }},
    {"SettingsGeneral", [](KeyboardWalk& t) { walkSettingsSection(t, 0); }},
    {"SettingsSidebar", [](KeyboardWalk& t) { walkSettingsSection(t, 1); }},
    {"SettingsAppearance", [](KeyboardWalk& t) { walkSettingsSection(t, 2); }},
    {"SettingsFonts", [](KeyboardWalk& t) { walkSettingsSection(t, 3); }},
    {"SettingsAutoActivation", [](KeyboardWalk& t) { walkSettingsSection(t, 4); }},
    {"SettingsKeyboard", [](KeyboardWalk& t) { walkSettingsSection(t, 5); }},
    {"SettingsBackup", [](KeyboardWalk& t) { walkSettingsSection(t, 6); }},
    {"SettingsKeyboardEveryShortcut",
     [](KeyboardWalk& t) {
         // The section from its top, taller than the window: Tab brings each shortcut into view;
         // then Ctrl+1, Show All Fonts' shortcut, recorded for Show Favorites from the keyboard.
         t.launch({.mode = ViewMode::grid, .size = QSize(1600, 760)});
         t.firstKey(Qt::Key_Up);
         Layer settings{QStringLiteral("Settings › Keyboard"),
                        {},
                        [&t] { t.walker().press(Qt::Key_Comma, Qt::ControlModifier); },
                        []() -> QWidget* { return SettingsView::existing(); }};
         settings.arrange = [&t](QWidget* window) {
             auto* view = static_cast<SettingsView*>(window);
             for (int i = 0; i < 5; ++i) {
                 t.walker().press(Qt::Key_Down);
             }
             t.waitIdle();
             ASSERT_EQ(view->selectedSection(), SettingsSection::keyboard);
             auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("settingsContentScroll"));
             ASSERT_TRUE(scroll && scroll->verticalScrollBar()->maximum() > 0)
                 << "the section fits the window";
         };
         t.walker().checkLayer(settings, [&t](QWidget* window, const QList<Stop>&) {
             auto* view = static_cast<SettingsView*>(window);
             auto* keyboard = qobject_cast<KeyboardSettingsContent*>(view->sectionContent());
             ASSERT_TRUE(keyboard);
             ShortcutBadge* favorites = keyboard->badge(ShortcutAction::showFavorites);
             if (!t.tabTo(favorites->capsButton(), QStringLiteral("Show Favorites' shortcut"))) {
                 return;
             }
             t.walker().press(Qt::Key_Space);
             if (!waitUntil(
                     [&] { return favorites->recorder() && favorites->recorder()->hasFocus(); })) {
                 t.walker().finding(stopOf(favorites->capsButton()),
                                    QStringLiteral("taken: Space does not start the recording"));
                 return;
             }
             t.walker().press(Qt::Key_1, Qt::ControlModifier);
             t.waitIdle();
             if (!favorites->noteLabel()->isVisible()) {
                 t.walker().finding(stopOf(favorites->capsButton()),
                                    QStringLiteral("named: the shortcut taken from Show All Fonts "
                                                   "is not told where it was recorded"));
             }
             t.walker().walkAndCheck(window);
         });
     }},
    {"About",
     [](KeyboardWalk& t) {
         keyboardOnACard(t);
         t.walker().checkLayer(
             {QStringLiteral("the About window"),
              {},
              [&t] { t.chooseFromMenuBar("helpMenu", "aboutAction"); },
              []() -> QWidget* { return AuxWindows::existing(QStringLiteral("about")); }});
     }},
    {"SidebarRowMenu",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.firstKey(Qt::Key_Up);
         t.walker().checkLayer({QStringLiteral("the sidebar row's menu"),
                                {},
                                [&t] { t.walker().press(Qt::Key_F10, Qt::ShiftModifier); },
                                openPopupMenu});
     }},
};

// States whose findings wait for mends under way, with what each waits for (none now). They are
// listed as disabled tests (run them with --gtest_also_run_disabled_tests) until the mend lands
// and the state leaves this list for the run.
const std::vector<std::pair<const char*, const char*>> kAwaiting = {};

bool awaits(int index)
{
    const QLatin1String name(kStates[index].name);
    return std::any_of(std::begin(kAwaiting), std::end(kAwaiting),
                       [&](const auto& awaiting) { return name == QLatin1String(awaiting.first); });
}

std::vector<int> statesWhere(bool awaiting)
{
    std::vector<int> indices;
    for (int i = 0; i < int(std::size(kStates)); ++i) {
        if (awaits(i) == awaiting) {
            indices.push_back(i);
        }
    }
    return indices;
}

std::string testName(const ::testing::TestParamInfo<KeyboardWalk::ParamType>& info)
{
    return std::string(kStates[std::get<0>(info.param)].name) + "_" + std::get<1>(info.param);
}

} // namespace

TEST_P(KeyboardWalk, FindsNothingWanting)
{
    const auto& [index, language] = GetParam();
    const ScreenState& state = kStates[index];
    prepare(QString::fromLatin1(state.name), language);
    state.run(*this);
    keepReport();
    EXPECT_TRUE(walker().findings().isEmpty()) << "\n" << qPrintable(walker().report());
}

// A state that waits for a mend is a state of the table.
TEST(KeyboardWalkTable, EveryAwaitingStateIsAStateOfTheTable)
{
    for (const auto& [name, what] : kAwaiting) {
        EXPECT_TRUE(std::any_of(std::begin(kStates), std::end(kStates),
                                [&](const ScreenState& state) {
                                    return QLatin1String(state.name) == QLatin1String(name);
                                }))
            << name << " (" << what << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(States, KeyboardWalk,
                         ::testing::Combine(::testing::ValuesIn(statesWhere(false)),
                                            ::testing::Values(std::string("en"),
                                                              std::string("ru"))),
                         testName);

INSTANTIATE_TEST_SUITE_P(DISABLED_Awaiting, KeyboardWalk,
                         ::testing::Combine(::testing::ValuesIn(statesWhere(true)),
                                            ::testing::Values(std::string("en"),
                                                              std::string("ru"))),
                         testName);
