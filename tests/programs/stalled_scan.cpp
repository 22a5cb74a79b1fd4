// The program with a library source on a mount that stops answering while the library is being
// scanned. It runs inside vantyr-stalled-mount with that mount's folder as a source, beside a
// folder of the machine's own:
//
//   vantyr-stalled-mount [--stall-on-read NAME] FONTS MOUNT -- vantyr-stalled-scan MODE MOUNT
//   FOLDER
//
// MODE says what happens:
// - "scan": the library reads both folders; once it holds every font of both, "scanned: <fonts>".
// - "first-scan-stalls": the library reads both folders, and the mount stops answering as the
//   scan reads one of its fonts (vantyr-stalled-mount's --stall-on-read). Once the scan runs,
//   the user's changes below are made and "ready" said.
// - "rescan-stalls": as "scan", then the mount stops answering ("stalled"); a change the test
//   makes in FOLDER starts a rescan, which waits on the mount: "rescanning", the user's changes
//   and "ready". Once the library is rebuilt without the mount, which it marks as not answering,
//   and the window shows the fonts of FOLDER, the new one among them: "rescanned: <fonts>".
// The user's changes: the sample text "Stalled scan", the tag "Kept through the quit", and in
// "rescan-stalls" a favourite (the first font of FOLDER). The quit test ends it with SIGTERM.
#include "LaunchedProgram.h"
#include "WindowSteps.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/FileWatcherService.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace vantyr;

namespace {

void say(const QByteArray& text)
{
    std::fputs(text.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

qsizetype fontFilesIn(const QString& folder)
{
    qsizetype count = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        count += name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".otf"));
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: vantyr-stalled-scan MODE MOUNT FOLDER\n", stderr);
        return 2;
    }
    const QByteArray mode = argv[1];
    if (mode != "scan" && mode != "first-scan-stalls" && mode != "rescan-stalls") {
        std::fputs("vantyr-stalled-scan: unknown mode\n", stderr);
        return 2;
    }
    const QString mount = QFile::decodeName(argv[2]);
    const QString folder = QFile::decodeName(argv[3]);
    // Counted before the library starts, which may stall the mount at once.
    const qsizetype expected = fontFilesIn(mount) + fontFilesIn(folder);
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app)) {
        return 2;
    }

    ContentView* content = app.shell().mainWindow()->content();
    FontLibraryViewModel& model = content->viewModel();
    // A later start finds the folders among its sources already.
    for (const QString& source : {folder, mount}) {
        const QUrl url = FileURL::fromPath(source);
        if (!model.folders().contains(url)) {
            model.addFolder(url);
        }
    }

    const auto makeTheUsersChanges = [&model, &mode, folder] {
        model.setPreviewText(QStringLiteral("Stalled scan"));
        static_cast<void>(model.createTag(QStringLiteral("Kept through the quit")));
        if (mode == "rescan-stalls") {
            for (const Font& font : model.allFontsCache()) {
                if (FileURL::path(font.fileURL).startsWith(folder + QLatin1Char('/'))) {
                    model.toggleFavorite(font.fileURL);
                    break;
                }
            }
        }
        say("ready");
    };
    const auto scanned = [&model, expected] {
        return !model.isScanningLibrary() && model.allFontsCache().size() == expected;
    };

    enum class Stage { scanning, stalled, rescanning, done };
    auto stage = std::make_shared<Stage>(Stage::scanning);
    // Set when a change of FOLDER has reached the library.
    auto changed = std::make_shared<bool>(false);
    FileWatcherService::shared().setDeliveryObserverForTesting(
        [changed, folder](const QUrl& watched, const QList<QUrl>&) {
            if (FileURL::path(watched) == folder) {
                *changed = true;
            }
        });
    auto poll = new QTimer(&app);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll, stage, changed] {
        switch (*stage) {
        case Stage::scanning:
            if (mode == "first-scan-stalls") {
                if (model.isScanningLibrary()) {
                    makeTheUsersChanges();
                    *stage = Stage::done;
                }
                return;
            }
            if (!scanned()) {
                return;
            }
            say("scanned: " + QByteArray::number(expected));
            if (mode == "scan") {
                *stage = Stage::done;
                return;
            }
            static_cast<void>(::access(QFile::encodeName(mount + "/.stall").constData(), F_OK));
            say("stalled");
            *stage = Stage::stalled;
            return;
        case Stage::stalled:
            // The folder change is rescanned once it has settled.
            if (*changed && model.isScanningLibrary()) {
                say("rescanning");
                makeTheUsersChanges();
                *stage = Stage::rescanning;
            }
            return;
        case Stage::rescanning: {
            // The rescan that waits on the mount holds up neither the window, which shows the
            // fonts again, nor the change of the other source.
            const QList<Font>& fonts = model.allFontsCache();
            const bool withTheNewFont =
                std::any_of(fonts.begin(), fonts.end(), [&folder](const Font& font) {
                    return FileURL::path(font.fileURL) ==
                           folder + QStringLiteral("/Narrow-Bold.ttf");
                });
            const FontCollectionGrid* grid = testing::shownGrid(content);
            if (model.isScanningLibrary() || !withTheNewFont ||
                !model.unresponsiveSources().contains(FileURL::fromPath(mount)) || !grid ||
                !grid->isVisible() || grid->visibleCards().isEmpty()) {
                return;
            }
            say("rescanned: " + QByteArray::number(fonts.size()));
            *stage = Stage::done;
            return;
        }
        case Stage::done:
            poll->stop();
            return;
        }
    });
    poll->start();
    return app.windDown(app.exec());
}
