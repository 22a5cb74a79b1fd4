/*
 * Lists the installed apps that may have fonts activated for them, with a checkbox each, and a
 * last row for other apps. The installed apps and the stored filter are loaded first, the rows are
 * built from them, and the handlers then keep the local state and the stored filter in step. Adobe
 * apps also show an automation permission, which comes through a set of optional callbacks.
 * Ticking a box or a change of permission ends in updateAppRow, which works out from the current
 * state what a row shows.
 */
#include "ui/settings/AutoActivationAppsSection.h"

#include "system/Localization.h"
#include "system/Preferences.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// A fixed 24-pixel square, so that the names line up whatever the size of the picture in it.
QLabel* iconLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* iconLabel(const QPixmap& pixmap, QWidget* parent)
{
    QLabel* label = iconLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

// A symbol of the program's own, 20 points in the 24-point icon column.
QLabel* symbolLabel(const QString& name, QWidget* parent)
{
    QLabel* label = iconLabel(parent);
    Icons::showTinted(label, name, Palette::secondaryLabel, QSize(20, 20));
    return label;
}

// A refused permission and one not yet asked for read the same, since both leave the user
// something to allow.
QString statusText(AutomationPermission permission)
{
    switch (permission) {
    case AutomationPermission::granted:
        return L("Works");
    case AutomationPermission::denied:
    case AutomationPermission::notAsked:
        return L("Needs permission");
    case AutomationPermission::unknown:
        break;
    }
    // Reached for an unknown permission, the state permissionFor gives an Adobe app with no entry.
    return L("You will be asked for permission when you open it");
}

// A checkbox whose label is hidden: the row shows the name, the screen reader reads it here.
QCheckBox* hiddenLabelCheckBox(const QString& accessibleName, QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setAccessibleName(accessibleName);
    box->setToolTip(accessibleName);
    return box;
}

} // namespace

// The order matters: buildRows reads the apps and the filter, and the permission observer updates
// rows that must already exist. Callbacks left empty in the permissions argument are skipped
// wherever they would be called.
AutoActivationAppsSection::AutoActivationAppsSection(bool isOn, QWidget* parent,
                                                     AdobePermissions adobe)
    : SettingsSectionBox(L("Apps"), parent)
    , m_isOn(isOn)
    , m_adobe(std::move(adobe))
{
    setObjectName(QStringLiteral("autoActivationAppsSection"));
    m_apps = AutoActivationApps::installed(
        Preferences::shared().stringValue(QStringLiteral("appLanguage")));
    const AutoActivationAppFilter filter = AutoActivationAppFilter::load();
    m_disabled = filter.disabled;
    m_otherApps = filter.otherApps;
    buildRows();
    setIsOn(isOn);
    if (m_adobe.observe) {
        m_adobe.observe(this, [this] { permissionsChanged(); });
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A permission can be changed in another program while this one is in the background, so
        // it is looked up again when the application becomes active.
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive && m_adobe.refresh) {
                        m_adobe.refresh();
                    }
                });
    }
}

// Decides two things in buildRows: whether the note about Adobe apps appears, and whether the row
// above it gets a divider.
bool AutoActivationAppsSection::hasAdobeApp() const
{
    return std::any_of(m_apps.cbegin(), m_apps.cend(), [](const auto& app) {
        return adobeAppFromBundleID(app.bundleID).has_value();
    });
}

void AutoActivationAppsSection::setIsOn(bool isOn)
{
    m_isOn = isOn;
    // Greys out the contents without touching the checkboxes or the stored filter, so the choices
    // are back as they were when it is turned on again.
    box()->setEnabled(isOn);
}

QCheckBox* AutoActivationAppsSection::checkBoxFor(const QString& bundleID) const
{
    // The lookup returns a copy and adds nothing, so asking for an ID without a row leaves the
    // table unchanged.
    return m_rows.value(bundleID).checkBox;
}

void AutoActivationAppsSection::showEvent(QShowEvent* event)
{
    SettingsSectionBox::showEvent(event);
    // The permission may have changed while the section was hidden, so each showing asks for it
    // again.
    if (m_adobe.refresh) {
        m_adobe.refresh();
    }
}

// No value means that the app is not an Adobe app and has no permission to show. An Adobe app gets
// a value in any case: unknown when its entry or the callback is missing.
std::optional<AutomationPermission>
AutoActivationAppsSection::permissionFor(const QString& bundleID) const
{
    const std::optional<AdobeApp> app = adobeAppFromBundleID(bundleID);
    if (!app) {
        return std::nullopt;
    }
    // Fetched at each call and not kept, so the rows show what the source holds at that moment.
    const QHash<AdobeApp, AutomationPermission> known =
        m_adobe.permissions ? m_adobe.permissions() : QHash<AdobeApp, AutomationPermission>();
    return known.value(*app, AutomationPermission::unknown);
}

void AutoActivationAppsSection::buildRows()
{
    for (const AutoActivationApps::InstalledApp& app : std::as_const(m_apps)) {
        SettingsRow* row = addRow(true);
        row->setObjectName(QStringLiteral("appRow:") + app.bundleID);
        AppRow parts;
        parts.checkBox = hiddenLabelCheckBox(app.name, row);
        parts.checkBox->setObjectName(QStringLiteral("appCheckBox:") + app.bundleID);
        // The filter stores the apps turned off, so an app it has not met before starts out
        // ticked. This is set before toggled is connected and therefore writes nothing.
        parts.checkBox->setChecked(!m_disabled.contains(app.bundleID));
        row->content()->addWidget(parts.checkBox);
        const QIcon icon = AutoActivationApps::icon(app.icon);
        // An app without a usable icon gets a symbol of the same column width. Real icons are
        // rendered for the screen's pixel ratio to stay sharp.
        row->content()->addWidget(
            icon.isNull() ? symbolLabel(QStringLiteral("app.dashed"), row)
                          : iconLabel(icon.pixmap(QSize(24, 24), devicePixelRatioF()), row));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* name = new QLabel(app.name, row);
        // The name comes from the installed app, so it is shown literally even if it contains
        // something like a tag.
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("appName"));
        texts->addWidget(name);
        // Created empty for every app; updateAppRow fills it, and keeps it hidden for apps without
        // a permission.
        parts.status = SettingsWidgets::caption(QString(), row);
        parts.status->setObjectName(QStringLiteral("appStatus"));
        texts->addWidget(parts.status);
        row->content()->addLayout(texts, 1);
        // Apps other than Adobe's get no button, and updateAppRow checks for that before using it.
        if (const std::optional<AdobeApp> adobe = adobeAppFromBundleID(app.bundleID)) {
            parts.allow = new QPushButton(L("Allow"), row);
            parts.allow->setObjectName(QStringLiteral("allowButton"));
            // Several rows may have an "Allow" button, so the spoken name adds the app it belongs
            // to.
            parts.allow->setAccessibleName(L("Allow") + QStringLiteral(" — ") + app.name);
            connect(parts.allow, &QPushButton::clicked, this, [this, app = *adobe] {
                if (m_adobe.request) {
                    m_adobe.request(app);
                }
            });
            row->content()->addWidget(parts.allow);
        }
        const QString id = app.bundleID;
        // The ID is captured by value, as the handler outlives this pass of the loop.
        connect(parts.checkBox, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on) {
                // The local set changes before updateAppRow is called, because that method reads
                // it to decide whether the row counts as on.
                m_disabled.remove(id);
            } else {
                m_disabled.insert(id);
            }
            AutoActivationAppFilter::setEnabled(on, id);
            updateAppRow(id);
        });
        // The table stores a copy of the pointers, so the row goes in once its widgets exist, and
        // before updateAppRow, which looks it up there.
        m_rows.insert(id, parts);
        updateAppRow(id);
    }

    // The divider separates this row from the Adobe note; without the note this is the last row
    // and gets none.
    SettingsRow* other = addRow(hasAdobeApp());
    other->setObjectName(QStringLiteral("otherAppsRow"));
    m_otherAppsBox = hiddenLabelCheckBox(L("Other apps"), other);
    m_otherAppsBox->setObjectName(QStringLiteral("otherAppsCheckBox"));
    // Set before the handler is connected, so showing the stored choice does not save it again.
    m_otherAppsBox->setChecked(m_otherApps);
    connect(m_otherAppsBox, &QCheckBox::toggled, this, [this](bool on) {
        m_otherApps = on;
        AutoActivationAppFilter::setOtherApps(on);
    });
    other->content()->addWidget(m_otherAppsBox);
    other->content()->addWidget(symbolLabel(QStringLiteral("square.grid.2x2"), other));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* title = new QLabel(L("Other apps"), other);
    title->setObjectName(QStringLiteral("otherAppsTitle"));
    texts->addWidget(title);
    QLabel* subtitle = SettingsWidgets::caption(L("Any app that asks Vantyr for a font"), other);
    subtitle->setObjectName(QStringLiteral("otherAppsSubtitle"));
    texts->addWidget(subtitle);
    other->content()->addLayout(texts, 1);
    // The checkbox has no text of its own, so the explanation beside it is passed on to screen
    // readers here.
    m_otherAppsBox->setAccessibleDescription(subtitle->text());

    if (hasAdobeApp()) {
        SettingsRow* noteRow = addRow(false);
        noteRow->setObjectName(QStringLiteral("adobeNoteRow"));
        // clang-format off
        QLabel* note = SettingsWidgets::caption(L("Illustrator and InDesign don't ask for fonts: Vantyr looks at their open documents, which needs the Automation permission. Their missing fonts turn on for all apps until they quit."), noteRow);
        // clang-format on
        note->setObjectName(QStringLiteral("adobeNote"));
        noteRow->content()->addWidget(note, 1);
    }
}

void AutoActivationAppsSection::permissionsChanged()
{
    // Goes through the rows of all apps; those without a permission simply stay as they are. The
    // table is not altered during the loop, since updateAppRow works on a copy of the entry.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        updateAppRow(it.key());
    }
}

// Needs an ID that already has a row, since the status label is used without a check. For a ticked
// Adobe app, granted shows "Works" and no button, denied shows "Needs permission" with the button,
// and unknown shows the hint about being asked, without the button. Unticking the app hides both.
void AutoActivationAppsSection::updateAppRow(const QString& bundleID)
{
    const AppRow parts = m_rows.value(bundleID);
    const bool on = !m_disabled.contains(bundleID);
    const std::optional<AutomationPermission> permission = permissionFor(bundleID);
    // Tests whether a permission exists, not which one it is: an unknown permission still shows
    // its text.
    parts.status->setVisible(permission && on);
    if (permission) {
        parts.status->setText(statusText(*permission));
    }
    if (parts.allow) {
        // The button is offered for the two states that statusText describes as needing
        // permission, so text and button go together.
        parts.allow->setVisible(on && permission &&
                                (*permission == AutomationPermission::denied ||
                                 *permission == AutomationPermission::notAsked));
    }
}

} // namespace vantyr
