#pragma once

#include <QApplication>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace vantyr {

class AppDelegate;
class MainWindow;
class QuitSignals;
class SingleInstance;

// The application object: one instance per user, the delegate, the main window and its menus,
// and quitting through one sequence from the menu, the last window and SIGTERM/SIGINT.
class VantyrApp : public QApplication {
    Q_OBJECT
public:
    VantyrApp(int& argc, char** argv);
    ~VantyrApp() override;

    // Starts the program; returns its exit status. Refuses with a clear message when there is no
    // display to open a window on. A second start hands its files to the first and ends.
    static int run(int argc, char** argv);
    static bool hasDisplay();

    // The files named on a command line, as file URLs (options are skipped).
    static QList<QUrl> fileArguments(const QStringList& arguments, const QString& workingDirectory);

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    AppDelegate* delegate() const { return m_delegate; }
    void showMainWindow();
    // Builds the delegate, the main window and the quit paths; `files` are opened after launch.
    void launch(const QList<QUrl>& files);
    // Listens for later starts; false when another instance already runs.
    bool becomePrimaryInstance();

private:
    std::unique_ptr<MainWindow> m_mainWindow;
    AppDelegate* m_delegate = nullptr;
    SingleInstance* m_instance = nullptr;
    QuitSignals* m_quitSignals = nullptr;
};

} // namespace vantyr
