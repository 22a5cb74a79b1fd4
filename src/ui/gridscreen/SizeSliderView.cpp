/*
 * Turns mouse, wheel, key and screen reader input into a preview font size, kept by the slider in
 * hundredths of a point. An edit opens with setEditing(true), changes the value and closes with
 * setEditing(false). In between, valueChanged reaches writePosition(), which rounds to whole
 * points and sends the model's live size. The closing editingChanged goes to the drag callback and
 * then to the model. Sizes coming from the model take the other way, through showValue(), which
 * blocks the slider's signals so that they don't return as edits.
 */
#include "ui/gridscreen/SizeSliderView.h"

#include "library/PreviewSettings.h"
#include "system/Localization.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vantyr {

namespace {
constexpr double kMinimum = PreviewSettings::smallestFontSize;
constexpr double kMaximum = PreviewSettings::largestFontSize;
// The knob's diameter. The track is inset by half of it at either end, so the knob stays inside
// the widget at the minimum and the maximum.
constexpr double kKnob = 14;

QFont smallA()
{
    return GridScreenLook::font(11, QFont::Normal, true);
}
QFont largeA()
{
    return GridScreenLook::font(14, QFont::Normal, true);
}
} // namespace

// ---- PreviewSizeSlider ----

PreviewSizeSlider::PreviewSizeSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("previewSizeSlider"));
    setRange(int(kMinimum * scale), int(kMaximum * scale));
    // Tab reaches it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(120, 22);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// At the fixed 120 by 22 the track runs from x 7 to 113 and is 4 high. Painting and hit testing
// share it, so the knob's centre lands under the pointer.
QRectF PreviewSizeSlider::trackRect() const
{
    return QRectF(kKnob / 2, height() / 2.0 - 2, width() - kKnob, 4);
}

// The clamp holds a drag beyond either end at that end. At x 60 the fraction is (60 - 7) / 106 =
// 0.5, the middle of the range.
int PreviewSizeSlider::valueAt(double x) const
{
    const QRectF track = trackRect();
    const double fraction = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    return int(std::lround(minimum() + fraction * (maximum() - minimum())));
}

// Asking for the present state does nothing, which keeps starts and ends paired. m_editing changes
// before the signal, so a listener that calls isEditing() gets the new state.
void PreviewSizeSlider::setEditing(bool editing)
{
    if (editing == m_editing) {
        return;
    }
    m_editing = editing;
    setSliderDown(editing);
    Q_EMIT editingChanged(editing);
}

void PreviewSizeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The edit opens before the value moves, so the first change already falls inside it.
    setEditing(true);
    setValue(valueAt(event->position().x()));
    event->accept();
}

void PreviewSizeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_editing) {
        setValue(valueAt(event->position().x()));
    }
    event->accept();
}

void PreviewSizeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The release point gives the last value before the edit closes. Releasing another button
    // during a drag leaves the edit open.
    if (m_editing && event->button() == Qt::LeftButton) {
        setValue(valueAt(event->position().x()));
        setEditing(false);
    }
    event->accept();
}

void PreviewSizeSlider::wheelEvent(QWheelEvent* event)
{
    // A notch is 120 units. The integer division turns smaller turns into 0 steps, which are
    // swallowed; 240 gives 2 steps, or 200 positions.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || m_editing) {
        event->accept();
        return;
    }
    // One notch is one whole point and one edit.
    setValueAsOneEdit(value() + steps * scale);
    event->accept();
}

void PreviewSizeSlider::keyPressEvent(QKeyEvent* event)
{
    // A key moves the size by whole points, each press one edit: the arrows one point, the page
    // keys ten, Home and End to the ends. Held down, every repeat is an edit of its own.
    const int v = value();
    int to = v;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        to = v - scale;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        to = v + scale;
        break;
    case Qt::Key_PageDown:
        to = v - 10 * scale;
        break;
    case Qt::Key_PageUp:
        to = v + 10 * scale;
        break;
    case Qt::Key_Home:
        to = minimum();
        break;
    case Qt::Key_End:
        to = maximum();
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    // Ctrl, Alt and Meta combinations of the keys above go on to the parent; Shift doesn't stop
    // the move.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    // Whole points from wherever a drag left the knob.
    to = std::clamp(int(std::lround(to / double(scale))) * scale, minimum(), maximum());
    // From 2837 the right arrow gives 2937, which rounds to 29 points, position 2900. At an end
    // the clamp gives the old position back and no edit is opened.
    if (to != v) {
        setValueAsOneEdit(to);
    }
    event->accept();
}

// Does nothing during a drag, whose edit the closing call would otherwise end early. Start and end
// are reported even if the value stays the same, as with the wheel at an end.
void PreviewSizeSlider::setValueAsOneEdit(int position)
{
    if (m_editing) {
        return;
    }
    setEditing(true);
    setValue(position);
    setEditing(false);
}

void PreviewSizeSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    // The lower bound of 1 prevents a division by zero if the range is empty.
    const double fraction = double(value() - minimum()) / std::max(1, maximum() - minimum());
    const double knobX = track.left() + fraction * track.width();
    QPainterPath full;
    full.addRoundedRect(track, 2, 2);
    p.fillPath(full, Palette::trackGray(this));
    QPainterPath done;
    done.addRoundedRect(QRectF(track.left(), track.top(), knobX - track.left(), track.height()), 2,
                        2);
    p.fillPath(done, Palette::secondaryLabel(this));
    const QRectF knob(knobX - kKnob / 2, height() / 2.0 - kKnob / 2, kKnob, kKnob);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // A faint shadow: the knob's circle, half a pixel larger all round and 0.8 lower, drawn first
    // so that the knob covers its middle.
    p.drawEllipse(knob.translated(0, 0.8).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(Palette::isDark(this) ? QColor(210, 210, 214) : QColor(255, 255, 255));
    p.setPen(QPen(Palette::isDark(this) ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 45), 0.5));
    p.drawEllipse(knob);
    if (AppStyle::showsFocusRing(this)) {
        // Around the whole slider: around the knob alone it would be cut at either end.
        FocusRing::draw(p, QRectF(rect()), height() / 2.0, this);
    }
}

// ---- SizeSliderView ----

SizeSliderView::SizeSliderView(FontLibraryViewModel& model, std::function<void(bool)> onDragging,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_onDragging(std::move(onDragging))
{
    setObjectName(QStringLiteral("sizeSliderView"));
    const int small = QFontMetrics(smallA()).horizontalAdvance(QLatin1Char('A'));
    const int large = QFontMetrics(largeA()).horizontalAdvance(QLatin1Char('A'));
    auto* row = new QHBoxLayout(this);
    // Leaves 8, the letter's width and 8 again on either side of the slider, for the letters that
    // paintEvent() draws.
    row->setContentsMargins(8 + small + 8, 0, 8 + large + 8, 0);
    row->setSpacing(0);
    m_slider = new PreviewSizeSlider(this);
    m_slider->setAccessibleName(L("Preview size"));
    // Screen readers read and set the size in points, as the user sees it.
    exposeSliderValue(
        m_slider,
        {[](int position) { return position / double(PreviewSizeSlider::scale); },
         [](double points) { return int(std::lround(points * PreviewSizeSlider::scale)); },
         [this] { return m_value; },
         [this](int position) { m_slider->setValueAsOneEdit(position); }});
    row->addWidget(m_slider);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(28);
    // Shows the default size for now; showEvent() reads the model's.
    showValue(m_value);

    connect(m_slider, &QSlider::valueChanged, this,
            [this](int v) { writePosition(v / double(PreviewSizeSlider::scale)); });
    connect(m_slider, &PreviewSizeSlider::editingChanged, this, &SizeSliderView::editingChanged);
    connect(&model, &FontLibraryViewModel::fontSizeChanged, this, [this] {
        // A size already held here is skipped, so the knob stays where a drag left it, say at 2837
        // while m_value is 28.
        if (m_model && m_model->fontSize() != m_value) {
            showValue(m_model->fontSize());
        }
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            [this] { m_slider->setAccessibleName(L("Preview size")); });
}

void SizeSliderView::showValue(double value)
{
    m_value = value;
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(value * PreviewSizeSlider::scale)));
    m_slider->update();
}

// Between 28.00 and 28.49 nothing is sent; at 28.50 the size becomes 29 and goes out once. The
// model's stored live value is set before the signal, so receivers can read it.
void SizeSliderView::writePosition(double x)
{
    // std::round rounds halves away from zero.
    const double r = std::round(x);
    if (r == m_value || !m_model) {
        return;
    }
    m_value = r;
    m_model->liveFontSizeValue = r;
    Q_EMIT m_model->liveFontSize(r);
}

void SizeSliderView::editingChanged(bool editing)
{
    if (m_onDragging) {
        m_onDragging(editing);
    }
    if (m_model) {
        m_model->fontSizeEditingChanged(editing);
    }
}

void SizeSliderView::showEvent(QShowEvent* event)
{
    // The size is taken on each showing, even if it equals m_value, which also puts a knob left
    // between points back on the model's size.
    QWidget::showEvent(event);
    if (m_model) {
        showValue(m_model->fontSize());
    }
}

void SizeSliderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Palette::secondaryLabel(this));
    // The slider starts at 8 + letter + 8, so taking off 16 leaves just the small letter's width.
    const QRect left(8, 0, m_slider->geometry().left() - 16, height());
    p.setFont(smallA());
    p.drawText(left, Qt::AlignCenter, QStringLiteral("A"));
    // QRect::right() is one less than the real edge, hence 9 for a gap of 8, and 17 for the two
    // gaps of 8.
    const QRect right(m_slider->geometry().right() + 9, 0,
                      width() - m_slider->geometry().right() - 17, height());
    p.setFont(largeA());
    p.drawText(right, Qt::AlignCenter, QStringLiteral("A"));
}

} // namespace vantyr
