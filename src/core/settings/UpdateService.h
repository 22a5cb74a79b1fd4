#pragma once

#include "settings/UpdateFeed.h"
#include "system/HttpGet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

namespace vantyr {

// Tells the user about newer versions. It reads the update feed named by the preference
// "updateFeedURL" (HTTPS; plain HTTP only on this computer) and, when a release is newer than the
// running build, announces it and opens its page in the browser on request. It never downloads
// or runs anything itself: installing stays with the user and their package manager.
//
// A scheduled check (daily while "automaticallyChecksForUpdates" is on) that finds a release only
// publishes `availableVersion`, which the sidebar shows as a reminder until the user has seen the
// release. A check the user asks for reports its outcome through `userCheckFinished`.
// Main thread only; one per process.
class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString availableVersion READ availableVersionText NOTIFY availableVersionChanged)
public:
    static constexpr qint64 checkIntervalSeconds = 24 * 60 * 60;
    // The first scheduled check waits a little, so that it never slows the start.
    static constexpr int firstCheckDelayMs = 30 * 1000;
    static constexpr int requestTimeoutMs = 30 * 1000;

    struct Outcome {
        enum class Kind { upToDate, updateAvailable, failed };
        Kind kind = Kind::upToDate;
        std::optional<UpdateItem> item; // set for updateAvailable
        QString error;                  // for the log; set for failed
    };

    static UpdateService& shared();
    static void resetSharedForTesting();

    // False while a check runs or when no usable feed address is set.
    bool canCheckForUpdates() const { return m_canCheck; }
    // The version a scheduled check found, until the user has seen it.
    std::optional<QString> availableVersion() const;
    QString availableVersionText() const { return availableVersion().value_or(QString()); }
    // The release a check found last (scheduled or asked for), if it was newer.
    std::optional<UpdateItem> foundUpdate() const { return m_found; }
    // The user opened the page of a newer release: the next quit first keeps a backup.
    bool updateReadyToInstall() const { return m_readyToInstall; }
    bool isChecking() const { return m_request != nullptr; }

    QUrl feedURL() const;
    QString currentVersion() const;
    QString currentBuild() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);

    // Starts the schedule of checks; the application delegate calls it once at launch.
    void startUpdater();
    bool isStarted() const { return m_started; }
    // A check the user asked for; ends in userCheckFinished. Joins a running check.
    void checkForUpdates();
    // A check as the schedule runs it.
    void checkInBackground();
    void cancelCheck();
    // Opens the release's page in the browser; false when it is not a page we may open.
    bool openUpdatePage(const UpdateItem& item);
    // The user has dealt with the announced release: the sidebar reminder goes.
    void finishUpdateSession();
    // Keeps a backup of the library before quitting when the user is about to update.
    void makePreUpdateBackup();

    void setPageOpenerForTesting(std::function<bool(const QUrl&)> opener)
    {
        m_openPage = std::move(opener);
    }
    QTimer& scheduleTimer() { return m_schedule; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void availableVersionChanged();
    void userCheckStarted();
    void userCheckFinished(const vantyr::UpdateService::Outcome& outcome);

private:
    UpdateService();
    void startCheck(bool userInitiated);
    void checkFinished(const Result<QByteArray>& result);
    void setAvailableVersion(const std::optional<QString>& version);
    void updateCanCheck();
    void scheduleNextCheck();

    QPointer<HttpGet> m_request;
    bool m_userWaiting = false;
    bool m_canCheck = false;
    bool m_started = false;
    bool m_readyToInstall = false;
    std::optional<QString> m_availableVersion;
    std::optional<UpdateItem> m_found;
    QTimer m_schedule;
    std::function<bool(const QUrl&)> m_openPage;
};

} // namespace vantyr
