#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vantyr {

// The footer's colours: labels, the active chip's fill, the slider track and the ticks at and
// right of a stepped slider's knob.
namespace FooterPalette {
QColor label(const QWidget* w);
QColor chipFill(const QWidget* w);
QColor track(const QWidget* w);
QColor tick(const QWidget* w);
} // namespace FooterPalette

// The opacity the footer strip around `w` is faded to (1 outside a strip).
double footerOpacity(const QWidget* w);

// One edit of a footer slider, however it is made: a press and drag, a click on the track, a
// turn of the wheel, keys, or a screen reader setting the value. Each edit begins once and
// commits once; a new kind of input commits the edit of the one before.
class SliderEdit {
public:
    enum class Input { pointer, wheel, keys, accessibility };
    std::function<void()> onBegin;
    std::function<void()> onCommit;

    void begin(Input input);
    void commit();
    bool isEditing() const { return m_active; }
    // The wheel has no release: its edit ends after this quiet time.
    static constexpr int wheelQuietMs = 400;
    QTimer wheelQuiet;

private:
    bool m_active = false;
    Input m_input = Input::pointer;
};

// Shared look of both footer sliders: a 2 px track 11 px in from either end, the part left of
// the knob filled, an 18 px white knob with a soft shadow.
class CardSliderBase : public QWidget {
    Q_OBJECT
public:
    static constexpr double inset = 11;
    explicit CardSliderBase(QWidget* parent = nullptr);
    SliderEdit edit;
    // Track length for the current width.
    double trackLength() const;
    // Position (0 ... 1) of the pointer at x.
    double fractionAt(double x) const;

protected:
    void paintTrackAndKnob(QPainter& painter, double fraction, const std::function<void()>& ticks);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The wheel moves the slider only once the user has taken hold of it (pressed it, or given
    // it the keyboard focus); otherwise it scrolls whatever the card lies in, as over the rest
    // of the card. A press holds it until the pointer leaves it.
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // x in the slider's coordinates from a press or drag.
    virtual void handlePointer(double x) = 0;
    // One step up (+1) or down (-1), or `pages` bigger steps; `toEnd` jumps to an end.
    virtual void stepBy(int steps, bool page) = 0;
    virtual void jumpToEnd(bool upper) = 0;

private:
    bool m_dragging = false;
    bool m_grabbed = false;
};

// A slider over a range of numbers with an optional snapping step (the variation axes).
class CardContinuousSlider : public CardSliderBase {
    Q_OBJECT
public:
    explicit CardContinuousSlider(QWidget* parent = nullptr);

    // Called after a user action changed the value, never for the owner's own settings.
    std::function<void(double)> onChange;
    double rangeMin = 0;
    double rangeMax = 1;
    double step = 0;
    double value = 0;

    // What a press at x gives, snapped and bounded.
    double valueAt(double x) const;
    // Sets a value as the user would (keys, wheel, screen readers): snapped, bounded, reported.
    void setUserValue(double v);

protected:
    void paintEvent(QPaintEvent* event) override;
    void handlePointer(double x) override;
    void stepBy(int steps, bool page) override;
    void jumpToEnd(bool upper) override;
};

// A slider with one stop per weight or member, a tick at each stop.
class CardDiscreteSlider : public CardSliderBase {
    Q_OBJECT
public:
    explicit CardDiscreteSlider(QWidget* parent = nullptr);

    std::function<void(int)> onSelect;
    int count = 2;
    int index = 0;

    int indexAt(double x) const;
    void setUserIndex(int i);
    // x of the tick of stop i (its left edge).
    double tickX(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void handlePointer(double x) override;
    void stepBy(int steps, bool page) override;
    void jumpToEnd(bool upper) override;
};

// A borderless pill: the chosen one is drawn as a filled capsule.
class ChipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChipButton(const QString& title, QWidget* parent = nullptr);

    std::function<void()> onClick;
    bool isActive = false;
    void setChipActive(bool active);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QFont titleFont(bool semibold);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantyr
