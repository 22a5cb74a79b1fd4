/*
 * Checks a font manager's main window from start-up to key handling, by public calls and by
 * simulated clicks and key presses. The start-up tests change the environment and run the entry
 * point or the built program, while the window tests build a MainWindow or a bare ContentView on a
 * common fixture. Menu commands travel from an action through the notification center to the
 * content of the open windows, and sheets, shortcuts and language are driven through shared
 * singletons. Window activation, focus and sheet changes arrive through the event loop, so the
 * tests wait for them before checking. For arrow keys a fake target stands in for the model and
 * records the moves it is asked to make.
 */
#include "ShellTestSupport.h"

#include "basics/Environment.h"
#include "basics/FileURL.h"
#include "system/NotificationCenter.h"
#include "system/SingleInstance.h"
#include "ui/app/ContentView.h"
#include "ui/app/KeyboardNavigation.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/app/VantyrApp.h"
#include "ui/kit/Mnemonics.h"
#include "ui/kit/PaneDivider.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;

// Adds nothing to ShellTest; it gives the window tests their suite name. GoogleTest does not allow
// TEST and TEST_F in one suite, so the tests without a fixture use another name.
class MainWindowTest : public ShellTest {};

// Calls run() inside the test process with the three variables overridden as absent, so the
// refusal has to come back as return value 1 and must not end the process.
TEST(MainWindowStartTest, RefusesToStartWithoutADisplay)
{
    // The overrides outlive this test, so they are saved here and put back on the last line. The
    // checks between are EXPECT, not ASSERT, because an early return would skip the restore.
    const Environment::Overrides saved = Environment::overridesForTesting();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        Environment::setForTesting(name, std::nullopt);
    }
    EXPECT_FALSE(VantyrApp::hasDisplay());
    // argv needs writable characters and a closing null pointer, hence a local array and not a
    // string literal.
    char name[] = "vantyr";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(VantyrApp::run(1, argv), 1);
    Environment::setOverridesForTesting(saved);
}

// A suite of its own, because this test needs a fixture and MainWindowStartTest is written with
// plain TEST.
class MainWindowStartProcessTest : public vantyr::testing::IsolatedTest {};

// Runs the built program as a child process, since a crash during start-up would otherwise take
// the test runner down with it.
TEST_F(MainWindowStartProcessTest, ADisplayThatDoesNotAnswerEndsWithAMessageNotACrash)
{
    // No X server listens on this display number, and nothing else picks the platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the copy meant for the child is edited; the test's own environment stays as it was.
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":7731"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VANTYR_PROGRAM), {});
    // Both waits are ASSERTs because exit status and exit code mean nothing for a process that did
    // not start or has not ended. The limits are 10 seconds to start and 60 to finish.
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // NormalExit rules out death by a signal, such as an abort, which the exit code alone would
    // not show. The child's error output is attached to explain a failure.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 1);
    // The expected text stops right after the quoted display number, so whatever follows it in the
    // message is left open.
    EXPECT_TRUE(errors.contains("Vantyr could not open its window: no graphical display answered "
                                "(DISPLAY=\":7731\""))
        << errors.toStdString();
}

// Covers which arguments count as files, how relative names are resolved against the given folder,
// and how a name that is not valid UTF-8 survives.
TEST(MainWindowStartTest, CommandLineFilesBecomeAbsoluteFileURLs)
{
    // Seven arguments give four URLs: the program name, the option and the https address drop out.
    // The word after "-platform" is still taken as a file, so an option does not swallow its
    // neighbour.
    const QList<QUrl> urls =
        VantyrApp::fileArguments({"vantyr", "-platform", "fonts/A.otf", "/abs/B C.ttf",
                                  "file:///x/P.vantyr", "https://e.com/a.ttf", "caf\xe9.ttf"},
                                 "/home/u");
    // Stops here on a wrong count, because urls[3] is read below.
    ASSERT_EQ(urls.size(), 4);
    EXPECT_EQ(urls.mid(0, 3), (QList<QUrl>{QUrl::fromLocalFile("/home/u/fonts/A.otf"),
                                           QUrl::fromLocalFile("/abs/B C.ttf"),
                                           QUrl::fromLocalFile("/x/P.vantyr")}));
    // A Latin-1 name keeps its bytes, also through the hand-over to a running instance.
    EXPECT_EQ(FileURL::readableName(urls[3]), QStringLiteral("caf\\xE9.ttf"));
    // The single byte E9 must appear as %E9. Had the name been converted to Unicode on the way, it
    // would read %C3%A9 and point to a different file.
    EXPECT_EQ(urls[3].toEncoded(), QByteArray("file:///home/u/caf%E9.ttf"));
    // Forwarding and reading back must give an equal URL, both for the raw byte name and for the
    // plain one.
    EXPECT_EQ(SingleInstance::fromForwardedName(SingleInstance::forwardedName(urls[3])), urls[3]);
    EXPECT_EQ(SingleInstance::fromForwardedName(SingleInstance::forwardedName(urls[0])), urls[0]);
}

// Compares whole menus as lists, so a missing, added or moved entry fails, and then follows
// shortcuts, enabled state and language on the same window without rebuilding it.
TEST_F(MainWindowTest, MenusHoldTheCommandsInOrderWithTheirShortcuts)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Vantyr");
    // Turns a menu, found by its object name, into a list of plain texts. Separators become "-" so
    // that grouping is compared too, and mnemonic markers are left out.
    auto titles = [&](const char* menu) {
        QStringList list;
        for (QAction* a : window.menuNamed(QString::fromLatin1(menu))->actions()) {
            list << (a->isSeparator() ? QStringLiteral("-") : Mnemonics::plain(a->text()));
        }
        return list;
    };
    EXPECT_EQ(titles("viewMenu"),
              (QStringList{"Toggle Sidebar", "Toggle Detail Panel", "Toggle Grid/List View", "-",
                           "Increase Preview Size", "Decrease Preview Size"}));
    EXPECT_EQ(titles("navigateMenu"),
              (QStringList{"Show All Fonts", "Show Favorites", "Show Activated"}));
    EXPECT_EQ(titles("fontMenu"), (QStringList{"Activate/Deactivate Font", "Toggle Favorite", "-",
                                               "Export Font", "-", "Find Duplicates…"}));
    EXPECT_EQ(titles("editMenu"), QStringList{"Focus Search"});
    EXPECT_EQ(titles("helpMenu"), (QStringList{"About Vantyr", "Check for Updates…"}));
    EXPECT_EQ(titles("fileMenu"), (QStringList{"Import Fonts…", "Open Font Pack…", "-", "Settings…",
                                               "-", "Close Window", "Quit Vantyr"}));

    // Pairs an action with its expected default key, written in Qt's portable notation.
    struct Case {
        ShortcutAction action;
        const char* keys;
    };
    const Case cases[] = {
        {ShortcutAction::showAllFonts, "Ctrl+1"},
        {ShortcutAction::toggleSidebar, "Ctrl+T"},
        {ShortcutAction::toggleDetailPanel, "Ctrl+I"},
        {ShortcutAction::toggleViewMode, "Ctrl+\\"},
        {ShortcutAction::increaseFontSize, "Ctrl+="},
        {ShortcutAction::activateFont, "Ctrl+Shift+A"},
        {ShortcutAction::focusSearch, "Ctrl+F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window.actionFor(c.action)->shortcut(), QKeySequence(QString::fromLatin1(c.keys)))
            << c.keys;
    }
    // A cleared binding leaves the item without a shortcut; a new one shows at once.
    auto map = KeyboardShortcutsManager::shared().shortcuts();
    // The map is a local copy, so these edits have no effect until it is handed back with
    // setShortcuts.
    map.remove(ShortcutAction::toggleSidebar);
    // Control and command are separate modifiers here: together with the lower-case "k" they must
    // come out as Ctrl+Meta+K.
    map.insert(ShortcutAction::showFavorites,
               KeyboardShortcut{"k", KeyboardShortcut::control | KeyboardShortcut::command});
    KeyboardShortcutsManager::shared().setShortcuts(map);
    EXPECT_TRUE(window.actionFor(ShortcutAction::toggleSidebar)->shortcut().isEmpty());
    EXPECT_EQ(window.actionFor(ShortcutAction::showFavorites)->shortcut(),
              QKeySequence("Ctrl+Meta+K"));

    // Only what this window can carry out is enabled: the panes and the library model's
    // commands; commands of screens that are not there stay disabled.
    for (ShortcutAction action :
         {ShortcutAction::toggleSidebar, ShortcutAction::toggleDetailPanel,
          ShortcutAction::showAllFonts, ShortcutAction::showFavorites,
          ShortcutAction::showActivated, ShortcutAction::toggleViewMode,
          ShortcutAction::increaseFontSize, ShortcutAction::decreaseFontSize,
          ShortcutAction::activateFont, ShortcutAction::toggleFavorite, ShortcutAction::exportFont,
          ShortcutAction::focusSearch}) {
        // The title is printed because a failure inside the loop would not otherwise tell which
        // action was disabled.
        EXPECT_TRUE(window.actionFor(action)->isEnabled()) << ShortcutActions::title(action);
    }
    // Enabled before a sheet factory is set, and checked again afterwards: setting the factory
    // must not change it.
    EXPECT_TRUE(window.namedAction("findDuplicatesAction")->isEnabled());
    EXPECT_FALSE(window.namedAction("settingsAction")->isEnabled());
    EXPECT_FALSE(window.namedAction("checkForUpdatesAction")->isEnabled());
    EXPECT_TRUE(window.namedAction("aboutAction")->isEnabled());
    window.content()->setDuplicatesSheetFactory(
        [](FontLibraryViewModel&, QWidget* p) { return new QDialog(p); });
    EXPECT_TRUE(window.namedAction("findDuplicatesAction")->isEnabled());

    // Switching the language renames the menus.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    // These are the raw texts, so the translated titles must bring their own mnemonic marker.
    EXPECT_EQ(window.menuNamed("navigateMenu")->title(), QStringLiteral("&Навигация"));
    EXPECT_EQ(window.actionFor(ShortcutAction::showAllFonts)->text(),
              QStringLiteral("&Показать все шрифты"));
}

// Uses two windows to show that a command is broadcast, then one window for the key bindings and
// for malformed notifications.
TEST_F(MainWindowTest, MenuCommandsAndKeysReachEveryWindowThroughTheNotification)
{
    MainWindow first;
    // Held by pointer so that it can be destroyed halfway through the test. The reference below
    // must not be used after the reset.
    auto secondWindow = std::make_unique<MainWindow>();
    MainWindow& second = *secondWindow;
    second.show();
    first.show();
    first.activateWindow();
    // Activation is granted by the window system some time after the request, so the test waits
    // for it.
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return QApplication::activeWindow() == &first; }));
    QList<QVariant> posted;
    QObject context;
    NotificationCenter::shared().observe(Notifications::shortcutAction, &context,
                                         [&](const QVariant& v) { posted << v; });
    int allFonts = 0;
    // The handler is set on the first window only. One trigger must give one call and one post; a
    // second call would mean the command also runs by a way other than the notification.
    first.content()->setShortcutHandler(ShortcutAction::showAllFonts, [&] { ++allFonts; });
    first.actionFor(ShortcutAction::showAllFonts)->trigger();
    EXPECT_EQ(allFonts, 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value<ShortcutAction>(), ShortcutAction::showAllFonts);

    // Every window carries the action out on the widths they share, and both show the result.
    first.actionFor(ShortcutAction::toggleDetailPanel)->trigger();
    // Both panes are compared with the current shared width and not with a fixed number, so the
    // check holds whether the toggles leave the panel open or closed.
    EXPECT_EQ(first.content()->detailPane()->maximumWidth(),
              int(first.content()->detailPanelWidth()));
    EXPECT_EQ(second.content()->detailPane()->maximumWidth(),
              int(first.content()->detailPanelWidth()));
    // The second window goes before the key test. It would toggle the same shared width too, and
    // could undo the very change that the test looks for.
    secondWindow.reset();

    // The key binding runs the command.
    first.activateWindow();
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return QApplication::activeWindow() == &first; }));
    const double detailBefore = first.content()->detailPanelWidth();
    // Sent to the window handle and not to a chosen widget, so the press has to find its command
    // through the shortcut handling.
    QTest::keyClick(first.windowHandle(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_NE(first.content()->detailPanelWidth(), detailBefore);
    QTest::keyClick(first.windowHandle(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(first.content()->sidebarWidth(), 0);

    // Notifications without an action, or with something else, change nothing.
    const double before = first.content()->detailPanelWidth();
    // The first post carries no value and the second a string. The string spells an action's name,
    // yet only a real ShortcutAction value may trigger anything.
    NotificationCenter::shared().post(Notifications::shortcutAction);
    NotificationCenter::shared().post(Notifications::shortcutAction,
                                      QStringLiteral("toggleDetailPanel"));
    EXPECT_EQ(first.content()->detailPanelWidth(), before);
}

// Works on a bare ContentView, calling the width setters and toggles directly, so the numeric
// rules are tested without menus or notifications.
TEST_F(MainWindowTest, PaneWidthsTogglesAndTheVisibilityBinding)
{
    ContentView content;
    content.resize(1200, 800);
    content.show();
    // First start: sidebar 220 and visible, detail panel closed; the first toggle opens at 350.
    EXPECT_EQ(content.sidebarWidth(), 220);
    EXPECT_TRUE(content.isSidebarVisible());
    EXPECT_EQ(content.detailPanelWidth(), 0);
    EXPECT_FALSE(content.detailPane()->isVisible());
    content.toggleDetailPanel();
    EXPECT_EQ(content.detailPanelWidth(), 350);

    // width is the current sidebar width before the toggle, last the remembered one, and reopened
    // the width expected once the sidebar is open again.
    struct Case {
        double width, last, reopened;
    };
    // Closing at a width and reopening restores it; a small remembered width reopens at the
    // minimum.
    for (const Case& c : {Case{300, 0, 300}, Case{0, 120, 180}, Case{50, 250, 250}}) {
        // At 300 the first toggle closes the sidebar and remembers 300, which replaces the 0 set
        // here, and the second reopens at 300. At 0 with 120 remembered, one toggle opens at the
        // minimum of 180. At 50 with 250 remembered, one toggle opens at 250.
        content.setSidebarWidth(c.width);
        content.setLastExpandedWidth(c.last);
        content.toggleSidebar();
        // From 110 up the sidebar counts as open, so the first toggle closes it and a second is
        // needed. Below that, the first toggle already opens it.
        if (c.width >= 110) {
            EXPECT_EQ(content.sidebarWidth(), 0);
            content.toggleSidebar();
        }
        EXPECT_EQ(content.sidebarWidth(), c.reopened) << c.width << " " << c.last;
    }
    // Closing stores the current 360 as the remembered width. The 250 set next lies under the
    // detail panel's minimum, so reopening gives 280.
    content.setDetailPanelWidth(360);
    content.toggleDetailPanel();
    EXPECT_EQ(content.lastExpandedDetailWidth(), 360);
    content.setLastExpandedDetailWidth(250);
    content.toggleDetailPanel();
    EXPECT_EQ(content.detailPanelWidth(), 280);

    // The binding: a narrow sidebar counts as hidden; hiding it keeps the remembered width.
    content.setSidebarWidth(100);
    content.setLastExpandedWidth(240);
    EXPECT_FALSE(content.isSidebarVisible());
    // Hiding from 100 must not store that width: 240 has to survive, or the sidebar would come
    // back narrower than it was left.
    content.setSidebarVisible(false);
    EXPECT_EQ(content.sidebarWidth(), 0);
    EXPECT_EQ(content.lastExpandedWidth(), 240);
    content.setSidebarVisible(true);
    EXPECT_EQ(content.sidebarWidth(), 240);
    // Setting a width directly does not update the remembered one. Asking for visibility therefore
    // applies 240, even though the sidebar is already showing at 300.
    content.setSidebarWidth(300);
    content.setSidebarVisible(true);
    EXPECT_EQ(content.sidebarWidth(), 240);
    // A negative stored width is drawn as 0.
    content.setSidebarWidth(-20);
    EXPECT_EQ(content.sidebarPane()->maximumWidth(), 0);
}

// Drives the sheets through the shared AppState flags and uses factories that log their calls, so
// both the order and the number of sheets can be checked.
TEST_F(MainWindowTest, SheetsComeOneAtATimePackFirstAndAnEmptyPackRequestShowsNothing)
{
    MainWindow window;
    window.show();
    ContentView* content = window.content();
    QStringList shown;
    content->setPackSheetFactory([&](const QUrl& url, FontLibraryViewModel& model, QWidget* p) {
        // The factory must receive the content's own model, not another instance.
        EXPECT_EQ(&model, &content->viewModel());
        shown << "pack:" + url.fileName();
        return new QDialog(p);
    });
    content->setImportSheetFactory([&](const QList<QUrl>& urls, FontLibraryViewModel&, QWidget* p) {
        shown << "import:" + QString::number(urls.size());
        return new QDialog(p);
    });
    AppState& state = AppState::shared();

    state.setShowPackSheet(true); // no pack URL
    // The request is answered by dropping it; the presentation queued by the window's show has
    // run too.
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return !state.showPackSheet(); }));
    // Runs whatever is still queued, so a sheet presented late would be logged before the list is
    // checked for being empty.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(state.showPackSheet());
    EXPECT_FALSE(content->currentSheet());

    // Both requests are raised before the event loop runs again, so they wait together and the
    // pack must win.
    state.setPackURL(QUrl::fromLocalFile("/p/Set.vantyr"));
    state.setShowPackSheet(true);
    state.setImportFontURLs({QUrl::fromLocalFile("/a.ttf"), QUrl::fromLocalFile("/b.otf")});
    state.setShowImportSheet(true);
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return content->currentSheet() != nullptr; }));
    EXPECT_EQ(shown, QStringList{"pack:Set.vantyr"});
    // Closing clears the flag at once, as the next line checks without waiting. The import sheet
    // follows later, through the event loop.
    content->currentSheet()->reject();
    EXPECT_FALSE(state.showPackSheet());
    // Waits for both conditions, since the factory logs its call before the dialog it returns can
    // become the current sheet.
    ASSERT_TRUE(
        vantyr::testing::waitUntil([&] { return shown.size() == 2 && content->currentSheet(); }));
    EXPECT_EQ(shown[1], "import:2");
    // The pack sheet was rejected and this one is accepted: either way of closing has to clear its
    // flag.
    content->currentSheet()->accept();
    EXPECT_FALSE(state.showImportSheet());
    // The values stay after the sheet closes.
    EXPECT_EQ(state.importFontURLs().size(), 2);
}

TEST_F(MainWindowTest, ErrorAlertClearsItsMessageHoweverItCloses)
{
    ContentView content;
    content.show();
    // One round closes the box with its button, the other with reject(), as the Escape key would.
    for (bool viaButton : {true, false}) {
        int cleared = 0;
        QMessageBox* box =
            content.showError(QStringLiteral("Couldn't copy 2 files"), [&] { ++cleared; });
        EXPECT_EQ(box->windowTitle(), "Error");
        EXPECT_EQ(box->text(), "Error");
        EXPECT_EQ(box->informativeText(), "Couldn't copy 2 files");
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons()[0]->text(), "OK");
        if (viaButton) {
            box->buttons()[0]->click();
        } else {
            box->reject();
        }
        // Exactly one call is expected: none would leave the message standing, and two would mean
        // that the click and the closing both reported.
        EXPECT_EQ(cleared, 1);
    }
}

// The overlay exists only while there is progress to show: setting a value creates it over the
// whole content area, and an empty optional removes it.
TEST_F(MainWindowTest, ProgressOverlayFollowsTheOperation)
{
    ContentView content;
    content.resize(900, 600);
    content.show();
    EXPECT_FALSE(content.progressOverlay());
    content.setOperationProgress(OperationProgress{"Activating fonts...", 5, 40});
    // An ASSERT, because the next lines dereference the pointer.
    ASSERT_TRUE(content.progressOverlay());
    EXPECT_EQ(content.progressOverlay()->geometry(), content.rect());
    EXPECT_EQ(content.progressOverlay()->countText(), "5 of 40");
    content.setOperationProgress(std::nullopt);
    EXPECT_FALSE(content.progressOverlay());
}

namespace {
// Holds the state the key handling asks about in plain fields, so a test can set any combination
// directly, and logs each requested move.
struct FakeModel : KeyboardNavigationTarget {
    double width = 0;
    KeyboardZone zone = KeyboardZone::grid;
    bool lightbox = false, expanded = false, list = false;
    bool sidebarHandles = true, gridHandles = true;
    // An entry is the area plus the direction's number. As the checks below show, 0 is left, 1
    // right, 2 up and 3 down, so "grid1" is a move to the right in the grid.
    QList<QString> moves;
    double keyboardSidebarWidth() const override { return width; }
    void setKeyboardSidebarWidth(double w) override { width = w; }
    KeyboardZone keyboardZone() const override { return zone; }
    void setKeyboardZone(KeyboardZone z) override { zone = z; }
    bool isCoverLightboxOpen() const override { return lightbox; }
    bool hasExpandedFamily() const override { return expanded; }
    bool isListViewMode() const override { return list; }
    bool moveSidebarSelection(ArrowDirection d) override
    {
        // Logged before the answer is worked out, so a move that the model refuses appears in the
        // list as well.
        moves << QStringLiteral("sidebar%1").arg(int(d));
        // Refuses left and right, as a vertical list would, which leaves those keys to be passed
        // on.
        return sidebarHandles && (d == ArrowDirection::up || d == ArrowDirection::down);
    }
    bool moveGridSelection(ArrowDirection d) override
    {
        moves << QStringLiteral("grid%1").arg(int(d));
        return gridHandles;
    }
};
} // namespace

// Follows one window through clicks that choose the zone and arrow keys that are routed by zone,
// sidebar width, modifiers, view state and focus.
TEST_F(MainWindowTest, ClicksSetTheZoneAndArrowsMoveTheModel)
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(
        vantyr::testing::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    FakeModel model;
    window.content()->setKeyboardNavigationTarget(&model);
    // Attaching the target hands it the current width immediately; the change to 200 below must
    // reach it as well.
    EXPECT_EQ(model.width, 220);
    window.content()->setSidebarWidth(200);
    EXPECT_EQ(model.width, 200);

    QWidget* grid = window.content()->gridPane();
    // Clicks the innermost widget at that spot, as a real mouse would, with the point converted to
    // that widget's coordinates. The ASSERT leaves only this lambda, not the test.
    auto clickAtWindowX = [&](int x) {
        QWidget* target = window.childAt(x, 300);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, QPoint(x, 300)));
    };
    // 199 is the last pixel column of a sidebar 200 wide, while 251 in the next click lies beyond
    // it, over the grid.
    clickAtWindowX(199);
    EXPECT_EQ(model.zone, KeyboardZone::sidebar);
    clickAtWindowX(200 + 1 + 50);
    EXPECT_EQ(model.zone, KeyboardZone::grid);

    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        // Every press carries the keypad modifier, which some platforms add to arrow keys. It must
        // not count as a modifier that passes the key on, or the moves below would not be logged.
        QKeyEvent event(QEvent::KeyPress, key, mods | Qt::KeypadModifier);
        QApplication::sendEvent(grid, &event);
        return event.isAccepted() && model.moves.size() > 0;
    };
    // Sidebar zone: up and down go to the sidebar, consumed; left and right are passed on. The
    // keyboard is in no control that walks its own arrows (the sidebar's list, which the click
    // gave it, does).
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    model.zone = KeyboardZone::sidebar;
    press(Qt::Key_Down);
    press(Qt::Key_Left);
    // Left is offered to the model too and appears as "sidebar0"; it is passed on only because the
    // model refuses it.
    EXPECT_EQ(model.moves, (QStringList{"sidebar3", "sidebar0"}));
    model.moves.clear();
    // A sidebar narrower than 110 sends arrows to the grid even in the sidebar zone.
    model.width = 109.5;
    press(Qt::Key_Up);
    // The zone is still the sidebar, so only the width of 109.5, just under 110, sends this move
    // to the grid.
    EXPECT_EQ(model.moves, QStringList{"grid2"});
    model.moves.clear();
    // Modifiers, list mode, an expanded family and the cover viewer pass the key on.
    press(Qt::Key_Right, Qt::ShiftModifier);
    // Each condition is switched off before the next is set, so each has to stop the arrow by
    // itself. The final press is a letter, which is no arrow at all. One check at the end covers
    // all five presses.
    model.list = true;
    press(Qt::Key_Right);
    model.list = false;
    model.expanded = true;
    press(Qt::Key_Right);
    model.expanded = false;
    model.lightbox = true;
    press(Qt::Key_Right);
    model.lightbox = false;
    press(Qt::Key_A);
    EXPECT_TRUE(model.moves.isEmpty());
    // A bare arrow reaching the grid is consumed only when the model handled it.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(model.moves, QStringList{"grid1"});
    // Installing the monitors again adds no second one.
    window.content()->keyboardNavigation()->installMonitors();
    model.moves.clear();
    QTest::keyClick(grid, Qt::Key_Down);
    // A monitor installed twice would handle the same press twice and log two moves.
    EXPECT_EQ(model.moves.size(), 1);
    // A text field being edited keeps its arrows.
    auto* field = new QLineEdit(grid);
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // field cannot take the focus.
    field->show();
    field->setFocus();
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return field->hasFocus(); }));
    model.moves.clear();
    // Left has to move the text cursor, so the model must not hear of it although the field sits
    // inside the grid.
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_TRUE(model.moves.isEmpty());
}

// A plain widget is accepted, a dialog is refused by its type, and the about and settings windows
// by their object names. A null pointer is answered with false.
TEST_F(MainWindowTest, NavigableWindows)
{
    QWidget plain;
    QDialog dialog;
    QWidget about;
    about.setObjectName("aboutWindow");
    QWidget settings;
    settings.setObjectName("VantyrSettingsWindow");
    EXPECT_TRUE(KeyboardNavigationMonitor::isNavigableWindow(&plain));
    EXPECT_FALSE(KeyboardNavigationMonitor::isNavigableWindow(&dialog));
    EXPECT_FALSE(KeyboardNavigationMonitor::isNavigableWindow(&about));
    EXPECT_FALSE(KeyboardNavigationMonitor::isNavigableWindow(&settings));
    EXPECT_FALSE(KeyboardNavigationMonitor::isNavigableWindow(nullptr));
}

// Qt's own texts (the folder panel, standard buttons) follow the interface language.
TEST_F(MainWindowTest, QtsOwnTextsFollowTheInterfaceLanguage)
{
    // Builds a new button box on each call, so the text is looked up with the translators
    // installed at that moment. The mnemonic marker is removed because it is not part of the word
    // being compared.
    auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
    };
    QtTranslations::install();
    EXPECT_EQ(cancelText(), "Cancel");
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    EXPECT_TRUE(QtTranslations::isRussianInstalled());
    EXPECT_EQ(cancelText(), QStringLiteral("Отмена"));
    // Going back to English must take the Russian texts out again, not merely add another
    // translator.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(cancelText(), "Cancel");
}
