#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

namespace vantyr {

// The dots of a card's bursts, drawn above everything else on the card. Each dot flies from the
// button's centre along its angle and fades; a burst's dots are gone 0.8 s after the press.
class BurstLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int flightMs = 600;
    static constexpr int staggerMs = 20;
    static constexpr int lifetimeMs = 800;
    static constexpr double distances[6] = {24, 22, 26, 20, 24, 22};

    explicit BurstLayer(QWidget* parent);
    // Six dots from `centre` (in the card's coordinates) in `color`.
    void launch(const QPointF& centre, const QColor& color);
    void clear();
    int particleCount() const { return int(m_dots.size()); }
    // Where dot i of a burst from `centre` ends (y grows downwards: dots 1 and 2 rise).
    static QPointF endPoint(const QPointF& centre, int i);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Dot {
        QPointF from;
        QPointF to;
        QColor color;
        qint64 born = 0;
        int delayMs = 0;
    };
    void tick();
    QList<Dot> m_dots;
    QElapsedTimer m_clock;
    QTimer m_frame;
};

} // namespace vantyr
