// The program as it runs, importing the files named on its command line; it prints "busy" once
// the import shows as the running operation. The quit tests feed it a named pipe as one of the
// files, so that the import lasts as long as they like, and end it with signals.
#include "library/FontLibraryViewModel.h"
#include "platform/FileURL.h"
#include "platform/Logging.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"

#include <cstdio>

using namespace vantyr;

int main(int argc, char** argv)
{
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    app.shell().installQuitSignals();
    if (!app.shell().becomePrimaryInstance()) {
        std::fputs("another instance runs in this home\n", stderr);
        return 2;
    }

    app.shell().launch({});
    QList<QUrl> files;
    for (int i = 1; i < argc; ++i) {
        files << FileURL::fromPath(QString::fromLocal8Bit(argv[i]));
    }
    app.shell().mainWindow()->content()->viewModel().importFonts(files, std::nullopt);
    if (!app.shell().mainWindow()->content()->viewModel().operationProgress()) {
        std::fputs("the import did not start\n", stderr);
        return 2;
    }
    std::puts("busy");
    std::fflush(stdout);
    return app.exec();
}
