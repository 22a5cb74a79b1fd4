#pragma once

#include <QWidget>
#include <functional>

// Small controls of the font card's style chooser and of the similar-fonts header.
namespace vantyr {

// What the sliders below share: a click or a drag reports the pointer's x, Left and Right step.
class PointerSlider : public QWidget {
    Q_OBJECT
public:
    explicit PointerSlider(int height, QWidget* parent = nullptr);

protected:
    virtual void pointerAt(double x) = 0;
    virtual void stepBy(int direction) = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A slider over a Double: a click or drag at x over the width w sets lower + t x (upper -
// lower), t = x / w clamped to 0...1, snapped to the nearest multiple of `step` (halves away
// from zero) when step > 0, then clamped into the range. 18 points high.
class ContinuousSlider : public PointerSlider {
    Q_OBJECT
public:
    ContinuousSlider(double lower, double upper, double step, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    // The value for a pointer at x over a width.
    static double valueAt(double x, double width, double lower, double upper, double step);
    std::function<void(double)> onChange;
    QSize sizeHint() const override { return {120, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void pointerAt(double x) override;
    void stepBy(int direction) override;

private:
    double m_lower;
    double m_upper;
    double m_step;
    double m_value;
};

// A stepped slider over `count` positions with a tick per position: a click or drag picks the
// nearest position and reports it only when it differs from the current one; nothing happens
// with fewer than two positions. 18 points high.
class DiscreteWeightSlider : public PointerSlider {
    Q_OBJECT
public:
    explicit DiscreteWeightSlider(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    static int indexAt(double x, double width, int count);
    std::function<void(int)> onSelect;
    QSize sizeHint() const override { return {120, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void pointerAt(double x) override;
    void stepBy(int direction) override;

private:
    void select(int index);
    int m_count = 0;
    int m_current = 0;
};

// A plain slider over a Double range, 20 points high, that writes its value as it moves: a thin
// track, an accent fill up to the value and a round knob.
class CleanSlider : public PointerSlider {
    Q_OBJECT
public:
    static constexpr double knobSize = 14;

    CleanSlider(double lower, double upper, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    // The value under a pointer at x of a slider `width` wide.
    static double valueAt(double x, double width, double lower, double upper);
    std::function<void(double)> onChange;
    QSize sizeHint() const override { return {100, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void pointerAt(double x) override;
    void stepBy(int direction) override;

private:
    double m_lower;
    double m_upper;
    double m_value;
};

} // namespace vantyr
