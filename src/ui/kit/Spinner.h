#pragma once

#include <QTimer>
#include <QWidget>

class QPainter;

namespace vantyr {

// An indeterminate circular progress indicator: twelve spokes fading round, in the secondary
// label colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    // `side` is the square's edge in logical pixels; the spokes scale with it.
    explicit Spinner(int side, QWidget* parent = nullptr);

    // The spokes of a spinner `side` pixels wide centred on `centre`, turned by `angle` degrees
    // (one step is 30, every `stepMs`): for views that paint their items themselves.
    static constexpr int stepMs = 50;
    static void paint(QPainter& painter, const QPointF& centre, double side, int angle,
                      const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A hidden spinner (one on each waiting card of a grid) costs no timer.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace vantyr
