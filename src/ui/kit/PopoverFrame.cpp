/*
 * Draws the rounded surface, hairline and shadow of a frameless pop-up window and places it by an
 * anchor. The PopoverFrame constructor asks once whether the desktop composites windows and keeps
 * the answer as m_shadow: with a margin the window is transparent and paints its shadow, with a
 * null one it is opaque and cut by a mask. Painting, masking and placing all start from
 * surfaceRect(), the window less that margin. Whenever the size or the children change,
 * updateShape() has the SurfaceHairline cover the window and renew the masks. SheetFrame uses the
 * same hairline, fill and shadow for dialogs.
 */
#include "ui/kit/PopoverFrame.h"

#include "system/DesktopSettings.h"
#include "ui/kit/Blur.h"
#include "ui/kit/Style.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

namespace vantyr {

namespace {

// The shadow of a desktop popover: black at 22 %, blurred over 24 pixels, 8 pixels down.
constexpr int kShadowBlur = 24;
constexpr int kShadowOffset = 8;
constexpr double kShadowOpacity = 0.22;

} // namespace

QImage PopoverFrame::shadowImage(QSize size, const QRectF& surface, double radius)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before the blur works on the image's pixels.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRect(surface.translated(0, kShadowOffset), radius),
                   QColor(0, 0, 0, int(255 * kShadowOpacity)));
    }
    Blur::shadowFromAlpha(image, kShadowBlur / 6);
    return image;
}

QMargins PopoverFrame::shadowReach()
{
    // Left, top, right and bottom come to 24, 16, 24 and 32: the offset takes 8 from the top and
    // adds it below.
    return {kShadowBlur, kShadowBlur - kShadowOffset, kShadowBlur, kShadowBlur + kShadowOffset};
}

// The surface is a function, not a rectangle, so that each paint asks for it anew and follows the
// window's size.
SurfaceHairline::SurfaceHairline(QWidget* window, std::function<QRect()> surface, double radius)
    : QWidget(window)
    , m_surface(std::move(surface))
    , m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SurfaceHairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen's width, so that the stroke's outer edge meets the surface's edge
    // instead of crossing it.
    const QRectF surface = QRectF(m_surface()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(PopoverFrame::borderColor(this), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shapes::continuousRect(surface, m_radius));
}

void SurfaceHairline::fitTo(const QPainterPath& shape, bool maskWindow)
{
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    // A child added later would otherwise lie above the hairline.
    raise();
    if (maskWindow) {
        window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        return;
    }
    // The content keeps to the surface: square corners of its own would stand out of the rounded
    // ones on the transparent window.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == this || child->isWindow()) {
            continue;
        }
        // A mask is in the child's own coordinates: for a child at (24, 16) the shape moves by
        // (-24, -16).
        const QPolygon polygon = shape.translated(-child->pos()).toFillPolygon().toPolygon();
        child->setMask(QRegion(polygon));
    }
}

void SurfaceHairline::fillSurface(QPainter& p, const QWidget* window, const QPainterPath& shape,
                                  const QColor& colour, bool maskWindow)
{
    if (maskWindow) {
        // Cut to the shape by the window's mask on screen; a picture of the window shows the
        // surface colour in the corners rather than black.
        p.fillRect(window->rect(), colour);
        return;
    }
    p.fillPath(shape, colour);
}

PopoverFrame::PopoverFrame(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    if (DesktopSettings::composites()) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_shadow = shadowReach();
    }
    setContentsMargins(m_shadow);
    m_border = new SurfaceHairline(
        this, [this] { return surfaceRect(); }, cornerRadius);
}

QColor PopoverFrame::surfaceColor(const QWidget* w)
{
    return Palette::isDark(w) ? Palette::surfaceDark() : Palette::surfaceLight();
}

QColor PopoverFrame::borderColor(const QWidget* w)
{
    // The separator colour at half strength would vanish on white at one device pixel; this is
    // the strength at which the hairline still reads there.
    return Palette::isDark(w) ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 38);
}

QRect PopoverFrame::surfaceRect() const
{
    return rect().marginsRemoved(m_shadow);
}

void PopoverFrame::placeAt(const QWidget* anchor, bool above, int gap)
{
    // The size has to be settled first, as both the centring and the screen limits use it.
    adjustSize();
    const QSize surface = surfaceRect().size();
    const QPoint bottomCentre = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint topLeft(bottomCentre.x() - surface.width() / 2, bottomCentre.y() + gap);
    if (above) {
        topLeft.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - gap - surface.height());
    }
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // forbids; a surface too wide for the screen then starts 8 pixels from its left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left() + 8,
                                std::max(area.left() + 8, area.right() - surface.width() - 8)));
        topLeft.setY(std::max(topLeft.y(), area.top()));
        // A surface that runs past the bottom moves up, but never above the top of the area, so
        // one that is too tall loses its lower end.
        if (topLeft.y() + surface.height() > area.bottom()) {
            topLeft.setY(std::max(area.top(), area.bottom() - surface.height()));
        }
    }
    // So far this is the surface's corner; the window starts a shadow margin further left and up,
    // and that margin may hang off the screen.
    move(topLeft - QPoint(m_shadow.left(), m_shadow.top()));
}

void PopoverFrame::showFrom(const QWidget* anchor, QWidget* first)
{
    const bool fromKeyboard = anchor && anchor->hasFocus();
    show();
    if (first) {
        first->setFocus(fromKeyboard ? Qt::ShortcutFocusReason : Qt::PopupFocusReason);
    }
}

void PopoverFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    if (!m_shadow.isNull()) {
        // Source mode replaces the old pixels; painting transparent over them in the usual mode
        // would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The margins stay fixed after construction, so an equal window size means an equal
        // surface and the picture can be kept.
        if (m_shadowImage.size() != size()) {
            m_shadowImage = shadowImage(size(), surface);
        }
        p.drawImage(0, 0, m_shadowImage);
    }
    SurfaceHairline::fillSurface(p, this, Shapes::continuousRect(surface, cornerRadius),
                                 surfaceColor(this), m_shadow.isNull());
}

void PopoverFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void PopoverFrame::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The margin belongs to the window, so Qt does not count a press there as one outside the
    // pop-up. Presses beyond the window go on to QWidget, which closes pop-ups itself.
    if (rect().contains(at) && !surfaceRect().contains(at)) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool PopoverFrame::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        updateShape();
        break;
    default:
        break;
    }
    return result;
}

void PopoverFrame::updateShape()
{
    // Creating the hairline sends ChildAdded from within the constructor, before m_border is
    // assigned.
    if (!m_border) {
        return;
    }
    m_border->fitTo(Shapes::continuousRect(surfaceRect(), cornerRadius), m_shadow.isNull());
}

} // namespace vantyr
