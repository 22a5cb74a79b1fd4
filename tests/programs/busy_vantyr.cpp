// The program as it runs, importing the files named on its command line (which also turns them
// on); it prints "busy" once the import shows as the running operation, "progress: <title>
// <done>/<total>" for each step of an operation, and "idle: " with the message the user was shown
// (if any) whenever no operation runs any more. The quit and kill tests end it with signals,
// during or after the import.
//
// With "--then-deactivate-all" (the settings' "Deactivate All Fonts") or "--then-deactivate" (the
// batch action on every activated font) before the files, once the import has turned its fonts
// on it turns them off again that way, prints "deactivating", and once half of their links or
// more are gone prints "paused" (with "under way" while the run still goes on) and stops itself,
// for a kill test to end it there. With "--toggle FILE"
// after that, once the run has removed its first links it turns FILE on on its own, as the
// family view's button does (which saves the list again), prints "toggled", and stops itself
// once the run has removed another link or gone a step further.
#include "LaunchedProgram.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontLibraryViewModel.h"
#include "system/NotificationCenter.h"
#include "systemfonts/FontRegistry.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"

#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace vantyr;

namespace {

enum class Then { nothing, deactivateAll, deactivate };

qsizetype userLinks()
{
    return FontRegistry::shared().registeredPaths(FontScope::user).size();
}

} // namespace

int main(int argc, char** argv)
{
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app)) {
        return 2;
    }
    int first = 1;
    Then then = Then::nothing;
    if (argc > 1 && std::strcmp(argv[1], "--then-deactivate-all") == 0) {
        then = Then::deactivateAll;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "--then-deactivate") == 0) {
        then = Then::deactivate;
        first = 2;
    }
    std::optional<QUrl> toggle;
    if (then != Then::nothing && argc > first + 1 && std::strcmp(argv[first], "--toggle") == 0) {
        toggle = FileURL::fromPathBytes(QByteArray(argv[first + 1]));
        first += 2;
    }
    QList<QUrl> files;
    for (int i = first; i < argc; ++i) {
        files << FileURL::fromPathBytes(QByteArray(argv[i]));
    }
    FontLibraryViewModel& model = app.shell().mainWindow()->content()->viewModel();
    // The links there were as the deactivation began, once it has.
    qsizetype linkedBefore = -1;
    // Between the steps of the deactivation: the links left, looked at on every turn of the event
    // loop (a step that only removes links ahead shows no progress).
    QTimer watch;
    watch.setInterval(0);
    qsizetype linkedAtToggle = -1;
    qsizetype progressAtToggle = -1;
    auto pause = [&] {
        watch.stop();
        std::puts(model.operationProgress() ? "paused under way" : "paused");
        std::fflush(stdout);
        ::raise(SIGSTOP);
    };
    QObject::connect(&watch, &QTimer::timeout, &model, [&] {
        const qsizetype linked = userLinks();
        const auto& progress = model.operationProgress();
        if (!toggle) {
            if (linked <= linkedBefore / 2) {
                pause();
            }
        } else if (linkedAtToggle < 0) {
            if (linked < linkedBefore) {
                Font font;
                font.fileURL = *toggle;
                model.activateFont(font);
                linkedAtToggle = userLinks();
                progressAtToggle = progress ? progress->current : -1;
                std::puts("toggled");
                std::fflush(stdout);
            }
        } else if (linked < linkedAtToggle || !progress || progress->current != progressAtToggle) {
            pause();
        }
    });
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, &model, [&] {
        if (const auto& progress = model.operationProgress()) {
            std::printf("progress: %s %lld/%lld\n", qUtf8Printable(progress->title),
                        qlonglong(progress->current), qlonglong(progress->total));
            std::fflush(stdout);
            return;
        }
        // Once the work that ends the operation is done, with its message.
        QTimer::singleShot(0, &model, [&] {
            if (model.operationProgress()) {
                return;
            }
            std::printf("idle: %s\n", qUtf8Printable(model.errorMessage().value_or(QString())));
            std::fflush(stdout);
            if (then == Then::nothing || linkedBefore >= 0) {
                return;
            }
            linkedBefore = userLinks();
            std::puts("deactivating");
            std::fflush(stdout);
            watch.start();
            if (then == Then::deactivateAll) {
                NotificationCenter::shared().post(Notifications::deactivateAllFontsRequested);
            } else {
                model.setActivation(false, model.activatedFonts().values());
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
