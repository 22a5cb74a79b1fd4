#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace vantyr {

class UpdatesSettingsSection;

// The General section: the interface language (with the offer to restart), launch at login, the
// system tray icon, and the update settings.
class GeneralSettingsContent : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsContent(QWidget* parent = nullptr);

    QComboBox* languagePicker() const { return m_language; }
    QCheckBox* launchAtLoginBox() const { return m_launchAtLogin; }
    QCheckBox* menuBarIconBox() const { return m_menuBarIcon; }
    UpdatesSettingsSection* updates() const { return m_updates; }

private:
    void languageChosen(int index);
    void launchAtLoginChanged(bool on);

    QComboBox* m_language = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    QCheckBox* m_menuBarIcon = nullptr;
    UpdatesSettingsSection* m_updates = nullptr;
};

} // namespace vantyr
