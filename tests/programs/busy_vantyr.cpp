// The program as it runs, importing the files named on its command line (which also turns them
// on); it prints "busy" once the import shows as the running operation, "progress: <title>
// <done>/<total>" for each step of an operation, and "idle: " with the message the user was shown
// (if any) whenever no operation runs any more. The quit and kill tests end it with signals,
// during or after the import.
#include "library/FontLibraryViewModel.h"
#include "platform/FileURL.h"
#include "platform/Logging.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"

#include <QTimer>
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
        files << FileURL::fromPathBytes(QByteArray(argv[i]));
    }
    FontLibraryViewModel& model = app.shell().mainWindow()->content()->viewModel();
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, &model, [&model] {
        if (const auto& progress = model.operationProgress()) {
            std::printf("progress: %s %lld/%lld\n", qUtf8Printable(progress->title),
                        qlonglong(progress->current), qlonglong(progress->total));
            std::fflush(stdout);
            return;
        }
        // Once the work that ends the operation is done, with its message.
        QTimer::singleShot(0, &model, [&model] {
            if (!model.operationProgress()) {
                std::printf("idle: %s\n", qUtf8Printable(model.errorMessage().value_or(QString())));
                std::fflush(stdout);
            }
        });
    });
    model.importFonts(files, std::nullopt);
    if (!model.operationProgress()) {
        std::fputs("the import did not start\n", stderr);
        return 2;
    }
    std::puts("busy");
    std::fflush(stdout);
    return app.exec();
}
