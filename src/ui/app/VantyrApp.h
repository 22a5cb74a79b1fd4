#pragma once

#include <QApplication>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace vantyr {

class ApplicationShell;
class StartAhead;

// The application object: one instance per user, the delegate, the main window and its menus,
// and quitting through one sequence from the menu, the last window and SIGTERM/SIGINT.
class VantyrApp : public QApplication {
    Q_OBJECT
public:
    // `ahead`, when given, begins the work the window's first steps would wait for once the
    // application object exists; it outlives the object.
    VantyrApp(int& argc, char** argv, StartAhead* ahead = nullptr);
    ~VantyrApp() override;

    // Starts the program; returns its exit status. Refuses with a clear message when there is no
    // display to open a window on. A second start hands its files to the first and ends.
    static int run(int argc, char** argv);
    static bool hasDisplay();

    // The files named on a command line (as the system's bytes), as file URLs (options are
    // skipped). A name that is not UTF-8 keeps its bytes in the URL, so that messages can show it.
    static QList<QUrl> fileArguments(const QList<QByteArray>& arguments,
                                     const QByteArray& workingDirectory);

    ApplicationShell& shell() const { return *m_shell; }

    // The way out once the event loop has ended with `exitCode` (the destructor does it with 0
    // when nobody did): the windows go, the background work is waited for, a requested restart
    // starts. When drawing work is stuck reading a font file that never answers, the process
    // ends here with `exitCode` instead of tearing down what that work still reads; otherwise
    // this returns `exitCode`.
    int windDown(int exitCode);

private:
    StartAhead* m_ahead;
    bool m_woundDown = false;
    // Its windows must go before the application object does.
    std::unique_ptr<ApplicationShell> m_shell;
};

} // namespace vantyr
