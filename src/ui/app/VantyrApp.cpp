#include "ui/app/VantyrApp.h"

#include "activation/FontActivationService.h"
#include "persistence/PersistenceService.h"
#include "platform/FileURL.h"
#include "platform/Logging.h"
#include "platform/NotificationCenter.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/Icons.h"
#include "ui/app/MainWindow.h"
#include "ui/app/Style.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace vantyr {

VantyrApp::VantyrApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vantyr"));
    setOrganizationName(QStringLiteral("Vantyr"));
    setApplicationVersion(QStringLiteral("0.1.0"));
    setProperty("buildVersion", QStringLiteral("1"));
    setDesktopFileName(QStringLiteral("vantyr"));
    setWindowIcon(Icons::appIcon());
    // Closing the last window goes through the delegate's quit sequence instead.
    setQuitOnLastWindowClosed(false);
}

VantyrApp::~VantyrApp() = default;

bool VantyrApp::hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QList<QUrl> VantyrApp::fileArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QList<QUrl> urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-'))) {
            continue;
        }
        QString path = arg;
        if (arg.contains(QLatin1String("://")) && !arg.startsWith(QLatin1String("file:"))) {
            continue;
        }
        if (arg.startsWith(QLatin1String("file:"))) {
            const QUrl url(arg);
            if (!url.isLocalFile()) {
                continue;
            }
            path = url.toLocalFile();
        }
        if (QDir::isRelativePath(path)) {
            path = QDir(workingDirectory).absoluteFilePath(path);
        }
        urls << FileURL::fromPath(QDir::cleanPath(path));
    }
    return urls;
}

bool VantyrApp::becomePrimaryInstance()
{
    if (!m_instance) {
        m_instance = new SingleInstance(this);
    }
    return m_instance->listen();
}

void VantyrApp::launch(const QList<QUrl>& files)
{
    Theme::apply();
    AppDelegate::Services services;
    services.cleanUpOldCorruptedFiles = [] {
        PersistenceService::shared().cleanUpOldCorruptedFiles();
    };
    services.deactivateAll = [](std::function<void()> done) {
        FontActivationService::shared().deactivateAll(false, std::move(done));
    };
    // The quit backup and the release of folder access join here as the persistence service
    // gains them; until then the quit sequence skips those steps.
    m_delegate = new AppDelegate(std::move(services), this);
    m_mainWindow = std::make_unique<MainWindow>();
    m_mainWindow->setQuitHandler([this] { m_delegate->requestQuit(); });
    m_mainWindow->setCloseHandler([this] {
        if (m_delegate->isQuitting() || !m_delegate->shouldQuitWhenLastWindowCloses()) {
            return true;
        }
        m_delegate->requestQuit();
        return m_delegate->isQuitting();
    });
    if (m_instance) {
        connect(m_instance, &SingleInstance::activationRequested, this,
                [this](const QStringList& paths) {
                    QList<QUrl> urls;
                    for (const QString& p : paths) {
                        urls << FileURL::fromPath(p);
                    }
                    if (urls.isEmpty()) {
                        m_delegate->showMainWindow();
                    } else {
                        m_delegate->openURLs(urls);
                    }
                });
    }
    m_quitSignals = new QuitSignals(this);
    connect(m_quitSignals, &QuitSignals::quitRequested, this, [this](int number) {
        VLOG_INFO(Logger::app(), "Quit requested by signal %d", number);
        m_delegate->requestQuit();
    });
    NotificationCenter::shared().observe(QStringLiteral("appThemeChanged"), this,
                                         [this](const QVariant&) { Theme::apply(); });
    showMainWindow();
    m_delegate->applicationDidFinishLaunching();
    if (!files.isEmpty()) {
        m_delegate->openURLs(files);
    }
}

void VantyrApp::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<MainWindow>();
    }
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

int VantyrApp::run(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs("Vantyr needs a graphical display: no X11 or Wayland session was found "
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return 1;
    }
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    const QList<QUrl> files = fileArguments(app.arguments(), QDir::currentPath());
    if (!app.becomePrimaryInstance()) {
        QStringList paths;
        for (const QUrl& url : files) {
            paths << url.toLocalFile();
        }
        if (SingleInstance::forwardToRunningInstance(paths)) {
            return 0;
        }
        std::fputs("Vantyr is already running but does not answer.\n", stderr);
        return 1;
    }
    app.launch(files);
    return app.exec();
}

} // namespace vantyr
