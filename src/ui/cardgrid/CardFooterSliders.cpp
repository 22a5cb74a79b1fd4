/*
 * Turns mouse, wheel and key input on the footer's sliders into value changes framed by a begin
 * and a commit, and paints the sliders and the chips. The handlers of the shared base open an
 * edit, then call handlePointer, stepBy or jumpToEnd; both sliders lead these into one setter that
 * bounds the value, repaints, tells screen readers and calls the owner. The edit has to open
 * before the value moves, so that onBegin still finds the old value. A pointer edit ends with the
 * button's release, a wheel edit after a quiet time, a key edit with the key's release or the loss
 * of focus.
 */
#include "ui/cardgrid/CardFooterSliders.h"

#include "ui/cardgrid/GridAccessibility.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>
#include <optional>

namespace vantyr {

namespace {
QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// Rounds halves away from zero (std::round does), as the footer's snapping wants.
double roundAway(double v)
{
    return std::round(v);
}
} // namespace

QColor FooterPalette::label(const QWidget* w)
{
    return Palette::isDark(w) ? rgb(152, 152, 159) : rgb(110, 110, 110);
}

QColor FooterPalette::chipFill(const QWidget* w)
{
    return Palette::isDark(w) ? rgb(58, 58, 60) : rgb(245, 245, 245);
}

QColor FooterPalette::track(const QWidget* w)
{
    return Palette::trackGray(w);
}

QColor FooterPalette::tick(const QWidget* w)
{
    return Palette::tickGray(w);
}

// Walks from the widget itself up through its parents and takes the first "footerOpacity" property
// it meets, so one property set on an ancestor fades everything painted inside it. The nearest one
// wins; the values are not multiplied.
double footerOpacity(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property("footerOpacity");
        if (v.isValid()) {
            return v.toDouble();
        }
    }
    return 1.0;
}

// ---- SliderEdit

void SliderEdit::begin(Input input)
{
    // More input of the same kind joins the running edit: a second wheel notch or a repeated key
    // press calls onBegin no second time.
    if (m_active && m_input == input) {
        return;
    }
    // Another kind of input closes the running edit first. A key pressed 100 ms after a wheel turn
    // gives onCommit for the wheel, then onBegin for the keys.
    if (m_active) {
        commit();
    }
    m_active = true;
    m_input = input;
    if (onBegin) {
        onBegin();
    }
}

void SliderEdit::commit()
{
    // Stopped even when no edit is active, so that a timer left from the wheel cannot end an edit
    // begun later by other input.
    wheelQuiet.stop();
    if (!m_active) {
        return;
    }
    // Cleared before the callback, so a commit reached again from within onCommit returns at the
    // check above and the edit is reported once.
    m_active = false;
    if (onCommit) {
        onCommit();
    }
}

// ---- CardSliderBase

CardSliderBase::CardSliderBase(QWidget* parent)
    : QWidget(parent)
{
    GridAccessibility::install();
    // The footer shows only under the pointer: a click gives the slider the keys, Tab passes it
    // by (the grid is one stop for the keyboard).
    setFocusPolicy(Qt::ClickFocus);
    edit.wheelQuiet.setSingleShot(true);
    edit.wheelQuiet.setInterval(SliderEdit::wheelQuietMs);
    // The timer is a member of the edit, which is a member of this slider, so it cannot fire after
    // the slider is gone.
    connect(&edit.wheelQuiet, &QTimer::timeout, this, [this] { edit.commit(); });
}

double CardSliderBase::trackLength() const
{
    return width() < 2 * inset ? 0.0 : width() - 2 * inset;
}

double CardSliderBase::fractionAt(double x) const
{
    // Measured from the start of the track, not of the widget: at a width of 222 the track is 200
    // long, and x = 61 gives 50 / 200 = 0.25. The lower limit of 1 for the divisor avoids a
    // division by zero in a widget just 22 wide; points beyond the track count as its ends.
    return std::clamp((x - inset) / std::max(double(width()) - 2 * inset, 1.0), 0.0, 1.0);
}

// Draws from back to front: track, filled part, ticks, shadow, knob, focus ring. The ticks
// callback runs in the middle, on the same painter and with no pen set, so the knob covers the
// tick beneath it.
void CardSliderBase::paintTrackAndKnob(QPainter& p, double fraction,
                                       const std::function<void()>& ticks)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(footerOpacity(this));
    const double t = trackLength();
    const double mid = height() / 2.0;
    const double pos = std::clamp(fraction, 0.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(FooterPalette::track(this));
    p.drawRoundedRect(QRectF(inset, mid - 1, t, 2), 1, 1);
    if (pos * t > 0) {
        p.setBrush(Palette::label(this));
        p.drawRoundedRect(QRectF(inset, mid - 1, pos * t, 2), 1, 1);
    }
    if (ticks) {
        ticks();
    }
    // The knob's centre lies on the track at inset + pos * t. At either end it reaches 9 px past
    // the track, which the inset of 11 leaves room for.
    const QRectF knob(inset + pos * t - 9, mid - 9, 18, 18);
    // The shadow belongs to the white fill only: black at 0.15, blurred 2, one pixel down.
    for (int i = 2; i >= 1; --i) {
        // Two ellipses stand in for a blur, the larger and fainter first: 1 px wider all round
        // with alpha 12, then 0.5 px wider with alpha 19.
        QColor shade(0, 0, 0, int(255 * 0.15 / (i + 1)));
        p.setBrush(shade);
        p.drawEllipse(knob.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    }
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::separator(this), 0.5));
    p.drawEllipse(knob.adjusted(0.25, 0.25, -0.25, -0.25));
    if (hasFocus()) {
        p.setPen(QPen(Palette::accent(this), 1.5));
        p.drawEllipse(knob.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}

void CardSliderBase::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, which lets them pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_grabbed = true;
    // Opened before the pointer is handled, since the press itself may already change the value.
    edit.begin(SliderEdit::Input::pointer);
    if (width() > 0) {
        handlePointer(event->position().x());
    }
    event->accept();
}

void CardSliderBase::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && width() > 0) {
        handlePointer(event->position().x());
    }
    event->accept();
}

void CardSliderBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        // Cleared before the commit, so that a focus loss set off by the callback no longer counts
        // as one during a drag.
        m_dragging = false;
        edit.commit();
    }
    event->accept();
}

void CardSliderBase::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event travels on to the parent widget.
    if (!m_grabbed && !m_dragging && !hasFocus()) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // The axis with the larger turn counts, the horizontal one with its sign reversed. One notch
    // is 120 units, so a vertical delta of -240 gives -2 steps.
    const int notches = (std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : -delta.x()) / 120;
    if (notches == 0) {
        event->accept();
        return;
    }
    edit.begin(SliderEdit::Input::wheel);
    stepBy(notches, false);
    // Each turn starts the quiet time afresh, so a run of notches closer together than that stays
    // one edit.
    edit.wheelQuiet.start();
    event->accept();
}

void CardSliderBase::leaveEvent(QEvent* event)
{
    m_grabbed = false;
    QWidget::leaveEvent(event);
}

void CardSliderBase::keyPressEvent(QKeyEvent* event)
{
    int steps = 0;
    bool page = false;
    // Stays empty for the arrow and page keys; Home sets it to false and End to true, which tells
    // a jump from a step.
    std::optional<bool> end;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        steps = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        steps = 1;
        break;
    case Qt::Key_PageDown:
        steps = -1;
        page = true;
        break;
    case Qt::Key_PageUp:
        steps = 1;
        page = true;
        break;
    case Qt::Key_Home:
        end = false;
        break;
    case Qt::Key_End:
        end = true;
        break;
    default:
        // Leaves before an edit is opened, so a key the slider has no use for causes neither a
        // begin nor a commit.
        QWidget::keyPressEvent(event);
        return;
    }
    edit.begin(SliderEdit::Input::keys);
    if (end) {
        jumpToEnd(*end);
    } else {
        stepBy(steps, page);
    }
    event->accept();
}

void CardSliderBase::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats presses and releases; the edit ends with the real release.
    if (!event->isAutoRepeat() && edit.isEditing()) {
        edit.commit();
    }
    QWidget::keyReleaseEvent(event);
}

void CardSliderBase::focusOutEvent(QFocusEvent* event)
{
    // While the button is down the edit stays open; the release commits it.
    if (!m_dragging) {
        edit.commit();
    }
    QWidget::focusOutEvent(event);
}

// ---- CardContinuousSlider

CardContinuousSlider::CardContinuousSlider(QWidget* parent)
    : CardSliderBase(parent)
{
    setObjectName(QStringLiteral("continuousSlider"));
}

double CardContinuousSlider::valueAt(double x) const
{
    const double p = fractionAt(x);
    double raw = rangeMin + p * (rangeMax - rangeMin);
    if (step > 0) {
        // Multiples of the step counted from 0, not from the lower bound.
        raw = roundAway(raw / step) * step;
    }
    // Bounded after snapping, because rounding can step outside the range. With a step of 10, 112
    // becomes 110 even where the range starts at 105, and 104 becomes 100 and is raised to 105.
    return std::max(rangeMin, std::min(rangeMax, raw));
}

// The way into the value for pointer, keys and wheel alike. An owner that writes the value field
// directly gets no snapping, no repaint and no onChange.
void CardContinuousSlider::setUserValue(double v)
{
    if (step > 0) {
        v = roundAway(v / step) * step;
    }
    v = std::max(rangeMin, std::min(rangeMax, v));
    // Compared after snapping, so a drag that stays within one step repaints and reports nothing.
    if (v == value) {
        return;
    }
    value = v;
    update();
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
    if (onChange) {
        onChange(v);
    }
}

void CardContinuousSlider::handlePointer(double x)
{
    setUserValue(valueAt(x));
}

void CardContinuousSlider::stepBy(int steps, bool page)
{
    // Without a snapping step a key moves a twentieth of the range: for 100 to 900 that is 40, and
    // a page is five times as much, 200.
    const double unit = step > 0 ? step : (rangeMax - rangeMin) / 20;
    setUserValue(value + steps * unit * (page ? 5 : 1));
}

void CardContinuousSlider::jumpToEnd(bool upper)
{
    setUserValue(upper ? rangeMax : rangeMin);
}

void CardContinuousSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An empty range puts the knob at the left end instead of dividing by zero.
    const double fraction = rangeMax > rangeMin ? (value - rangeMin) / (rangeMax - rangeMin) : 0;
    paintTrackAndKnob(p, fraction, {});
}

// ---- CardDiscreteSlider

CardDiscreteSlider::CardDiscreteSlider(QWidget* parent)
    : CardSliderBase(parent)
{
    setObjectName(QStringLiteral("discreteSlider"));
}

int CardDiscreteSlider::indexAt(double x) const
{
    // Rounds to the nearest stop: with 5 stops a fraction of 0.4 gives 0.4 * 4 = 1.6, so stop 2.
    return int(roundAway(fractionAt(x) * (count - 1)));
}

void CardDiscreteSlider::setUserIndex(int i)
{
    // Has to come before the clamp, whose upper bound would be below its lower one for a count of
    // 0.
    if (count < 2) {
        return;
    }
    i = std::clamp(i, 0, count - 1);
    if (i == index) {
        return;
    }
    index = i;
    update();
    QAccessibleValueChangeEvent changed(this, index);
    QAccessible::updateAccessibility(&changed);
    if (onSelect) {
        onSelect(i);
    }
}

double CardDiscreteSlider::tickX(int i) const
{
    if (count < 2) {
        return inset - 0.5;
    }
    // Half a pixel left of the stop, so that the 1 px tick is centred where the knob's centre
    // comes to rest. At a width of 222 with 5 stops, tick 1 starts at 11 + 50 - 0.5 = 60.5.
    return inset + i * trackLength() / (count - 1) - 0.5;
}

void CardDiscreteSlider::handlePointer(double x)
{
    if (width() <= 0 || count < 2) {
        return;
    }
    setUserIndex(indexAt(x));
}

void CardDiscreteSlider::stepBy(int steps, bool page)
{
    // A page is a quarter of the intervals but at least one: 2 stops out of 9, 1 out of 3. The
    // setter bounds the result.
    setUserIndex(index + steps * (page ? std::max(1, (count - 1) / 4) : 1));
}

void CardDiscreteSlider::jumpToEnd(bool upper)
{
    setUserIndex(upper ? count - 1 : 0);
}

void CardDiscreteSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double fraction = count >= 2 ? double(index) / (count - 1) : 0;
    paintTrackAndKnob(p, fraction, [&] {
        const double mid = height() / 2.0;
        for (int i = 0; i < std::max(count, 0); ++i) {
            // The ticks left of the current stop take the colour of the filled track.
            p.setBrush(i < index ? Palette::label(this) : FooterPalette::tick(this));
            p.drawRect(QRectF(tickX(i), mid - 4, 1, 8));
        }
    });
}

// ---- ChipButton

ChipButton::ChipButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    GridAccessibility::install();
    setObjectName(QStringLiteral("chip"));
    setText(title);
    setFocusPolicy(Qt::ClickFocus);
    setCheckable(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback is looked up at the time of the click, so the owner may install or replace it
    // after construction.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onClick) {
            onClick();
        }
    });
}

QFont ChipButton::titleFont(bool semibold)
{
    QFont f;
    f.setPixelSize(11);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return f;
}

void ChipButton::setChipActive(bool active)
{
    if (active != isActive) {
        isActive = active;
        QAccessible::State changed;
        // Marks which state changed, not its new value, so it is true for switching off as well.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize ChipButton::sizeHint() const
{
    // Measured in the semibold face whatever the state, so a chip keeps its width when chosen.
    const QFontMetricsF metrics(titleFont(true));
    // 8 px of room on either side of the title: a text 30.2 wide gives 31 + 16 = 47.
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 16, 20};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(footerOpacity(this));
    const double h = height();
    // A pill 20 high, centred in the widget and drawn in by half a pixel so that its 1 px outline
    // stays inside. In a chip 24 high it starts at 2.5 and is 19 high.
    const QRectF pill =
        QRectF(rect()).adjusted(0.5, (h - 20) / 2 + 0.5, -0.5, -((h - 20) / 2 + 0.5));
    if (isActive) {
        p.setBrush(FooterPalette::chipFill(this));
        p.setPen(QPen(Palette::separator(this), 1));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
    const QFont font = titleFont(isActive);
    const QFontMetricsF metrics(font);
    const double th = metrics.height();
    p.setFont(font);
    p.setPen(Palette::label(this));
    p.drawText(QRectF(0, (h - th) / 2, width(), th), Qt::AlignHCenter | Qt::AlignVCenter, text());
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Palette::accent(this), 1.5));
        p.drawRoundedRect(pill.adjusted(-0.5, -0.5, 0.5, 0.5), pill.height() / 2,
                          pill.height() / 2);
    }
}

} // namespace vantyr
