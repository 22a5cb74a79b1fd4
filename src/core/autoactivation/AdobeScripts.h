#pragma once

#include "activation/AdobeApp.h"
#include "autoactivation/ScriptBridge.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

namespace vantyr {

// A value or the error a request to an Adobe program ended with.
template <typename T> class AdobeResult {
public:
    AdobeResult(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {}
    AdobeResult(AdobeAutomationError error)
        : m_data(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return m_data.index() == 0; }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const AdobeAutomationError& error() const { return std::get<1>(m_data); }

private:
    std::variant<T, AdobeAutomationError> m_data;
};

// The fonts an XMP packet lists. A packet whose font list is opened but never closed is cut
// off or damaged: none of its fonts are taken from it.
struct XMPFonts {
    QList<AdobeDocumentFont> fonts;
    bool isDamaged = false;

    bool operator==(const XMPFonts&) const = default;
};

// Everything this program sends to Illustrator and InDesign and everything it reads from their
// answers: five fixed scripts, whose inputs always travel as the event's script arguments and
// never inside the script text, and one plain event that lists the document names.
//
// The requests block until the reply or the time-out: run them only on the automation queue.
// The parsers are pure.
namespace AdobeScripts {

// The application reports an error of its own with these codes; the others are the system's.
inline constexpr qint64 noSuchObject = -1728;
inline constexpr qint64 notPermitted = -1743;
inline constexpr qint64 wouldNeedConsent = -1744;
// A reply this program cannot read (a result that is not text, an error number that is not a
// number): refused as a failure rather than read as an empty answer.
inline constexpr qint64 unreadableReply = -1700;

// The script texts, byte for byte.
const QString& illustratorDocumentListing();
const QString& inDesignDocumentListing();
const QString& inDesignDocumentFontsScript();
const QString& illustratorXMPScript();
const QString& illustratorFamilyScript();

// Sends the event and reads the reply: its result, or the error the system or the program gave.
AdobeResult<ScriptValue> send(ScriptBridge& bridge, const ScriptEvent& event);
// Runs a script in the program with its arguments; the script's result as text ("" for none).
AdobeResult<QString> runJavaScript(ScriptBridge& bridge, const QString& script,
                                   const QStringList& arguments, AdobeApp app, qint32 pid);
// The names of the open documents (a process without documents answers none).
AdobeResult<QStringList> documentNames(ScriptBridge& bridge, qint32 pid);
AdobeResult<QList<AdobeDocument>> listDocuments(ScriptBridge& bridge, AdobeApp app, qint32 pid);
// The fonts of the InDesign document with this id, with their status.
AdobeResult<QList<AdobeDocumentFont>> inDesignDocumentFonts(ScriptBridge& bridge, const QString& id,
                                                            qint32 pid);
// The fonts Illustrator's metadata of the open document of this name lists.
AdobeResult<XMPFonts> illustratorDocumentFonts(ScriptBridge& bridge, const QString& name,
                                               qint32 pid);
// PostScript name -> the family Illustrator gives the font it has under that name; names it
// does not know are left out. No names: nothing is sent.
AdobeResult<QHash<QString, QString>>
illustratorFamilies(ScriptBridge& bridge, const QStringList& postScriptNames, qint32 pid);
// The fonts the metadata of a saved Illustrator file lists; none when it cannot be read.
XMPFonts xmpFonts(const QString& path);
// Whether this program may send events to the process (the user may be asked with `askUser`).
AutomationPermission determinePermission(ScriptBridge& bridge, qint32 pid, bool askUser);

// Lines (at any kind of line break, empty ones dropped) split at every tab, empty fields kept.
QList<QStringList> parseRows(const QString& text);
QList<AdobeDocument> parseDocuments(const QList<QStringList>& rows, AdobeApp app);
QList<AdobeDocumentFont> parseInDesignFonts(const QList<QStringList>& rows);
QHash<QString, QString> parseFamilies(const QList<QStringList>& rows);
XMPFonts parseXMPFonts(const QByteArray& bytes);
// The value of the stFnt property `name` in one list item, element or attribute form.
QString stFntValue(const QString& name, const QString& item);
QString decodeXMLEntities(const QString& text);

} // namespace AdobeScripts

} // namespace vantyr
