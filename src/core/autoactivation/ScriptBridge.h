#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

namespace vantyr {

// The four ASCII characters of a scripting code as one number, the first character in the most
// significant byte ("misc", "K2  ", "----").
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// One value of a scripting event or of its reply, as the desktop systems' inter-application
// events carry them: a text, a number, a code of one of three kinds, a list, a record of coded
// fields (also in the form of an object specifier), or bytes of any other type.
struct ScriptValue {
    enum class Kind {
        null,
        text,
        integer,
        enumerated,
        typeCode,
        absoluteOrdinal,
        list,
        record,
        objectSpecifier,
        data
    };

    Kind kind = Kind::null;
    QString text;
    qint64 integer = 0;
    // enumerated, typeCode, absoluteOrdinal.
    quint32 code = 0;
    QList<ScriptValue> items;
    // record and objectSpecifier, in the order they were set.
    QList<QPair<quint32, ScriptValue>> fields;
    QByteArray data;

    static ScriptValue null() { return {}; }
    static ScriptValue fromText(const QString& text);
    static ScriptValue fromInteger(qint64 value);
    static ScriptValue enumerated(quint32 code);
    static ScriptValue typeCode(quint32 code);
    static ScriptValue absoluteOrdinal(quint32 code);
    static ScriptValue list(QList<ScriptValue> items);
    static ScriptValue record(QList<QPair<quint32, ScriptValue>> fields = {});
    static ScriptValue fromData(const QByteArray& bytes);

    bool isNull() const { return kind == Kind::null; }
    // The field under `key`, nothing when there is none.
    const ScriptValue* field(quint32 key) const;
    void setField(quint32 key, ScriptValue value);
    // The same fields as an object specifier.
    ScriptValue asObjectSpecifier() const;

    // Text as it stands, a number in decimal; nothing for every other kind.
    std::optional<QString> stringValue() const;
    std::optional<qint64> integerValue() const;

    bool operator==(const ScriptValue&) const = default;
};

// An event addressed to one process by its id: its class and id codes and its parameters (the
// direct object under "----").
struct ScriptEvent {
    quint32 eventClass = 0;
    quint32 eventID = 0;
    qint32 pid = 0;
    ScriptValue parameters = ScriptValue::record();

    bool operator==(const ScriptEvent&) const = default;
};

// A running process of a scriptable application, as the system tells it at one moment.
struct ScriptableApplication {
    qint32 pid = 0;
    QString bundleID;
    bool isFinishedLaunching = false;
    bool isTerminated = false;

    bool operator==(const ScriptableApplication&) const = default;
};

// How the program reaches design applications that do not ask for missing fonts themselves: the
// running processes and the frontmost one, their activation and termination, events sent to a
// process with a reply awaited, and the user's permission to send them. Everything this program
// sends and reads lives in its own code; the bridge only carries it.
//
// The application and permission queries and the signals belong to the main thread; `send` and
// `determinePermission` block until answered and run only on the one thread that sends events.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    // How long `send` waits for a reply.
    static constexpr int replyTimeoutMs = 3000;

    // Permission statuses of `determinePermission` other than an error of its own.
    static constexpr int permissionGranted = 0;
    static constexpr int permissionDenied = -1743;
    static constexpr int permissionWouldAsk = -1744;
    // The process is gone, or never ran.
    static constexpr int processNotFound = -600;

    using QObject::QObject;

    // Processes with this identifier (exact comparison), in the system's order; a launching or a
    // terminated one included while the system still lists it.
    virtual QList<ScriptableApplication> runningApplications(const QString& bundleID) const = 0;
    // The process as it is now; nothing once the system no longer lists it.
    virtual std::optional<ScriptableApplication> application(qint32 pid) const = 0;
    virtual std::optional<ScriptableApplication> frontmostApplication() const = 0;

    // Sends the event, waits at most `timeoutMs` for the reply and returns it (a record whose
    // "----" field is the result, "errn" and "errs" an error the application reports). An error
    // is a failure to deliver or to answer in time, with the system's code.
    virtual Result<ScriptValue> send(const ScriptEvent& event, int timeoutMs) = 0;
    // Whether this program may send events of any kind to the process; with `askUser` the
    // system may ask the user first, and the call waits for the answer.
    virtual int determinePermission(qint32 pid, bool askUser) = 0;
    // Shows the user where the permission is given, where the system has such a place.
    virtual void openAutomationSettings() = 0;

    // Why no application can be reached here; empty where they can.
    virtual QString unavailableReason() const { return {}; }

Q_SIGNALS:
    // A process came to the front.
    void applicationActivated(const vantyr::ScriptableApplication& application);
    void applicationTerminated(const vantyr::ScriptableApplication& application);
};

} // namespace vantyr
