#pragma once

#include "autoactivation/AutoActivationEvent.h"
#include "platform/AutostartEntry.h"
#include "platform/Result.h"
#include "ui/settings/AutoActivationAppsSection.h"
#include "ui/settings/AutoActivationSettingsParts.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;

class QPushButton;

namespace vantyr {

class AutoActivationService;

// The auto-activation section of the settings: the switch (the preference "autoActivation",
// handed on to the service), what the feature does, the offer to start at login while it is on,
// the "Apps" box and the list of recent auto-activations. It shows three boxes one below the
// other, which the settings window puts into its scrolling column.
class AutoActivationSettingsContent : public QWidget {
    Q_OBJECT
public:
    // The login item: how the section registers the program and reads its state.
    struct LoginItem {
        std::function<Result<void>()> registerItem;
        std::function<AutostartEntry::Status()> status;
        // Shows the system's own settings of login items, where there are any.
        std::function<void()> openSettings;
    };
    static LoginItem autostartLoginItem();

    explicit AutoActivationSettingsContent(QWidget* parent = nullptr,
                                           LoginItem loginItem = autostartLoginItem(),
                                           AutoActivationAppsSection::AdobePermissions adobe = {});

    bool showsLoginRow() const;
    QCheckBox* toggle() const { return m_toggle; }
    QPushButton* launchAtLoginButton() const { return m_launchButton; }
    AutoActivationAppsSection* appsSection() const { return m_apps; }
    AutoActivationSectionBox* recentBox() const { return m_recentBox; }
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
    LoginItem m_loginItem;
    bool m_opensAtLogin = false;
    std::optional<QString> m_loginItemError;

    AutoActivationSectionBox* m_mainBox = nullptr;
    AutoActivationRow* m_toggleRow = nullptr;
    AutoActivationRow* m_loginRow = nullptr;
    QCheckBox* m_toggle = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_launchButton = nullptr;
    AutoActivationAppsSection* m_apps = nullptr;
    AutoActivationSectionBox* m_recentBox = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace vantyr
