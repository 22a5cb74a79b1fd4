/*
 * Draws a ring of twelve fading spokes and turns it one step every 50 ms, a full turn in 0.6 s.
 */
#include "ui/app/Spinner.h"

#include "ui/app/Style.h"

#include <QPainter>

namespace vantyr {

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees is the gap between spokes, so the spokes keep their places and only the fade
        // moves on.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_timer.start();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Proportions of the 38-pixel original: spokes from 9 to 16 pixels out, 3 wide.
    const double scale = width() / 38.0;
    for (int i = 0; i < 12; ++i) {
        QColor col = Palette::secondaryLabel(this);
        // Opacity climbs from about 0.22 at the first spoke to 1 at the last, which leads the
        // clockwise turn.
        col.setAlphaF(float(0.15 + 0.85 * ((i + 1) / 12.0)));
        p.save();
        p.translate(c);
        p.rotate(m_angle + i * 30);
        p.setPen(QPen(col, 3 * scale, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -9 * scale), QPointF(0, -16 * scale));
        p.restore();
    }
}

} // namespace vantyr
