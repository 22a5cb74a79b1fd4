#pragma once

#include "settings/KeyboardShortcuts.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QMenu;

namespace vantyr {

class ContentView;
class WindowConfigurator;

// The main window: the menu bar and the content with its three panes. Closing it quits the
// program unless the tray item is shown (the owner decides through `closeRequested`).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* content() const { return m_content; }
    QAction* actionFor(ShortcutAction action) const { return m_actions.value(action); }
    QAction* namedAction(const QString& objectName) const;
    QMenu* menuNamed(const QString& objectName) const;

    // Decides what closing the window means; returns true when the window may close.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }
    void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }
    // The settings window, once it exists; the command is disabled until then.
    void setSettingsOpener(std::function<void()> opener);
    // The update check, once there is an update service; disabled until then.
    void setUpdateChecker(std::function<void()> check, bool canCheck);

    void retranslate();
    void updateCommandStates();
    // Opens the first menu of the menu bar, as F10 does.
    void openMenuBar();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void applyShortcuts();
    QAction* addShortcutAction(QMenu* menu, ShortcutAction action);

    ContentView* m_content = nullptr;
    WindowConfigurator* m_configurator = nullptr;
    QHash<ShortcutAction, QAction*> m_actions;
    QList<QPair<QObject*, const char*>> m_texts;
    std::function<bool()> m_closeHandler;
    std::function<void()> m_quitHandler;
    std::function<void()> m_settingsOpener;
    std::function<void()> m_updateChecker;
    bool m_canCheckForUpdates = false;
};

// Posts "ShortcutAction" with the action; every main window carries it out.
void postShortcutAction(ShortcutAction action);

} // namespace vantyr
