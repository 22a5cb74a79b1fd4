// Makes the library that an end-to-end test (or a start-up measurement) opens: adds each folder
// given on the command line as a source, the way the program does, waits until the library is
// read and its caches are written, and exits. HOME and XDG_* must already point at the test's
// own folders.
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "system/Preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vantyr"));
    const QStringList folders = app.arguments().mid(1);
    if (folders.isEmpty()) {
        std::fprintf(stderr, "usage: vantyr-e2e-seed FOLDER...\n");
        return 2;
    }
    // Scripts read English texts unless they ask for another language.
    const QString language = qEnvironmentVariable("E2E_LANGUAGE", QStringLiteral("en"));
    vantyr::Preferences::shared().setValue(QStringLiteral("appLanguage"), language);
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir()) {
            std::fprintf(stderr, "vantyr-e2e-seed: %s is not a folder\n", qPrintable(folder));
            return 2;
        }
    }
    vantyr::FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList();
    vantyr::FontLibraryViewModel model(environment);
    int rebuilt = 0;
    QEventLoop loop;
    auto quitWhenRead = [&] {
        if (rebuilt > 0 && !model.isScanningLibrary()) {
            loop.quit();
        }
    };
    QObject::connect(&model, &vantyr::FontLibraryViewModel::libraryRebuilt, [&] {
        ++rebuilt;
        quitWhenRead();
    });
    QObject::connect(&model, &vantyr::FontLibraryViewModel::isScanningLibraryChanged, quitWhenRead);
    for (const QString& folder : folders) {
        model.addFolder(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
    }
    // Generous: a library of many thousand faces is parsed once here.
    QTimer::singleShot(30 * 60 * 1000, &loop, &QEventLoop::quit);
    quitWhenRead();
    if (rebuilt == 0 || model.isScanningLibrary()) {
        loop.exec();
    }
    vantyr::tasks::waitForAll();
    app.processEvents();
    vantyr::Preferences::shared().sync();
    std::printf("%lld faces in the library\n",
                static_cast<long long>(model.allFontsCache().size()));
    return model.allFontsCache().isEmpty() ? 1 : 0;
}
