/*
 * Paints an icon toggle with a burst of dots, and the picture shown while a font is dragged. A
 * press starts two independent courses: the icon's scale, driven by Motion and a single-shot
 * timer, and the dots, whose places are worked out from one clock at each repaint while a frame
 * timer asks for repaints. Nothing is stored per dot, so a new press restarts the burst just by
 * restarting the clock.
 */
#include "ui/kit/BurstIconButton.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantyr {

namespace {
constexpr double kFlightSeconds = 0.6;
}

// Angle, distance and delay of each dot. The longest delay must stay last, because the frame timer
// takes the end of the burst from the last entry.
const std::array<BurstIconButton::Particle, 6>& BurstIconButton::particles()
{
    static const std::array<Particle, 6> table = {{
        {0, 24, 0.00},
        {60, 22, 0.02},
        {120, 26, 0.04},
        {180, 20, 0.06},
        {240, 24, 0.08},
        {300, 22, 0.10},
    }};
    return table;
}

BurstIconButton::BurstIconButton(const QString& iconBase, const QString& iconActive,
                                 QWidget* parent)
    : QAbstractButton(parent)
    , m_iconBase(iconBase)
    , m_iconActive(iconActive)
    , m_activeColor(Palette::favoriteRed())
    , m_inactiveColor(Palette::secondaryLabel())
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    m_pulseTimer.setSingleShot(true);
    // As long as the growth in onPress, so the icon starts to shrink when it reaches its peak: 180
    // ms up, then 220 ms down.
    m_pulseTimer.setInterval(180);
    connect(&m_pulseTimer, &QTimer::timeout, this, [this] {
        Motion::animate(this, "pulse", m_iconScale, 1.0, 220, Motion::easeIn(), [this](double v) {
            m_iconScale = v;
            update();
        });
    });
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        update();
        // The last dot starts at 0.10 s and flies for 0.6 s, so repainting ends once 750 ms have
        // passed. The 50 ms to spare let a frame be drawn with every dot faded out.
        if (m_burstClock.elapsed() > 1000 * (particles().back().delay + kFlightSeconds) + 50) {
            m_frameTimer.stop();
        }
    });
    connect(this, &QAbstractButton::clicked, this, &BurstIconButton::onPress);
}

// Doesn't emit toggled, so the owner can call it from its handler of that signal without a loop.
void BurstIconButton::setActive(bool active)
{
    m_active = active;
    update();
}

void BurstIconButton::setColors(const QColor& activeColor, const QColor& inactiveColor)
{
    m_activeColor = activeColor;
    m_inactiveColor = inactiveColor;
    update();
}

void BurstIconButton::onPress()
{
    ++m_burstID;
    // Only the newest press shrinks the icon back.
    m_pulseTimer.stop();
    // Starts from the present scale rather than 1.0, so a press in the middle of a pulse doesn't
    // make the icon jump.
    Motion::animate(this, "pulse", m_iconScale, 1.3, 180, Motion::easeOut(), [this](double v) {
        m_iconScale = v;
        update();
    });
    m_pulseTimer.start();
    m_burstClock.start();
    m_frameTimer.start();
    // Comes last, when the burst is already under way; m_active is still the old state here, and
    // the owner changes it through setActive.
    Q_EMIT toggled();
}

// Share of its flight dot i has covered, from 0 to 1, or -1 before the first press and during its
// delay. At 400 ms, the dot with delay 0.04 is at 0.36 / 0.6 = 0.6.
double BurstIconButton::particleProgress(int i) const
{
    if (m_burstID == 0 || !m_burstClock.isValid()) {
        return -1;
    }
    const double t = m_burstClock.elapsed() / 1000.0 - particles()[size_t(i)].delay;
    if (t < 0) {
        return -1;
    }
    return std::min(1.0, t / kFlightSeconds);
}

// Eased distance along the dot's angle; y grows downwards, so 90 degrees points down. The dot at
// 60 degrees and distance 22 ends about 11 right and 19 below the centre. With reduced motion it
// takes its end place at once.
QPointF BurstIconButton::particleOffset(int i) const
{
    const double t = particleProgress(i);
    if (t <= 0) {
        return {};
    }
    const Particle& p = particles()[size_t(i)];
    const double eased = Motion::reduceMotion() ? 1.0 : Motion::easeOut().valueForProgress(t);
    const double a = p.angle * M_PI / 180.0;
    return {std::cos(a) * p.distance * eased, std::sin(a) * p.distance * eased};
}

// A dot still waiting counts as opaque and sits at the centre; from its start it fades as fast as
// it travels, reaching 0 at the end. Reduced motion hides it as soon as its delay is over.
double BurstIconButton::particleOpacity(int i) const
{
    const double t = particleProgress(i);
    if (t < 0) {
        return 1.0;
    }
    if (Motion::reduceMotion()) {
        return 0.0;
    }
    return 1.0 - Motion::easeOut().valueForProgress(t);
}

void BurstIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Dots come before the icon so that they emerge from beneath it. They take the active colour
    // even when the press switches the button off.
    if (m_burstID >= 1) {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            const double opacity = particleOpacity(i);
            if (opacity <= 0) {
                continue;
            }
            QColor c = m_activeColor;
            c.setAlphaF(float(c.alphaF() * opacity));
            p.setBrush(c);
            p.drawEllipse(centre + particleOffset(i), 2.0, 2.0);
        }
    }
    // The icon grows about the centre, up to 19.5 points at scale 1.3. Its pixmap is requested at
    // twice the screen's ratio to have pixels enough for that.
    const double side = 15 * m_iconScale;
    const QPixmap icon =
        Icons::tinted(currentIconName(), currentTint(), QSize(15, 15), devicePixelRatioF() * 2);
    p.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), icon,
                 QRectF(QPointF(0, 0), QSizeF(icon.size())));
}

void BurstIconButton::hideEvent(QHideEvent* event)
{
    m_pulseTimer.stop();
    QAbstractButton::hideEvent(event);
}

// Sizes the chip from the font: with a line height of 16 and a name 100 wide it is 16 + 16 + 8 +
// 100 + 16 = 156 by 40. Text beyond 480 is elided.
QPixmap FontDragPreview::render(const QString& name, const QWidget* styleSource,
                                qreal devicePixelRatio)
{
    QFont font = styleSource ? styleSource->font() : QFont();
    font.setWeight(QFont::Medium);
    const QFontMetrics fm(font);
    const int iconSide = fm.height();
    const int textWidth = std::min(fm.horizontalAdvance(name), 480);
    const QSize size(16 + iconSide + 8 + textWidth + 16, 12 + fm.height() + 12);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels, and the corners outside the rounded shape are never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10, 10);
    p.fillPath(clip, Palette::controlBackground(styleSource));
    p.drawPixmap(16, 12,
                 Icons::tinted(QStringLiteral("textformat"), Palette::secondaryLabel(styleSource),
                               QSize(iconSide, iconSide), devicePixelRatio));
    p.setFont(font);
    p.setPen(Palette::label(styleSource));
    // One line: a long name is cut with an ellipsis.
    p.drawText(QRect(16 + iconSide + 8, 12, textWidth, fm.height()),
               Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(name, Qt::ElideRight, textWidth));
    return pixmap;
}

} // namespace vantyr
