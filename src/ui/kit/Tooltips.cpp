/*
 * Shows delayed tooltips in one bubble shared by the controls under a content widget. A Tooltip
 * watches its control's events, runs the delay and then hands title, shortcut and the control's
 * frame to the nearest TooltipHost. The host remembers which source published last, places the
 * bubble and fades it through the bubble's "fadeProgress" property, which placing and painting
 * both read. Hiding goes back through withdraw(). Nothing appears unless a host was built on the
 * control or an ancestor.
 */
#include "ui/kit/Tooltips.h"

#include "ui/kit/Style.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantyr {

namespace {
const char* const kHostProperty = "vantyrTooltipHost";
constexpr double kGap = 14;
constexpr double kMargin = 8;
} // namespace

// ---- TooltipHost ----

TooltipHost::TooltipHost(QWidget* content)
    : QObject(content)
    , m_content(content)
{
    content->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_bubble = new TooltipBubble(content);
    m_bubble->hide();
    content->installEventFilter(this);
}

// Walks from the widget itself up through its parents, so the nearest host wins; null when none
// carries one.
TooltipHost* TooltipHost::forWidget(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<TooltipHost*>(w->property(kHostProperty).value<QObject*>())) {
            return host;
        }
    }
    return nullptr;
}

// Centres the bubble on the anchor but keeps it kMargin from both sides. In a container 400 wide,
// a bubble of 100 may centre between 58 and 342, so an anchor centred at 20 gives 58.
double TooltipHost::bubbleCenterX(double containerWidth, double bubbleWidth, const QRectF& anchor)
{
    const double mid = anchor.center().x();
    if (bubbleWidth / 2 <= 0 || containerWidth <= 0) {
        return mid;
    }
    const double lowest = kMargin + bubbleWidth / 2;
    const double highest = containerWidth - kMargin - bubbleWidth / 2;
    // std::clamp needs a low bound that is not above the high one. A bubble of 100 in a container
    // of 100 gives 58 and 42, and is centred at 50 instead.
    if (highest >= lowest) {
        return std::clamp(mid, lowest, highest);
    }
    return containerWidth / 2;
}

// Below is preferred while gap, bubble and margin fit. At height 300, a bubble of 30 under an
// anchor ending at 250 would reach 294, past the limit of 292, and goes above.
bool TooltipHost::showsBelow(double containerHeight, double bubbleHeight, const QRectF& anchor)
{
    if (bubbleHeight <= 0 || containerHeight <= 0) {
        return true;
    }
    return anchor.bottom() + kGap + bubbleHeight <= containerHeight - kMargin;
}

void TooltipHost::publish(const QObject* source, const TooltipData& data)
{
    m_source = source;
    // Read before m_current is overwritten: a tooltip that replaces a current one swaps the
    // content without starting a new fade.
    const bool appearing = !m_current;
    m_current = data;
    m_bubble->setContent(data.title, data.shortcut);
    place();
    if (appearing) {
        // A bubble still fading out comes back from where it is.
        const double from = m_bubble->isVisible() ? fadeProgress() : 0.0;
        m_bubble->show();
        m_bubble->raise();
        Motion::animate(m_bubble, "fade", from, 1.0, 180, Motion::easeOut(), [this](double v) {
            m_bubble->setProperty("fadeProgress", v);
            place();
        });
    }
}

void TooltipHost::withdraw(const QObject* source)
{
    // Only the last publisher may hide the bubble: once control B has taken it over, a late
    // withdrawal from A must not remove B's tooltip.
    if (source != m_source) {
        return;
    }
    m_source = nullptr;
    // Cleared before the fade starts: with reduced motion the callback runs at once, and it hides
    // the bubble only when no tooltip is current. It also makes place() return early, which keeps
    // the fading bubble still.
    m_current.reset();
    // It fades where it stands; the next tooltip takes over the bubble at once.
    Motion::animate(m_bubble, "fade", fadeProgress(), 0.0, 180, Motion::easeOut(),
                    [this](double v) {
                        m_bubble->setProperty("fadeProgress", v);
                        m_bubble->update();
                        if (v <= 0.0 && !m_current) {
                            m_bubble->hide();
                        }
                    });
}

double TooltipHost::fadeProgress() const
{
    const QVariant v = m_bubble->property("fadeProgress");
    return v.isValid() ? v.toDouble() : 1.0;
}

void TooltipHost::place()
{
    if (!m_current || !m_content) {
        return;
    }
    const QSize body = m_bubble->bodySize();
    const double W = m_content->width();
    const double H = m_content->height();
    // The first bubble is placed with the size of the one before (none yet), as measured last.
    const QSizeF size = m_bubbleSize;
    const QRectF& a = m_current->anchor;
    const double cx = bubbleCenterX(W, size.width(), a);
    const bool below = showsBelow(H, size.height(), a);
    const double h = size.height() > 0 ? size.height() : body.height();
    const double cy = below ? a.bottom() + kGap + h / 2 : a.top() - kGap - h / 2;
    m_bubble->setArrow(below ? TooltipBubble::ArrowEdge::top : TooltipBubble::ArrowEdge::bottom,
                       a.center().x() - cx);
    // The arrow sticks out 5.5 px; the widget leaves room for it on both sides and for the
    // arrow's offset beyond the body.
    const double progress = m_bubble->property("fadeProgress").isValid()
                                ? m_bubble->property("fadeProgress").toDouble()
                                : 1.0;
    // Slides 4 px away from the control while fading in: below it, progress 0 starts 4 px too high
    // and 0.5 is 2 px too high.
    const double shift = (1.0 - progress) * (below ? -4.0 : 4.0);
    // Widened equally on both sides so that the body, which paintEvent centres, stays at cx. An
    // arrow offset of -38 gives 46 extra per side, so a body of 100 gets a widget of 192.
    const int extra = int(std::ceil(std::abs(a.center().x() - cx))) + 8;
    const int widgetWidth = body.width() + 2 * extra;
    const int widgetHeight = body.height() + 14;
    m_bubble->setGeometry(int(std::lround(cx - widgetWidth / 2.0)),
                          int(std::lround(cy - widgetHeight / 2.0 + shift)), widgetWidth,
                          widgetHeight);
    m_bubbleSize = QSizeF(body);
    m_bubble->raise();
    m_bubble->update();
}

bool TooltipHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize) {
        place();
    }
    return false;
}

// ---- TooltipBubble ----

TooltipBubble::TooltipBubble(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tooltipBubble"));
    // Mouse events pass through, so a bubble under the pointer does not take the hover from the
    // control and so hide itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

QColor TooltipBubble::fill()
{
    return QColor::fromRgbF(0.13f, 0.13f, 0.14f, 1.0f);
}

void TooltipBubble::setContent(const QString& title, const std::optional<QString>& shortcut)
{
    m_title = title;
    m_shortcut = shortcut;
    update();
}

void TooltipBubble::setArrow(ArrowEdge edge, double offset)
{
    m_edge = edge;
    m_arrowOffset = offset;
}

// Padding is 10 px left and right and 7 px above and below, with 10 px before the shortcut. Texts
// of 60 and 20 in a font 15 px high give 110 x 29. paintEvent lays the text out with the same font
// and paddings, so change them together.
QSize TooltipBubble::bodySize() const
{
    QFont f = font();
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    int w = fm.horizontalAdvance(m_title);
    if (m_shortcut) {
        w += 10 + fm.horizontalAdvance(*m_shortcut);
    }
    return {w + 20, fm.height() + 14};
}

void TooltipBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double progress =
        property("fadeProgress").isValid() ? property("fadeProgress").toDouble() : 1.0;
    p.setOpacity(progress);
    const QSize body = bodySize();
    const QRectF bodyRect((width() - body.width()) / 2.0, (height() - body.height()) / 2.0,
                          body.width(), body.height());
    // Soft shadow: black at 22 %, 3 px down.
    for (int i = 3; i >= 1; --i) {
        // The layers overlap, so the shadow darkens inward. The largest ends 6 px below the body,
        // within the 7 px that place() leaves there.
        QPainterPath shadow;
        shadow.addRoundedRect(bodyRect.adjusted(-i, -i + 3, i, i + 3), 7 + i, 7 + i);
        p.fillPath(shadow, QColor(0, 0, 0, 18));
    }
    QPainterPath path;
    path.addRoundedRect(bodyRect, 7, 7);
    // The arrow: 12 x 6, 5.5 px beyond the body, pointing at the control.
    const double ax = bodyRect.center().x() + m_arrowOffset;
    QPainterPath arrow;
    if (m_edge == ArrowEdge::top) {
        const double base = bodyRect.top() + 0.5;
        arrow.moveTo(ax, base - 6);
        arrow.lineTo(ax + 6, base);
        arrow.lineTo(ax - 6, base);
    } else {
        const double base = bodyRect.bottom() - 0.5;
        arrow.moveTo(ax, base + 6);
        arrow.lineTo(ax - 6, base);
        arrow.lineTo(ax + 6, base);
    }
    arrow.closeSubpath();
    // Filled as one path: drawn separately, the overlap of body and arrow would show while the
    // bubble is half faded.
    p.fillPath(path.united(arrow), fill());

    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QFontMetrics fm(f);
    double x = bodyRect.left() + 10;
    const double baseline = bodyRect.top() + 7 + fm.ascent();
    p.setPen(Qt::white);
    p.drawText(QPointF(x, baseline), m_title);
    if (m_shortcut) {
        x += fm.horizontalAdvance(m_title) + 10;
        QColor c = Qt::white;
        c.setAlphaF(0.55f);
        p.setPen(c);
        p.drawText(QPointF(x, baseline), *m_shortcut);
    }
}

// ---- Tooltip ----

Tooltip* Tooltip::attach(QWidget* control, const QString& title,
                         std::optional<ShortcutAction> action,
                         std::optional<QString> literalShortcut)
{
    return new Tooltip(control, title, action, std::move(literalShortcut));
}

Tooltip::Tooltip(QWidget* control, const QString& title, std::optional<ShortcutAction> action,
                 std::optional<QString> literalShortcut)
    : QObject(control)
    , m_control(control)
    , m_title(title)
    , m_action(action)
    , m_literalShortcut(std::move(literalShortcut))
{
    setObjectName(QStringLiteral("tooltip"));
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(delayMs);
    connect(&m_showTimer, &QTimer::timeout, this, &Tooltip::showNow);
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
}

// A literal text wins over the action's shortcut. The action is looked up on each call, so a
// changed binding shows the next time the tooltip is published.
std::optional<QString> Tooltip::shortcutText() const
{
    if (m_literalShortcut) {
        return m_literalShortcut;
    }
    if (!m_action) {
        return std::nullopt;
    }
    if (const auto s = KeyboardShortcutsManager::shared().activeShortcut(*m_action)) {
        return s->displayString();
    }
    return std::nullopt;
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_control) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        entered();
        break;
    case QEvent::Leave:
        left();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        pressed();
        break;
    case QEvent::Hide:
        disappeared();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (m_visible) {
            showNow();
        }
        break;
    default:
        break;
    }
    return false;
}

void Tooltip::entered()
{
    m_hovered = true;
    m_showTimer.stop();
    if (m_suppressedUntilExit) {
        return;
    }
    m_showTimer.start();
}

void Tooltip::left()
{
    m_hovered = false;
    m_showTimer.stop();
    m_suppressedUntilExit = false;
    setVisible(false);
}

void Tooltip::pressed()
{
    if (m_suppressedUntilExit) {
        return;
    }
    m_showTimer.stop();
    // Stays set until left() or disappeared() clears it, so entered() cannot restart the delay
    // after a press.
    m_suppressedUntilExit = true;
    setVisible(false);
}

void Tooltip::disappeared()
{
    m_showTimer.stop();
    m_hovered = false;
    m_suppressedUntilExit = false;
    setVisible(false);
}

void Tooltip::showNow()
{
    if (!m_hovered) {
        return;
    }
    setVisible(true);
}

void Tooltip::setVisible(bool visible)
{
    m_visible = visible;
    // Looked up on each call, so a tooltip may be attached before its host exists. Without a host
    // only m_visible changes.
    TooltipHost* host = TooltipHost::forWidget(m_control);
    if (!host) {
        return;
    }
    if (!visible) {
        host->withdraw(this);
        return;
    }
    // The host's parent is the content it was built on, which the search found at or above the
    // control, as mapTo requires.
    QWidget* content = qobject_cast<QWidget*>(host->parent());
    const QPoint topLeft = m_control->mapTo(content, QPoint(0, 0));
    host->publish(this, TooltipData{m_title, shortcutText(),
                                    QRectF(QPointF(topLeft), QSizeF(m_control->size()))});
}

} // namespace vantyr
