/*
 * Wires the program together: it fills the delegate's service hooks, builds the main window and
 * leads files and quit requests to one AppDelegate. The instance and the quit signals can be set
 * up before launch, which then connects to the instance if there is one and catches up on a signal
 * that came too early. Closing the window, its quit command and a relaunch use requestQuit, which
 * may ask the user; signals and a quit from the session use requestQuitWithoutAsking.
 */
#include "ui/app/ApplicationShell.h"

#include "activation/FontActivationService.h"
#include "autoactivation/AutoActivationService.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/StartTrace.h"
#include "persistence/PersistenceService.h"
#include "settings/UpdateService.h"
#include "system/NotificationCenter.h"
#include "system/QuitSignals.h"
#include "system/SingleInstance.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/kit/Style.h"
#include "ui/settings/AutoActivationSettingsContent.h"
#include "ui/settings/Relaunch.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateViews.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <memory>

namespace vantyr {

ApplicationShell::ApplicationShell(QObject* parent)
    : QObject(parent)
{}

ApplicationShell::~ApplicationShell() = default;

// Each hook fetches its shared service when it is called, not when the struct is filled, so
// building the set starts no service.
AppDelegate::Services ApplicationShell::defaultServices()
{
    AppDelegate::Services services;
    services.startAutoActivation = [] { AutoActivationService::shared().start(); };
    services.cleanUpDataFolders = [] {
        PersistenceService& persistence = PersistenceService::shared();
        persistence.cleanUpOldCorruptedFiles();
        persistence.removeAbandonedSaves();
    };
    services.autoBackupOnQuit = [] { return PersistenceService::shared().autoBackupOnQuit(); };
    services.deactivateAll = [](std::function<void()> done) {
        FontActivationService::shared().deactivateAll(false, std::move(done));
    };
    services.stopAllSecurityScopedAccess = [] {
        PersistenceService::shared().stopAllSecurityScopedAccess();
    };
    services.startUpdater = [] { UpdateService::shared().startUpdater(); };
    services.makePreUpdateBackup = [] { UpdateService::shared().makePreUpdateBackup(); };
    return services;
}

void ApplicationShell::installQuitSignals()
{
    // launch calls this as well; a second handler object would turn one signal into two requests.
    if (m_quitSignals) {
        return;
    }
    m_quitSignals = new QuitSignals(this);
    connect(m_quitSignals, &QuitSignals::quitRequested, this,
            &ApplicationShell::quitRequestedBySignal);
}

void ApplicationShell::quitRequestedBySignal(int number)
{
    VLOG_INFO(Logger::app(), "Quit requested by signal %d", number);
    // There is no delegate to save and quit yet, so the request is remembered and launch queues it
    // as its last step.
    if (!m_delegate) {
        m_signalBeforeLaunch = true;
        return;
    }
    m_delegate->requestQuitWithoutAsking();
}

bool ApplicationShell::eventFilter(QObject* watched, QEvent* event)
{
    // A quit that the delegate did not start comes from the platform: the session ends.
    if (event->type() == QEvent::Quit && watched == qApp && m_delegate &&
        !m_delegate->isQuitting()) {
        VLOG_INFO(Logger::app(), "Quit requested by the session");
        m_delegate->requestQuitWithoutAsking();
        // Swallowed, because the event loop has to run on until the delegate has saved and, where
        // chosen, deactivated the fonts. The delegate's own exit comes with isQuitting() true, so
        // this filter lets its Quit event through.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ApplicationShell::becomePrimaryInstance()
{
    if (!m_instance) {
        m_instance = new SingleInstance(this);
    }
    // The object is kept when this fails, since instanceFailureReason reads the reason from it.
    return m_instance->listen();
}

QString ApplicationShell::instanceFailureReason() const
{
    return m_instance ? m_instance->failureReason() : QString();
}

void ApplicationShell::launch(const QList<QUrl>& files, AppDelegate::Services services)
{
    SettingsView::setAutoActivationContentFactory(
        [](QWidget* parent) { return new AutoActivationSettingsContent(parent); });
    // Before the window is built, so that its widgets are made with the theme and Qt's
    // translations in place.
    Theme::apply();
    QtTranslations::install();
    m_delegate = new AppDelegate(std::move(services), this);
    // Any other way out of the event loop still releases the folders.
    connect(qApp, &QCoreApplication::aboutToQuit, m_delegate,
            &AppDelegate::applicationWillTerminate);
    qApp->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(qApp)) {
        // The session may still be kept by another program: save, ask nothing, keep running.
        connect(gui, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) {
            NotificationCenter::shared().post(Notifications::applicationWillTerminate);
        });
    }
    m_mainWindow = std::make_unique<MainWindow>();
    StartTrace::mark("window-built");
    m_mainWindow->setQuitHandler([this] { m_delegate->requestQuit(); });
    // With the tray item shown this answers true and no quit starts. Otherwise closing starts the
    // quit; the question is modal, so by the time requestQuit returns a "Wait" has cleared the
    // flag and the answer is false.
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
                        urls << SingleInstance::fromForwardedName(p);
                    }
                    // A forwarded start without files only asks for the window.
                    if (urls.isEmpty()) {
                        m_delegate->showMainWindow();
                    } else {
                        m_delegate->openURLs(urls);
                    }
                });
    }
    m_mainWindow->setSettingsOpener([] { SettingsView::open(); });
    auto followUpdates = [this] {
        m_mainWindow->setUpdateChecker([] { UpdateCheckWindow::checkForUpdates(); },
                                       UpdateService::shared().canCheckForUpdates());
    };
    // Run once for the present state, then again at each change, so that the window is told
    // whether a check is possible now.
    followUpdates();
    connect(&UpdateService::shared(), &UpdateService::canCheckForUpdatesChanged, this,
            followUpdates);
    // Answers whether the quit is going on, so a "Wait" reaches the relaunch as false.
    Relaunch::setQuitRequester([this] {
        m_delegate->requestQuit();
        return m_delegate->isQuitting();
    });
    installQuitSignals();
    NotificationCenter::shared().observe(QStringLiteral("appThemeChanged"), this,
                                         [](const QVariant&) { Theme::apply(); });
    showMainWindow();
    StartTrace::mark("window-shown");
    // The tray item is a few round trips to the desktop (its tray or its item watcher) that the
    // first frame need not wait for: it is made once the window shows the library's cards with
    // their previews, or a second after the launch when that takes longer (an empty library
    // shows none).
    m_delegate->setStatusItemDeferral([this](std::function<void()> make) {
        // Shared between the signal and the timer, so that emptying it in one is seen by the
        // other. With previews at 400 ms the item is made then, and the run at 1000 ms finds
        // nothing to do.
        auto once = std::make_shared<std::function<void()>>(std::move(make));
        auto run = [once] {
            if (*once) {
                // Taken out and emptied before the call, so a run entered from inside it cannot
                // make the item twice.
                std::function<void()> made = std::move(*once);
                *once = nullptr;
                made();
            }
        };
        // After the frame's paint, not inside it.
        connect(m_mainWindow->content(), &ContentView::firstFrameWithPreviews, m_delegate, run,
                Qt::QueuedConnection);
        // The delegate is the context object: if it is destroyed first, the run is dropped along
        // with it.
        QTimer::singleShot(1000, m_delegate, run);
    });
    // Has to follow the deferral above, which it looks for first; without one it would make the
    // tray item at once.
    m_delegate->applicationDidFinishLaunching();
    if (!files.isEmpty()) {
        // Files from the first start take the same path as forwarded ones, so both can merge into
        // one request.
        m_delegate->openURLs(files);
    }
    if (m_signalBeforeLaunch) {
        m_signalBeforeLaunch = false;
        // From inside the event loop, so that its end is not asked for before it runs.
        QTimer::singleShot(0, m_delegate, &AppDelegate::requestQuitWithoutAsking);
    }
}

void ApplicationShell::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<MainWindow>();
    }
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

} // namespace vantyr
