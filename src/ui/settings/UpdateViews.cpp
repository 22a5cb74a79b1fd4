/*
 * Shows the state of the update check in three places that share UpdateService: a dialog, a
 * settings section and a badge in the sidebar. The section's button and a click on the badge both
 * call UpdateCheckWindow::checkForUpdates(), which reuses the open dialog or creates one. The
 * service's userCheckFinished signal then moves the dialog from checking to its outcome, and
 * closing it ends the session through done(). The section and the badge follow the service's
 * signals, so they need no word from the dialog.
 */
#include "ui/settings/UpdateViews.h"

#include "system/Localization.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// Holds the one dialog that checkForUpdates() opens. The QPointer turns null by itself when the
// dialog is deleted on close, and returning a reference lets the caller store a new one.
QPointer<UpdateCheckWindow>& openWindow()
{
    static QPointer<UpdateCheckWindow> window;
    return window;
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? QString(QChar(0x2014)) : text;
}

} // namespace

// ---- UpdateCheckWindow ----

UpdateCheckWindow::UpdateCheckWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(L("Software Update"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 16);
    root->setSpacing(16);
    m_icon = new QLabel(this);
    m_icon->setPixmap(Icons::appIcon().pixmap(QSize(64, 64), devicePixelRatioF()));
    m_icon->setFixedSize(64, 64);
    m_icon->setAccessibleName(QStringLiteral("Vantyr"));
    root->addWidget(m_icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("updateTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    m_title->setFont(bold);
    column->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_note = new ToneLabel(QString(), ToneLabel::Tone::secondary, this);
    m_note->setObjectName(QStringLiteral("updateNote"));
    m_note->setFont(SettingsStyle::captionFont());
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    // An empty range makes the bar show a busy animation, since the length of a check is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(L("Checking for updates…"));
    column->addWidget(m_progress);
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_secondary = new QPushButton(this);
    m_secondary->setObjectName(QStringLiteral("updateSecondaryButton"));
    buttons->addWidget(m_secondary);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("updatePrimaryButton"));
    m_primary->setDefault(true);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);
    root->addLayout(column, 1);
    // With the width fixed, the adjustSize() calls after a change of text alter the height alone.
    setFixedWidth(460);

    connect(m_secondary, &QPushButton::clicked, this, &QDialog::reject);
    // The button has two meanings: in the available state it opens the release page, otherwise it
    // just closes. The state is tested too, because m_item may still hold an earlier find when a
    // later outcome has none.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_state == State::available && m_item) {
            if (!UpdateService::shared().openUpdatePage(*m_item)) {
                // The dialog stays open so the message can be read and the button tried again.
                m_note->setText(L("The release page could not be opened."));
                return;
            }
        }
        accept();
    });
    // Connected for the dialog's whole life, so a check started again in the same window needs no
    // new connection.
    connect(&UpdateService::shared(), &UpdateService::userCheckFinished, this,
            &UpdateCheckWindow::showOutcome);
}

UpdateCheckWindow::~UpdateCheckWindow() = default;

UpdateCheckWindow* UpdateCheckWindow::existing()
{
    return openWindow();
}

// Brings up the dialog in one of three ways: with an update already found, with the check that is
// still running, or with a new check. A second call during a check just raises the window.
UpdateCheckWindow* UpdateCheckWindow::checkForUpdates()
{
    UpdateService& service = UpdateService::shared();
    UpdateCheckWindow* window = openWindow();
    if (!window) {
        window = new UpdateCheckWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        openWindow() = window;
        // Placed on creation only, so a reused window stays where the user moved it. It is centred
        // across the screen with its top a quarter of the way down: an available height of 1040
        // starting at 0 puts it at 260.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window->sizeHint());
            frame.moveCenter(screen->availableGeometry().center());
            frame.moveTop(screen->availableGeometry().top() +
                          screen->availableGeometry().height() / 4);
            window->move(frame.topLeft());
        }
    }
    if (service.availableVersion() && service.foundUpdate()) {
        // What the schedule found is shown as it is: no second trip to the feed.
        UpdateService::Outcome found;
        found.kind = UpdateService::Outcome::Kind::updateAvailable;
        found.item = service.foundUpdate();
        // If a release is known, the outcome is made up here and shown by the same code as a real
        // one. Both values are tested because showOutcome() reads the item without checking it.
        window->showOutcome(found);
    } else if (!(window->state() == State::checking && service.isChecking())) {
        // The window changes first. If the service answered during the call, a later
        // showChecking() would wipe out the outcome.
        window->showChecking();
        service.checkForUpdates();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void UpdateCheckWindow::setTexts(const QString& title, const QString& message, const QString& note)
{
    m_title->setText(title);
    m_message->setText(message);
    // Empty lines are hidden, not just blanked, so they take up no room in the column.
    m_message->setVisible(!message.isEmpty());
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    setAccessibleName(title);
    setAccessibleDescription(message);
}

QString UpdateCheckWindow::titleText() const
{
    return m_title->text();
}

QString UpdateCheckWindow::messageText() const
{
    return m_message->text();
}

void UpdateCheckWindow::showChecking()
{
    m_state = State::checking;
    // Drops the release from an earlier outcome, so the dialog holds none while the answer is
    // open.
    m_item.reset();
    setTexts(L("Checking for updates…"), QString());
    m_progress->show();
    m_primary->hide();
    m_secondary->setText(L("Cancel"));
    m_secondary->show();
    adjustSize();
}

// Leaves the checking state whatever the outcome, which also tells done() that there is no check
// left to cancel. An outcome of kind updateAvailable must carry an item.
void UpdateCheckWindow::showOutcome(const UpdateService::Outcome& outcome)
{
    m_progress->hide();
    m_primary->show();
    const QString current = UpdateService::shared().currentVersion();
    switch (outcome.kind) {
    case UpdateService::Outcome::Kind::upToDate:
        m_state = State::upToDate;
        setTexts(L("You’re up to date!"),
                 Lf("Vantyr %@ is the newest version available.", orDash(current)));
        m_primary->setText(L("OK"));
        // With nothing to decide, one button is enough; showChecking() or an available update
        // brings the second back.
        m_secondary->hide();
        break;
    case UpdateService::Outcome::Kind::updateAvailable:
        m_state = State::available;
        m_item = outcome.item;
        setTexts(L("A new version of Vantyr is available!"),
                 Lf("Vantyr %@ is available. You have %@.", outcome.item->displayVersion,
                    orDash(current)),
                 // clang-format off
                 L("Vantyr never downloads or installs anything by itself: the release page tells how to get the new version."));
        // clang-format on
        m_primary->setText(L("Open Release Page"));
        m_secondary->setText(L("Remind Me Later"));
        m_secondary->show();
        break;
    case UpdateService::Outcome::Kind::failed:
        m_state = State::failed;
        // clang-format off
        setTexts(L("Couldn't check for updates"),
                 L("The update information could not be read. Check your connection and try again later."));
        // clang-format on
        m_primary->setText(L("OK"));
        m_secondary->hide();
        break;
    }
    adjustSize();
}

// Accepting, rejecting, Escape and closing the window all end here, so the service is told once in
// one place. A running check is cancelled first, and the base class closes the dialog last.
void UpdateCheckWindow::done(int result)
{
    UpdateService& service = UpdateService::shared();
    if (m_state == State::checking) {
        service.cancelCheck();
    }
    service.finishUpdateSession();
    QDialog::done(result);
}

// ---- UpdatesSettingsSection ----

UpdatesSettingsSection::UpdatesSettingsSection(QWidget* parent)
    : SettingsSectionBox(L("Updates"), parent)
{
    setObjectName(QStringLiteral("updatesSettings"));
    UpdateService& service = UpdateService::shared();

    SettingsRow* row = addRow(true);
    m_automatic = new QCheckBox(L("Check for updates automatically"));
    m_automatic->setObjectName(QStringLiteral("automaticUpdateChecksCheckBox"));
    // Read each time the box is built, so a change made elsewhere shows.
    m_automatic->setChecked(service.automaticallyChecksForUpdates());
    connect(m_automatic, &QCheckBox::toggled, this,
            [](bool on) { UpdateService::shared().setAutomaticallyChecksForUpdates(on); });
    // clang-format off
    row->content()->addWidget(SettingsWidgets::withCaption(m_automatic, L("Once a day Vantyr reads which version is the newest and tells you in the sidebar. It never downloads or installs anything by itself."), row), 1);
    // clang-format on

    row = addRow(false);
    m_version = new ToneLabel(versionText(), ToneLabel::Tone::secondary, row);
    m_version->setObjectName(QStringLiteral("versionLabel"));
    row->content()->addWidget(m_version);
    row->content()->addStretch(1);
    m_checkNow = new QPushButton(L("Check Now"), row);
    m_checkNow->setObjectName(QStringLiteral("checkNowButton"));
    // The signal reports changes alone, so the starting state has to be read here.
    m_checkNow->setEnabled(service.canCheckForUpdates());
    connect(&service, &UpdateService::canCheckForUpdatesChanged, m_checkNow, &QWidget::setEnabled);
    connect(m_checkNow, &QPushButton::clicked, this, [] { UpdateCheckWindow::checkForUpdates(); });
    row->content()->addWidget(m_checkNow);
}

QString UpdatesSettingsSection::versionText()
{
    const QCoreApplication* app = QCoreApplication::instance();
    const QString version = QCoreApplication::applicationVersion();
    // The build comes from a property on the application object. Without that object or property
    // it is empty and shown as a dash: version 1.2 alone reads "Version 1.2 (—)".
    const QString build = app ? app->property("buildVersion").toString() : QString();
    return Lf("Version %@ (%@)", orDash(version), orDash(build));
}

// ---- SidebarUpdateBadge ----

SidebarUpdateBadge::SidebarUpdateBadge(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("sidebarUpdateBadge"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [] { UpdateCheckWindow::checkForUpdates(); });
    // follow() reads everything afresh from the service, so one slot serves both a new version and
    // a new language.
    connect(&UpdateService::shared(), &UpdateService::availableVersionChanged, this,
            &SidebarUpdateBadge::follow);
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            &SidebarUpdateBadge::follow);
    // Neither signal fires for a version found before the badge existed, so the first state is
    // fetched by hand.
    follow();
}

QString SidebarUpdateBadge::titleText() const
{
    const auto version = UpdateService::shared().availableVersion();
    return version ? Lf("Version %@ is available", *version) : QString();
}

// The badge is visible exactly while the service has an available version. Its texts are emptied
// when there is none, so no old version is left in the tooltip or for a screen reader.
void SidebarUpdateBadge::follow()
{
    const bool shown = UpdateService::shared().availableVersion().has_value();
    setText(titleText());
    setToolTip(shown ? L("See what’s new") : QString());
    // The whole version, also when the visible title is cut.
    setAccessibleName(titleText());
    setAccessibleDescription(shown ? L("See what’s new") : QString());
    setVisible(shown);
    updateGeometry();
    update();
}

QSize SidebarUpdateBadge::sizeHint() const
{
    // 12 of margin at the sides and 6 above the card, which is 32 high inside 12 of padding.
    return {200, 6 + 12 + 32 + 12};
}

QSize SidebarUpdateBadge::minimumSizeHint() const
{
    // Side margins of 12 + 12, padding 12, the circle 32, then 12 of gap and 12 of padding: 92 in
    // all. That keeps the circle whole and leaves no room for text.
    return {24 + 12 + 32 + 24, sizeHint().height()};
}

void SidebarUpdateBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    // The half pixels put the centre of the 1-wide border in the middle of a pixel, so it is drawn
    // sharp. The rest matches sizeHint(): 12 at the sides, 6 above and nothing below.
    const QRectF card = QRectF(rect()).adjusted(12.5, 6.5, -12.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    p.fillPath(shape, dark ? QColor(35, 35, 37) : QColor(255, 255, 255));
    const QColor border = dark ? QColor(68, 68, 70) : QColor(229, 224, 216);
    const QColor accent = Palette::accent(this);
    // Blends the border from its resting colour at 0 to the accent at 1, channel by channel. A red
    // of 229 going to 29 is 179 at a progress of 0.25.
    const double t = m_borderProgress;
    const QColor stroke =
        QColor::fromRgbF(float(border.redF() + (accent.redF() - border.redF()) * t),
                         float(border.greenF() + (accent.greenF() - border.greenF()) * t),
                         float(border.blueF() + (accent.blueF() - border.blueF()) * t));
    p.setPen(QPen(stroke, 1));
    p.drawPath(shape);

    const QRectF circle(card.left() + 12, card.top() + 12, 32, 32);
    // No pen, or the circle would get the card's border stroke around it.
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(circle);
    const QPixmap arrow =
        Icons::tinted(QStringLiteral("arrow.down"), Qt::white, QSize(16, 16), devicePixelRatioF());
    // Half of the 16-wide arrow is 8, which centres it in the circle.
    p.drawPixmap(QPointF(circle.center().x() - 8, circle.center().y() - 8), arrow);

    const double textLeft = circle.right() + 12;
    // What is left between the circle and the right padding. At the hinted width of 200 the card
    // ends at 187.5 and the text starts at 68.5, which leaves 107.
    const double textWidth = card.right() - 12 - textLeft;
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    QFont caption = SettingsStyle::captionFont();
    caption.setWeight(QFont::Medium);
    const QFontMetricsF hm(headline);
    const QFontMetricsF cm(caption);
    // Both lines are centred on the circle as one block. With heights of 18 and 14 the block is
    // 34: it starts 17 above the centre, and the caption begins 20 further down.
    const double block = hm.height() + 2 + cm.height();
    const double top = circle.center().y() - block / 2;
    p.setFont(headline);
    p.setPen(Palette::label(this));
    // The title is cut to the width with an ellipsis; follow() puts the whole text in the
    // accessible name.
    p.drawText(QRectF(textLeft, top, textWidth, hm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               hm.elidedText(titleText(), Qt::ElideRight, textWidth));
    p.setFont(caption);
    p.setPen(Palette::secondaryLabel(this));
    p.drawText(QRectF(textLeft, top + hm.height() + 2, textWidth, cm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               cm.elidedText(L("See what’s new"), Qt::ElideRight, textWidth));
}

void SidebarUpdateBadge::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void SidebarUpdateBadge::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void SidebarUpdateBadge::setHovered(bool hovered)
{
    // A repeated enter or leave must not start the animation again.
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    // Starts from the current progress, not from 0 or 1, so leaving halfway fades back from the
    // colour on screen without a jump.
    Motion::animate(this, "updateBadgeBorder", m_borderProgress, hovered ? 1.0 : 0.0, 150,
                    Motion::easeInOut(), [this](double v) {
                        // paintEvent() reads this value, so each step has to be stored before the
                        // repaint is asked for.
                        m_borderProgress = v;
                        update();
                    });
}

} // namespace vantyr
