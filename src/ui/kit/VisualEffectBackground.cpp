/*
 * Paints a vertical gradient between two close shades of the content background, over its own area
 * or, through paintBehind, onto another widget. Both ways end in fill(), whose offset lines the
 * gradient up with the backdrop's full height. The colours are read from the palette tokens at
 * each paint, so a repaint is enough to follow a theme change.
 */
#include "ui/kit/VisualEffectBackground.h"

#include "ui/kit/Style.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

namespace vantyr {

VisualEffectBackground::VisualEffectBackground(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("visualEffectBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
}

QColor VisualEffectBackground::topColor() const
{
    const QColor base = Palette::contentBackground(this);
    return Palette::isDark(this) ? base.lighter(104) : base;
}

QColor VisualEffectBackground::bottomColor() const
{
    const QColor base = Palette::contentBackground(this);
    return Palette::isDark(this) ? base : base.darker(101);
}

void VisualEffectBackground::setCover(QWidget* cover)
{
    m_cover = cover;
}

void VisualEffectBackground::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // mapTo needs a common ancestor, so a cover in another window is ignored.
    if (m_cover && m_cover->isVisible() && m_cover->window() == window()) {
        const QPoint origin = m_cover->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
        const QRegion uncovered = event->region() - QRect(origin, m_cover->size());
        if (uncovered.isEmpty()) {
            return;
        }
        p.setClipRegion(uncovered);
    }
    fill(p, rect(), 0);
}

void VisualEffectBackground::paintBehind(QPainter& painter, const QWidget* widget) const
{
    const int top = widget->mapTo(window(), QPoint()).y() - mapTo(window(), QPoint()).y();
    painter.save();
    fill(painter, widget->rect(), top);
    painter.restore();
}

void VisualEffectBackground::fill(QPainter& p, const QRect& area, int top) const
{
    const bool translucent = window() && window()->testAttribute(Qt::WA_TranslucentBackground);
    // The gradient spans the backdrop, not the area: for a widget 200 px down a backdrop 800 high
    // it runs from -200 to 600.
    QLinearGradient sheen(0, -top, 0, height() - top);
    QColor topColour = topColor();
    QColor bottomColour = bottomColor();
    if (translucent) {
        topColour.setAlphaF(0.94f);
        bottomColour.setAlphaF(0.94f);
        // Source mode replaces the pixels; blending at 94 % would let repeated paints build up
        // towards opaque. paintBehind restores the painter's mode afterwards.
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    sheen.setColorAt(0, topColour);
    sheen.setColorAt(1, bottomColour);
    p.fillRect(area, sheen);
}

void VisualEffectBackground::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace vantyr
