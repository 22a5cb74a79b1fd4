#pragma once

#include "autoactivation/ScriptBridge.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantyr::testing {

// A bridge that plays Illustrator and InDesign for the tests: processes that launch, come to the
// front and quit, documents with fonts, the permission and its prompt, and failures and damaged
// replies on request. It answers only the events and the five scripts the program is meant to
// send, exactly as written, and reads every input from the script arguments, so a name spliced
// into a script would be refused.
//
// A font whose status is not given is "INSTALLED" while a newly started program's fontconfig
// has a font of its PostScript name, else "NOT_AVAILABLE"; Illustrator knows a name's family
// under the same rule. Its state may be changed from the test's thread while the program's
// automation thread sends.
class ScriptedAdobe : public ScriptBridge {
    Q_OBJECT
public:
    static inline const QString illustrator = QStringLiteral("com.adobe.illustrator");
    static inline const QString indesign = QStringLiteral("com.adobe.InDesign");

    struct Font {
        QString postScriptName;
        QString family;
        QString style;
        // As InDesign reports it; nothing: from fontconfig.
        std::optional<QString> status;
    };

    struct Document {
        // InDesign's id.
        QString id;
        QString name;
        // The saved file (Illustrator reads an unsaved document's metadata itself).
        QString path;
        QList<Font> fonts;
        // Illustrator's metadata of the open document; nothing: made from `fonts`.
        std::optional<QByteArray> xmp;
    };

    // What the program can ask for, to count it or make it fail.
    enum class Request { documentNames, listDocuments, inDesignFonts, illustratorXMP, families };

    // The scripts it understands, as the program's code gives them.
    explicit ScriptedAdobe(QHash<QString, Request> scripts);

    // Main thread: processes.
    qint32 launch(const QString& bundleID, bool finishedLaunching = true);
    void finishLaunching(qint32 pid);
    // Brings the process to the front (announced as the system does).
    void activate(qint32 pid);
    // Another program comes to the front.
    void activateOther();
    void quit(qint32 pid);

    // Documents, in the program's order.
    void open(qint32 pid, const Document& document);
    void close(qint32 pid, const QString& name);
    QList<Document> documents(qint32 pid) const;
    void setDocuments(qint32 pid, const QList<Document>& documents);

    // The permission status the system gives, and what the user answers when asked.
    void setPermission(qint32 pid, int status, int afterAsking = permissionGranted);
    // Illustrator's family for a PostScript name, whatever fontconfig says (empty: unknown).
    void setIllustratorFamily(const QString& postScriptName, const QString& family);

    // Every further request of this kind fails with this code: as an error of the program's own
    // reply, or (`undelivered`) as an event the system could not deliver.
    void fail(Request request, int code, const QString& message, bool undelivered = false);
    // Every further request of this kind is answered with bytes instead of text.
    void damage(Request request);
    void heal(Request request);

    int count(Request request) const;
    int permissionQueries() const;
    int prompts() const;
    int settingsOpened() const;
    // Every event received, in order.
    QList<ScriptEvent> events() const;

    // The bridge.
    QList<ScriptableApplication> runningApplications(const QString& bundleID) const override;
    std::optional<ScriptableApplication> application(qint32 pid) const override;
    std::optional<ScriptableApplication> frontmostApplication() const override;
    Result<ScriptValue> send(const ScriptEvent& event, int timeoutMs) override;
    int determinePermission(qint32 pid, bool askUser) override;
    void openAutomationSettings() override;

    // The metadata packet Illustrator gives for these fonts.
    static QByteArray xmpPacket(const QList<Font>& fonts);

private:
    struct Process {
        ScriptableApplication application;
        QList<Document> documents;
        int permission = permissionGranted;
        int afterAsking = permissionGranted;
    };
    struct Failure {
        int code = 0;
        QString message;
        bool undelivered = false;
    };

    Process* findLocked(qint32 pid);
    const Process* findLocked(qint32 pid) const;
    Result<ScriptValue> answerLocked(Process& process, Request request,
                                     const QStringList& arguments);
    QString fontStatusLocked(const Font& font, QHash<QString, QString>& live);

    const QHash<QString, Request> m_scripts;
    mutable QMutex m_mutex;
    QList<Process> m_processes;
    qint32 m_nextPID = 41000;
    std::optional<qint32> m_frontmost;
    QHash<QString, QString> m_illustratorFamilies;
    QHash<Request, Failure> m_failures;
    QSet<Request> m_damaged;
    QHash<Request, int> m_counts;
    int m_permissionQueries = 0;
    int m_prompts = 0;
    int m_settingsOpened = 0;
    QList<ScriptEvent> m_events;
};

} // namespace vantyr::testing
