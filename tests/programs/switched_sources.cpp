// The program as it runs, with the source folder named on its command line: a link, which it
// switches to a second folder once the library has read the fonts. The second folder holds
// FIFOs under the same names. It then asks for every font's preview in a new text, as the cards
// do, and prints "drawn: <answers> fallback: <in the interface font>" once every answer came.
//
//   vantyr-switched-sources LINK FIFO-FOLDER [--stall FIFO]
//
// With "--stall", a preview worker is also left waiting to open FIFO for reading, as one waits on
// a mount that stopped answering; "stalled" is printed once it waits. The quit tests end it with
// SIGTERM.
#include "LaunchedProgram.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontLibraryViewModel.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"
#include "ui/cards/PreviewRenderer.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::say;

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--stall") == 0)) {
        std::fputs("usage: vantyr-switched-sources LINK FIFO-FOLDER [--stall FIFO]\n", stderr);
        return 2;
    }
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app)) {
        return 2;
    }
    const QString link = QFile::decodeName(argv[1]);
    const QString fifos = QFile::decodeName(argv[2]);
    const QByteArray stall = argc == 5 ? QByteArray(argv[4]) : QByteArray();
    const qsizetype expected = QDir(fifos).entryList(QDir::System | QDir::Files).size();

    FontLibraryViewModel& model = app.shell().mainWindow()->content()->viewModel();
    model.addFolder(FileURL::fromPath(link));

    auto answers = std::make_shared<int>(0);
    auto fallbacks = std::make_shared<int>(0);
    auto waitForScan = new QTimer(&app);
    waitForScan->setInterval(50);
    QObject::connect(waitForScan, &QTimer::timeout, &app, [&, waitForScan, answers, fallbacks] {
        // Once the cards' previews are made too: a font opened before the switch and kept would
        // draw from the file it mapped.
        if (model.isScanningLibrary() || model.allFontsCache().size() != expected ||
            PreviewRenderer::shared().pendingLineCount() > 0) {
            return;
        }
        waitForScan->stop();
        std::printf("scanned: %lld\n", qlonglong(expected));
        std::fflush(stdout);
        // The folder the link leads to becomes one of FIFOs under the fonts' names.
        if (!QFile::remove(link) || !QFile::link(fifos, link)) {
            std::fputs("the link could not be switched\n", stderr);
            QCoreApplication::exit(2);
            return;
        }
        if (!stall.isEmpty()) {
            auto waiting = std::make_shared<std::atomic<bool>>(false);
            static_cast<void>(tasks::run(tasks::Priority::drawing, [stall, waiting] {
                waiting->store(true);
                const int fd = ::open(stall.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }));
            while (!waiting->load()) {
                QThread::msleep(1);
            }
            say("stalled");
        }
        // A text no card has drawn yet, and the fonts the cards opened let go (as a large
        // library's are, long before the switch): every preview is made again from its file.
        PreviewRenderer::shared().clearCachesForTesting();
        const QString text = QStringLiteral("Switched sources");
        model.setPreviewText(text);
        const QList<Font> fonts = model.allFontsCache();
        for (const Font& font : fonts) {
            PreviewRenderer::shared().requestLine(
                PreviewLineKey{text, PreviewFont::of(font), {}}, std::nullopt, &model, nullptr,
                [answers, fallbacks,
                 total = fonts.size()](std::shared_ptr<const PreviewLine> line) {
                    ++*answers;
                    *fallbacks += line && line->usesFallbackFont ? 1 : 0;
                    if (*answers == total) {
                        std::printf("drawn: %d fallback: %d\n", *answers, *fallbacks);
                        std::fflush(stdout);
                    }
                });
        }
    });
    waitForScan->start();
    return app.windDown(app.exec());
}
