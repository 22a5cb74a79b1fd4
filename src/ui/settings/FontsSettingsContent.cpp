/*
 * Builds two boxes: one with two checkboxes for what happens to fonts at quit and at launch, one
 * with a red button. Each checkbox stores its own preference through preferenceCheckBox, and the
 * first also decides whether the second can be used. The button changes no font itself: it opens a
 * confirmation whose destructive button posts a notification, and the work is left to whoever
 * listens for it.
 */
#include "ui/settings/FontsSettingsContent.h"

#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "ui/kit/Style.h"
#include "ui/settings/SettingsContainers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

FontsSettingsContent::FontsSettingsContent(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = SettingsWidgets::sectionLayout(this, QStringLiteral("fontsSettings"));

    auto* activation = new SettingsSectionBox(L("Font Activation"), this);
    SettingsRow* row = activation->addRow(true);
    // The callback uses m_reactivateOnLaunch, which is still null here. It cannot run yet, because
    // preferenceCheckBox sets the stored state before it connects the toggled signal.
    m_deactivateOnQuit = SettingsWidgets::preferenceCheckBox(
        L("Deactivate all fonts when quitting"), QStringLiteral("deactivateOnQuit"), row,
        [this](bool on) { m_reactivateOnLaunch->setEnabled(on); });
    // clang-format off
    row->content()->addWidget(SettingsWidgets::withCaption(m_deactivateOnQuit, L("Activated fonts will be removed from the system when Vantyr closes"), row), 1);
    // clang-format on
    row = activation->addRow(false);
    m_reactivateOnLaunch = SettingsWidgets::preferenceCheckBox(
        L("Reactivate fonts on next launch"), QStringLiteral("reactivateOnLaunch"), row);
    // Meaningful only while fonts are turned off at quit; its value stays as it is.
    m_reactivateOnLaunch->setEnabled(m_deactivateOnQuit->isChecked());
    row->content()->addWidget(m_reactivateOnLaunch);
    row->content()->addStretch(1);
    layout->addWidget(activation);

    auto* actions = new SettingsSectionBox(L("Actions"), this);
    row = actions->addRow(false);
    m_deactivateAll = new QPushButton(L("Deactivate All Fonts"), row);
    m_deactivateAll->setObjectName(QStringLiteral("deactivateAllButton"));
    // palette() gives a copy, so the red text takes effect only with setPalette below.
    QPalette red = m_deactivateAll->palette();
    red.setColor(QPalette::ButtonText, Palette::destructiveRed());
    m_deactivateAll->setPalette(red);
    connect(m_deactivateAll, &QPushButton::clicked, this,
            &FontsSettingsContent::confirmDeactivateAll);
    row->content()->addWidget(m_deactivateAll);
    row->content()->addStretch(1);
    layout->addWidget(actions);
}

void FontsSettingsContent::confirmDeactivateAll()
{
    // clang-format off
    QMessageBox* box = SettingsWidgets::alert(window(), QStringLiteral("deactivateAllConfirm"), QMessageBox::Warning, L("Deactivate all fonts?"), L("All activated fonts will be removed from the system. You can re-activate them anytime."));
    // clang-format on
    QPushButton* cancel = box->addButton(L("Cancel"), QMessageBox::RejectRole);
    QPushButton* deactivate = box->addButton(L("Deactivate All"), QMessageBox::DestructiveRole);
    // Cancel is both the default and the escape button, so neither Enter nor Escape turns fonts
    // off by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(deactivate, &QPushButton::clicked, box,
            [] { NotificationCenter::shared().post(Notifications::deactivateAllFontsRequested); });
    // open() returns at once; the box deletes itself when it closes, so no pointer to it is kept.
    box->open();
}

} // namespace vantyr
