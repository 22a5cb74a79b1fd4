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
    QString postScriptName;
    QString family;
    QString style;

    bool operator==(const AdobeDocumentFont&) const = default;
};

} // namespace vantyr
