#pragma once

#include "autoactivation/ScriptBridge.h"

namespace vantyr {

// The bridge on this system: Illustrator and InDesign have no Linux version, so no process of
// theirs is ever running or in front, every event ends as "application not running", and there
// is no place where the user would grant the permission.
class LinuxScriptBridge : public ScriptBridge {
    Q_OBJECT
public:
    using ScriptBridge::ScriptBridge;

    QList<ScriptableApplication> runningApplications(const QString& bundleID) const override;
    std::optional<ScriptableApplication> application(qint32 pid) const override;
    std::optional<ScriptableApplication> frontmostApplication() const override;
    Result<ScriptValue> send(const ScriptEvent& event, int timeoutMs) override;
    int determinePermission(qint32 pid, bool askUser) override;
    void openAutomationSettings() override;
    QString unavailableReason() const override;
};

} // namespace vantyr
