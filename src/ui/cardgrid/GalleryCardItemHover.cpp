// The gallery card under the pointer: the buttons and the dots fade in, and the cover follows
// the pointer across the image, one vertical strip per cover.
#include "ui/cardgrid/GalleryCardItem.h"

#include "ui/detail/FontCoversSection.h"
#include "ui/kit/Style.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <cmath>

namespace vantyr {

void GalleryCardItem::enterEvent(QEnterEvent* event)
{
    GalleryContainerView::enterEvent(event);
    if (m_isHovering) {
        return;
    }
    m_isHovering = true;
    applyHover(true);
}

void GalleryCardItem::leaveEvent(QEvent* event)
{
    GalleryContainerView::leaveEvent(event);
    if (!m_isHovering) {
        return;
    }
    m_isHovering = false;
    applyHover(false);
    if (m_currentImageIndex != 0) {
        m_currentImageIndex = 0;
        rebuildIndicator();
        showImage(0, false);
    }
}

void GalleryCardItem::mouseMoveEvent(QMouseEvent* event)
{
    GalleryContainerView::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton) {
        cycleForPointer(event->position());
    }
}

void GalleryCardItem::cycleForPointer(const QPointF& point)
{
    if (!m_imageURLs || m_imageURLs->size() < 2) {
        return;
    }
    const QRectF image = imageRect();
    if (!image.contains(point)) {
        return;
    }
    const int index = CoverCarousel::indexForPointer(point.x() - image.left(), image.width(),
                                                     int(m_imageURLs->size()));
    if (index < 0 || index == m_currentImageIndex) {
        return;
    }
    m_currentImageIndex = index;
    rebuildIndicator();
    showImage(index, true);
}

void GalleryCardItem::setIndicatorOpacity(double opacity)
{
    if (opacity != m_indicatorOpacity) {
        m_indicatorOpacity = opacity;
        rebuildIndicator();
    }
}

QRectF GalleryCardItem::cardRect() const
{
    return QRectF(0, 0, width(), height() - m_liftPx);
}

void GalleryCardItem::setRestGeometry(const QRect& geometry)
{
    if (geometry == m_restGeometry && isVisible()) {
        return;
    }
    m_restGeometry = geometry;
    setGeometry(geometry.adjusted(0, -m_liftPx, 0, 0));
}

void GalleryCardItem::moveEvent(QMoveEvent* event)
{
    GalleryContainerView::moveEvent(event);
    // A scroll moves the cards with the pixels on screen before the grid places them: the
    // resting place moves with the card, so that a lift starting meanwhile repaints its shadow
    // where the card is.
    if (m_restGeometry.isValid()) {
        m_restGeometry.moveTopLeft(pos() + QPoint(0, m_liftPx));
    }
}

QRect GalleryCardItem::shadowBounds() const
{
    // The shadow's blur reaches `shadowRadius` around the card, moved down by its offset.
    const int reach = int(std::ceil(shadowRadius)) + 1;
    return m_restGeometry.adjusted(-reach, -reach - liftDistance, reach,
                                   reach + int(std::ceil(shadowOffset)));
}

void GalleryCardItem::setLift(double lift)
{
    if (lift == m_lift) {
        return;
    }
    QWidget* grid = parentWidget();
    if (grid && m_lift > 0) {
        grid->update(shadowBounds());
    }
    m_lift = lift;
    const int px = int(std::lround(liftDistance * lift));
    if (px != m_liftPx) {
        m_liftPx = px;
        if (m_restGeometry.isValid()) {
            setGeometry(m_restGeometry.adjusted(0, -px, 0, 0));
        }
        update();
    }
    if (grid && m_lift > 0) {
        grid->update(shadowBounds());
    }
}

void GalleryCardItem::paintShadow(QPainter& painter) const
{
    if (m_lift <= 0 || !isVisible()) {
        return;
    }
    // Black, stronger on a dark appearance where a faint one would not show; its spread,
    // offset and strength grow with the lift. Rings of growing size, each a little darker
    // than the space around it, stand in for the blur.
    const double opacity = (isDarkAppearance() ? 0.6 : 0.06) * m_lift;
    const double radius = shadowRadius * m_lift;
    const double offset = shadowOffset * m_lift;
    const QRectF body(QPointF(geometry().topLeft()), cardRect().size());
    constexpr int rings = 12;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = rings; i >= 1; --i) {
        const double spread = radius * (double(i) / rings) - radius / 2;
        const double t = double(rings - i + 1) / rings;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity * t * t * 0.35)));
        const double corner = std::max(1.0, cornerRadius + spread);
        painter.drawRoundedRect(
            body.adjusted(-spread, -spread, spread, spread).translated(0, offset), corner, corner);
    }
    painter.restore();
}

void GalleryCardItem::applyHover(bool hovering, bool animated)
{
    const int ms = animated && !Motion::reduceMotion() ? hoverMs : 0;
    const bool severalCovers = m_imageURLs && m_imageURLs->size() >= 2;
    Motion::animate(this, "hover_lift", m_lift, hovering ? 1.0 : 0.0, ms, Motion::easeInOut(),
                    [this](double v) { setLift(v); });
    Motion::animate(this, "hover_indicator", m_indicatorOpacity,
                    hovering && severalCovers ? 1.0 : 0.0, ms, Motion::easeInOut(),
                    [this](double v) { setIndicatorOpacity(v); });
    if (!m_viewModel || !m_family) {
        return;
    }
    const bool favorite = anyMemberFavorite(*m_family);
    const bool system = isSystemFamily(*m_family);
    const bool activated = !system && anyMemberActivated(*m_family);
    if (system) {
        m_actButton->setTint(hovering ? Palette::secondaryLabel(this)
                                      : Palette::tertiaryLabel(this));
    }
    const double fav = favorite || hovering ? 1.0 : 0.0;
    const double act = system || activated || hovering ? 1.0 : 0.0;
    for (auto [button, target] : {std::pair{m_favButton, fav}, std::pair{m_actButton, act}}) {
        CardIconButton* b = button;
        Motion::animate(b, "fade", b->opacity(), target, ms, Motion::easeInOut(),
                        [b](double v) { b->setOpacity(v); });
    }
}

} // namespace vantyr
