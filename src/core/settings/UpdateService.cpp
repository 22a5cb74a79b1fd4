/*
 * Schedules and runs update checks, one request at a time, and turns each result into a sidebar
 * reminder or an answer to the user. Timer and user checks both go through startCheck, which
 * fetches the feed; the reply reaches checkFinished, which parses it, picks a release newer than
 * the running build and arms the next check. A non-null m_request means a check is running, and
 * m_userWaiting decides who hears the result. The last check time is kept in Preferences, so the
 * schedule carries over between runs. The timer is armed only once startUpdater has run.
 */
#include "settings/UpdateService.h"

#include "basics/Date.h"
#include "basics/Logging.h"
#include "persistence/PersistenceService.h"
#include "system/HttpGet.h"
#include "system/Preferences.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <algorithm>
#include <limits>

namespace vantyr {

namespace {

const QString kFeedKey = QStringLiteral("updateFeedURL");
const QString kAutomaticKey = QStringLiteral("automaticallyChecksForUpdates");
const QString kLastCheckKey = QStringLiteral("lastUpdateCheckDate");

UpdateService*& instance()
{
    static UpdateService* service = nullptr;
    return service;
}

} // namespace

UpdateService& UpdateService::shared()
{
    if (!instance()) {
        instance() = new UpdateService();
    }
    return *instance();
}

// References obtained from shared() dangle after this; the next shared() call builds a new service
// that has not been started.
void UpdateService::resetSharedForTesting()
{
    delete instance();
    instance() = nullptr;
}

UpdateService::UpdateService()
{
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, &UpdateService::checkInBackground);
    m_openPage = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    updateCanCheck();
}

std::optional<QString> UpdateService::availableVersion() const
{
    return m_availableVersion;
}

// Strict parsing gives an invalid URL for malformed text instead of repairing it, so stray spaces
// around the stored value are trimmed first.
QUrl UpdateService::feedURL() const
{
    return QUrl(Preferences::shared().stringValue(kFeedKey).trimmed(), QUrl::StrictMode);
}

QString UpdateService::currentVersion() const
{
    return QCoreApplication::applicationVersion();
}

QString UpdateService::currentBuild() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    const QString build = app ? app->property("buildVersion").toString() : QString();
    return build.isEmpty() ? currentVersion() : build;
}

bool UpdateService::automaticallyChecksForUpdates() const
{
    return Preferences::shared().boolValue(kAutomaticKey);
}

void UpdateService::setAutomaticallyChecksForUpdates(bool on)
{
    Preferences::shared().setValue(kAutomaticKey, on);
    if (m_started) {
        scheduleNextCheck();
    }
}

void UpdateService::startUpdater()
{
    if (m_started) {
        return;
    }
    m_started = true;
    updateCanCheck();
    scheduleNextCheck();
}

void UpdateService::scheduleNextCheck()
{
    m_schedule.stop();
    if (!automaticallyChecksForUpdates()) {
        return;
    }
    const double last = Preferences::shared().doubleValue(kLastCheckKey);
    const double due = last + double(checkIntervalSeconds) - Date::now().secondsSinceReferenceDate;
    // A check made 20 hours ago leaves 4 hours, 14,400,000 ms. One made three days ago gives a
    // negative value, raised to the 30-second minimum. A stored time in the future, after the
    // clock was set back, waits one day at most.
    const qint64 ms =
        std::clamp<qint64>(qint64(due * 1000), firstCheckDelayMs, checkIntervalSeconds * 1000);
    m_schedule.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void UpdateService::checkForUpdates()
{
    startCheck(true);
}

void UpdateService::checkInBackground()
{
    startCheck(false);
}

void UpdateService::startCheck(bool userInitiated)
{
    if (userInitiated) {
        // Set before the test for a running request, so that a scheduled check already under way
        // reports to the user when it ends.
        m_userWaiting = true;
        Q_EMIT userCheckStarted();
    }
    if (m_request) {
        return;
    }
    const QUrl url = feedURL();
    HttpGet::Limits limits;
    limits.maxBytes = UpdateFeed::maxFeedBytes;
    limits.timeoutMs = requestTimeoutMs;
    m_request = new HttpGet(
        url, limits, &HttpGet::isSecureOrLoopback,
        [this](Result<QByteArray> result) { checkFinished(result); }, this);
    updateCanCheck();
}

void UpdateService::cancelCheck()
{
    if (m_request) {
        // Deleting the request clears the QPointer, so updateCanCheck below already sees no
        // running check. The last check time stays as it was, so an overdue check comes round
        // again after the minimum delay.
        delete m_request.data();
    }
    m_userWaiting = false;
    updateCanCheck();
    if (m_started) {
        scheduleNextCheck();
    }
}

void UpdateService::checkFinished(const Result<QByteArray>& result)
{
    if (m_request) {
        // Deletion is deferred because this runs inside the request's own callback; the pointer is
        // cleared now so that the service counts as idle.
        m_request->deleteLater();
        m_request = nullptr;
    }
    const bool user = m_userWaiting;
    m_userWaiting = false;
    // Stored for failed checks too, so an unreachable feed is tried again after a day and not
    // every 30 seconds.
    Preferences::shared().setValue(kLastCheckKey, Date::now().secondsSinceReferenceDate);

    Outcome outcome;
    if (!result) {
        outcome.kind = Outcome::Kind::failed;
        outcome.error = result.error().message;
    } else if (auto items = UpdateFeed::parse(result.value()); !items) {
        outcome.kind = Outcome::Kind::failed;
        outcome.error = QStringLiteral("malformed update feed: ") + items.error().message;
    } else if (auto newest = UpdateFeed::newestNewerThan(items.value(), currentBuild())) {
        outcome.kind = Outcome::Kind::updateAvailable;
        outcome.item = newest;
        m_found = newest;
    }
    if (outcome.kind == Outcome::Kind::failed) {
        VLOG_ERROR(Logger::update(), "Update aborted: %s", qUtf8Printable(outcome.error));
    }
    if (!user && outcome.item) {
        setAvailableVersion(outcome.item->displayVersion);
        VLOG_INFO(Logger::update(), "Update %s found, shown as a sidebar reminder",
                  qUtf8Printable(outcome.item->displayVersion));
    }
    updateCanCheck();
    if (m_started) {
        scheduleNextCheck();
    }
    if (user) {
        // Emitted last, when the state is settled and the timer armed, so a slot may start another
        // check at once.
        Q_EMIT userCheckFinished(outcome);
    }
}

bool UpdateService::openUpdatePage(const UpdateItem& item)
{
    if (!UpdateFeed::isOpenablePage(item.page)) {
        return false;
    }
    if (!m_openPage || !m_openPage(item.page)) {
        VLOG_ERROR(Logger::update(), "Could not open the page of update %s",
                   qUtf8Printable(item.displayVersion));
        return false;
    }
    // Reached only after the page has opened. The flag then stays set, even past
    // finishUpdateSession, so the backup on quitting still happens.
    if (!m_readyToInstall) {
        m_readyToInstall = true;
        VLOG_INFO(Logger::update(), "Update %s (%s) ready to install",
                  qUtf8Printable(item.displayVersion), qUtf8Printable(item.version));
    }
    return true;
}

void UpdateService::finishUpdateSession()
{
    setAvailableVersion(std::nullopt);
}

void UpdateService::makePreUpdateBackup()
{
    if (!m_readyToInstall) {
        return;
    }
    QString version = currentVersion();
    if (version.isEmpty()) {
        version = QStringLiteral("unknown");
    }
    QString build;
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        build = app->property("buildVersion").toString();
    }
    if (build.isEmpty()) {
        build = QStringLiteral("0");
    }
    if (PersistenceService::shared().createPreUpdateBackup(version, build)) {
        VLOG_INFO(Logger::update(), "Pre-update backup created, leaving %s",
                  qUtf8Printable(version));
    } else {
        VLOG_ERROR(Logger::update(), "Pre-update backup failed, leaving %s",
                   qUtf8Printable(version));
    }
}

void UpdateService::setAvailableVersion(const std::optional<QString>& version)
{
    if (m_availableVersion == version) {
        return;
    }
    m_availableVersion = version;
    Q_EMIT availableVersionChanged();
}

// Has to run after each change of m_request, since the value depends on it as well as on the feed
// address.
void UpdateService::updateCanCheck()
{
    const bool can = !m_request && HttpGet::isSecureOrLoopback(feedURL());
    if (can == m_canCheck) {
        return;
    }
    m_canCheck = can;
    Q_EMIT canCheckForUpdatesChanged(can);
}

} // namespace vantyr
