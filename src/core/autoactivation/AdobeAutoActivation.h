#pragma once

#include "activation/AdobeApp.h"
#include "autoactivation/AdobeScripts.h"
#include "autoactivation/AutoActivationIndex.h"
#include "autoactivation/ScriptBridge.h"
#include "basics/Date.h"
#include "basics/MainThread.h"
#include "systemfonts/AvailableFonts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>

namespace vantyr {

// The watcher of Illustrator and InDesign documents. Those programs load a document's fonts
// without asking anyone, so while one of them is the frontmost application its documents are
// looked at once a second: the fonts a new document lacks are found in the library and turned
// on until logout (temporary activations held by that program), watched until the program has
// taken them up, and turned off again when the program quits and no other Adobe program's open
// document uses them. The Automation permission each program needs is asked for at most once
// per process, stored and published for the settings.
//
// All state lives on the main thread. Every request to a program, and every permission query,
// runs on one serial queue and is awaited, so at most one request is in flight; state read
// before such a wait is read again after it.
class AdobeAutoActivation : public QObject {
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 1000;
    // A program whose permission is not granted is asked about it at most this often.
    static constexpr double permissionRecheckSeconds = 5.0;
    // Turned-on fonts are asked about at most this often...
    static constexpr double pickUpIntervalSeconds = 3.0;
    // ...for this many polls with the program in front, then not until it comes back.
    static constexpr int pickUpPollLimit = 60;

    // A turned-on font of a document, as the document names it and as the library serves it.
    struct Watched {
        QString postScriptName;
        QString family;
        QString style;
        QUrl url;
        QString libraryFamily;
        // The family Illustrator reported for the name before the font was turned on.
        std::optional<QString> familyBefore;

        bool operator==(const Watched&) const = default;
    };

    // A document whose turned-on fonts its program has not taken up yet.
    struct Waiting {
        AdobeApp app = AdobeApp::illustrator;
        qint32 pid = 0;
        AdobeDocument document;
        QList<Watched> fonts;
        // When the fonts were last turned on or registered again.
        Date lastSignal;
        // Polls counted while the program was in front.
        int frontmostSeconds = 0;
        bool isPaused = false;

        bool operator==(const Waiting&) const = default;
    };

    static AdobeAutoActivation& shared();
    // A fresh instance on `bridge` (this system's when none is given).
    static void resetSharedForTesting(std::unique_ptr<ScriptBridge> bridge = nullptr);

    explicit AdobeAutoActivation(std::unique_ptr<ScriptBridge> bridge);
    ~AdobeAutoActivation() override;

    ScriptBridge& bridge() { return *m_bridge; }

    // Once, at launch: the stored permissions, the temporary fonts of Adobe programs no longer
    // running turned off, the bridge's notices followed, and a poll when one is in front.
    void start();
    bool hasStarted() const { return m_hasStarted; }

    void applicationDidActivate(const std::optional<ScriptableApplication>& application);
    void applicationDidTerminate(const std::optional<ScriptableApplication>& application);

    // The first instance that has finished launching and is not terminated.
    std::optional<ScriptableApplication> runningApplication(AdobeApp app) const;
    // Any instance not terminated, launching ones too.
    bool isRunning(AdobeApp app) const;

    // The last known permission per program; a program without an entry never had an answer.
    const QHash<AdobeApp, AutomationPermission>& permissions() const { return m_permissions; }
    // The stored permissions ("adobeAutomationPermissions").
    static QHash<AdobeApp, AutomationPermission> loadPermissions();
    // Keeps a known answer (never replaced by `unknown`), stores "granted" and "denied".
    void record(AutomationPermission permission, AdobeApp app);
    // Asks the system, without asking the user, about every running program.
    void refreshPermissions();
    // The settings' request: lets the system ask the user, or shows where to grant it.
    void requestPermission(AdobeApp app);
    void openAutomationSettings();

    // A failed request: the permission errors update the permission; any other failure is
    // logged once per program, step and code for the whole run.
    void logFailure(const AdobeAutomationError& error, AdobeApp app, const QString& step);

    const QList<Waiting>& waiting() const { return m_waiting; }
    const QHash<qint32, QStringList>& lastNames() const { return m_lastNames; }
    const QHash<qint32, QSet<QString>>& handled() const { return m_handled; }
    // Whether a poll runs (a program of the two is in front).
    bool isPolling() const { return m_poll.has_value(); }

    // The still-missing rule for InDesign: the document lists the font as not installed.
    static bool isStillMissing(const Watched& font, const QList<AdobeDocumentFont>& documentFonts);
    // The still-missing rule for Illustrator, given the families it reports now.
    static bool isStillMissingInIllustrator(const Watched& font,
                                            const QHash<QString, QString>& families);
    // A family compared with Illustrator's: lower-cased, without white space.
    static QString familyKey(const QString& family);
    // Whether a font of this PostScript name is on from a file other than the library's.
    // `available` is read on first need and kept for the caller's pass.
    static bool isAlreadyOnOutside(const QString& postScriptName,
                                   const AutoActivationIndex::Entry& entry,
                                   std::optional<AvailableFonts>& available);
    // The path two file names of one file share: dot segments gone, composed Unicode.
    static QString comparisonPath(const QString& path);

    // What the watcher reads the time from; tests move it on.
    std::function<Date()> clock = [] { return Date::now(); };
    // The pause between polls; tests that drive every poll by hand make it long.
    int pollInterval = pollIntervalMs;
    // Tests drive the poll: true while the next poll waits for its timer.
    bool isPollScheduled() const { return m_pollTimer.isActive(); }
    // Runs the waiting poll now.
    void firePollTimerForTesting();

Q_SIGNALS:
    void permissionsChanged();
    // A poll has run to its end (whether or not it got past its checks).
    void tickFinished();
    // A quit's release of temporary fonts has ended.
    void releaseFinished();

private:
    struct PollTask {
        quint64 id = 0;
        AdobeApp app = AdobeApp::illustrator;
        ScriptableApplication running;
    };
    using Done = std::function<void()>;
    using Fonts = QList<AdobeDocumentFont>;

    template <typename Work, typename Then> void onQueue(Work work, Then then)
    {
        whenFinished(this, QtConcurrent::run(&m_queue, std::move(work)), std::move(then));
    }

    // The poll and its checks.
    void runPoll();
    void tick(AdobeApp app, const ScriptableApplication& running, Done done);
    void checkPermission(AdobeApp app, qint32 pid, std::function<void(bool)> done);
    // Documents.
    void documentsPhase(AdobeApp app, const ScriptableApplication& running, Done done);
    void readDocuments(AdobeApp app, const ScriptableApplication& running,
                       std::function<void(bool)> done);
    void handOver(AdobeApp app, const ScriptableApplication& running,
                  QList<AdobeDocument> documents, qsizetype next, bool result,
                  std::function<void(bool)> done);
    void readIllustratorFonts(const QString& name, const std::optional<QString>& path, qint32 pid,
                              std::function<void(AdobeResult<Fonts>)> done);
    // Missing fonts.
    void activateMissingFonts(const AdobeDocument& document, AdobeApp app,
                              const ScriptableApplication& running, std::function<void(bool)> done);
    struct Pass;
    void classify(const std::shared_ptr<Pass>& pass, const Fonts& fonts);
    void decide(const std::shared_ptr<Pass>& pass);
    void turnOn(const std::shared_ptr<Pass>& pass);
    // Waiting for pick-up.
    void checkWaiting(AdobeApp app, qint32 pid, Done done);
    void askInDesign(qint32 pid, QList<Waiting> due, qsizetype next,
                     std::shared_ptr<QHash<QString, QList<Watched>>> answers, Done done);
    void applyAnswers(AdobeApp app, qint32 pid, const QHash<QString, QList<Watched>>& answers,
                      Date now);
    // Quit.
    void releaseTemporaryFonts(QList<QUrl> candidates, AdobeApp quitApp);
    void releaseFor(QList<AdobeApp> others, QList<QUrl> candidates, AdobeApp quitApp,
                    std::shared_ptr<QSet<QString>> keptPaths);
    void fontsInUse(AdobeApp app, qint32 pid, const QList<QUrl>& candidates,
                    std::function<void(std::optional<QSet<QString>>)> done);
    void fontsInDocuments(AdobeApp app, qint32 pid, QList<AdobeDocument> documents, qsizetype next,
                          std::shared_ptr<QSet<QString>> wanted,
                          std::shared_ptr<QSet<QString>> found,
                          std::function<void(std::optional<QSet<QString>>)> done);
    // Whether the library index has any font yet.
    static bool hasLibraryIndex();
    // An XMP packet that could not be read: one line per document for the run.
    void logDamagedXMP(const QString& document);

    std::unique_ptr<ScriptBridge> m_bridge;
    QHash<AdobeApp, AutomationPermission> m_permissions;
    std::optional<PollTask> m_poll;
    quint64 m_lastPollID = 0;
    QTimer m_pollTimer;
    bool m_hasStarted = false;
    QHash<qint32, QStringList> m_lastNames;
    QHash<qint32, QSet<QString>> m_handled;
    QList<Waiting> m_waiting;
    QHash<qint32, Date> m_permissionCheckedAt;
    QSet<qint32> m_askedPIDs;
    QSet<QString> m_loggedErrors;
    // Last: it waits for its requests before the bridge they use goes.
    QThreadPool m_queue;
};

} // namespace vantyr
