// The program as it runs, changing its preferences as the test asks on its standard input, one
// command a line:
//
//   set KEY TEXT   sets the preference KEY to TEXT (the rest of the line)
//   get KEY        prints "KEY=TEXT" with the value the program holds
//
// Each command is answered with "done: <command>" once the write it asked for, and the message for
// the user that the write brought (if any), went through. The program prints "launched" once its
// main window shows, and "told: <message>" (lines joined by " | ") each time the main window is
// given a message for the user. The quit tests end it with SIGTERM.
#include "LaunchedProgram.h"
#include "basics/Logging.h"
#include "library/FontLibraryViewModel.h"
#include "system/Preferences.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"

#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::say;

namespace {

// Runs `then` once the events queued now have been handled, and those they queued in turn: a
// write the store queued, and the message for the user its failure queued.
void afterQueuedWork(int rounds, const std::function<void()>& then)
{
    QTimer::singleShot(0, qApp, [rounds, then] {
        if (rounds <= 1) {
            then();
        } else {
            afterQueuedWork(rounds - 1, then);
        }
    });
}

void run(const QByteArray& command)
{
    const QList<QByteArray> words = command.split(' ');
    const QString key = words.size() > 1 ? QString::fromUtf8(words[1]) : QString();
    if (words.first() == "set" && words.size() > 2) {
        const qsizetype start = command.indexOf(' ', 4) + 1;
        Preferences::shared().setValue(key, QString::fromUtf8(command.mid(start)));
    } else if (words.first() == "get" && words.size() == 2) {
        say(words[1] + '=' + Preferences::shared().stringValue(key).toUtf8());
    } else {
        say("unknown: " + command);
        return;
    }
    afterQueuedWork(3, [command] { say("done: " + command); });
}

} // namespace

int main(int argc, char** argv)
{
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app)) {
        return 2;
    }
    FontLibraryViewModel& model = app.shell().mainWindow()->content()->viewModel();
    QObject::connect(&model, &FontLibraryViewModel::errorMessageChanged, &app, [&model] {
        if (const std::optional<QString>& message = model.errorMessage()) {
            QString line = *message;
            say("told: " + line.replace(QLatin1Char('\n'), QStringLiteral(" | ")).toUtf8());
        }
    });

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end);
            pending.remove(0, end + 1);
            run(command);
        }
    });
    afterQueuedWork(1, [] { say("launched"); });
    return app.windDown(app.exec());
}
