/*
 * Carries the program from launch to exit: it starts the services, keeps the tray item in step
 * with its preference, turns files handed over into sheet requests and runs the quit sequence.
 * Files go from openURLs through the pending members and a single-shot timer to AppState, which is
 * told what the sheets show. A quit goes from requestQuit through applicationShouldTerminate to
 * finishQuit, either at once or when the deactivation calls back. m_quitting spans that stretch
 * and keeps a second quit from starting inside it.
 */
#include "ui/app/AppDelegate.h"

#include "basics/Logging.h"
#include "library/AppState.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowChrome.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>

namespace vantyr {

namespace {

QString lowerExtension(const QUrl& url)
{
    // Lower-cased, so Font.TTF counts as ttf. Only the part after the last dot is taken: a.b.otf
    // gives otf.
    return QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).suffix().toLower();
}

// A Bool whose absence means on.
bool onUnlessStoredFalse(const QString& key)
{
    Preferences& prefs = Preferences::shared();
    return !prefs.contains(key) || prefs.boolValue(key);
}

} // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_sheetTimer.setSingleShot(true);
    m_sheetTimer.setInterval(sheetDelayMs);
    connect(&m_sheetTimer, &QTimer::timeout, this, &AppDelegate::publishSheetRequests);
    m_askDuringOperation = [this] { return askToQuitDuringOperation(); };
    m_exit = [] { QCoreApplication::quit(); };
    m_trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_deferStatusItem) {
        // Set before the deferral is handed the making, which it may run at once. The first run
        // clears the flag, so a second run makes nothing.
        m_statusItemPending = true;
        m_deferStatusItem([this] {
            if (m_statusItemPending) {
                m_statusItemPending = false;
                if (!m_quitting) {
                    setupStatusItem();
                }
            }
        });
    } else {
        setupStatusItem();
    }
    if (m_services.startUpdater) {
        m_services.startUpdater();
    }
    if (m_services.startAutoActivation) {
        m_services.startAutoActivation();
    }
    if (m_services.cleanUpDataFolders) {
        // Not waited for: the persistence service does the file work in the background.
        QTimer::singleShot(0, this, [this] { m_services.cleanUpDataFolders(); });
    }
}

// ---- tray item ----

void AppDelegate::setupStatusItem()
{
    // Observed before the preference is read: an item that is switched off at launch can then
    // still appear when the preference changes.
    NotificationCenter::shared().observe(Notifications::showMenuBarIconChanged, this,
                                         [this](const QVariant&) { updateStatusItemVisibility(); });
    if (!onUnlessStoredFalse(QStringLiteral("showMenuBarIcon"))) {
        return;
    }
    createStatusItem();
}

void AppDelegate::createStatusItem()
{
    m_statusItem = new QSystemTrayIcon(this);
    m_statusItem->setObjectName(QStringLiteral("statusItem"));
    m_statusItem->setIcon(Icons::tintedIcon(QStringLiteral("textformat"), Palette::label()));
    m_statusItem->setToolTip(QStringLiteral("Vantyr"));
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click is left to the context menu set below; it does not bring the
                // window forward.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    statusItemClicked();
                }
            });
    // Desktops that open a menu on every click still need a way back and out, since closing
    // the window leaves the program running while the item is shown.
    auto* menu = new QMenu();
    menu->setObjectName(QStringLiteral("statusItemMenu"));
    // QSystemTrayIcon does not take ownership of its context menu, and this menu has no parent, so
    // it is tied to the item's end here.
    connect(m_statusItem, &QObject::destroyed, menu, &QObject::deleteLater);
    connect(menu->addAction(L("Show Vantyr")), &QAction::triggered, this,
            &AppDelegate::statusItemClicked);
    connect(menu->addAction(L("Quit Vantyr")), &QAction::triggered, this,
            &AppDelegate::requestQuit);
    m_statusItem->setContextMenu(menu);
    m_statusItem->show();
}

void AppDelegate::updateStatusItemVisibility()
{
    const bool shouldShow = onUnlessStoredFalse(QStringLiteral("showMenuBarIcon"));
    if (shouldShow && !m_statusItem) {
        createStatusItem();
    } else if (!shouldShow && m_statusItem) {
        // Hidden first because deleteLater waits for the event loop. The pointer is cleared at
        // once, since a null m_statusItem is what the other methods read as "not shown".
        m_statusItem->hide();
        m_statusItem->deleteLater();
        m_statusItem = nullptr;
    }
}

void AppDelegate::statusItemClicked()
{
    showMainWindow();
}

bool AppDelegate::shouldQuitWhenLastWindowCloses() const
{
    // An item about to be made counts as shown: the window closed that early stays in the tray.
    const bool shown = m_statusItem || (m_statusItemPending &&
                                        onUnlessStoredFalse(QStringLiteral("showMenuBarIcon")));
    // Without a visible item a closed window would leave no way back into the running program, so
    // a missing tray counts like a missing item.
    return !shown || !m_trayAvailable || !m_trayAvailable();
}

// ---- opening files ----

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    QList<QUrl> fonts;
    std::optional<QUrl> pack;
    for (const QUrl& url : urls) {
        const QString ext = lowerExtension(url);
        if (ext == QLatin1String("vantyr")) {
            // Within one call the first pack wins, while a later call replaces the pending one:
            // a.vantyr and b.vantyr together keep a, and c.vantyr 100 ms later takes its place.
            if (!pack) {
                pack = url;
            }
        } else if (ext == QLatin1String("ttf") || ext == QLatin1String("otf") ||
                   ext == QLatin1String("ttc")) {
            fonts << url;
        }
    }
    // Files of other kinds alone neither start the timer nor bring the window forward.
    if (!pack && fonts.isEmpty()) {
        return;
    }
    // Requests within 0.3 s of each other merge into one: the newest pack and every font file.
    if (pack) {
        m_pendingPackURL = pack;
    }
    m_pendingFontURLs += fonts;
    // Starting a running timer begins its interval again: requests at 0 and 200 ms are published
    // together at 500 ms.
    m_sheetTimer.start();
    showMainWindow();
}

void AppDelegate::publishSheetRequests()
{
    AppState& state = AppState::shared();
    // The pack first; the main window shows the import sheet after it.
    if (m_pendingPackURL) {
        VLOG_INFO(Logger::app(), "Opening the font pack %s",
                  qUtf8Printable(m_pendingPackURL->toLocalFile()));
        // The URL goes in before the flag that asks for the sheet, so whatever reacts to the flag
        // finds the pack already set.
        state.setPackURL(*m_pendingPackURL);
        m_pendingPackURL.reset();
        state.setShowPackSheet(true);
    }
    if (!m_pendingFontURLs.isEmpty()) {
        VLOG_INFO(Logger::app(), "Importing %ld font file(s) handed to the program",
                  long(m_pendingFontURLs.size()));
        state.setImportFontURLs(m_pendingFontURLs);
        // Emptied before the flag is raised: files that arrive while the flag is being acted on
        // start a new request and are not cleared with the old ones.
        m_pendingFontURLs.clear();
        state.setShowImportSheet(true);
    }
}

QWidget* AppDelegate::chooseMainWindow()
{
    // This list holds hidden windows too, so a main window that was closed to the tray is found
    // and can be shown again.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (WindowConfigurator::isMainWindow(w)) {
            return w;
        }
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    // Menus, popups and tooltips are top-level widgets as well and have to be passed over. Among
    // the rest the first in Qt's list is taken, in no promised order.
    for (QWidget* w : windows) {
        if (w->isWindow() && !qobject_cast<QDialog*>(w) && !qobject_cast<QMenu*>(w) &&
            w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) {
            return w;
        }
    }
    return nullptr;
}

void AppDelegate::showMainWindow()
{
    QWidget* window = chooseMainWindow();
    if (!window) {
        return;
    }
    if (window->isMinimized()) {
        // Back to the state it had before: a maximized window comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    Q_EMIT mainWindowShown();
}

// ---- quit ----

// One literal, so that the string-table check finds the key.
// clang-format off
constexpr const char* kOperationQuestion = LT("A long-running operation is still working. If you quit now, changes may be lost. Wait for it to finish?");
// clang-format on

QMessageBox* AppDelegate::makeOperationQuestion(QWidget* parent)
{
    QMessageBox* box =
        Alert::make(parent, QStringLiteral("operationInProgressAlert"), QMessageBox::Question,
                    L("Operation in progress"), L(kOperationQuestion));
    QPushButton* wait = box->addButton(L("Wait"), QMessageBox::RejectRole);
    box->addButton(L("Quit anyway"), QMessageBox::DestructiveRole);
    box->setDefaultButton(wait);
    box->setEscapeButton(wait);
    return box;
}

bool AppDelegate::askToQuitDuringOperation()
{
    std::unique_ptr<QMessageBox> box(makeOperationQuestion(chooseMainWindow()));
    // A QPointer, so it turns null when the box is destroyed at the end of this method. A later
    // requestQuitWithoutAsking then starts a quit of its own instead of answering a question that
    // is gone.
    m_openQuestion = box.get();
    box->exec();
    // Compared with the escape button and not with "Quit anyway": reject() from
    // requestQuitWithoutAsking clicks no button, so clickedButton() is null and must count as
    // quitting. The Escape key gives "Wait".
    return box->clickedButton() != box->escapeButton();
}

// Decides how the quit goes on and does the saving on the way. A cancel comes before anything is
// posted or backed up, so the program can simply run on. A backup that fails does not hold up the
// quit. The reply "later" is given only when the deactivateAll service exists, which is why
// requestQuit calls it without a check.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // The flag is read again after the question: the system may end the program while it is
    // open, and then nobody chose to wait.
    if (AppState::shared().operationInProgress() && !m_quitWithoutAsking &&
        !m_askDuringOperation() && !m_quitWithoutAsking) {
        return TerminateReply::cancel;
    }
    // State that waits for a delayed save goes to its file before any backup is taken.
    NotificationCenter::shared().post(Notifications::applicationWillTerminate);
    if (m_services.makePreUpdateBackup) {
        m_services.makePreUpdateBackup();
    }
    if (onUnlessStoredFalse(QStringLiteral("autoBackupOnQuit"))) {
        const std::optional<QUrl> backup =
            m_services.autoBackupOnQuit ? m_services.autoBackupOnQuit() : std::nullopt;
        if (backup) {
            VLOG_INFO(Logger::app(), "Created auto-backup on quit");
        } else {
            VLOG_INFO(Logger::app(), "Auto-backup on quit skipped or failed");
        }
    }
    if (Preferences::shared().boolValue(QStringLiteral("deactivateOnQuit")) &&
        m_services.deactivateAll) {
        return TerminateReply::later;
    }
    return TerminateReply::now;
}

void AppDelegate::requestQuit()
{
    if (m_quitting) {
        return;
    }
    // Set before the question is asked: its nested event loop can deliver another quit request,
    // which then returns above instead of opening a second question.
    m_quitting = true;
    switch (applicationShouldTerminate()) {
    case TerminateReply::cancel:
        // Cleared after "Wait", so that the next request can start the sequence again and callers
        // can read from isQuitting() that this one was cancelled.
        m_quitting = false;
        return;
    case TerminateReply::now:
        finishQuit();
        return;
    case TerminateReply::later: {
        // The callback may come after the delegate has been destroyed; the guarded pointer then
        // makes it do nothing.
        QPointer<AppDelegate> self(this);
        m_services.deactivateAll([self] {
            if (self) {
                self->finishQuit();
            }
        });
        return;
    }
    }
}

void AppDelegate::requestQuitWithoutAsking()
{
    // Set before an open question is answered, because applicationShouldTerminate reads it once
    // more right after the answer. Nothing clears it again.
    m_quitWithoutAsking = true;
    if (m_openQuestion) {
        // Its answer is read once its own event loop has returned, inside the quit under way.
        m_openQuestion->reject();
        return;
    }
    // When a quit is already under way with no question open, for example during the deactivation,
    // this returns at once and that quit goes on.
    requestQuit();
}

void AppDelegate::finishQuit()
{
    applicationWillTerminate();
    if (m_exit) {
        m_exit();
    }
}

void AppDelegate::applicationWillTerminate()
{
    // Reached from finishQuit and also from the aboutToQuit signal that ApplicationShell connects,
    // so the second call must do nothing.
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    // Files still waiting for their sheet are dropped here, so no sheet is requested while the
    // program ends.
    m_sheetTimer.stop();
    NotificationCenter::shared().disconnect(this);
    if (m_services.stopAllSecurityScopedAccess) {
        m_services.stopAllSecurityScopedAccess();
    }
}

} // namespace vantyr
