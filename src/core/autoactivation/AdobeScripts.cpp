/*
 * Asks Illustrator and InDesign about their open documents and fonts, and turns the replies into
 * plain values. A question usually goes through runJavaScript, which packs a script and its
 * arguments into an event, and send, which separates errors from results; parseRows then cuts the
 * text into lines and tab-separated columns for the parser of that question. The column order in
 * each script and the indexes in its parser must therefore change together. Document names are
 * asked for without a script, and XMP font lists can come from the program or straight from a
 * file, through the same parser. Nothing is kept between calls.
 */
#include "autoactivation/AdobeScripts.h"

#include <QFile>
#include <QFileInfo>

namespace vantyr::AdobeScripts {

namespace {

// Keys into events and replies. The direct object carries the script on the way out and the result
// on the way back.
constexpr quint32 kDirectObject = fourCharCode("----");
constexpr quint32 kErrorNumber = fourCharCode("errn");
constexpr quint32 kErrorText = fourCharCode("errs");

// The scripts read their inputs from the script arguments: a document name or a font name can
// hold any character without ever becoming part of the program the application runs.
// clang-format off
const QString kIllustratorDocuments = QStringLiteral(
    "(function () {\n"
    "    var r = [];\n"
    "    for (var i = 0; i < app.documents.length; i++) {\n"
    "        var d = app.documents[i], path = \"\";\n"
    "        try { path = d.fullName.fsName; } catch (e) {}\n"
    "        r.push(path + \"\\t\" + d.name);\n"
    "    }\n"
    "    return r.join(\"\\n\");\n"
    "})();");

// Columns are id, name and path. The path stays empty for a document that was never saved or whose
// path cannot be read, and the row is still sent.
const QString kInDesignDocuments = QStringLiteral(
    "(function () {\n"
    "    var r = [];\n"
    "    for (var i = 0; i < app.documents.length; i++) {\n"
    "        var d = app.documents[i], path = \"\";\n"
    "        try { if (d.saved) path = d.fullName.fsName; } catch (e) {}\n"
    "        r.push(d.id + \"\\t\" + d.name + \"\\t\" + path);\n"
    "    }\n"
    "    return r.join(\"\\n\");\n"
    "})();");

// Columns are status, PostScript name, family and style. Each property is read in its own try, so
// one that fails leaves an empty column instead of losing the whole list. A document closed in the
// meantime gives empty text, which reads as no fonts and not as an error.
const QString kInDesignFonts = QStringLiteral(
    "(function (id) {\n"
    "    var d = app.documents.itemByID(Number(id));\n"
    "    if (!d.isValid) return \"\";\n"
    "    function get(f, p) { try { return String(f[p]); } catch (e) { return \"\"; } }\n"
    "    var fonts = d.fonts.everyItem().getElements(), r = [];\n"
    "    for (var i = 0; i < fonts.length; i++) {\n"
    "        var f = fonts[i];\n"
    "        r.push([get(f, \"status\"), get(f, \"postscriptName\"), get(f, \"fontFamily\"),\n"
    "                get(f, \"fontStyleName\")].join(\"\\t\"));\n"
    "    }\n"
    "    return r.join(\"\\n\");\n"
    "}).apply(null, arguments);");

// The first open document with this name answers. Empty text stands both for no such document and
// for metadata that cannot be read.
const QString kIllustratorXMP = QStringLiteral(
    "(function (name) {\n"
    "    for (var i = 0; i < app.documents.length; i++) {\n"
    "        if (app.documents[i].name != name) continue;\n"
    "        try { return app.documents[i].XMPString; } catch (e) { return \"\"; }\n"
    "    }\n"
    "    return \"\";\n"
    "}).apply(null, arguments);");

// A name the program does not know throws and is left out, so the other names are still answered
// and a missing row means "not found".
const QString kIllustratorFamilies = QStringLiteral(
    "(function () {\n"
    "    var r = [];\n"
    "    for (var i = 0; i < arguments.length; i++) {\n"
    "        try { r.push(arguments[i] + \"\\t\" + app.textFonts.getByName(arguments[i]).family); } catch (e) {}\n"
    "    }\n"
    "    return r.join(\"\\n\");\n"
    "}).apply(null, arguments);");
// clang-format on

AdobeAutomationError unreadable(const QString& what)
{
    return AdobeAutomationError{unreadableReply, what};
}

// A reply may use other line ends than the ones the scripts write, so all of these end a row. The
// tab is not among them, as it separates columns.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

const QString& illustratorDocumentListing()
{
    return kIllustratorDocuments;
}

const QString& inDesignDocumentListing()
{
    return kInDesignDocuments;
}

const QString& inDesignDocumentFontsScript()
{
    return kInDesignFonts;
}

const QString& illustratorXMPScript()
{
    return kIllustratorXMP;
}

const QString& illustratorFamilyScript()
{
    return kIllustratorFamilies;
}

// There are two ways to fail: the bridge gets no reply, or a reply arrives that carries an error
// number. Both come back as the same error type, so callers need one check.
AdobeResult<ScriptValue> send(ScriptBridge& bridge, const ScriptEvent& event)
{
    const Result<ScriptValue> reply = bridge.send(event, ScriptBridge::replyTimeoutMs);
    if (!reply) {
        return AdobeAutomationError{reply.error().code, reply.error().message};
    }
    if (const ScriptValue* number = reply->field(kErrorNumber)) {
        const std::optional<qint64> code = number->integerValue();
        if (!code) {
            return unreadable(QStringLiteral("the reply's error number is not a number"));
        }
        const qint32 code32 = qint32(*code);
        // An error number of zero means success, so the result is read as usual.
        if (code32 != 0) {
            const ScriptValue* text = reply->field(kErrorText);
            // The error text is optional; without it the message is empty and the code alone tells
            // the failure.
            const std::optional<QString> message = text ? text->stringValue() : std::nullopt;
            return AdobeAutomationError{code32, message.value_or(QString())};
        }
    }
    const ScriptValue* result = reply->field(kDirectObject);
    // A reply without a result is not an error; it becomes a null value that callers treat as
    // nothing.
    return result ? *result : ScriptValue::null();
}

// Runs one script in the process with this pid and returns its text. The two programs take
// different events and keep the arguments in different fields, while the script itself is the
// direct object for both.
AdobeResult<QString> runJavaScript(ScriptBridge& bridge, const QString& script,
                                   const QStringList& arguments, AdobeApp app, qint32 pid)
{
    QList<ScriptValue> items;
    for (const QString& argument : arguments) {
        items.append(ScriptValue::fromText(argument));
    }
    ScriptEvent event;
    event.pid = pid;
    if (app == AdobeApp::illustrator) {
        event.eventClass = fourCharCode("misc");
        event.eventID = fourCharCode("DjxM");
        // The field is left out entirely when there are no arguments.
        if (!items.isEmpty()) {
            event.parameters.setField(fourCharCode("JArg"), ScriptValue::list(items));
        }
    } else {
        event.eventClass = fourCharCode("K2  ");
        event.eventID = fourCharCode("dosc");
        // InDesign's event has to name the script language as well.
        event.parameters.setField(fourCharCode("doLg"),
                                  ScriptValue::enumerated(fourCharCode("JSLg")));
        if (!items.isEmpty()) {
            event.parameters.setField(fourCharCode("wArg"), ScriptValue::list(items));
        }
    }
    event.parameters.setField(kDirectObject, ScriptValue::fromText(script));
    AdobeResult<ScriptValue> result = send(bridge, event);
    if (!result.ok()) {
        return result.error();
    }
    // No result reads as empty text, which parseRows turns into no rows, so a list with nothing in
    // it does not fail.
    if (result.value().isNull()) {
        return QString();
    }
    if (std::optional<QString> text = result.value().stringValue()) {
        return *text;
    }
    return unreadable(QStringLiteral("the script's result is not text"));
}

// Asks for the names with a plain get event built from two nested specifiers: the inner one means
// every document, the outer one the name property of those.
AdobeResult<QStringList> documentNames(ScriptBridge& bridge, qint32 pid)
{
    ScriptValue everyDocument = ScriptValue::record();
    everyDocument.setField(fourCharCode("want"), ScriptValue::typeCode(fourCharCode("docu")));
    everyDocument.setField(fourCharCode("from"), ScriptValue::null());
    everyDocument.setField(fourCharCode("form"), ScriptValue::enumerated(fourCharCode("indx")));
    everyDocument.setField(fourCharCode("seld"),
                           ScriptValue::absoluteOrdinal(fourCharCode("all ")));
    ScriptValue names = ScriptValue::record();
    names.setField(fourCharCode("want"), ScriptValue::typeCode(fourCharCode("prop")));
    names.setField(fourCharCode("from"), everyDocument.asObjectSpecifier());
    names.setField(fourCharCode("form"), ScriptValue::enumerated(fourCharCode("prop")));
    names.setField(fourCharCode("seld"), ScriptValue::typeCode(fourCharCode("pnam")));

    ScriptEvent event;
    event.eventClass = fourCharCode("core");
    event.eventID = fourCharCode("getd");
    event.pid = pid;
    event.parameters.setField(kDirectObject, names.asObjectSpecifier());
    const AdobeResult<ScriptValue> result = send(bridge, event);
    if (!result.ok()) {
        // With no document open there is nothing to refer to, so this error is read as an empty
        // list.
        if (result.error().code == noSuchObject) {
            return QStringList();
        }
        return result.error();
    }
    const ScriptValue& value = result.value();
    // Items that are not text are skipped; the other names are kept.
    if (value.kind == ScriptValue::Kind::list) {
        QStringList list;
        for (const ScriptValue& item : value.items) {
            if (std::optional<QString> text = item.stringValue()) {
                list.append(*text);
            }
        }
        return list;
    }
    if (value.isNull()) {
        return QStringList();
    }
    // A single name may arrive as bare text instead of a list of one.
    if (std::optional<QString> text = value.stringValue()) {
        return QStringList{*text};
    }
    return unreadable(QStringLiteral("the document names are neither a list nor text"));
}

AdobeResult<QList<AdobeDocument>> listDocuments(ScriptBridge& bridge, AdobeApp app, qint32 pid)
{
    // The script and the parser must be chosen for the same app, because their columns differ.
    const QString& script =
        app == AdobeApp::illustrator ? kIllustratorDocuments : kInDesignDocuments;
    AdobeResult<QString> answer = runJavaScript(bridge, script, {}, app, pid);
    if (!answer.ok()) {
        return answer.error();
    }
    return parseDocuments(parseRows(answer.value()), app);
}

AdobeResult<QList<AdobeDocumentFont>> inDesignDocumentFonts(ScriptBridge& bridge, const QString& id,
                                                            qint32 pid)
{
    AdobeResult<QString> answer =
        runJavaScript(bridge, kInDesignFonts, {id}, AdobeApp::indesign, pid);
    if (!answer.ok()) {
        return answer.error();
    }
    return parseInDesignFonts(parseRows(answer.value()));
}

// Gets the document's metadata by name and searches it as bytes, the form in which xmpFonts also
// reads a file.
AdobeResult<XMPFonts> illustratorDocumentFonts(ScriptBridge& bridge, const QString& name,
                                               qint32 pid)
{
    AdobeResult<QString> answer =
        runJavaScript(bridge, kIllustratorXMP, {name}, AdobeApp::illustrator, pid);
    if (!answer.ok()) {
        return answer.error();
    }
    return parseXMPFonts(answer.value().toUtf8());
}

AdobeResult<QHash<QString, QString>>
illustratorFamilies(ScriptBridge& bridge, const QStringList& postScriptNames, qint32 pid)
{
    // Nothing to ask, so no event is sent to the program.
    if (postScriptNames.isEmpty()) {
        return QHash<QString, QString>();
    }
    AdobeResult<QString> answer =
        runJavaScript(bridge, kIllustratorFamilies, postScriptNames, AdobeApp::illustrator, pid);
    if (!answer.ok()) {
        return answer.error();
    }
    return parseFamilies(parseRows(answer.value()));
}

// Reads the font list from a document on disk, without the program. A file that cannot be opened
// gives the same empty result as one without a font list.
XMPFonts xmpFonts(const QString& path)
{
    // Only a plain file: a pipe or a device under that name would never end its read.
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const qint64 size = file.size();
    // An empty file cannot be mapped, so it is handled before the attempt.
    if (size <= 0) {
        return parseXMPFonts(QByteArray());
    }
    // Mapping lets the search run over a large document without first copying it into memory. The
    // byte array does not own the bytes, so parsing must be finished before the unmap; the fonts
    // it returns hold their own decoded text.
    if (uchar* mapped = file.map(0, size)) {
        const XMPFonts fonts =
            parseXMPFonts(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size));
        file.unmap(mapped);
        return fonts;
    }
    // Reached when the file cannot be mapped: it is read in full instead.
    return parseXMPFonts(file.readAll());
}

// Translates the bridge's codes; any code not named here becomes unknown, so it is never taken for
// granted.
AutomationPermission determinePermission(ScriptBridge& bridge, qint32 pid, bool askUser)
{
    switch (bridge.determinePermission(pid, askUser)) {
    case ScriptBridge::permissionGranted:
        return AutomationPermission::granted;
    case ScriptBridge::permissionDenied:
        return AutomationPermission::denied;
    case ScriptBridge::permissionWouldAsk:
        return AutomationPermission::notAsked;
    default:
        return AutomationPermission::unknown;
    }
}

// Splits text into rows and columns. Empty lines are dropped, but empty columns stay, so the
// indexes hold: a line of "7", "A" and an empty path still gives three columns.
QList<QStringList> parseRows(const QString& text)
{
    QList<QStringList> rows;
    qsizetype start = 0;
    const auto addLine = [&rows, &text](qsizetype from, qsizetype to) {
        if (to > from) {
            rows.append(text.mid(from, to - from).split(QLatin1Char('\t')));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            continue;
        }
        addLine(start, i);
        // A carriage return with a line feed after it is one break. In "ab\r\nc" the break at 2
        // closes "ab", the index skips to 3, and the next row starts at 4.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
            text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    // The last row has no break after it and would be lost without this call.
    addLine(start, text.size());
    return rows;
}

// Illustrator rows hold path and name, InDesign rows id, name and path. Rows too short to hold a
// name are skipped.
QList<AdobeDocument> parseDocuments(const QList<QStringList>& rows, AdobeApp app)
{
    QList<AdobeDocument> documents;
    for (const QStringList& row : rows) {
        if (row.size() < 2) {
            continue;
        }
        if (app == AdobeApp::illustrator) {
            // Illustrator's rows carry no id, so the path serves as the key when a file exists
            // there; otherwise the name is the key and the path stays unset.
            if (!row[0].isEmpty() && QFileInfo::exists(row[0])) {
                documents.append({row[0], row[1], row[0]});
            } else {
                documents.append({row[1], row[1], std::nullopt});
            }
            continue;
        }
        if (row[0].isEmpty()) {
            continue;
        }
        // An empty column becomes no path at all, so callers need not test for empty text.
        std::optional<QString> path;
        if (row.size() > 2 && !row[2].isEmpty()) {
            path = row[2];
        }
        documents.append({row[0], row[1], path});
    }
    return documents;
}

// The status comes first in the row but last in the font. Any status other than INSTALLED sets the
// installed state to false, the value isStillMissing looks for.
QList<AdobeDocumentFont> parseInDesignFonts(const QList<QStringList>& rows)
{
    QList<AdobeDocumentFont> fonts;
    for (const QStringList& row : rows) {
        if (row.size() >= 4) {
            fonts.append({row[1], row[2], row[3], row[0] == QLatin1String("INSTALLED")});
        }
    }
    return fonts;
}

// If a name comes twice, the later row wins. An empty family is stored as it is, and
// isStillMissingInIllustrator treats it like a missing name.
QHash<QString, QString> parseFamilies(const QList<QStringList>& rows)
{
    QHash<QString, QString> families;
    for (const QStringList& row : rows) {
        if (row.size() >= 2 && !row[0].isEmpty()) {
            families.insert(row[0], row[1]);
        }
    }
    return families;
}

// Looks for the font block with plain text searches, so it works on a whole document file with
// other data around the XML. Only the first block is read.
XMPFonts parseXMPFonts(const QByteArray& bytes)
{
    static const QByteArray open = "<xmpTPg:Fonts>";
    static const QByteArray close = "</xmpTPg:Fonts>";
    const qsizetype start = bytes.indexOf(open);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + open.size();
    const qsizetype end = bytes.indexOf(close, from);
    // The block starts but its end is not there: no fonts are returned, and the second member is
    // true to tell this from a document with no block.
    if (end < 0) {
        return {{}, true};
    }
    // Only the block is decoded as text, not the surrounding bytes.
    const QString list = QString::fromUtf8(bytes.constData() + from, end - from);
    QStringList items = list.split(QStringLiteral("<rdf:li"));
    // The first piece is what stands before the first list item. Two items split into three
    // pieces, and the last two are kept.
    items.removeFirst();
    XMPFonts result;
    for (const QString& item : std::as_const(items)) {
        const QString name = stFntValue(QStringLiteral("fontName"), item);
        if (name.isEmpty()) {
            continue;
        }
        // The metadata does not say whether a font is installed, so that state is left unset
        // instead of guessed.
        result.fonts.append({name, stFntValue(QStringLiteral("fontFamily"), item),
                             stFntValue(QStringLiteral("fontFace"), item), std::nullopt});
    }
    return result;
}

// Reads one property of a list item, which XMP may write either as an element or as an attribute.
// The element form is tried first; if neither is complete, the result is empty.
QString stFntValue(const QString& name, const QString& item)
{
    QString value;
    bool found = false;
    const QString open = QStringLiteral("<stFnt:") + name + QLatin1Char('>');
    const qsizetype start = item.indexOf(open);
    if (start >= 0) {
        const qsizetype from = start + open.size();
        const qsizetype end =
            item.indexOf(QStringLiteral("</stFnt:") + name + QLatin1Char('>'), from);
        if (end >= 0) {
            value = item.mid(from, end - from);
            found = true;
        }
    }
    // Also taken when the element opens but has no closing tag within this item.
    if (!found) {
        const QString attribute = QStringLiteral("stFnt:") + name + QStringLiteral("=\"");
        const qsizetype at = item.indexOf(attribute);
        if (at < 0) {
            return {};
        }
        const qsizetype from = at + attribute.size();
        const qsizetype end = item.indexOf(QLatin1Char('"'), from);
        if (end < 0) {
            return {};
        }
        value = item.mid(from, end - from);
    }
    return decodeXMLEntities(value).trimmed();
}

// Decodes the five named XML entities; numeric references stay as they are.
QString decodeXMLEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&'))) {
        return text;
    }
    QString decoded = text;
    decoded.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    decoded.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    decoded.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    decoded.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // The ampersand must come last. "&amp;lt;" then gives the literal text "&lt;"; decoded first,
    // it would be turned on into "<".
    decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return decoded;
}

} // namespace vantyr::AdobeScripts
