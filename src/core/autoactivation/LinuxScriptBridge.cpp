/*
 * Answers the bridge's queries with constants and asks the system nothing: process lookups come
 * back empty, while sending and the permission query both yield processNotFound, the status for a
 * process that is gone or never ran.
 */
#include "autoactivation/LinuxScriptBridge.h"

#include "basics/Logging.h"

namespace vantyr {

QList<ScriptableApplication> LinuxScriptBridge::runningApplications(const QString&) const
{
    return {};
}

std::optional<ScriptableApplication> LinuxScriptBridge::application(qint32) const
{
    return std::nullopt;
}

std::optional<ScriptableApplication> LinuxScriptBridge::frontmostApplication() const
{
    return std::nullopt;
}

Result<ScriptValue> LinuxScriptBridge::send(const ScriptEvent&, int)
{
    return Error{processNotFound, QStringLiteral("application not running")};
}

int LinuxScriptBridge::determinePermission(qint32, bool)
{
    return processNotFound;
}

void LinuxScriptBridge::openAutomationSettings()
{
    VLOG_INFO(Logger::activation(),
              "Auto-activation (Adobe): there are no Automation settings on this system");
}

QString LinuxScriptBridge::unavailableReason() const
{
    // Must not be empty: the base class returns an empty text where applications can be reached.
    return QStringLiteral("Adobe Illustrator and Adobe InDesign are not running (they have no "
                          "version for this system)");
}

} // namespace vantyr
