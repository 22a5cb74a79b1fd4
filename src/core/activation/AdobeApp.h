#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vantyr {

// The two Adobe programs that do not ask for missing fonts themselves: their open documents are
// looked at instead, and the fonts turned on until logout on their behalf.
enum class AdobeApp { illustrator, indesign };

// Whether the Adobe program lets this one look at its documents.
enum class AutomationPermission { granted, denied, notAsked, unknown };
// "granted", "denied", "notAsked", "unknown": the stored form.
QString rawValue(AutomationPermission permission);
// Exactly one of the four stored forms; nothing for any other text.
std::optional<AutomationPermission> automationPermissionFromRawValue(const QString& text);

// In this order.
const QList<AdobeApp>& allAdobeApps();
// "com.adobe.illustrator", "com.adobe.InDesign".
QString bundleID(AdobeApp app);
// "Adobe Illustrator", "Adobe InDesign".
QString displayName(AdobeApp app);
// Exact comparison; any other identifier gives nothing.
std::optional<AdobeApp> adobeAppFromBundleID(const QString& bundleID);

// A font an Adobe document names.
struct AdobeDocumentFont {
    // Empty when unknown.
    QString postScriptName;
    QString family;
    QString style;
    // InDesign says whether it has the font; Illustrator's fonts say nothing.
    std::optional<bool> isInstalled;

    bool operator==(const AdobeDocumentFont&) const = default;
};

// An open document of an Adobe program.
struct AdobeDocument {
    // Its identity across polls: InDesign's document id; for Illustrator the path of its file
    // when one exists there, else its name.
    QString key;
    QString name;
    // The saved file; nothing for a document never saved.
    std::optional<QString> path;

    bool operator==(const AdobeDocument&) const = default;
};

// How a request to an Adobe program failed: the program's or the system's error number and
// text ("" when none came with it).
struct AdobeAutomationError {
    qint64 code = 0;
    QString message;

    bool operator==(const AdobeAutomationError&) const = default;
};

} // namespace vantyr
