#include "ui/settings/AutoActivationSettingsContent.h"

#include "autoactivation/AutoActivationService.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "platform/Preferences.h"
#include "ui/app/Icons.h"
#include "ui/app/Style.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

namespace {

const QString kAutoActivation = QStringLiteral("autoActivation");
const QString kLaunchAtLogin = QStringLiteral("launchAtLogin");

bool autoActivationPreference()
{
    Preferences& prefs = Preferences::shared();
    return !prefs.contains(kAutoActivation) || prefs.boolValue(kAutoActivation);
}

// One line of text that shortens itself to its width, keeping the part `mode` says.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
        : QLabel(parent)
        , m_fullText(text)
        , m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(24);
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
        const QString shown = fontMetrics().elidedText(m_fullText, m_mode, width());
        setText(shown);
        setToolTip(shown == m_fullText ? QString() : m_fullText);
    }

    QString m_fullText;
    Qt::TextElideMode m_mode;
};

// One event: the program's icon, the font and the program, the time at the trailing edge.
class EventRow : public AutoActivationRow {
public:
    EventRow(const AutoActivationEvent& event, QWidget* parent)
        : AutoActivationRow(parent)
    {
        setObjectName(QStringLiteral("eventRow"));
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("eventIcon"));
        icon->setFixedSize(24, 24);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(event.appIcon.isNull()
                            ? Icons::tinted(QStringLiteral("app.dashed"),
                                            Palette::secondaryLabel(this), QSize(24, 24),
                                            devicePixelRatioF())
                            : event.appIcon.pixmap(QSize(24, 24), devicePixelRatioF()));
        content()->addWidget(icon);

        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* font = new ElidedLabel(event.fontName, Qt::ElideMiddle, this);
        font->setObjectName(QStringLiteral("eventFont"));
        texts->addWidget(font);
        const QString appText =
            event.isTemporary ? Lf("%@ · temporarily", event.appName) : event.appName;
        auto* app = new ElidedLabel(appText, Qt::ElideRight, this);
        app->setObjectName(QStringLiteral("eventApp"));
        app->setFont(SettingsText::caption(this));
        QPalette palette = app->palette();
        palette.setColor(QPalette::WindowText, Palette::secondaryLabel(this));
        app->setPalette(palette);
        texts->addWidget(app);
        content()->addLayout(texts, 1);

        // Interface fonts draw their digits at one width already; Qt here cannot ask for it.
        auto* time = SettingsText::secondaryLabel(
            AutoActivationSettingsContent::timeText(event.date.toQDateTime().toLocalTime()),
            SettingsText::caption(this), this);
        time->setObjectName(QStringLiteral("eventTime"));
        time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        content()->addWidget(time);
        setAccessibleName(event.fontName + QStringLiteral(", ") + appText + QStringLiteral(", ") +
                          time->text());
    }
};

} // namespace

AutoActivationSettingsContent::LoginItem AutoActivationSettingsContent::autostartLoginItem()
{
    LoginItem item;
    item.registerItem = [] { return AutostartEntry::registerEntry(); };
    item.status = [] { return AutostartEntry::status(); };
    // Freedesktop sessions have no approval step to show.
    item.openSettings = [] {};
    return item;
}

AutoActivationSettingsContent::AutoActivationSettingsContent(
    QWidget* parent, LoginItem loginItem, AutoActivationAppsSection::AdobePermissions adobe)
    : QWidget(parent)
    , m_service(AutoActivationService::shared())
    , m_loginItem(std::move(loginItem))
{
    setObjectName(QStringLiteral("autoActivationSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_mainBox = new AutoActivationSectionBox(L("Auto-Activation"), this);
    m_mainBox->setObjectName(QStringLiteral("autoActivationBox"));
    m_toggleRow = new AutoActivationRow(m_mainBox->frame());
    m_toggleRow->setObjectName(QStringLiteral("toggleRow"));
    auto* toggleColumn = new QVBoxLayout();
    toggleColumn->setSpacing(4);
    m_toggle = new QCheckBox(L("Activate missing fonts automatically"), m_toggleRow);
    m_toggle->setObjectName(QStringLiteral("autoActivationToggle"));
    m_toggle->setChecked(autoActivationPreference());
    toggleColumn->addWidget(m_toggle);
    m_explanation =
        SettingsText::secondaryLabel(QString(), SettingsText::caption(this), m_toggleRow);
    m_explanation->setObjectName(QStringLiteral("autoActivationExplanation"));
    m_explanation->setWordWrap(true);
    toggleColumn->addWidget(m_explanation);
    m_toggleRow->content()->addLayout(toggleColumn, 1);
    m_mainBox->addRow(m_toggleRow);

    m_loginRow = new AutoActivationRow(m_mainBox->frame());
    m_loginRow->setObjectName(QStringLiteral("loginRow"));
    QLabel* works = SettingsText::secondaryLabel(L("Works while Vantyr is running."),
                                                 SettingsText::caption(this), m_loginRow);
    works->setObjectName(QStringLiteral("worksWhileRunning"));
    m_loginRow->content()->addWidget(works, 1);
    m_launchButton = new QPushButton(L("Launch at Login"), m_loginRow);
    m_launchButton->setObjectName(QStringLiteral("launchAtLoginButton"));
    m_launchButton->setAccessibleDescription(works->text());
    m_loginRow->content()->addWidget(m_launchButton);
    m_mainBox->addRow(m_loginRow);
    layout->addWidget(m_mainBox);

    m_apps = new AutoActivationAppsSection(m_toggle->isChecked() && m_service.isAvailable(), this,
                                           std::move(adobe));
    layout->addWidget(m_apps);

    m_recentBox = new AutoActivationSectionBox(L("Recently Activated"), this);
    m_recentBox->setObjectName(QStringLiteral("recentBox"));
    layout->addWidget(m_recentBox);

    connect(m_toggle, &QCheckBox::toggled, this,
            &AutoActivationSettingsContent::autoActivationChanged);
    connect(m_launchButton, &QPushButton::clicked, this,
            &AutoActivationSettingsContent::launchAtLogin);
    connect(&m_service, &AutoActivationService::isAvailableChanged, this, [this] {
        updateTexts();
        updateLoginRow();
        m_apps->setIsOn(m_toggle->isChecked() && m_service.isAvailable());
    });
    connect(&m_service, &AutoActivationService::recentChanged, this,
            &AutoActivationSettingsContent::rebuildRecent);

    refreshOpensAtLogin();
    updateTexts();
    updateLoginRow();
    rebuildRecent();
}

QString AutoActivationSettingsContent::timeText(const QDateTime& date, const QDateTime& now)
{
    const bool today = date.date() == now.date();
    return QLocale::c().toString(date,
                                 today ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM HH:mm"));
}

bool AutoActivationSettingsContent::showsLoginRow() const
{
    return m_service.isAvailable() && m_toggle->isChecked() && !m_opensAtLogin;
}

void AutoActivationSettingsContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshOpensAtLogin();
    updateLoginRow();
}

void AutoActivationSettingsContent::updateTexts()
{
    const bool available = m_service.isAvailable();
    m_toggle->setEnabled(available);
    // clang-format off
    m_explanation->setText(available ? L("A program asks Vantyr for a font from your library — the font turns on by itself until you log out.") : L("Not available on this computer."));
    // clang-format on
    m_toggle->setAccessibleDescription(m_explanation->text());
}

void AutoActivationSettingsContent::autoActivationChanged(bool on)
{
    Preferences::shared().setValue(kAutoActivation, on);
    m_service.setEnabled(on);
    m_apps->setIsOn(on && m_service.isAvailable());
    updateLoginRow();
}

void AutoActivationSettingsContent::refreshOpensAtLogin()
{
    m_opensAtLogin = m_loginItem.status && m_loginItem.status() == AutostartEntry::Status::enabled;
}

void AutoActivationSettingsContent::updateLoginRow()
{
    const bool shows = showsLoginRow();
    m_loginRow->setVisible(shows);
    m_toggleRow->setShowDivider(shows);
}

void AutoActivationSettingsContent::launchAtLogin()
{
    const Result<void> result =
        m_loginItem.registerItem ? m_loginItem.registerItem() : Result<void>();
    if (result) {
        Preferences::shared().setValue(kLaunchAtLogin, true);
    } else {
        VLOG_ERROR(Logger::app(), "Failed to enable launch at login: %s",
                   qUtf8Printable(result.error().message));
        m_loginItemError = result.error().message;
        auto* alert = new QMessageBox(this);
        alert->setIcon(QMessageBox::Warning);
        alert->setWindowTitle(L("Couldn't turn on launch at login"));
        alert->setText(L("Couldn't turn on launch at login"));
        alert->setInformativeText(*m_loginItemError);
        alert->setObjectName(QStringLiteral("loginItemErrorAlert"));
        alert->addButton(L("OK"), QMessageBox::AcceptRole);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, this, [this] { m_loginItemError.reset(); });
        m_alert = alert;
        alert->open();
    }
    if (m_loginItem.status && m_loginItem.status() == AutostartEntry::Status::requiresApproval &&
        m_loginItem.openSettings) {
        m_loginItem.openSettings();
    }
    refreshOpensAtLogin();
    updateLoginRow();
}

void AutoActivationSettingsContent::rebuildRecent()
{
    m_recentBox->clearRows();
    const QList<AutoActivationEvent>& events = m_service.recent();
    if (events.isEmpty()) {
        auto* row = new AutoActivationRow(m_recentBox->frame());
        row->setObjectName(QStringLiteral("emptyRecentRow"));
        // clang-format off
        QLabel* empty = SettingsText::secondaryLabel(L("Nothing yet. Fonts that apps get from Vantyr on their own will appear here."), SettingsText::callout(this), row);
        // clang-format on
        empty->setObjectName(QStringLiteral("emptyRecentText"));
        empty->setWordWrap(true);
        row->content()->addWidget(empty, 1);
        m_recentBox->addRow(row);
        return;
    }
    for (const AutoActivationEvent& event : events) {
        auto* row = new EventRow(event, m_recentBox->frame());
        row->setShowDivider(event.id != events.last().id);
        m_recentBox->addRow(row);
    }
}

} // namespace vantyr
