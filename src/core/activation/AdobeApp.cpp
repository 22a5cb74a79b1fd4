/*
 * Maps the two Adobe programs to their bundle identifiers and display names, and the automation
 * permission to its stored text, with lookups back. Both lookups compare against the forward
 * functions, so each spelling stands in one place and the two directions cannot drift apart.
 */
#include "activation/AdobeApp.h"

namespace vantyr {

const QList<AdobeApp>& allAdobeApps()
{
    static const QList<AdobeApp> apps{AdobeApp::illustrator, AdobeApp::indesign};
    return apps;
}

QString bundleID(AdobeApp app)
{
    return app == AdobeApp::illustrator ? QStringLiteral("com.adobe.illustrator")
                                        : QStringLiteral("com.adobe.InDesign");
}

QString displayName(AdobeApp app)
{
    return app == AdobeApp::illustrator ? QStringLiteral("Adobe Illustrator")
                                        : QStringLiteral("Adobe InDesign");
}

QString rawValue(AutomationPermission permission)
{
    switch (permission) {
    case AutomationPermission::granted:
        return QStringLiteral("granted");
    case AutomationPermission::denied:
        return QStringLiteral("denied");
    case AutomationPermission::notAsked:
        return QStringLiteral("notAsked");
    case AutomationPermission::unknown:
        break;
    }
    // Reached for unknown, which leaves the switch by its break.
    return QStringLiteral("unknown");
}

std::optional<AutomationPermission> automationPermissionFromRawValue(const QString& text)
{
    // A new enumerator has to join this list too, or its stored text would read back as nothing.
    for (const AutomationPermission permission :
         {AutomationPermission::granted, AutomationPermission::denied,
          AutomationPermission::notAsked, AutomationPermission::unknown}) {
        if (rawValue(permission) == text) {
            return permission;
        }
    }
    return std::nullopt;
}

std::optional<AdobeApp> adobeAppFromBundleID(const QString& id)
{
    for (const AdobeApp app : allAdobeApps()) {
        if (bundleID(app) == id) {
            return app;
        }
    }
    return std::nullopt;
}

} // namespace vantyr
