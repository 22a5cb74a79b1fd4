#pragma once

#include "activation/AdobeApp.h"
#include "autoactivation/AutoActivationAppFilter.h"
#include "ui/settings/SettingsContainers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

class QCheckBox;
class QPushButton;

namespace vantyr {

// The "Apps" box of the auto-activation settings: each known program installed here with a
// checkbox that turns auto-activation off for it, a row for all other programs, and for
// Illustrator and InDesign the state of the Automation permission their document watcher needs.
class AutoActivationAppsSection : public SettingsSectionBox {
    Q_OBJECT
public:
    // What the section needs of the Adobe document watcher. Without one every permission is
    // unknown and nothing is asked.
    struct AdobePermissions {
        std::function<QHash<AdobeApp, AutomationPermission>()> permissions;
        std::function<void()> refresh;
        std::function<void(AdobeApp)> request;
        // Calls `changed` whenever the permissions change, while `receiver` lives.
        std::function<void(QObject* receiver, std::function<void()> changed)> observe;
    };

    explicit AutoActivationAppsSection(bool isOn, QWidget* parent = nullptr,
                                       AdobePermissions adobe = AdobePermissions());

    // The controls are live only while auto-activation is on and available.
    void setIsOn(bool isOn);
    bool isOn() const { return m_isOn; }
    // Redraws the permission states (the watcher calls it when they change).
    void permissionsChanged();

    const QList<AutoActivationApps::InstalledApp>& apps() const { return m_apps; }
    bool hasAdobeApp() const;
    QCheckBox* checkBoxFor(const QString& bundleID) const;
    QCheckBox* otherAppsCheckBox() const { return m_otherAppsBox; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildRows();
    std::optional<AutomationPermission> permissionFor(const QString& bundleID) const;
    void updateAppRow(const QString& bundleID);

    struct AppRow {
        QCheckBox* checkBox = nullptr;
        QLabel* status = nullptr;
        QPushButton* allow = nullptr;
    };

    bool m_isOn;
    AdobePermissions m_adobe;
    QList<AutoActivationApps::InstalledApp> m_apps;
    QSet<QString> m_disabled;
    bool m_otherApps = true;
    QHash<QString, AppRow> m_rows;
    QCheckBox* m_otherAppsBox = nullptr;
};

} // namespace vantyr
