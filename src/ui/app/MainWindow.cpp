/*
 * Builds the application window around the content view: the menu bar, its texts, its shortcuts
 * and the enabled state of its commands. Most commands are entered in a map from shortcut action
 * to menu action, and triggering one posts a notification instead of doing the work here. Three
 * passes over the finished menus keep them current: one on a language change, one on a shortcut
 * change, and one when the content's handlers or the injected callbacks change. Settings,
 * quitting, the update check and the decision to close are supplied from outside as functions.
 */
#include "ui/app/MainWindow.h"

#include "library/AppState.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "ui/app/AboutWindow.h"
#include "ui/app/ContentView.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Mnemonics.h"
#include "ui/kit/WindowChrome.h"
#include "ui/packs/PackSheets.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace vantyr {

// The action travels as the notification's payload, so the sender needs no knowledge of who
// carries it out.
void postShortcutAction(ShortcutAction action)
{
    NotificationCenter::shared().post(Notifications::shortcutAction, QVariant::fromValue(action));
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vantyr"));
    setWindowIcon(Icons::appIcon());
    resize(1200, 800);
    // The content has to exist before the menus, because building them ends by asking it which
    // commands it handles.
    m_content = new ContentView(this);
    setCentralWidget(m_content);
    buildMenus();
    // After the menus, whose bar the window's minimum height counts.
    m_configurator = new WindowConfigurator(this);
    m_configurator->configure(this);
    connect(&KeyboardShortcutsManager::shared(), &KeyboardShortcutsManager::shortcutsChanged, this,
            &MainWindow::applyShortcuts);
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            &MainWindow::retranslate);
    connect(m_content, &ContentView::shortcutHandlersChanged, this,
            &MainWindow::updateCommandStates);
}

MainWindow::~MainWindow() = default;

// Makes a menu entry that takes part in all three passes: the map gives it its key sequence and
// enabled state, the englishText property its label. The text stays empty until retranslate fills
// it in. The map holds one entry for each action, so adding the same action to a second menu would
// leave the first entry without updates.
QAction* MainWindow::addShortcutAction(QMenu* menu, ShortcutAction action)
{
    auto* a = menu->addAction(QString());
    a->setObjectName(QStringLiteral("action_") + ShortcutActions::rawValue(action));
    a->setProperty("englishText", QString::fromUtf8(ShortcutActions::title(action)));
    connect(a, &QAction::triggered, this, [action] { postShortcutAction(action); });
    m_actions.insert(action, a);
    return a;
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    auto menu = [&](const char* name, const char* english) {
        QMenu* m = bar->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        m->setProperty("englishText", QString::fromUtf8(english));
        return m;
    };
    // Entries made here are not in the map, so they get a label from retranslate but no
    // configurable shortcut. Their enabled state, where it varies, is set by object name in
    // updateCommandStates.
    auto plain = [&](QMenu* m, const char* name, const char* english) {
        QAction* a = m->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("englishText", QString::fromUtf8(english));
        return a;
    };

    QMenu* file = menu("fileMenu", LT("File"));
    QAction* importFonts = plain(file, "importFontsAction", LT("Import Fonts…"));
    connect(importFonts, &QAction::triggered, this,
            [this] { PackSheets::chooseFontsToImport(this); });
    QAction* openPack = plain(file, "openPackAction", LT("Open Font Pack…"));
    connect(openPack, &QAction::triggered, this, [this] { PackSheets::choosePackToOpen(this); });
    file->addSeparator();
    // Bound like the menu commands, but it opens its window here rather than in the content.
    QAction* settings = plain(file, "settingsAction", LT("Settings…"));
    m_actions.insert(ShortcutAction::openSettings, settings);
    connect(settings, &QAction::triggered, this, [this] {
        // Looked up on each trigger, so the opener can be set or replaced after the menus are
        // built.
        if (m_settingsOpener) {
            m_settingsOpener();
        }
    });
    file->addSeparator();
    QAction* closeWindow = plain(file, "closeWindowAction", LT("Close Window"));
    // Close and Quit use the platform's standard keys. Being outside the map, they are not
    // overwritten by applyShortcuts.
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    QAction* quit = plain(file, "quitAction", LT("Quit Vantyr"));
    quit->setShortcut(QKeySequence::Quit);
    // On macOS the role moves the entry into the application menu, where users expect it. The
    // About entry below has its own role for the same reason.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [this] {
        if (m_quitHandler) {
            m_quitHandler();
        }
    });

    QMenu* edit = menu("editMenu", LT("Edit"));
    addShortcutAction(edit, ShortcutAction::focusSearch);

    QMenu* view = menu("viewMenu", LT("View"));
    addShortcutAction(view, ShortcutAction::toggleSidebar);
    addShortcutAction(view, ShortcutAction::toggleDetailPanel);
    addShortcutAction(view, ShortcutAction::toggleViewMode);
    view->addSeparator();
    addShortcutAction(view, ShortcutAction::increaseFontSize);
    addShortcutAction(view, ShortcutAction::decreaseFontSize);

    QMenu* navigate = menu("navigateMenu", LT("Navigate"));
    addShortcutAction(navigate, ShortcutAction::showAllFonts);
    addShortcutAction(navigate, ShortcutAction::showFavorites);
    addShortcutAction(navigate, ShortcutAction::showActivated);

    QMenu* font = menu("fontMenu", LT("Font"));
    addShortcutAction(font, ShortcutAction::activateFont);
    addShortcutAction(font, ShortcutAction::toggleFavorite);
    font->addSeparator();
    addShortcutAction(font, ShortcutAction::exportFont);
    font->addSeparator();
    QAction* duplicates = plain(font, "findDuplicatesAction", LT("Find Duplicates…"));
    // Only sets a flag in the application state; the window opens nothing itself.
    connect(duplicates, &QAction::triggered, this,
            [] { AppState::shared().setShowDuplicatesSheet(true); });

    QMenu* help = menu("helpMenu", LT("Help"));
    QAction* about = plain(help, "aboutAction", LT("About Vantyr"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [] { AboutWindow::open(); });
    QAction* updates = plain(help, "checkForUpdatesAction", LT("Check for Updates…"));
    connect(updates, &QAction::triggered, this, [this] {
        if (m_updateChecker && m_canCheckForUpdates) {
            m_updateChecker();
        }
    });

    // F10 opens the first menu, as on GNOME and KDE; the menus' letters open the others.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("openMenuBarShortcut"));
    connect(menuKey, &QShortcut::activated, this, &MainWindow::openMenuBar);

    // These run last because they walk the finished menus and the filled map. An entry added after
    // this point would have no text until the next language change.
    retranslate();
    applyShortcuts();
    updateCommandStates();
}

// Hidden and disabled titles are passed over, and nothing happens if none is left.
void MainWindow::openMenuBar()
{
    for (QAction* title : menuBar()->actions()) {
        if (title->isVisible() && title->isEnabled()) {
            menuBar()->setActiveAction(title);
            return;
        }
    }
}

// Searches the whole tree below the window by object name and gives null when nothing matches, so
// callers test the result. Two actions with the same name would make it unclear which one is
// found.
QAction* MainWindow::namedAction(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

QMenu* MainWindow::menuNamed(const QString& objectName) const
{
    return findChild<QMenu*>(objectName);
}

// Labels are always translated from the stored English text, not from the text on display, so the
// language can be switched any number of times.
void MainWindow::retranslate()
{
    // Each language has its own letters: the titles among themselves, the items of each menu
    // among themselves.
    QList<QMenu*> menus;
    QStringList titles;
    for (QAction* title : menuBar()->actions()) {
        if (QMenu* m = title->menu()) {
            menus << m;
            titles << L(m->property("englishText").toString());
        }
    }
    // The result is read by the same index as the input, so the menus and their titles must be
    // collected in step. The items below follow the same rule.
    const QStringList markedTitles = Mnemonics::assign(titles);
    for (qsizetype i = 0; i < menus.size(); ++i) {
        menus[i]->setTitle(markedTitles[i]);
        QList<QAction*> items;
        QStringList texts;
        for (QAction* a : menus[i]->actions()) {
            const QString english = a->property("englishText").toString();
            // Entries without an English text keep whatever text they have, and they take no
            // letter from the others.
            if (!a->isSeparator() && !english.isEmpty()) {
                items << a;
                texts << L(english);
            }
        }
        const QStringList marked = Mnemonics::assign(texts);
        for (qsizetype j = 0; j < items.size(); ++j) {
            items[j]->setText(marked[j]);
        }
    }
}

void MainWindow::applyShortcuts()
{
    const auto& manager = KeyboardShortcutsManager::shared();
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it) {
        const auto shortcut = manager.activeShortcut(it.key());
        // An action without an active shortcut gets an empty sequence, which also removes the key
        // it had before.
        it.value()->setShortcut(shortcut ? shortcut->keySequence() : QKeySequence());
    }
}

void MainWindow::updateCommandStates()
{
    // Commands whose screen or model is not in this window yet stay disabled.
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it) {
        // Settings is in the map for its key only. The content does not handle it, so its state
        // comes from the opener further down.
        if (it.key() != ShortcutAction::openSettings) {
            it.value()->setEnabled(m_content->handlesShortcut(it.key()));
        }
    }
    if (QAction* a = namedAction(QStringLiteral("findDuplicatesAction"))) {
        a->setEnabled(m_content->hasDuplicatesSheet());
    }
    if (QAction* a = namedAction(QStringLiteral("importFontsAction"))) {
        a->setEnabled(m_content->hasImportSheet());
    }
    if (QAction* a = namedAction(QStringLiteral("openPackAction"))) {
        a->setEnabled(m_content->hasPackSheet());
    }
    if (QAction* a = namedAction(QStringLiteral("settingsAction"))) {
        a->setEnabled(bool(m_settingsOpener));
    }
    if (QAction* a = namedAction(QStringLiteral("checkForUpdatesAction"))) {
        // Both are needed: a check function that is set while checking is not allowed leaves the
        // entry grey.
        a->setEnabled(m_updateChecker && m_canCheckForUpdates);
    }
}

// The entry follows the opener: passing an empty function disables it again.
void MainWindow::setSettingsOpener(std::function<void()> opener)
{
    m_settingsOpener = std::move(opener);
    updateCommandStates();
}

// Function and permission arrive together, so a change of permission alone means passing the
// function again.
void MainWindow::setUpdateChecker(std::function<void()> check, bool canCheck)
{
    m_updateChecker = std::move(check);
    m_canCheckForUpdates = canCheck;
    updateCommandStates();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A handler that returns false keeps the window open. Without a handler, or when it returns
    // true, the normal close goes ahead.
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace vantyr
