/*
 * Follows the Adobe programs through a ScriptBridge: the one that comes to the front is polled,
 * and one that quits gives up the temporary fonts it held. start() loads the stored permissions
 * and prunes the font holders, then connects to the bridge and handles the program already in
 * front. Permission checks run on a one-thread queue, and their results go to record(), which
 * signals and stores changes. Polling state belongs to a process id and is dropped when that
 * process ends, while permissions and font holders belong to the program as a whole.
 */
#include "autoactivation/AdobeAutoActivation.h"

#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationService.h"
#include "autoactivation/LinuxScriptBridge.h"
#include "basics/BackgroundTasks.h"
#include "basics/Logging.h"
#include "system/Preferences.h"

#include <QVariantMap>

namespace vantyr {

namespace {

const QString kPermissionsKey = QStringLiteral("adobeAutomationPermissions");

std::unique_ptr<AdobeAutoActivation>& sharedSlot()
{
    static std::unique_ptr<AdobeAutoActivation> instance;
    return instance;
}

} // namespace

AdobeAutoActivation& AdobeAutoActivation::shared()
{
    std::unique_ptr<AdobeAutoActivation>& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<AdobeAutoActivation>(std::make_unique<LinuxScriptBridge>());
    }
    return *instance;
}

void AdobeAutoActivation::resetSharedForTesting(std::unique_ptr<ScriptBridge> bridge)
{
    // The old instance is destroyed first, which waits for its running request, so two never exist
    // at once. Without a bridge the slot stays empty and the next shared() builds one with the
    // LinuxScriptBridge.
    sharedSlot().reset();
    if (bridge) {
        sharedSlot() = std::make_unique<AdobeAutoActivation>(std::move(bridge));
    }
}

AdobeAutoActivation::AdobeAutoActivation(std::unique_ptr<ScriptBridge> bridge)
    : m_bridge(std::move(bridge))
{
    // One thread: requests to the programs never overlap, and a consent prompt holds up the
    // rest, as the programs expect of their callers.
    m_queue.setMaxThreadCount(1);
    m_queue.setObjectName(QStringLiteral("com.vantyrhq.adobe-automation"));
    tasks::keepIdleThreads(m_queue);
    // Fires once per start, so every further poll has to arm the timer again.
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &AdobeAutoActivation::runPoll);
}

AdobeAutoActivation::~AdobeAutoActivation()
{
    // The order matters: no new poll can start, requests still waiting are dropped, and the one
    // running is waited for. Queued work uses a plain pointer to the bridge, which must therefore
    // outlive it.
    m_pollTimer.stop();
    m_queue.clear();
    m_queue.waitForDone();
}

void AdobeAutoActivation::start()
{
    // A second run would connect the signals twice and handle each program switch and quit twice.
    if (m_hasStarted) {
        return;
    }
    m_hasStarted = true;
    m_permissions = loadPermissions();
    Q_EMIT permissionsChanged();

    QSet<QString> keeping;
    for (const AdobeApp app : allAdobeApps()) {
        if (isRunning(app)) {
            keeping.insert(bundleID(app));
        }
    }
    // Programs that asked over the font-request socket hold their fonts until logout; only the
    // Adobe programs that are gone let go of theirs here.
    TemporaryActivations& temporary = TemporaryActivations::shared();
    // Read to the end before pruneApps() changes the same map. For a font held by an Adobe program
    // that is gone and by a program from the socket, only the second holder is kept, so the font
    // stays on.
    for (const QSet<QString>& holders : std::as_const(temporary.list.apps)) {
        for (const QString& holder : holders) {
            if (!adobeAppFromBundleID(holder)) {
                keeping.insert(holder);
            }
        }
    }
    temporary.pruneApps(keeping);

    connect(
        m_bridge.get(), &ScriptBridge::applicationActivated, this,
        [this](const ScriptableApplication& application) { applicationDidActivate(application); });
    connect(
        m_bridge.get(), &ScriptBridge::applicationTerminated, this,
        [this](const ScriptableApplication& application) { applicationDidTerminate(application); });
    const QString unavailable = m_bridge->unavailableReason();
    if (!unavailable.isEmpty()) {
        VLOG_INFO(Logger::activation(), "Auto-activation (Adobe): no documents to watch: %s",
                  qUtf8Printable(unavailable));
    }
    // The signals only tell of later changes, so the program already in front is passed in by
    // hand; with none in front this does nothing more.
    applicationDidActivate(m_bridge->frontmostApplication());
}

void AdobeAutoActivation::applicationDidActivate(
    const std::optional<ScriptableApplication>& application)
{
    // Every switch ends the current poll before anything else is checked, so moving to a program
    // that is not from Adobe, or to none, stops the polling.
    m_poll.reset();
    m_pollTimer.stop();
    if (!application) {
        return;
    }
    const std::optional<AdobeApp> app = adobeAppFromBundleID(application->bundleID);
    if (!app) {
        return;
    }
    // Paused entries of this process start afresh when it returns to the front: their seconds go
    // back to zero and their last signal to the distant past. Entries that are not paused keep
    // their counts.
    for (Waiting& entry : m_waiting) {
        if (entry.pid == application->pid && entry.isPaused) {
            entry.isPaused = false;
            entry.frontmostSeconds = 0;
            entry.lastSignal = Date::distantPast();
        }
    }
    // The number grows with each poll, so two visits to the same program, say 4 and then 5, can be
    // told apart though program and process are equal.
    m_poll = PollTask{++m_lastPollID, *app, *application};
    // The first poll runs at once, but after this handler has returned.
    m_pollTimer.start(0);
}

void AdobeAutoActivation::applicationDidTerminate(
    const std::optional<ScriptableApplication>& application)
{
    if (!application) {
        return;
    }
    const std::optional<AdobeApp> app = adobeAppFromBundleID(application->bundleID);
    if (!app) {
        return;
    }
    const qint32 pid = application->pid;
    // The system may give the same process id to a later process, which must not inherit these
    // entries.
    m_lastNames.remove(pid);
    m_handled.remove(pid);
    m_waiting.removeIf([pid](const Waiting& entry) { return entry.pid == pid; });
    m_permissionCheckedAt.remove(pid);
    m_askedPIDs.remove(pid);
    // Holders are recorded by bundle identifier, not by process. While another process of the same
    // program runs, its fonts have to stay on.
    if (isRunning(*app)) {
        return;
    }
    // This only takes the program off the record; the returned fonts are still on until they are
    // released below.
    const QList<QUrl> candidates = TemporaryActivations::shared().removeApp(bundleID(*app));
    if (candidates.isEmpty()) {
        return;
    }
    // Runs after this handler has returned, and not at all if this object is destroyed before
    // then.
    QTimer::singleShot(0, this, [this, candidates, quitApp = *app] {
        releaseTemporaryFonts(candidates, quitApp);
    });
}

std::optional<ScriptableApplication> AdobeAutoActivation::runningApplication(AdobeApp app) const
{
    for (const ScriptableApplication& process : m_bridge->runningApplications(bundleID(app))) {
        // Stricter than isRunning(): a program that is still launching counts as running and keeps
        // its fonts, but is not yet returned here as one to send requests to.
        if (process.isFinishedLaunching && !process.isTerminated) {
            return process;
        }
    }
    return std::nullopt;
}

bool AdobeAutoActivation::isRunning(AdobeApp app) const
{
    const QList<ScriptableApplication> processes = m_bridge->runningApplications(bundleID(app));
    return std::any_of(processes.cbegin(), processes.cend(),
                       [](const ScriptableApplication& process) { return !process.isTerminated; });
}

QHash<AdobeApp, AutomationPermission> AdobeAutoActivation::loadPermissions()
{
    const QVariant stored = Preferences::shared().value(kPermissionsKey);
    if (stored.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    const QVariantMap map = stored.toMap();
    // A value that is not a string discards the whole record, as with the temporary activations.
    // An unknown program or permission name further down only loses its own entry.
    for (const QVariant& value : map) {
        if (value.typeId() != QMetaType::QString) {
            return {};
        }
    }
    QHash<AdobeApp, AutomationPermission> permissions;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<AdobeApp> app = adobeAppFromBundleID(it.key());
        const std::optional<AutomationPermission> permission =
            automationPermissionFromRawValue(it.value().toString());
        if (app && permission) {
            permissions.insert(*app, *permission);
        }
    }
    return permissions;
}

void AdobeAutoActivation::record(AutomationPermission permission, AdobeApp app)
{
    // An unknown result says nothing new, so the last known answer stays.
    if (permission == AutomationPermission::unknown) {
        return;
    }
    const auto known = m_permissions.constFind(app);
    // Repeated checks with the same answer neither signal nor write the preference.
    if (known != m_permissions.constEnd() && *known == permission) {
        return;
    }
    m_permissions.insert(app, permission);
    Q_EMIT permissionsChanged();
    VLOG_INFO(Logger::activation(), "Auto-activation (Adobe): %s permission %s",
              qUtf8Printable(displayName(app)), qUtf8Printable(rawValue(permission)));
    QVariantMap stored;
    for (auto it = m_permissions.cbegin(); it != m_permissions.cend(); ++it) {
        // Only the two definite answers are stored. The map is rebuilt each time, so a program
        // that goes from denied to notAsked also loses its stored entry.
        if (it.value() == AutomationPermission::granted ||
            it.value() == AutomationPermission::denied) {
            stored.insert(bundleID(it.key()), rawValue(it.value()));
        }
    }
    Preferences::shared().setValue(kPermissionsKey, stored);
}

void AdobeAutoActivation::refreshPermissions()
{
    ScriptBridge* bridge = m_bridge.get();
    for (const AdobeApp app : allAdobeApps()) {
        const std::optional<ScriptableApplication> running = runningApplication(app);
        if (!running) {
            // Programs that are not running cannot be asked and keep their last known permission.
            continue;
        }
        onQueue(
            [bridge, pid = running->pid] {
                // The process id was read before queuing, so the work uses nothing of this object
                // but the bridge, which the destructor keeps alive until the queue is done.
                return AdobeScripts::determinePermission(*bridge, pid, false);
            },
            [this, app](AutomationPermission permission) { record(permission, app); });
    }
}

void AdobeAutoActivation::requestPermission(AdobeApp app)
{
    const std::optional<ScriptableApplication> running = runningApplication(app);
    const auto known = m_permissions.constFind(app);
    // With no process to ask, or after a recorded refusal, the request is skipped and the settings
    // are opened at once.
    if (!running || (known != m_permissions.constEnd() && *known == AutomationPermission::denied)) {
        openAutomationSettings();
        return;
    }
    ScriptBridge* bridge = m_bridge.get();
    onQueue([bridge,
             pid = running->pid] { return AdobeScripts::determinePermission(*bridge, pid, true); },
            [this, app](AutomationPermission permission) {
                record(permission, app);
                // Covers unknown too, which record() ignores, so the user is led to the settings
                // after any result but a grant.
                if (permission != AutomationPermission::granted) {
                    openAutomationSettings();
                }
            });
}

void AdobeAutoActivation::openAutomationSettings()
{
    m_bridge->openAutomationSettings();
}

// Two error codes are really permission states: they go to record() and are not logged as
// failures. Any other error is logged once for each program, step and code, so a poll that keeps
// failing the same way does not fill the log. The same step failing with a different code is
// logged again, while a changed message alone is not.
void AdobeAutoActivation::logFailure(const AdobeAutomationError& error, AdobeApp app,
                                     const QString& step)
{
    if (error.code == AdobeScripts::wouldNeedConsent) {
        record(AutomationPermission::notAsked, app);
        return;
    }
    if (error.code == AdobeScripts::notPermitted) {
        record(AutomationPermission::denied, app);
        return;
    }
    const QString key =
        bundleID(app) + QLatin1Char(' ') + step + QLatin1Char(' ') + QString::number(error.code);
    if (m_loggedErrors.contains(key)) {
        return;
    }
    m_loggedErrors.insert(key);
    VLOG_ERROR(Logger::activation(), "Auto-activation (Adobe): %s %s failed, code %ld: %s",
               qUtf8Printable(displayName(app)), qUtf8Printable(step), long(error.code),
               qUtf8Printable(error.message));
}

void AdobeAutoActivation::logDamagedXMP(const QString& document)
{
    // Shares the set with logFailure(); the fixed words in the middle keep the two kinds of key
    // apart. Each document is reported once.
    const QString key =
        bundleID(AdobeApp::illustrator) + QStringLiteral(" damaged XMP ") + document;
    if (m_loggedErrors.contains(key)) {
        return;
    }
    m_loggedErrors.insert(key);
    VLOG_ERROR(Logger::activation(),
               "Auto-activation (Adobe): %s %s: damaged XMP packet, its fonts were not read",
               qUtf8Printable(displayName(AdobeApp::illustrator)), qUtf8Printable(document));
}

bool AdobeAutoActivation::hasLibraryIndex()
{
    const AutoActivationResponder::Snapshot snapshot =
        AutoActivationService::shared().responder().copySnapshot();
    // False as long as the index holds no PostScript names, whether it is not filled yet or there
    // are no fonts to list.
    return !snapshot.index.get().byPostScript.isEmpty();
}

void AdobeAutoActivation::firePollTimerForTesting()
{
    // Does nothing unless a poll is due. The timer is stopped first so that the event loop does
    // not run the same poll a second time.
    if (m_pollTimer.isActive()) {
        m_pollTimer.stop();
        runPoll();
    }
}

} // namespace vantyr
