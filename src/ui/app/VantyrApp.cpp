#include "ui/app/VantyrApp.h"

#include "basics/BackgroundTasks.h"
#include "basics/Environment.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/StartTrace.h"
#include "persistence/FileWatcherService.h"
#include "system/Localization.h"
#include "system/MappingFaults.h"
#include "system/Preferences.h"
#include "system/Relauncher.h"
#include "system/SingleInstance.h"
#include "systemfonts/FontRegistry.h"
#include "systemfonts/FontconfigConfig.h"
#include "systemfonts/StartAhead.h"
#include "ui/app/ApplicationShell.h"
#include "ui/kit/Icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUtf8StringView>
#include <cstdio>
#include <cstdlib>

namespace vantyr {

namespace {

QtMessageHandler g_previousMessageHandler = nullptr;

// Qt ends the process with abort() when no platform plugin can connect: a DISPLAY that no X
// server answers, an X server that refuses us, a Wayland session without a Wayland plugin. Say
// that plainly and exit instead of dumping core.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message)
{
    if (type != QtFatalMsg) {
        g_previousMessageHandler(type, context, message);
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "Vantyr could not open its window: no graphical display answered "
                 "(DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\").\n"
                 "Start it from a desktop session, or under Xvfb: xvfb-run -a scripts/run\n",
                 display.constData(), wayland.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

// Only the platform set-up in QApplication's constructor is meant: a fatal message anywhere later
// is not about the display.
void stopCatchingPlatformFailure()
{
    if (g_previousMessageHandler) {
        qInstallMessageHandler(g_previousMessageHandler);
        g_previousMessageHandler = nullptr;
    }
}

} // namespace

VantyrApp::VantyrApp(int& argc, char** argv, StartAhead* ahead)
    : QApplication(argc, argv)
    , m_ahead(ahead)
{
    // Qt's font engine maps the font files it draws with, the program's own among them.
    mappingfaults::install();
    stopCatchingPlatformFailure();
    StartTrace::mark("application-made");
    // Only the window systems' platforms build the accessibility bridge that connects to it.
    if (m_ahead && (platformName() == QLatin1String("xcb") ||
                    platformName().startsWith(QLatin1String("wayland")))) {
        m_ahead->connectSessionBus();
    }
    setApplicationName(QStringLiteral("Vantyr"));
    setOrganizationName(QStringLiteral("Vantyr"));
    setApplicationVersion(QStringLiteral("0.1.0"));
    setProperty("buildVersion", QStringLiteral("1"));
    setDesktopFileName(QStringLiteral("vantyr"));
    setWindowIcon(Icons::appIcon());
    // Closing the last window goes through the delegate's quit sequence instead.
    setQuitOnLastWindowClosed(false);
    m_shell = std::make_unique<ApplicationShell>();
}

VantyrApp::~VantyrApp()
{
    windDown(0);
}

int VantyrApp::windDown(int exitCode)
{
    if (m_woundDown) {
        return exitCode;
    }
    m_woundDown = true;
    // Closing the windows tells their models' scans to stop; the program then waits for them,
    // since a scan still running during exit would read data that is being torn down. The folder
    // watcher's thread, like a scan, may wait on a source that stopped answering.
    m_shell.reset();
    const bool watcherEnded = FileWatcherService::shutDownShared(tasks::readingQuitWait);
    const bool settled = tasks::waitForAll(tasks::readingQuitWait) && watcherEnded;
    // Last, once every file is written and the single-instance socket is closed: a "Restart
    // Now" that the quit path let through opens the program again.
    Relauncher::shared().launchIfRequested();
    if (m_ahead) {
        // Nothing begun ahead outlives the application object.
        m_ahead->wait();
    }
    if (!settled) {
        // A preview's worker, a scan or the folder watcher waits on a file that does not answer
        // (a stalled network or FUSE mount); nothing can end that read. Everything the program
        // writes is written by now but the preferences, which would go to their file as the
        // process's objects are torn down: they go now, and the program leaves without tearing
        // down what that work still reads. What an unfinished scan found is dropped with it.
        VLOG_ERROR(Logger::app(), "Work still waits on a file that does not answer; leaving "
                                  "without it");
        Preferences::shared().sync();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

bool VantyrApp::hasDisplay()
{
    return !Environment::isEmpty("DISPLAY") || !Environment::isEmpty("WAYLAND_DISPLAY") ||
           !Environment::isEmpty("QT_QPA_PLATFORM");
}

QList<QUrl> VantyrApp::fileArguments(const QList<QByteArray>& arguments,
                                     const QByteArray& workingDirectory)
{
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& arg = arguments[i];
        if (arg.isEmpty() || arg.startsWith('-')) {
            continue;
        }
        if (arg.contains("://") && !arg.startsWith("file:")) {
            continue;
        }
        QByteArray path = arg;
        if (arg.startsWith("file:")) {
            const QUrl url = QUrl::fromEncoded(arg);
            if (!url.isLocalFile()) {
                continue;
            }
            path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        }
        if (!path.startsWith('/')) {
            path = workingDirectory + '/' + path;
        }
        if (QUtf8StringView(path).isValidUtf8()) {
            urls << FileURL::fromPath(QDir::cleanPath(QString::fromUtf8(path)));
        } else {
            urls << FileURL::fromPathBytes(path);
        }
    }
    return urls;
}

int VantyrApp::run(int argc, char** argv)
{
    StartTrace::mark("main");
    if (!hasDisplay()) {
        std::fputs("Vantyr needs a graphical display: no X11 or Wayland session was found "
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return 1;
    }
    Logger::installDefaultRules();
    // Before fontconfig loads ahead, which may scan font files that are being written.
    mappingfaults::install();
    g_previousMessageHandler = qInstallMessageHandler(startupMessageHandler);
    // fontconfig's configuration and caches load while the window system connects (~10 ms) and
    // the program takes its first steps, up to its first font lookup: before anything loads it,
    // our fragment, which is part of it, is looked at, as a FIFO there would hold the start for
    // good. This look changes nothing; only the start that goes on to run the program sets aside
    // what is no fragment, and tells (its library does), once it knows it is that start.
    StartAhead ahead;
    const bool loadsAhead =
        StartAhead::windowSystemPlatform() && FontRegistry::sessionConfigIsReadable();
    if (loadsAhead) {
        ahead.loadFontconfig();
    }
    VantyrApp app(argc, argv, &ahead);
    // The raw arguments (Qt's own options are gone from them by now): names that are not UTF-8
    // would lose their bytes as text.
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QByteArray(argv[i]);
    }
    const QList<QUrl> files = fileArguments(arguments, QFile::encodeName(QDir::currentPath()));
    // Before anything else, so that a quit signal during start-up is not fatal.
    app.shell().installQuitSignals();
    if (!app.shell().becomePrimaryInstance()) {
        // This start ends without drawing: left alone, the application object would load the
        // configuration, our fragment included, as it goes.
        if (!loadsAhead) {
            Fontconfig::useEmptyConfig();
        }
        const QString reason = app.shell().instanceFailureReason();
        if (!reason.isEmpty()) {
            // Nothing else is running: this start cannot keep to one instance, and says why.
            std::fprintf(stderr, "%s\n", qUtf8Printable(reason));
            return 1;
        }
        QStringList paths;
        for (const QUrl& url : files) {
            paths << SingleInstance::forwardedName(url);
        }
        if (SingleInstance::forwardToRunningInstance(paths)) {
            return 0;
        }
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(L("Vantyr is already running but does not answer.")));
        return 1;
    }
    // A start that hands its files over leaves what it found to the program that runs, which
    // tells the user what it sets aside when it next reads the fragment.
    FontRegistry::checkSessionConfig();
    if (!loadsAhead && StartAhead::windowSystemPlatform()) {
        ahead.loadFontconfig();
    }
    app.shell().launch(files);
    QTimer::singleShot(0, [] { StartTrace::mark("event-loop-running"); });
    return app.windDown(app.exec());
}

} // namespace vantyr
