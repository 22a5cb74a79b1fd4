/*
 * Turns pointer positions and arrow keys into values for three sliders and paints them. The shared
 * base class receives the events and hands them on as an x position or a step of one; each slider
 * converts that into a value or an index and reports it through its callback. The two continuous
 * sliders store the new value first and then report it. The stepped one only reports, and its knob
 * moves when the owner sets the index. Setting a value or index from outside repaints without
 * calling back, so an owner can update a slider from its own handler without a loop.
 */
#include "ui/cards/CardControls.h"

#include "ui/kit/Style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vantyr {

namespace {

// Draws track, fill, knob and focus ring for a fraction that the caller keeps within 0 to 1. The
// knob's centre travels from 7 to width - 7, so the knob is never cut off: at width 120 and
// fraction 0.5 the usable length is 106 and the centre is at 60.
void paintTrack(QPainter& painter, const QWidget* w, double fraction, double trackHeight)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double knob = 14;
    const double left = knob / 2;
    // A widget narrower than the knob gets a track of length zero instead of a negative one.
    const double usable = std::max(0.0, w->width() - knob);
    const double y = w->height() / 2.0;
    const QRectF track(left, y - trackHeight / 2, usable, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::trackGray(w));
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    QRectF filled = track;
    filled.setWidth(usable * fraction);
    painter.setBrush(Palette::accent(w));
    painter.drawRoundedRect(filled, trackHeight / 2, trackHeight / 2);
    const QPointF centre(left + usable * fraction, y);
    // A faint dark disc half a pixel lower serves as the knob's shadow, so it has to be drawn
    // before the white one.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(centre + QPointF(0, 0.5), knob / 2, knob / 2);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, knob / 2 - 0.5, knob / 2 - 0.5);
    if (w->hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accent(w), 1.5));
        painter.drawEllipse(centre, knob / 2 + 1.5, knob / 2 + 1.5);
    }
}

// Halves away from zero, as the chooser rounds.
double roundHalfAway(double v)
{
    // floor alone would round -2.5 up to -2; mirroring negative values gives -3, just as 2.5 gives
    // 3.
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

} // namespace

// ---- PointerSlider

PointerSlider::PointerSlider(int height, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    // Focus comes with the Tab key only: a click moves the knob without taking the keyboard from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PointerSlider::mousePressEvent(QMouseEvent* event)
{
    // A press counts at once, so a click on the track jumps there without a drag.
    pointerAt(event->position().x());
}

void PointerSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Drags with only another button held are ignored.
    if (event->buttons() & Qt::LeftButton) {
        pointerAt(event->position().x());
    }
}

void PointerSlider::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        stepBy(event->key() == Qt::Key_Right ? 1 : -1);
        return;
    }
    // Other keys go to the base class, which leaves them unhandled for the parent widgets.
    QWidget::keyPressEvent(event);
}

// ---- ContinuousSlider

ContinuousSlider::ContinuousSlider(double lower, double upper, double step, QWidget* parent)
    : PointerSlider(18, parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_step(step)
    , m_value(lower)
{}

void ContinuousSlider::stepBy(int direction)
{
    // Without a step size a key press moves by a twentieth of the range, for example 5 in a range
    // of 0 to 100.
    const double step = m_step > 0 ? m_step : (m_upper - m_lower) / 20;
    setValue(std::clamp(m_value + direction * step, m_lower, m_upper));
    if (onChange) {
        onChange(m_value);
    }
}

// Example: range 100 to 900, step 100, x = 50 of 120 gives 433.3, which snaps to 400. Multiples
// count from zero, not from lower, so snapping can leave the range: with upper 950 the right end
// snaps to 1000, and the last clamp brings it back to 950. The width must be positive.
double ContinuousSlider::valueAt(double x, double width, double lower, double upper, double step)
{
    const double t = std::clamp(x / width, 0.0, 1.0);
    double value = lower + t * (upper - lower);
    if (step > 0) {
        value = roundHalfAway(value / step) * step;
    }
    return std::clamp(value, lower, upper);
}

void ContinuousSlider::setValue(double value)
{
    m_value = value;
    // The spoken value drops the fraction, so 399.9 is described as 399.
    setAccessibleDescription(QString::number(qint64(std::trunc(value))));
    update();
}

void ContinuousSlider::pointerAt(double x)
{
    // Keeps valueAt from dividing by zero before the widget has a size.
    if (width() <= 0) {
        return;
    }
    setValue(valueAt(x, width(), m_lower, m_upper, m_step));
    if (onChange) {
        onChange(m_value);
    }
}

void ContinuousSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double span = m_upper - m_lower;
    // The stored value may lie outside the range, so it is clamped for drawing only; an empty
    // range puts the knob at the left end.
    paintTrack(painter, this, span > 0 ? std::clamp((m_value - m_lower) / span, 0.0, 1.0) : 0, 4);
}

// ---- DiscreteWeightSlider

DiscreteWeightSlider::DiscreteWeightSlider(QWidget* parent)
    : PointerSlider(18, parent)
{}

void DiscreteWeightSlider::stepBy(int direction)
{
    // Steps beyond either end need no clamp, because select rejects indexes out of range.
    select(m_current + direction);
}

void DiscreteWeightSlider::setCount(int count)
{
    // The current index is not adjusted to the new count, so the owner has to set one that fits;
    // painting uses it as it is.
    m_count = count;
    update();
}

void DiscreteWeightSlider::setCurrentIndex(int index)
{
    m_current = index;
    update();
}

// Example: with 5 positions and width 120, x = 70 gives 2.33 and picks index 2, while x = 75 gives
// exactly 2.5 and picks 3.
int DiscreteWeightSlider::indexAt(double x, double width, int count)
{
    const double t = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return int(roundHalfAway(t * (count - 1)));
}

void DiscreteWeightSlider::select(int index)
{
    // m_current is not changed here. Until the owner answers onSelect with setCurrentIndex, the
    // knob stays where it is and further moves over the same position report it again.
    if (m_count < 2 || index == m_current || index < 0 || index >= m_count) {
        return;
    }
    if (onSelect) {
        onSelect(index);
    }
}

void DiscreteWeightSlider::pointerAt(double x)
{
    if (m_count < 2) {
        return;
    }
    select(indexAt(x, width(), m_count));
}

void DiscreteWeightSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double knob = 14;
    const double usable = std::max(0.0, width() - knob);
    const double y = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::trackGray(this));
    painter.drawRoundedRect(QRectF(knob / 2, y - 1.5, usable, 3), 1.5, 1.5);
    painter.setBrush(Palette::tickGray(this));
    for (int i = 0; i < m_count; ++i) {
        // Ticks divide the usable length evenly: 5 positions at width 120 lie 26.5 apart, starting
        // at 7. A single position has no gap to divide by and sits at the left.
        const double x = knob / 2 + (m_count > 1 ? usable * i / (m_count - 1) : 0);
        painter.drawEllipse(QPointF(x, y), 2, 2);
    }
    if (m_count > 0) {
        const double x = knob / 2 + (m_count > 1 ? usable * m_current / (m_count - 1) : 0);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(QPointF(x, y + 0.5), knob / 2, knob / 2);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(x, y), knob / 2 - 0.5, knob / 2 - 0.5);
    }
}

// ---- CleanSlider

CleanSlider::CleanSlider(double lower, double upper, QWidget* parent)
    : PointerSlider(20, parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_value(lower)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CleanSlider::stepBy(int direction)
{
    // The clamp also brings back a value set beyond the ends: in a range of 0 to 100, a Left step
    // from 130 gives 125 and ends at 100.
    setValue(std::clamp(m_value + direction * (m_upper - m_lower) / 20, m_lower, m_upper));
    if (onChange) {
        onChange(m_value);
    }
}

void CleanSlider::setValue(double value)
{
    // A value set from elsewhere is kept as it is: the knob shows where it stands, also beyond
    // the ends; only the pointer and the keys keep to the range.
    m_value = value;
    // Rounded to the nearest whole number, unlike ContinuousSlider: 49.6 is described as 50.
    setAccessibleDescription(QString::number(qint64(std::lround(m_value))));
    update();
}

double CleanSlider::valueAt(double x, double width, double lower, double upper)
{
    return lower + (upper - lower) * std::clamp(x / width, 0.0, 1.0);
}

void CleanSlider::pointerAt(double x)
{
    // The value follows the pointer over the whole width, while the knob's centre keeps half a
    // knob in from either end.
    if (width() <= 0) {
        return;
    }
    setValue(valueAt(x, width(), m_lower, m_upper));
    if (onChange) {
        onChange(m_value);
    }
}

void CleanSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double span = m_upper - m_lower;
    // Deliberately not clamped, so a value beyond the range draws the knob beyond the ends.
    const double t = span > 0 ? (m_value - m_lower) / span : 0;
    const double y = height() / 2.0;
    QColor track = Palette::separator(this);
    track.setAlphaF(track.alphaF() * 0.5);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, y - 2, w, 4), 2, 2);
    painter.setBrush(Palette::accent(this));
    // The fill is at least 4 pixels wide, which keeps its rounded shape at the lower end and
    // avoids a negative width for values below the range.
    painter.drawRoundedRect(QRectF(0, y - 2, std::max(t * w, 4.0), 4), 2, 2);
    // The knob's left edge runs from 0 to w - 14: at width 100 and t = 0.5 it covers 43 to 57.
    const QRectF knob(t * (w - knobSize), y - knobSize / 2, knobSize, knobSize);
    painter.setBrush(Palette::textBackground(this));
    painter.setPen(QPen(Palette::separator(this), 1));
    // The inset of half a pixel keeps the 1 pixel outline inside the knob's rectangle.
    painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accent(this), 1.5));
        painter.drawEllipse(knob.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}

} // namespace vantyr
