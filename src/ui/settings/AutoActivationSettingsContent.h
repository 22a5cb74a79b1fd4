#pragma once

#include "autoactivation/AutoActivationEvent.h"
#include "basics/Result.h"
#include "ui/settings/AutoActivationAppsSection.h"
#include "ui/settings/SettingsContainers.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;

namespace vantyr {

class AutoActivationService;

// The Auto-Activation section of the settings: the switch (the preference "autoActivation",
// handed on to the service), what the feature does, the offer to start at login while it is on,
// the "Apps" box and the list of recent auto-activations, as three boxes one below the other.
class AutoActivationSettingsContent : public QWidget {
    Q_OBJECT
public:
    enum class LoginStatus { enabled, requiresApproval, notRegistered };
    // The login item: how the section registers the program and reads its state.
    struct LoginItemAccess {
        std::function<Result<void>()> registerItem;
        std::function<LoginStatus()> status;
        // Shows the system's own settings of login items, where there are any.
        std::function<void()> openSettings;
    };
    // The autostart entry that the General section writes too.
    static LoginItemAccess autostartLoginItem();
    // The permissions of the program's Adobe document watcher.
    static AutoActivationAppsSection::AdobePermissions adobeWatcher();

    explicit AutoActivationSettingsContent(
        QWidget* parent = nullptr, LoginItemAccess loginItem = autostartLoginItem(),
        AutoActivationAppsSection::AdobePermissions adobe = adobeWatcher());

    bool showsLoginRow() const;
    QCheckBox* toggle() const { return m_toggle; }
    QPushButton* launchAtLoginButton() const { return m_launchButton; }
    AutoActivationAppsSection* appsSection() const { return m_apps; }
    SettingsSectionBox* recentBox() const { return m_recentBox; }
    // The alert of a failed registration while it shows.
    QMessageBox* loginItemAlert() const { return m_alert; }
    std::optional<QString> loginItemError() const { return m_loginItemError; }

    // The time an event shows: "HH:mm" today, else "dd.MM HH:mm".
    static QString timeText(const QDateTime& date,
                            const QDateTime& now = QDateTime::currentDateTime());

protected:
    void showEvent(QShowEvent* event) override;

private:
    void autoActivationChanged(bool on);
    void launchAtLogin();
    void refreshOpensAtLogin();
    void updateLoginRow();
    void rebuildRecent();
    void updateTexts();

    AutoActivationService& m_service;
    LoginItemAccess m_loginItem;
    bool m_opensAtLogin = false;
    std::optional<QString> m_loginItemError;

    SettingsRow* m_toggleRow = nullptr;
    SettingsRow* m_loginRow = nullptr;
    QCheckBox* m_toggle = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_launchButton = nullptr;
    AutoActivationAppsSection* m_apps = nullptr;
    SettingsSectionBox* m_recentBox = nullptr;
    QList<SettingsRow*> m_recentRows;
    QPointer<QMessageBox> m_alert;
};

} // namespace vantyr
