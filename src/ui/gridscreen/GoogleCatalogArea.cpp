/*
 * Stacks the catalogue's card grid, a centred status and a bottom failure line, and decides when
 * each message shows. Catalogue changes, grid layouts, load answers, language changes and
 * appearances all end in updateStatus, which derives the state from the service's families, the
 * loading flag and the grid's filtered list. Showing the widget requests a load under a fresh
 * token and hiding it drops that token, so a late answer changes nothing. Service errors take a
 * separate path to a label that goes away on a timer or a click.
 */
#include "ui/gridscreen/GoogleCatalogArea.h"

#include "googlefonts/GoogleFontsService.h"
#include "system/Localization.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantyr {

namespace {
constexpr int globeSide = 40;
constexpr int stackSpacing = 8;
constexpr int failureMargin = 16;
} // namespace

// ---- GoogleCatalogStatusView

GoogleCatalogStatusView::GoogleCatalogStatusView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("googleCatalogStatus"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child hidden explicitly does not appear together with its parent, so the view stays away
    // until updateStatus shows it.
    hide();
}

void GoogleCatalogStatusView::setMessage(const QString& message)
{
    if (message != m_message) {
        m_message = message;
        setAccessibleName(message);
        update();
    }
}

QRect GoogleCatalogStatusView::messageRect() const
{
    const QFontMetrics fm = fontMetrics();
    // A pixel either side: an advance rounded down would elide the last letter.
    const int textWidth = std::min(width() - 32, fm.horizontalAdvance(m_message) + 2);
    // Globe, gap and text line are centred as one block. With a text height of 16 the block is 40
    // + 8 + 16 = 64, so in a view 400 high it starts at 168 and the message at 216.
    const int stackHeight = globeSide + stackSpacing + fm.height();
    const int top = (height() - stackHeight) / 2;
    return {(width() - textWidth) / 2, top + globeSide + stackSpacing, textWidth, fm.height()};
}

void GoogleCatalogStatusView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Palette::secondaryLabel(this);
    const QRect text = messageRect();
    // The globe is placed upwards from the message rectangle, so both follow the layout worked out
    // in messageRect.
    painter.drawPixmap(QPointF((width() - globeSide) / 2.0, text.top() - stackSpacing - globeSide),
                       Icons::tinted(QStringLiteral("globe"), secondary,
                                     QSize(globeSide, globeSide), devicePixelRatioF()));
    painter.setPen(secondary);
    painter.setFont(font());
    painter.drawText(text, Qt::AlignCenter,
                     fontMetrics().elidedText(m_message, Qt::ElideRight, text.width()));
}

// ---- GoogleCatalogArea

GoogleCatalogArea::GoogleCatalogArea(FontLibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("googleCatalogArea"));
    setAccessibleName(L("Google Fonts catalog"));
    // Later siblings stack above earlier ones, so this order puts the status over the grid and the
    // failure line over both.
    m_grid = new FontCollectionGrid(model, GridDataMode::google, this);
    m_statusView = new GoogleCatalogStatusView(this);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("googleFailureLine"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setCursor(Qt::PointingHandCursor);
    // The filter gives the label both its click handling and its own painting, without a subclass.
    m_failure->installEventFilter(this);
    m_failure->hide();
    m_failureTimer.setSingleShot(true);
    m_failureTimer.setInterval(failureLineMs);
    connect(&m_failureTimer, &QTimer::timeout, m_failure, &QWidget::hide);

    GoogleFontsService& service = GoogleFontsService::shared();
    connect(&service, &GoogleFontsService::familiesChanged, this, [this] {
        // The grid takes the new catalogue now, so that the status never judges the new
        // catalogue by the old list.
        m_grid->updateFromModel();
        updateStatus();
    });
    connect(&service, &GoogleFontsService::lastErrorChanged, this, &GoogleCatalogArea::showFailure);
    // The grid takes the filtered catalogue after every change of the model; the status follows.
    connect(m_grid, &FontCollectionGrid::cardsLaidOut, this, &GoogleCatalogArea::updateStatus);
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this, [this] {
        setAccessibleName(L("Google Fonts catalog"));
        // Forgetting the status gets updateStatus past its early return, so a message already on
        // screen is set again in the new language.
        m_status = Status::none;
        updateStatus();
    });
    updateStatus();
}

GoogleCatalogArea::~GoogleCatalogArea() = default;

void GoogleCatalogArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every appearance asks again: a catalogue that failed to load is tried once more.
    auto token = std::make_shared<int>(0);
    m_loadToken = token;
    // Set before the request, so that an answer given during the call can still clear it. A
    // catalogue that is already filled never counts as loading.
    m_loading = GoogleFontsService::shared().families().isEmpty();
    ++m_loadRequests;
    std::weak_ptr<int> weakToken = token;
    QPointer<GoogleCatalogArea> self(this);
    GoogleFontsService::shared().loadCatalogIfNeeded([self, weakToken] {
        // The pointer covers an area that has been destroyed, the token one that was hidden or
        // shown again since. The member holds the only lasting reference to the token, so
        // replacing or resetting it expires this one.
        if (!self || weakToken.expired()) {
            return;
        }
        self->m_loading = false;
        self->updateStatus();
    });
    updateStatus();
}

void GoogleCatalogArea::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_loadToken.reset();
    m_loading = false;
}

void GoogleCatalogArea::updateStatus()
{
    Status status = Status::none;
    // An empty catalogue is tested first, because the grid has no fonts then either and the
    // filters would get the blame.
    if (GoogleFontsService::shared().families().isEmpty()) {
        status = m_loading ? Status::loading : Status::loadFailed;
    } else if (m_grid->googleFonts().isEmpty()) {
        status = Status::nothingMatches;
    }
    // Visibility is compared as well as the status, since isVisible is false while a parent is
    // hidden. The same status can therefore pass here again and be signalled again.
    if (status == m_status && m_statusView->isVisible() == (status != Status::none)) {
        return;
    }
    m_status = status;
    switch (status) {
    case Status::none:
        break;
    case Status::loading:
        m_statusView->setMessage(L("Loading the Google Fonts catalog…"));
        break;
    case Status::loadFailed:
        m_statusView->setMessage(L("Couldn't load the Google Fonts catalog."));
        break;
    case Status::nothingMatches:
        m_statusView->setMessage(L("Nothing matches your filters."));
        break;
    }
    m_statusView->setVisible(status != Status::none);
    m_statusView->raise();
    Q_EMIT statusChanged();
}

void GoogleCatalogArea::showFailure()
{
    const std::optional<QString>& error = GoogleFontsService::shared().lastError();
    if (!error || error->isEmpty()) {
        return;
    }
    // The status in the middle already says that the catalogue could not be loaded.
    if (m_status == Status::loadFailed && *error == m_statusView->message()) {
        return;
    }
    m_failure->setText(*error);
    m_failure->setAccessibleName(*error);
    m_failure->show();
    m_failure->raise();
    // The line's width depends on its text, so it is placed after the text is set.
    placeChildren();
    // Starting a running timer restarts it, so a newer failure gets its full time.
    m_failureTimer.start();
}

bool GoogleCatalogArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_failure && event->type() == QEvent::MouseButtonRelease) {
        m_failure->hide();
        m_failureTimer.stop();
        return true;
    }
    // Returning true keeps QLabel from painting, which would draw the text without shortening it.
    if (watched == m_failure && event->type() == QEvent::Paint) {
        QPainter painter(m_failure);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::separator(this), 1));
        painter.setBrush(Palette::textBackground(this));
        const double radius = m_failure->height() / 2.0;
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the label.
        painter.drawRoundedRect(QRectF(m_failure->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                                radius);
        painter.setPen(Palette::label(this));
        painter.drawText(m_failure->rect().adjusted(12, 0, -12, 0), Qt::AlignCenter,
                         m_failure->fontMetrics().elidedText(m_failure->text(), Qt::ElideRight,
                                                             m_failure->width() - 24));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GoogleCatalogArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void GoogleCatalogArea::placeChildren()
{
    m_grid->setGeometry(rect());
    m_statusView->setGeometry(rect());
    const QFontMetrics fm(m_failure->font());
    const int lineHeight = fm.height() + 14;
    // Text 200 wide gives a line of 228 in an area 600 wide, starting at 186. Text 900 wide is
    // held to 568, starting at 16, and gets elided. The 28 added here exceeds the 24 that painting
    // takes off, so text that fits is not cut by rounding.
    const int lineWidth =
        std::min(width() - 2 * failureMargin, fm.horizontalAdvance(m_failure->text()) + 28);
    m_failure->setGeometry((width() - lineWidth) / 2, height() - failureMargin - lineHeight,
                           std::max(0, lineWidth), lineHeight);
}

void GoogleCatalogArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::contentBackground(this));
}

} // namespace vantyr
