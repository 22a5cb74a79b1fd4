// The program started while a mount has already stopped answering (an sshfs or NAS folder whose
// server hangs): as a source its library knows, or as the place of a font file handed over to
// import. It runs inside vantyr-stalled-mount:
//
//   vantyr-stalled-mount FONTS MOUNT -- vantyr-stalled-start MODE MOUNT [FILE]
//
// MODE says what happens:
// - "scan": the mount is made the library's only source; once the library holds its fonts,
//   "scanned: <fonts>".
// - "source-stalls": the mount stops answering, then the program starts with its library. Once
//   the window is drawn with the source's row marked as not answering, "marked: <what a screen
//   reader hears of the row>"; then the user's changes and "ready".
// - "import-stalls": the mount stops answering, then the program starts with FILE of the mount
//   handed over as a file manager hands it ("vantyr FILE"). Once the import sheet shows, "import
//   sheet"; its "Import" is clicked, which starts copying a file that does not answer; then the
//   user's changes and "ready".
// - "import-copy-stalls": the program starts with FILE of the mount handed over, the mount
//   answering. Once the import sheet has read the file and drawn it, the mount is told to stop
//   answering the file's reads past a point (vantyr-stalled-mount's --stall-on-read-past), and
//   "Import" is clicked: the copy stops part of the way through the file. Then "import sheet",
//   the user's changes and "ready".
// The user's changes: the sample text "Stalled start", the tag "Kept through the quit" and, in
// "source-stalls", the source renamed "Renamed while stalled". The quit test ends it with
// SIGTERM.
#include "LaunchedProgram.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"
#include "ui/cards/PreviewView.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/SourceTreeNode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::say;

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fputs("usage: vantyr-stalled-start MODE MOUNT [FILE]\n", stderr);
        return 2;
    }
    const QByteArray mode = argv[1];
    const bool imports = mode == "import-stalls" || mode == "import-copy-stalls";
    if (mode != "scan" && mode != "source-stalls" && !imports) {
        std::fputs("vantyr-stalled-start: unknown mode\n", stderr);
        return 2;
    }
    const QString mount = QFile::decodeName(argv[2]);
    const QUrl source = FileURL::fromFolderPath(mount);
    qsizetype expected = 0;
    if (mode == "scan") {
        for (const QString& name : QDir(mount).entryList(QDir::Files)) {
            expected += name.endsWith(QLatin1String(".ttf"));
        }
    } else if (mode != "import-copy-stalls") {
        // Before anything of the program runs: the mount answers nothing from here on.
        static_cast<void>(::access(QFile::encodeName(mount + "/.stall").constData(), F_OK));
    }
    QList<QUrl> files;
    if (imports && argc == 4) {
        files << FileURL::fromPath(mount + QLatin1Char('/') + QFile::decodeName(argv[3]));
    }
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app, files)) {
        return 2;
    }
    MainWindow* window = app.shell().mainWindow();
    ContentView* content = window->content();
    FontLibraryViewModel& model = content->viewModel();
    if (mode == "scan" && !model.folders().contains(source)) {
        model.addFolder(source);
    }

    const auto makeTheUsersChanges = [&model, &mode, source] {
        model.setPreviewText(QStringLiteral("Stalled start"));
        static_cast<void>(model.createTag(QStringLiteral("Kept through the quit")));
        if (mode == "source-stalls") {
            // Saves the sources, the one that does not answer among them.
            model.renameFolder(source, QStringLiteral("Renamed while stalled"));
        }
        say("ready");
    };
    // What a screen reader hears of the source's row once it is marked; empty until then.
    const auto markedRow = [content, source]() -> QString {
        const auto* sidebar = content->findChild<SidebarView*>();
        const SourceTreeNode* node = sidebar ? sidebar->sourceNode(source) : nullptr;
        if (!node || !node->row()->isVisible() ||
            !node->row()->accessibleDescription().contains(L("not answering"))) {
            return QString();
        }
        return node->row()->accessibleName() + QStringLiteral(": ") +
               node->row()->accessibleDescription();
    };
    auto poll = new QTimer(&app);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
        if (!window->isVisible()) {
            return;
        }
        if (mode == "scan") {
            if (model.isScanningLibrary() || model.allFontsCache().size() != expected) {
                return;
            }
            say("scanned: " + QByteArray::number(expected));
        } else if (mode == "source-stalls") {
            const QString marked = markedRow();
            if (marked.isEmpty() || model.isScanningLibrary()) {
                return;
            }
            // A frame of the window, painted as the screen would paint it.
            static_cast<void>(window->grab());
            say("marked: " + marked.toUtf8());
            makeTheUsersChanges();
        } else {
            QWidget* shown = nullptr;
            for (QWidget* widget : QApplication::allWidgets()) {
                if (widget->objectName() == QLatin1String("singleImportView") &&
                    widget->isVisible()) {
                    shown = widget;
                }
            }
            if (!shown) {
                return;
            }
            auto* import = shown->findChild<QAbstractButton*>(QStringLiteral("importButton"));
            if (mode == "import-copy-stalls") {
                // The sheet has read the face and drawn it from the whole file.
                const auto* meta = shown->findChild<QWidget*>(QStringLiteral("importMeta"));
                const auto* preview =
                    shown->findChild<PreviewView*>(QStringLiteral("importPreview"));
                if (!meta || !meta->isVisible() || !preview || !preview->isPreviewReady() ||
                    preview->usesFallbackFont()) {
                    return;
                }
                static_cast<void>(
                    ::access(QFile::encodeName(mount + "/.stall-reads").constData(), F_OK));
            }
            static_cast<void>(shown->window()->grab());
            if (!import || !import->isEnabled()) {
                return;
            }
            QTest::mouseClick(import, Qt::LeftButton);
            if (!model.operationProgress()) {
                std::fputs("vantyr-stalled-start: the import did not start\n", stderr);
            }
            say("import sheet");
            makeTheUsersChanges();
        }
        poll->stop();
    });
    poll->start();
    return app.windDown(app.exec());
}
