#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QMessageBox;
class QSystemTrayIcon;
class QWidget;

namespace vantyr {

// Launch, the tray item, files handed to the program and the quit sequence. One per process.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate asks of the services at launch and quit. Each is optional: a missing
    // service is skipped.
    struct Services {
        std::function<void()> startUpdater;
        std::function<void()> startAutoActivation;
        // Old set-aside copies and what killed saves left in the program's folders.
        std::function<void()> cleanUpDataFolders;
        std::function<void()> makePreUpdateBackup;
        // Writes the quit backup; the URL of the backup, or nothing when skipped or failed.
        std::function<std::optional<QUrl>()> autoBackupOnQuit;
        // Deactivates every activated font, then calls `done` on the main thread.
        std::function<void(std::function<void()> done)> deactivateAll;
        std::function<void()> stopAllSecurityScopedAccess;
    };

    enum class TerminateReply { cancel, now, later };

    static constexpr int sheetDelayMs = 300;

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();

    // ---- tray item ----
    // When the launch makes the tray item: `defer` is handed the making and runs it later (the
    // shell waits for the window's first frame). Without one it is made at once.
    void setStatusItemDeferral(std::function<void(std::function<void()> make)> defer)
    {
        m_deferStatusItem = std::move(defer);
    }
    void setupStatusItem();
    void updateStatusItemVisibility();
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    void statusItemClicked();

    // ---- files handed to the program ----
    // Packs ("vantyr") open the pack sheet and font files (ttf, otf, ttc) the import sheet, after
    // 0.3 s in which further requests join them; the main window comes forward.
    void openURLs(const QList<QUrl>& urls);
    QList<QUrl> pendingFontURLs() const { return m_pendingFontURLs; }
    std::optional<QUrl> pendingPackURL() const { return m_pendingPackURL; }
    bool hasPendingSheetRequest() const { return m_sheetTimer.isActive(); }

    // The main window, else the active window, else the first window that is not a dialog.
    static QWidget* chooseMainWindow();
    void showMainWindow();

    // ---- quit ----
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    // The one quit sequence, for the menu and closing the last window: during a running
    // operation it asks first.
    void requestQuit();
    // The same sequence when the system ends the program (SIGTERM/SIGINT, the session's end):
    // nobody may be there to answer, so it never asks, and it answers a question already open
    // with "Quit anyway". The running operation is left to the normal way out (its window stops
    // it, the program waits for its files), and state is saved as on every quit.
    void requestQuitWithoutAsking();
    bool isQuitting() const { return m_quitting; }
    // Whether closing the main window ends the program: not while the tray item is shown. An
    // item on a desktop without a system tray is shown nowhere, so closing quits there too.
    bool shouldQuitWhenLastWindowCloses() const;
    // Whether the desktop has a system tray; by default asked of the desktop each time.
    void setTrayAvailability(std::function<bool()> available)
    {
        m_trayAvailable = std::move(available);
    }

    // Asks whether to quit during a running operation; true means "Quit anyway". Replaceable
    // for tests; by default a modal alert.
    void setOperationQuestion(std::function<bool()> ask) { m_askDuringOperation = std::move(ask); }
    // The alert of that question: "Wait" (the default and Escape) or "Quit anyway".
    static QMessageBox* makeOperationQuestion(QWidget* parent);
    // What finally ends the program; by default QCoreApplication::quit.
    void setExitHandler(std::function<void()> exit) { m_exit = std::move(exit); }

Q_SIGNALS:
    void mainWindowShown();

private:
    void createStatusItem();
    void publishSheetRequests();
    void finishQuit();
    bool askToQuitDuringOperation();

    Services m_services;
    QSystemTrayIcon* m_statusItem = nullptr;
    QList<QUrl> m_pendingFontURLs;
    std::optional<QUrl> m_pendingPackURL;
    QTimer m_sheetTimer;
    bool m_quitting = false;
    bool m_terminated = false;
    bool m_quitWithoutAsking = false;
    QPointer<QMessageBox> m_openQuestion;
    std::function<bool()> m_askDuringOperation;
    std::function<void()> m_exit;
    std::function<bool()> m_trayAvailable;
    std::function<void(std::function<void()>)> m_deferStatusItem;
    // Between the launch and the deferred making of the tray item.
    bool m_statusItemPending = false;
};

} // namespace vantyr
