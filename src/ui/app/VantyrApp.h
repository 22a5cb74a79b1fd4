#pragma once

#include <QApplication>
#include <memory>

namespace vantyr {

class MainWindow;

// The application object: owns the main window and the event loop.
class VantyrApp : public QApplication {
    Q_OBJECT
public:
    VantyrApp(int& argc, char** argv);
    ~VantyrApp() override;

    // Starts the program; returns its exit status. Refuses with a clear message when there is no
    // display to open a window on.
    static int run(int argc, char** argv);
    static bool hasDisplay();

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    void showMainWindow();

private:
    std::unique_ptr<MainWindow> m_mainWindow;
};

} // namespace vantyr
