// The gallery card under the pointer: the buttons and the dots fade in, and the cover follows
// the pointer across the image, one vertical strip per cover.
#include "ui/grid/GalleryCardItem.h"

#include "ui/app/Style.h"
#include "ui/detail/FontCoversSection.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace vantyr {

void GalleryCardItem::enterEvent(QEnterEvent* event)
{
    GalleryContainerView::enterEvent(event);
    // The flag makes enter and leave take effect once each; a repeated enter does not restart the
    // fades.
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
    // Leaving brings back the first cover, without the transition used under the pointer. When it
    // is already shown, nothing is rebuilt.
    if (m_currentImageIndex != 0) {
        m_currentImageIndex = 0;
        rebuildIndicator();
        showImage(0, false);
    }
}

void GalleryCardItem::mouseMoveEvent(QMouseEvent* event)
{
    GalleryContainerView::mouseMoveEvent(event);
    // Moves with a button held leave the cover alone.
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
    // The position is passed relative to the image's left edge, not the card's.
    const int index = CoverCarousel::indexForPointer(point.x() - image.left(), image.width(),
                                                     int(m_imageURLs->size()));
    // The pointer sends many moves within one strip; only a change of index rebuilds the indicator
    // and the picture.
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

void GalleryCardItem::applyHover(bool hovering, bool animated)
{
    // With reduced motion the duration is zero, and the same calls carry the end values.
    const int ms = animated && !Motion::reduceMotion() ? hoverMs : 0;
    const bool severalCovers = m_imageURLs && m_imageURLs->size() >= 2;
    Motion::animate(this, "hover_indicator", m_indicatorOpacity,
                    hovering && severalCovers ? 1.0 : 0.0, ms, Motion::easeInOut(),
                    [this](double v) { setIndicatorOpacity(v); });
    // The dots depend on the covers alone and are handled above; the buttons need the model and
    // the family.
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
    // Away from the pointer a button stays visible only if it tells something. A favorite that is
    // neither activated nor a system family gets 1 and 0, and both become 1 on hover; a system
    // family keeps its second button at 1 throughout.
    const double fav = favorite || hovering ? 1.0 : 0.0;
    const double act = system || activated || hovering ? 1.0 : 0.0;
    for (auto [button, target] : {std::pair{m_favButton, fav}, std::pair{m_actButton, act}}) {
        // A plain pointer for the lambda to copy, as the setter can run after the loop has ended.
        CardIconButton* b = button;
        Motion::animate(b, "fade", b->opacity(), target, ms, Motion::easeInOut(),
                        [b](double v) { b->setOpacity(v); });
    }
}

} // namespace vantyr
