#pragma once

#include "ui/app/AppDelegate.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace vantyr {

class MainWindow;
class QuitSignals;
class SingleInstance;

// The running program's parts: the delegate, the main window, the single-instance listener and
// the quit signals, wired so that the menu, closing the last window, SIGTERM/SIGINT and the
// session's end all end in the delegate's one quit sequence (the last two without asking). The
// application object holds one; tests build their own next to the test program's application
// object.
class ApplicationShell : public QObject {
    Q_OBJECT
public:
    explicit ApplicationShell(QObject* parent = nullptr);
    ~ApplicationShell() override;

    // The persistence and activation services of this process, as the quit sequence uses them.
    static AppDelegate::Services defaultServices();

    // Catches SIGTERM and SIGINT from now on. A signal that arrives before launch is kept and
    // quits as soon as the delegate exists.
    void installQuitSignals();
    // Listens for later starts; false when another instance already runs or listening failed.
    bool becomePrimaryInstance();
    // After becomePrimaryInstance() failed: empty when another instance answered, else why this
    // start cannot listen, in the interface language.
    QString instanceFailureReason() const;
    // Builds the delegate and the main window; `files` are opened after launch.
    void launch(const QList<QUrl>& files, AppDelegate::Services services = defaultServices());

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    AppDelegate* delegate() const { return m_delegate; }
    void showMainWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void quitRequestedBySignal(int number);

    std::unique_ptr<MainWindow> m_mainWindow;
    AppDelegate* m_delegate = nullptr;
    SingleInstance* m_instance = nullptr;
    QuitSignals* m_quitSignals = nullptr;
    bool m_signalBeforeLaunch = false;
};

} // namespace vantyr
