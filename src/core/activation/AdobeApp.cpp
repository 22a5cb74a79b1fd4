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
