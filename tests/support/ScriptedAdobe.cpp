/*
 * Answers scripting events from memory in place of two programs, and keeps a log that tests can
 * read back. A test launches a process, then gives its pid documents and a permission; send()
 * records an event, recognises it as a known request, counts it, and lets a failure or damage set
 * for that request take the place of the real answer. The changing state is guarded by one mutex,
 * which the public methods take; helpers ending in Locked rely on their caller holding it. Signals
 * go out only after it is released.
 */
#include "support/ScriptedAdobe.h"

#include "systemfonts/AvailableFonts.h"

namespace vantyr::testing {

namespace {

// The key of the main parameter: the specifier or script text in an event, the result in a reply.
constexpr quint32 kDirect = fourCharCode("----");

// PostScript name -> family, as a newly started program's fontconfig has them now.
QHash<QString, QString> liveFamilies()
{
    return AvailableFonts::read().familyByPostScriptName;
}

// The specifier of every document's name, as a program asks for it.
bool isEveryDocumentName(const ScriptValue* specifier)
{
    if (!specifier || specifier->kind != ScriptValue::Kind::objectSpecifier) {
        return false;
    }
    // A missing field arrives here as a null pointer and counts as a mismatch, so the chain below
    // needs no checks of its own.
    const auto is = [](const ScriptValue* value, ScriptValue::Kind kind, quint32 code) {
        return value && value->kind == kind && value->code == code;
    };
    const ScriptValue* from = specifier->field(fourCharCode("from"));
    // Two nested levels must match: the property "pnam", taken from "all " of the "docu" objects,
    // whose own container is null. A specifier that names a single document fails at the inner
    // "seld".
    return is(specifier->field(fourCharCode("want")), ScriptValue::Kind::typeCode,
              fourCharCode("prop")) &&
           is(specifier->field(fourCharCode("form")), ScriptValue::Kind::enumerated,
              fourCharCode("prop")) &&
           is(specifier->field(fourCharCode("seld")), ScriptValue::Kind::typeCode,
              fourCharCode("pnam")) &&
           from && from->kind == ScriptValue::Kind::objectSpecifier &&
           is(from->field(fourCharCode("want")), ScriptValue::Kind::typeCode,
              fourCharCode("docu")) &&
           is(from->field(fourCharCode("form")), ScriptValue::Kind::enumerated,
              fourCharCode("indx")) &&
           is(from->field(fourCharCode("seld")), ScriptValue::Kind::absoluteOrdinal,
              fourCharCode("all ")) &&
           from->field(fourCharCode("from")) && from->field(fourCharCode("from"))->isNull();
}

// An error of the program itself still travels as a delivered reply, with "errn" and "errs" and no
// direct parameter; send() returns an Error only when the event reached no program.
ScriptValue errorReply(int code, const QString& message)
{
    ScriptValue reply = ScriptValue::record();
    reply.setField(fourCharCode("errn"), ScriptValue::fromInteger(code));
    reply.setField(fourCharCode("errs"), ScriptValue::fromText(message));
    return reply;
}

ScriptValue resultReply(ScriptValue result)
{
    ScriptValue reply = ScriptValue::record();
    reply.setField(kDirect, std::move(result));
    return reply;
}

} // namespace

ScriptedAdobe::ScriptedAdobe(QHash<QString, Request> scripts)
    : m_scripts(std::move(scripts))
{}

// Pids count up from 41000 and are not reused, so the second launch gets 41001 and the pid of a
// process that quit stays unknown. Nothing is announced until activate().
qint32 ScriptedAdobe::launch(const QString& bundleID, bool finishedLaunching)
{
    QMutexLocker locker(&m_mutex);
    Process process;
    process.application.pid = m_nextPID++;
    process.application.bundleID = bundleID;
    process.application.isFinishedLaunching = finishedLaunching;
    m_processes.append(process);
    return process.application.pid;
}

void ScriptedAdobe::finishLaunching(qint32 pid)
{
    QMutexLocker locker(&m_mutex);
    if (Process* process = findLocked(pid)) {
        process->application.isFinishedLaunching = true;
    }
}

// The application is copied under the lock and announced after it: QMutex is not recursive, so a
// directly connected slot that calls back, say to frontmostApplication(), would deadlock
// otherwise. An unknown pid changes and announces nothing.
void ScriptedAdobe::activate(qint32 pid)
{
    std::optional<ScriptableApplication> application;
    {
        QMutexLocker locker(&m_mutex);
        if (Process* process = findLocked(pid)) {
            m_frontmost = pid;
            application = process->application;
        }
    }
    if (application) {
        Q_EMIT applicationActivated(*application);
    }
}

// The announced program is not among the processes, so frontmostApplication() gives nothing from
// here on, until the next activate().
void ScriptedAdobe::activateOther()
{
    {
        QMutexLocker locker(&m_mutex);
        m_frontmost.reset();
    }
    Q_EMIT applicationActivated({1, QStringLiteral("org.gnome.TextEditor"), true, false});
}

// The process leaves the list before the signal, so a slot that looks the pid up finds nothing;
// only the copy it receives is marked as terminated.
void ScriptedAdobe::quit(qint32 pid)
{
    std::optional<ScriptableApplication> application;
    {
        QMutexLocker locker(&m_mutex);
        for (qsizetype i = 0; i < m_processes.size(); ++i) {
            if (m_processes[i].application.pid == pid) {
                application = m_processes.takeAt(i).application;
                break;
            }
        }
        // Without this the front would name a process that is gone. No other process moves up in
        // its place.
        if (m_frontmost == pid) {
            m_frontmost.reset();
        }
    }
    if (application) {
        application->isTerminated = true;
        Q_EMIT applicationTerminated(*application);
    }
}

void ScriptedAdobe::open(qint32 pid, const Document& document)
{
    QMutexLocker locker(&m_mutex);
    if (Process* process = findLocked(pid)) {
        process->documents.append(document);
    }
}

// Documents are matched by name alone, so two of the same name close together.
void ScriptedAdobe::close(qint32 pid, const QString& name)
{
    QMutexLocker locker(&m_mutex);
    if (Process* process = findLocked(pid)) {
        process->documents.removeIf([&name](const Document& d) { return d.name == name; });
    }
}

// A copy, which later changes do not touch. An unknown pid looks the same as a process without
// documents.
QList<ScriptedAdobe::Document> ScriptedAdobe::documents(qint32 pid) const
{
    QMutexLocker locker(&m_mutex);
    const Process* process = findLocked(pid);
    return process ? process->documents : QList<Document>();
}

void ScriptedAdobe::setDocuments(qint32 pid, const QList<Document>& documents)
{
    QMutexLocker locker(&m_mutex);
    if (Process* process = findLocked(pid)) {
        process->documents = documents;
    }
}

// `afterAsking` matters only while the status is permissionWouldAsk; determinePermission() then
// puts it in the status's place.
void ScriptedAdobe::setPermission(qint32 pid, int status, int afterAsking)
{
    QMutexLocker locker(&m_mutex);
    if (Process* process = findLocked(pid)) {
        process->permission = status;
        process->afterAsking = afterAsking;
    }
}

void ScriptedAdobe::setIllustratorFamily(const QString& postScriptName, const QString& family)
{
    QMutexLocker locker(&m_mutex);
    m_illustratorFamilies.insert(postScriptName, family);
}

// Holds for every process until heal(), and a second call for the same request replaces the first.
// Where damage() is set too, the failure wins, as send() looks at it first.
void ScriptedAdobe::fail(Request request, int code, const QString& message, bool undelivered)
{
    QMutexLocker locker(&m_mutex);
    m_failures.insert(request, {code, message, undelivered});
}

void ScriptedAdobe::damage(Request request)
{
    QMutexLocker locker(&m_mutex);
    m_damaged.insert(request);
}

void ScriptedAdobe::heal(Request request)
{
    QMutexLocker locker(&m_mutex);
    m_damaged.remove(request);
    m_failures.remove(request);
}

// Failed and damaged requests count as well; events that were refused as not understood do not,
// though events() lists them.
int ScriptedAdobe::count(Request request) const
{
    QMutexLocker locker(&m_mutex);
    return m_counts.value(request);
}

int ScriptedAdobe::permissionQueries() const
{
    QMutexLocker locker(&m_mutex);
    return m_permissionQueries;
}

int ScriptedAdobe::prompts() const
{
    QMutexLocker locker(&m_mutex);
    return m_prompts;
}

int ScriptedAdobe::settingsOpened() const
{
    QMutexLocker locker(&m_mutex);
    return m_settingsOpened;
}

QList<ScriptEvent> ScriptedAdobe::events() const
{
    QMutexLocker locker(&m_mutex);
    return m_events;
}

// In order of launch, including processes that have not finished launching.
QList<ScriptableApplication> ScriptedAdobe::runningApplications(const QString& bundleID) const
{
    QMutexLocker locker(&m_mutex);
    QList<ScriptableApplication> list;
    for (const Process& process : m_processes) {
        if (process.application.bundleID == bundleID) {
            list.append(process.application);
        }
    }
    return list;
}

std::optional<ScriptableApplication> ScriptedAdobe::application(qint32 pid) const
{
    QMutexLocker locker(&m_mutex);
    const Process* process = findLocked(pid);
    return process ? std::optional(process->application) : std::nullopt;
}

std::optional<ScriptableApplication> ScriptedAdobe::frontmostApplication() const
{
    QMutexLocker locker(&m_mutex);
    const Process* process = m_frontmost ? findLocked(*m_frontmost) : nullptr;
    return process ? std::optional(process->application) : std::nullopt;
}

// The timeout is ignored, as the answer is made at once. The lock is held throughout, so the
// test's thread cannot change documents halfway through an answer.
Result<ScriptValue> ScriptedAdobe::send(const ScriptEvent& event, int)
{
    QMutexLocker locker(&m_mutex);
    // Recorded before any check, so that events to unknown pids and refused scripts show up in
    // events() too.
    m_events.append(event);
    Process* process = findLocked(event.pid);
    if (!process) {
        return Error{processNotFound, QStringLiteral("no such process")};
    }
    const bool isIllustrator = process->application.bundleID == illustrator;
    const ScriptValue* direct = event.parameters.field(kDirect);
    Request request;
    QStringList arguments;
    if (event.eventClass == fourCharCode("core") && event.eventID == fourCharCode("getd")) {
        if (!isEveryDocumentName(direct)) {
            return errorReply(-1708, QStringLiteral("not understood"));
        }
        request = Request::documentNames;
    } else {
        // Each program has its own event for running a script. Outside Illustrator the language
        // must also be given as JavaScript, or the event is refused.
        const bool javaScript =
            isIllustrator
                ? event.eventClass == fourCharCode("misc") && event.eventID == fourCharCode("DjxM")
                : event.eventClass == fourCharCode("K2  ") &&
                      event.eventID == fourCharCode("dosc") &&
                      event.parameters.field(fourCharCode("doLg")) &&
                      *event.parameters.field(fourCharCode("doLg")) ==
                          ScriptValue::enumerated(fourCharCode("JSLg"));
        const std::optional<QString> script = direct ? direct->stringValue() : std::nullopt;
        // The whole script text is the key, so a single changed character is refused. This is what
        // forces inputs into the arguments.
        if (!javaScript || !script || !m_scripts.contains(*script)) {
            return errorReply(-2700, QStringLiteral("not one of the program's scripts"));
        }
        request = m_scripts.value(*script);
        if (const ScriptValue* list =
                event.parameters.field(fourCharCode(isIllustrator ? "JArg" : "wArg"))) {
            for (const ScriptValue& item : list->items) {
                arguments.append(item.text);
            }
        }
    }
    // Counted only now that the request is known, and before a failure can end the call.
    ++m_counts[request];
    if (m_failures.contains(request)) {
        const Failure failure = m_failures.value(request);
        if (failure.undelivered) {
            return Error{failure.code, failure.message};
        }
        return errorReply(failure.code, failure.message);
    }
    if (m_damaged.contains(request)) {
        // The length is given because the first byte is zero, where a C string would end: 3 bytes,
        // a space and 7 letters make 11.
        return resultReply(ScriptValue::fromData(QByteArray("\x00\xff\xfe damaged", 11)));
    }
    return answerLocked(*process, request, arguments);
}

// The caller holds m_mutex. Requests that end in rows give one text, tabs between fields and
// newlines between rows; with nothing found the text is empty, which is not an error.
Result<ScriptValue> ScriptedAdobe::answerLocked(Process& process, Request request,
                                                const QStringList& arguments)
{
    QHash<QString, QString> live;
    QStringList rows;
    switch (request) {
    case Request::documentNames: {
        // Having no documents is an error here, while listDocuments answers the same state with an
        // empty text.
        if (process.documents.isEmpty()) {
            return errorReply(-1728, QStringLiteral("no such object"));
        }
        QList<ScriptValue> names;
        for (const Document& document : std::as_const(process.documents)) {
            names.append(ScriptValue::fromText(document.name));
        }
        return resultReply(ScriptValue::list(names));
    }
    case Request::listDocuments:
        for (const Document& document : std::as_const(process.documents)) {
            // Illustrator's rows have two fields, path and name; the others have three, with the
            // id first and the path last.
            if (process.application.bundleID == illustrator) {
                rows.append(document.path + QLatin1Char('\t') + document.name);
            } else {
                rows.append(document.id + QLatin1Char('\t') + document.name + QLatin1Char('\t') +
                            document.path);
            }
        }
        break;
    case Request::inDesignFonts:
        for (const Document& document : std::as_const(process.documents)) {
            // The first argument is the document's id. An id that matches none leaves no rows.
            if (arguments.value(0) != document.id) {
                continue;
            }
            for (const Font& font : document.fonts) {
                rows.append(QStringList{fontStatusLocked(font, live), font.postScriptName,
                                        font.family, font.style}
                                .join(QLatin1Char('\t')));
            }
            break;
        }
        break;
    case Request::illustratorXMP:
        for (const Document& document : std::as_const(process.documents)) {
            // Illustrator's documents are found by name, and the first of several with one name
            // answers.
            if (arguments.value(0) == document.name) {
                return resultReply(ScriptValue::fromText(
                    QString::fromUtf8(document.xmp.value_or(xmpPacket(document.fonts)))));
            }
        }
        break;
    case Request::families:
        for (const QString& name : arguments) {
            QString family = m_illustratorFamilies.value(name);
            // A non-empty family set by the test wins over fontconfig, which is read only when a
            // name first needs it and then kept for the rest of this request.
            if (family.isEmpty()) {
                if (live.isEmpty()) {
                    live = liveFamilies();
                }
                family = live.value(name);
            }
            // Names without a family are left out, so there can be fewer rows than arguments; each
            // row repeats its name to let the caller match them up.
            if (!family.isEmpty()) {
                rows.append(name + QLatin1Char('\t') + family);
            }
        }
        break;
    }
    return resultReply(ScriptValue::fromText(rows.join(QLatin1Char('\n'))));
}

// `live` belongs to the caller and is filled on first need, so one read serves all fonts of a
// request, and none is made when each font has its own status.
QString ScriptedAdobe::fontStatusLocked(const Font& font, QHash<QString, QString>& live)
{
    if (font.status) {
        return *font.status;
    }
    if (live.isEmpty()) {
        live = liveFamilies();
    }
    return live.contains(font.postScriptName) ? QStringLiteral("INSTALLED")
                                              : QStringLiteral("NOT_AVAILABLE");
}

// The user's answer replaces the status, so it lasts: with the default answer, two calls that ask
// make two queries but one prompt. A call without `askUser` never prompts, and queries for unknown
// pids count too.
int ScriptedAdobe::determinePermission(qint32 pid, bool askUser)
{
    QMutexLocker locker(&m_mutex);
    ++m_permissionQueries;
    Process* process = findLocked(pid);
    if (!process) {
        return processNotFound;
    }
    if (askUser && process->permission == permissionWouldAsk) {
        ++m_prompts;
        process->permission = process->afterAsking;
    }
    return process->permission;
}

void ScriptedAdobe::openAutomationSettings()
{
    QMutexLocker locker(&m_mutex);
    ++m_settingsOpened;
}

// Names are escaped, since an ampersand or angle bracket in one would break the XML. A font's
// status is not written, and no fonts give a packet with an empty list.
QByteArray ScriptedAdobe::xmpPacket(const QList<Font>& fonts)
{
    QByteArray packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description>"
                        "<xmpTPg:Fonts><rdf:Bag>";
    for (const Font& font : fonts) {
        packet += "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>" +
                  font.postScriptName.toHtmlEscaped().toUtf8() +
                  "</stFnt:fontName><stFnt:fontFamily>" + font.family.toHtmlEscaped().toUtf8() +
                  "</stFnt:fontFamily><stFnt:fontFace>" + font.style.toHtmlEscaped().toUtf8() +
                  "</stFnt:fontFace></rdf:li>";
    }
    packet += "</rdf:Bag></xmpTPg:Fonts></rdf:Description></rdf:RDF></x:xmpmeta>";
    return packet;
}

// The pointer leads into m_processes, so it holds only under the lock and until the list changes.
// Null for an unknown pid.
ScriptedAdobe::Process* ScriptedAdobe::findLocked(qint32 pid)
{
    for (Process& process : m_processes) {
        if (process.application.pid == pid) {
            return &process;
        }
    }
    return nullptr;
}

const ScriptedAdobe::Process* ScriptedAdobe::findLocked(qint32 pid) const
{
    for (const Process& process : m_processes) {
        if (process.application.pid == pid) {
            return &process;
        }
    }
    return nullptr;
}

} // namespace vantyr::testing
