/*
 * Turns a ring of twelve spokes by one step per timer tick while the widget is shown, and offers
 * the same drawing to views that keep an angle of their own.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/Style.h"

#include <QPainter>

namespace vantyr {

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    m_timer.setInterval(stepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()).center(), width(), m_angle, Palette::secondaryLabel(this));
}

void Spinner::paint(QPainter& p, const QPointF& centre, double side, int angle, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Proportions of the 38-pixel original: spokes from 9 to 16 pixels out, 3 wide.
    const double scale = side / 38.0;
    for (int i = 0; i < 12; ++i) {
        QColor col = color;
        // Opacity climbs from about 0.22 on the first spoke to 1.0 on the twelfth. Both the spokes
        // and the turning go clockwise, so the brightest spoke leads and the others trail behind
        // it.
        col.setAlphaF(float(0.15 + 0.85 * ((i + 1) / 12.0)));
        p.save();
        p.translate(centre);
        p.rotate(angle + i * 30);
        p.setPen(QPen(col, 3 * scale, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -9 * scale), QPointF(0, -16 * scale));
        p.restore();
    }
    p.restore();
}

} // namespace vantyr
