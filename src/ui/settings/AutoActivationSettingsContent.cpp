/*
 * Lays out the auto-activation settings and keeps them in step with the service and the login
 * item. The checkbox, the service's availability and a stored login state are read by small update
 * functions, which run on the service's signals, on a click and when the widget is shown. The
 * login state has to be refreshed before the login row is updated, since the row is decided from
 * the stored value. The login item and the Adobe watcher are reached through sets of functions
 * handed to the constructor. The list of recent events is thrown away and built anew on each
 * change.
 */
#include "ui/settings/AutoActivationSettingsContent.h"

#include "autoactivation/AdobeAutoActivation.h"
#include "autoactivation/AutoActivationService.h"
#include "basics/Logging.h"
#include "system/Localization.h"
#include "system/LoginItem.h"
#include "system/Preferences.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// Set to true here only after the registration has succeeded; a failure leaves the stored value as
// it was.
const QString kLaunchAtLogin = QStringLiteral("launchAtLogin");

// One line of text that shortens itself to its width, keeping the part `mode` says.
class ElidedLabel : public QLabel {
public:
    // The cut made here uses the width the label has before any layout, so it is provisional;
    // resizeEvent repeats it with the real one.
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
        : QLabel(parent)
        , m_fullText(text)
        , m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        // The width hint is ignored because it follows the shortened text: otherwise each cut
        // would change the hint and with it the layout that decides the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(24);
        // Screen readers get the whole text even while the label shows a shortened one.
        setAccessibleName(text);
        elide();
    }
    QString fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // Starts from the full text each time, so a label that grows wider gets its letters back.
        const QString shown = fontMetrics().elidedText(m_fullText, m_mode, width());
        setText(shown);
        // The tooltip appears only when something was cut off; an empty string removes an earlier
        // one.
        setToolTip(shown == m_fullText ? QString() : m_fullText);
    }

    QString m_fullText;
    Qt::TextElideMode m_mode;
};

// One event in its row: the program's icon, the font and the program, the time at the trailing
// edge.
void fillEventRow(SettingsRow* row, const AutoActivationEvent& event)
{
    row->setObjectName(QStringLiteral("eventRow"));
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("eventIcon"));
    icon->setFixedSize(24, 24);
    icon->setAlignment(Qt::AlignCenter);
    // An event may come without an icon; a tinted symbol of the same 24 by 24 size then keeps the
    // texts of all rows aligned.
    if (event.appIcon.isNull()) {
        Icons::showTinted(icon, QStringLiteral("app.dashed"), Palette::secondaryLabel,
                          QSize(24, 24));
    } else {
        // Passing the pixel ratio keeps the icon sharp: at a ratio of 2 the 24 by 24 square is
        // asked for with 48 by 48 pixels.
        icon->setPixmap(event.appIcon.pixmap(QSize(24, 24), row->devicePixelRatioF()));
    }
    row->content()->addWidget(icon);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    // In the label colour: the settings' own middle-shortened label is a secondary text.
    auto* font = new ElidedLabel(event.fontName, Qt::ElideMiddle, row);
    font->setObjectName(QStringLiteral("eventFont"));
    texts->addWidget(font);
    const QString appText =
        event.isTemporary ? Lf("%@ · temporarily", event.appName) : event.appName;
    auto* app = new ElidedLabel(appText, Qt::ElideRight, row);
    app->setObjectName(QStringLiteral("eventApp"));
    app->setFont(SettingsStyle::captionFont());
    Palette::pin(app, {QPalette::WindowText}, Palette::secondaryLabel);
    texts->addWidget(app);
    // The stretch gives the texts all the spare width. They need it, as both labels ignore their
    // own width hints, while the time keeps its fixed size.
    row->content()->addLayout(texts, 1);

    // Interface fonts draw their digits at one width already; Qt here cannot ask for it.
    auto* time = new ToneLabel(
        AutoActivationSettingsContent::timeText(event.date.toQDateTime().toLocalTime()),
        ToneLabel::Tone::secondary, row);
    time->setFont(SettingsStyle::captionFont());
    time->setObjectName(QStringLiteral("eventTime"));
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->content()->addWidget(time);
    // The row reads as one phrase, with the uncut texts, for example "Font, App, 09:05".
    row->setAccessibleName(event.fontName + QStringLiteral(", ") + appText + QStringLiteral(", ") +
                           time->text());
}

} // namespace

// Knows only two of the three states: requiresApproval is never reported here, so launchAtLogin()
// does not get as far as openSettings with this access.
AutoActivationSettingsContent::LoginItemAccess AutoActivationSettingsContent::autostartLoginItem()
{
    LoginItemAccess item;
    item.registerItem = [] { return LoginItem::registerItem(); };
    item.status = [] {
        return LoginItem::isRegistered() ? LoginStatus::enabled : LoginStatus::notRegistered;
    };
    // Freedesktop sessions have no approval step to show.
    item.openSettings = [] {};
    return item;
}

// Each function fetches the shared watcher when it is called, so putting the set together does not
// touch the watcher yet.
AutoActivationAppsSection::AdobePermissions AutoActivationSettingsContent::adobeWatcher()
{
    AutoActivationAppsSection::AdobePermissions adobe;
    adobe.permissions = [] { return AdobeAutoActivation::shared().permissions(); };
    adobe.refresh = [] { AdobeAutoActivation::shared().refreshPermissions(); };
    adobe.request = [](AdobeApp app) { AdobeAutoActivation::shared().requestPermission(app); };
    adobe.observe = [](QObject* receiver, std::function<void()> changed) {
        // With the receiver as the context object, Qt drops the connection when the receiver is
        // destroyed, and the callback cannot outlive it.
        QObject::connect(&AdobeAutoActivation::shared(), &AdobeAutoActivation::permissionsChanged,
                         receiver, std::move(changed));
    };
    return adobe;
}

AutoActivationSettingsContent::AutoActivationSettingsContent(
    QWidget* parent, LoginItemAccess loginItem, AutoActivationAppsSection::AdobePermissions adobe)
    : QWidget(parent)
    , m_service(AutoActivationService::shared())
    , m_loginItem(std::move(loginItem))
{
    QVBoxLayout* layout =
        SettingsWidgets::sectionLayout(this, QStringLiteral("autoActivationSettings"));

    auto* mainBox = new SettingsSectionBox(L("Auto-Activation"), this);
    mainBox->setObjectName(QStringLiteral("autoActivationBox"));
    m_toggleRow = mainBox->addRow(false);
    m_toggleRow->setObjectName(QStringLiteral("toggleRow"));
    auto* toggleColumn = new QVBoxLayout();
    toggleColumn->setSpacing(4);
    // The callback uses m_apps and m_loginRow, which are still null at this point, so the checkbox
    // must not be toggled before the constructor has made them.
    m_toggle = SettingsWidgets::preferenceCheckBox(L("Activate missing fonts automatically"),
                                                   QStringLiteral("autoActivation"), m_toggleRow,
                                                   [this](bool on) { autoActivationChanged(on); });
    m_toggle->setObjectName(QStringLiteral("autoActivationToggle"));
    toggleColumn->addWidget(m_toggle);
    // Created empty; updateTexts() fills it in at the end of the constructor.
    m_explanation = SettingsWidgets::caption(QString(), m_toggleRow);
    m_explanation->setObjectName(QStringLiteral("autoActivationExplanation"));
    toggleColumn->addWidget(m_explanation);
    m_toggleRow->content()->addLayout(toggleColumn, 1);

    m_loginRow = mainBox->addRow(false);
    m_loginRow->setObjectName(QStringLiteral("loginRow"));
    auto* works =
        new ToneLabel(L("Works while Vantyr is running."), ToneLabel::Tone::secondary, m_loginRow);
    works->setFont(SettingsStyle::captionFont());
    works->setObjectName(QStringLiteral("worksWhileRunning"));
    m_loginRow->content()->addWidget(works, 1);
    m_launchButton = new QPushButton(L("Launch at Login"), m_loginRow);
    m_launchButton->setObjectName(QStringLiteral("launchAtLoginButton"));
    m_launchButton->setAccessibleDescription(works->text());
    m_loginRow->content()->addWidget(m_launchButton);
    layout->addWidget(mainBox);

    // Needs the checkbox to exist already, since the starting state is the tick and the service's
    // availability together.
    m_apps = new AutoActivationAppsSection(m_toggle->isChecked() && m_service.isAvailable(), this,
                                           std::move(adobe));
    layout->addWidget(m_apps);

    m_recentBox = new SettingsSectionBox(L("Recently Activated"), this);
    m_recentBox->setObjectName(QStringLiteral("recentBox"));
    layout->addWidget(m_recentBox);

    connect(m_launchButton, &QPushButton::clicked, this,
            &AutoActivationSettingsContent::launchAtLogin);
    // Availability decides the explanation, the login row and whether the apps box is live, so all
    // three are brought up to date.
    connect(&m_service, &AutoActivationService::isAvailableChanged, this, [this] {
        updateTexts();
        updateLoginRow();
        m_apps->setIsOn(m_toggle->isChecked() && m_service.isAvailable());
    });
    connect(&m_service, &AutoActivationService::recentChanged, this,
            &AutoActivationSettingsContent::rebuildRecent);

    // Comes before updateLoginRow(), which would otherwise decide from the initial value false and
    // offer a login start that may already be set up.
    refreshOpensAtLogin();
    updateTexts();
    updateLoginRow();
    rebuildRecent();
}

// The C locale keeps digits and layout the same in every language. Calendar days are compared, not
// elapsed hours: at 10:00 on 5 March, an event from 09:05 that day gives "09:05", and one from
// 23:50 the evening before gives "04.03 23:50". Both dates must be in the same time zone, which is
// why fillEventRow converts to local time.
QString AutoActivationSettingsContent::timeText(const QDateTime& date, const QDateTime& now)
{
    const bool today = date.date() == now.date();
    return QLocale::c().toString(date,
                                 today ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM HH:mm"));
}

// Reads the stored login state, so the answer is as fresh as the last refreshOpensAtLogin().
bool AutoActivationSettingsContent::showsLoginRow() const
{
    return m_service.isAvailable() && m_toggle->isChecked() && !m_opensAtLogin;
}

// The autostart entry can be changed outside this widget and no signal is connected for it, so its
// state is read again each time the section appears.
void AutoActivationSettingsContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshOpensAtLogin();
    updateLoginRow();
}

void AutoActivationSettingsContent::updateTexts()
{
    const bool available = m_service.isAvailable();
    // Only the enabled state changes and the tick stays, which is why the other functions test
    // availability as well as the checkbox.
    m_toggle->setEnabled(available);
    // clang-format off
    m_explanation->setText(available ? L("A program asks Vantyr for a font from your library — the font turns on by itself until you log out.") : L("Not available on this computer."));
    // clang-format on
    m_toggle->setAccessibleDescription(m_explanation->text());
}

// The login row is worked out from the checkbox itself, not from `on`, so this has to run after
// the tick has changed.
void AutoActivationSettingsContent::autoActivationChanged(bool on)
{
    // The checkbox has stored the preference.
    m_service.setEnabled(on);
    m_apps->setIsOn(on && m_service.isAvailable());
    updateLoginRow();
}

void AutoActivationSettingsContent::refreshOpensAtLogin()
{
    // A missing status function and a registration still waiting for approval both count as not
    // opening at login, so the offer stays.
    m_opensAtLogin = m_loginItem.status && m_loginItem.status() == LoginStatus::enabled;
}

void AutoActivationSettingsContent::updateLoginRow()
{
    const bool shows = showsLoginRow();
    m_loginRow->setVisible(shows);
    // The divider separates the two rows; without the login row it would be a stray line at the
    // bottom of the box.
    m_toggleRow->setShowDivider(shows);
}

void AutoActivationSettingsContent::launchAtLogin()
{
    const Result<void> result =
        m_loginItem.registerItem ? m_loginItem.registerItem() : Result<void>();
    if (result) {
        writePreference(kLaunchAtLogin, true);
    } else {
        VLOG_ERROR(Logger::app(), "Failed to enable launch at login: %s",
                   qUtf8Printable(result.error().message));
        // Kept as long as the alert is up; its finished signal clears it again.
        m_loginItemError = result.error().message;
        QMessageBox* alert = SettingsWidgets::alert(
            window(), QStringLiteral("loginItemErrorAlert"), QMessageBox::Warning,
            L("Couldn't turn on launch at login"), *m_loginItemError);
        alert->addButton(L("OK"), QMessageBox::AcceptRole);
        // The alert deletes itself on closing, and m_alert, a QPointer, then turns null by itself.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, this, [this] { m_loginItemError.reset(); });
        m_alert = alert;
        // Does not block: the steps below run while the alert is still showing.
        alert->open();
    }
    // A registration can go through and still wait for the user's approval, so the state is asked
    // for again and the system's settings are opened if needed.
    if (m_loginItem.status && m_loginItem.status() == LoginStatus::requiresApproval &&
        m_loginItem.openSettings) {
        m_loginItem.openSettings();
    }
    // The real state is read back instead of assumed, so the row goes away only once the login
    // item reports enabled.
    refreshOpensAtLogin();
    updateLoginRow();
}

void AutoActivationSettingsContent::rebuildRecent()
{
    // Rows are rebuilt from the service's signal, never from inside a row.
    qDeleteAll(m_recentRows);
    // qDeleteAll leaves the pointers in the list, so they must go before anything uses it again.
    m_recentRows.clear();
    const QList<AutoActivationEvent>& events = m_service.recent();
    if (events.isEmpty()) {
        SettingsRow* row = m_recentBox->addRow(false);
        row->setObjectName(QStringLiteral("emptyRecentRow"));
        // clang-format off
        ToneLabel* empty = new ToneLabel(L("Nothing yet. Fonts that apps get from Vantyr on their own will appear here."), ToneLabel::Tone::secondary, row);
        // clang-format on
        QFont callout = SettingsStyle::calloutFont();
        callout.setWeight(QFont::Normal);
        empty->setFont(callout);
        empty->setObjectName(QStringLiteral("emptyRecentText"));
        empty->setWordWrap(true);
        row->content()->addWidget(empty, 1);
        // The placeholder is recorded like an event row, so the next rebuild removes it too.
        m_recentRows << row;
        return;
    }
    for (const AutoActivationEvent& event : events) {
        // Every row but the last gets a divider: with ids a, b, c it is a and b. This relies on
        // distinct ids, and last() is valid because the empty list has returned above.
        SettingsRow* row = m_recentBox->addRow(event.id != events.last().id);
        fillEventRow(row, event);
        m_recentRows << row;
    }
}

} // namespace vantyr
