/*
 * Builds the language picker, the two startup switches and the update section, and handles the
 * choices that need more than a stored preference. A chosen language is stored at once but asks
 * for a restart, which is handed to Relaunch. The login switch has already saved its new value
 * when its handler runs, so a failed change of the login entry has to take back both the switch
 * and the preference.
 */
#include "ui/settings/GeneralSettingsContent.h"

#include "basics/Logging.h"
#include "system/Localization.h"
#include "system/LoginItem.h"
#include "system/NotificationCenter.h"
#include "ui/kit/Accessibility.h"
#include "ui/settings/Relaunch.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/UpdateViews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

GeneralSettingsContent::GeneralSettingsContent(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = SettingsWidgets::sectionLayout(this, QStringLiteral("generalSettings"));

    auto* language = new SettingsSectionBox(L("Language"), this);
    SettingsRow* row = language->addRow(false);
    auto* label = new ToneLabel(L("App Language"), ToneLabel::Tone::primary, row);
    row->content()->addWidget(label);
    row->content()->addStretch(1);
    AccessibleRoles::nameComboBoxesByTheirLabels();
    m_language = new QComboBox(row);
    m_language->setObjectName(QStringLiteral("languagePicker"));
    m_language->setAccessibleName(L("App Language"));
    label->setBuddy(m_language);
    // Each language is named in itself, never translated.
    for (AppLanguage lang : allAppLanguages()) {
        // The raw value travels as item data, so languageChosen depends neither on the shown text
        // nor on the position.
        m_language->addItem(lang == AppLanguage::russian ? QStringLiteral("Русский")
                                                         : QStringLiteral("English"),
                            appLanguageRawValue(lang));
    }
    // The position in allAppLanguages() is also the position in the picker, because the loop above
    // adds the items in that order. A language not in the list gives -1, which selects nothing.
    m_language->setCurrentIndex(
        int(allAppLanguages().indexOf(LocalizationManager::shared().currentLanguage())));
    m_language->setFixedWidth(150);
    // Activated comes only from a choice by the user, also of the entry already shown. Setting the
    // index above therefore raises no restart alert.
    connect(m_language, &QComboBox::activated, this, &GeneralSettingsContent::languageChosen);
    row->content()->addWidget(m_language);
    layout->addWidget(language);

    auto* startup = new SettingsSectionBox(L("Startup"), this);
    row = startup->addRow(true);
    m_launchAtLogin = SettingsWidgets::preferenceCheckBox(
        L("Launch Vantyr at login"), QStringLiteral("launchAtLogin"), row,
        [this](bool on) { launchAtLoginChanged(on); });
    row->content()->addWidget(m_launchAtLogin);
    row->content()->addStretch(1);
    row = startup->addRow(false);
    // The preference is written before this callback posts, so a listener that reads it finds the
    // new value.
    m_menuBarIcon = SettingsWidgets::preferenceCheckBox(
        L("Show system tray icon"), QStringLiteral("showMenuBarIcon"), row,
        [](bool) { NotificationCenter::shared().post(Notifications::showMenuBarIconChanged); });
    row->content()->addWidget(m_menuBarIcon);
    row->content()->addStretch(1);
    layout->addWidget(startup);

    m_updates = new UpdatesSettingsSection(this);
    layout->addWidget(m_updates);
}

void GeneralSettingsContent::languageChosen(int index)
{
    const auto language = appLanguageFromRawValue(m_language->itemData(index).toString());
    // An item whose data names no known language changes nothing and shows no alert.
    if (!language) {
        return;
    }
    // Every choice, also of the language in force, stores it and offers the restart.
    LocalizationManager::shared().setCurrentLanguage(*language);
    QWidget* host = window();
    QMessageBox* box = SettingsWidgets::alert(
        host, QStringLiteral("restartAlert"), QMessageBox::Information, L("Restart required"),
        L("Please restart the app to apply language changes."));
    QPushButton* restart = box->addButton(L("Restart Now"), QMessageBox::AcceptRole);
    box->addButton(L("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(restart);
    // Becomes null if the window is destroyed before the click, so that no dangling pointer
    // reaches relaunchApplication.
    QPointer<QWidget> alertParent(host);
    connect(restart, &QPushButton::clicked, box,
            [alertParent] { Relaunch::relaunchApplication(alertParent); });
    box->open();
}

// Runs after preferenceCheckBox has written `on`. If turning on fails, the stored value is already
// true, so the box goes back to unchecked and the preference to false; on success both stay as
// they are.
void GeneralSettingsContent::launchAtLoginChanged(bool on)
{
    const Result<void> result = on ? LoginItem::registerItem() : LoginItem::unregisterItem();
    if (result) {
        return;
    }
    VLOG_ERROR(Logger::app(), "Failed to %s launch at login: %s", on ? "enable" : "disable",
               qUtf8Printable(result.error().message));
    // The switch shows what is true: the entry is as it was.
    {
        // Without the blocker, setChecked would emit toggled and call this method again with the
        // opposite request.
        const QSignalBlocker blocker(m_launchAtLogin);
        m_launchAtLogin->setChecked(!on);
    }
    // The blocked signal also skips the write that normally follows a toggle, so the old value is
    // stored by hand.
    writePreference(QStringLiteral("launchAtLogin"), !on);
    QMessageBox* box = SettingsWidgets::alert(
        window(), QStringLiteral("loginItemFailedAlert"), QMessageBox::Warning,
        on ? L("Couldn't turn on launch at login") : L("Couldn't turn off launch at login"),
        Lf("The autostart entry could not be changed: %@", result.error().message));
    box->addButton(QMessageBox::Ok);
    box->open();
}

} // namespace vantyr
