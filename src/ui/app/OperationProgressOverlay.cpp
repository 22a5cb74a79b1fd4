/*
 * Dims the parent widget and centres a rounded card on it that shows how far an operation has
 * come. The constructor builds the card once; each `setProgress` stores the new values, fills the
 * labels and the bar from them, then resizes and recentres the card. An event filter on the parent
 * keeps the layer as large as the parent. Mouse presses, releases, double clicks and wheel turns
 * end here instead of travelling on to the parent.
 */
#include "ui/app/OperationProgressOverlay.h"

#include "system/Localization.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantyr {

namespace {

class Panel : public QWidget {
public:
    explicit Panel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("progressPanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // These insets match the room the constructor adds to the layout's margins; change both
        // together. The widest shadow ring reaches 10 px past the card at the sides and 20 px
        // below, so insets of 20 and 30 keep it from being cut off.
        const QRectF body = QRectF(rect()).adjusted(20, 10, -20, -30);
        // Ten faint layers, shifted 10 px down, add up: near the card they all overlap, further
        // out fewer do, which gives a soft edge without a blur effect.
        for (int i = 10; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(body.adjusted(-i, -i + 10, i, i + 10), 20 + i, 20 + i);
            p.fillPath(shadow, QColor(0, 0, 0, 5));
        }
        QPainterPath path;
        path.addRoundedRect(body, 20, 20);
        const bool dark = Palette::isDark(this);
        p.fillPath(path, dark ? Palette::surfaceDark() : Palette::surfaceLight());
        p.setPen(QPen(dark ? Palette::raisedFillDark() : Palette::raisedFillLight(), 1));
        p.drawPath(path);
    }
};

} // namespace

OperationProgressOverlay::OperationProgressOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("operationProgressOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new Panel(this);
    auto* layout = new QVBoxLayout(m_panel);
    // 24 px of inner margin, plus room around the card for its shadow.
    layout->setContentsMargins(20 + 24, 10 + 24, 20 + 24, 30 + 24);
    layout->setSpacing(16);
    auto* spinner = new Spinner(38, m_panel); // the platform's 32-point spinner scaled by 1.2
    spinner->setObjectName(QStringLiteral("progressSpinner"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    m_title = new QLabel(m_panel);
    m_title->setObjectName(QStringLiteral("progressTitle"));
    QFont headline = m_title->font();
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_title->setAlignment(Qt::AlignHCenter);
    Palette::pin(m_title, {QPalette::WindowText}, Palette::label);
    m_count = new QLabel(m_panel);
    m_count->setObjectName(QStringLiteral("progressCount"));
    // The interface font a step smaller; its digits share one width, so the line keeps still
    // while the count grows. A monospace face would set the words apart from the title.
    QFont subheadline = m_count->font();
    subheadline.setPointSizeF(subheadline.pointSizeF() - 1);
    m_count->setFont(subheadline);
    m_count->setAlignment(Qt::AlignHCenter);
    Palette::pin(m_count, {QPalette::WindowText}, Palette::secondaryLabel);
    texts->addWidget(m_title);
    texts->addWidget(m_count);
    layout->addLayout(texts);
    m_bar = new QProgressBar(m_panel);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(260);
    // Thousandths rather than items, so the bar's range stays the same whatever the total is.
    m_bar->setRange(0, 1000);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    // A child outside a layout does not follow its parent's size, hence the filter. `parent` is
    // used without a check and must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

void OperationProgressOverlay::setProgress(const OperationProgress& progress)
{
    m_progress = progress;
    m_title->setText(titleText());
    m_count->setText(countText());
    // 3 of 8 items give 0.375, so the bar stands at 375 of 1000.
    m_bar->setValue(int(std::lround(barFraction() * 1000)));
    // Resize first: the new texts may change the card's width, and centring uses the final size.
    m_panel->adjustSize();
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

QString OperationProgressOverlay::titleText() const
{
    // Looked up by whoever started the operation; a second lookup would miss.
    return m_progress.title;
}

QString OperationProgressOverlay::countText() const
{
    // The numbers appear as they were given; only the bar's fraction is clamped.
    return Lf("%d of %d", qlonglong(m_progress.current), qlonglong(m_progress.total));
}

double OperationProgressOverlay::barFraction() const
{
    // A total of 0 counts as 1, which avoids dividing by zero: 0 of 0 gives an empty bar. A count
    // past the total, such as 12 of 10, is clamped to a full one.
    const double total = double(std::max<qint64>(m_progress.total, 1));
    return std::clamp(double(m_progress.current) / total, 0.0, 1.0);
}

bool OperationProgressOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
        // Siblings created after the overlay would otherwise lie above it.
        raise();
    }
    // The event is only observed; the parent still handles its own resize.
    return false;
}

void OperationProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Alpha 102 of 255 is 40 % black, so the parent's content shows through.
    p.fillRect(rect(), QColor(0, 0, 0, 102));
}

// Clicks anywhere on the overlay, the card included, end here.
void OperationProgressOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}
void OperationProgressOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
void OperationProgressOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
void OperationProgressOverlay::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event would go on to the parent and could scroll it.
    event->accept();
}

} // namespace vantyr
