/*
 * Draws the drop hint and runs its two motions, a fade and a bob. setTargeted() drives both: it
 * places and shows the widget, starts or stops the bob and fades m_opacity, and the fade's last
 * step hides the widget. Both motions only change a number and ask for a repaint; paintEvent() and
 * labelRect() turn m_opacity and m_offset into the picture.
 */
#include "ui/gridscreen/DropHintOverlay.h"

#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vantyr {

using namespace GridScreenLook;

DropHintOverlay::DropHintOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DropHintOverlay::setText(const QString& text)
{
    m_text = text;
    update();
}

void DropHintOverlay::setTargeted(bool targeted)
{
    // Repeated calls with the same state must not restart the fade or the bob.
    if (targeted == m_targeted) {
        return;
    }
    m_targeted = targeted;
    if (targeted) {
        // The size is taken from the parent at each showing, and raise() puts the hint above
        // siblings added since.
        setGeometry(parentWidget()->rect());
        raise();
        show();
        setBobbing(true);
    } else {
        setBobbing(false);
    }
    // The fade starts from the present opacity, so a drag that returns halfway through does not
    // make the hint jump.
    Motion::animate(this, "fade", m_opacity, targeted ? 1.0 : 0.0, 120, Motion::easeOut(),
                    [this](double v) {
                        m_opacity = v;
                        // Hiding waits for full transparency, and m_targeted is tested so that a
                        // hint wanted again stays shown.
                        if (v <= 0 && !m_targeted) {
                            hide();
                        }
                        update();
                    });
}

void DropHintOverlay::setBobbing(bool bobbing)
{
    if (m_bob) {
        m_bob->stop();
        m_bob->deleteLater();
    }
    m_bobbing = false;
    // Each new showing starts from the lower position.
    m_offset = 5;
    if (!bobbing || Motion::reduceMotion()) {
        update();
        return;
    }
    m_bobbing = true;
    auto* bob = new QVariantAnimation(this);
    bob->setStartValue(5.0);
    bob->setKeyValueAt(0.5, -5.0);
    bob->setEndValue(5.0);
    bob->setDuration(1500);
    bob->setLoopCount(-1);
    // Ease in and out each way: a sine over the whole swing gives the same turns.
    QEasingCurve curve(QEasingCurve::InOutSine);
    bob->setEasingCurve(QEasingCurve::Linear);
    // The offset comes from the running time, not from the animated value. At a quarter of the
    // loop half is 0.5 and the offset 0; at the middle half is 1 and the offset -5; then it runs
    // back to 5.
    connect(bob, &QVariantAnimation::valueChanged, this, [this, bob, curve](const QVariant&) {
        const double t = bob->currentTime() / 1500.0;
        const double half = t < 0.5 ? t * 2 : (1 - t) * 2;
        m_offset = 5 - 10 * curve.valueForProgress(half);
        update();
    });
    m_bob = bob;
    bob->start();
}

QRectF DropHintOverlay::labelRect() const
{
    const QFont f = GridScreenLook::font(14, QFont::DemiBold);
    const QFontMetrics fm(f);
    const double w = fm.horizontalAdvance(m_text) + 36;
    const double h = fm.height() + 24;
    return QRectF(width() / 2.0 - w / 2, height() / 2.0 - h / 2 + m_offset, w, h);
}

void DropHintOverlay::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 20, 20);
    p.fillPath(frame, lime(0.05));
    QPen pen(lime(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    p.drawPath(frame);

    const QRectF label = labelRect();
    QPainterPath pill;
    pill.addRoundedRect(label, 14, 14);
    // A soft shadow: black at 0.18, 12 wide, 4 down.
    for (int i = 6; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(label.translated(0, 4).adjusted(-i, -i, i, i), 14 + i, 14 + i);
        // Six growing layers overlap, the widest being the faintest: alpha is 2 at i = 6 and 13 at
        // i = 1. Under the label they add up to about 0.18 of full black.
        p.fillPath(shadow, QColor(0, 0, 0, int(0.18 * 255 / 6.0 * (7 - i) / 3.5)));
    }
    p.fillPath(pill, lime());
    p.setFont(GridScreenLook::font(14, QFont::DemiBold));
    p.setPen(QColor(0, 0, 0, 217));
    p.drawText(label, Qt::AlignCenter, m_text);
}

} // namespace vantyr
