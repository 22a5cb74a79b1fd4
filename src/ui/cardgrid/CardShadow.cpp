#include "ui/cardgrid/CardShadow.h"

#include "ui/cardgrid/NativeCardItem.h"
#include "ui/kit/Blur.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <qdrawutil.h>

namespace vantyr::CardShadow {

namespace {
// How far the blur reaches beyond the card's edge at the full radius.
constexpr int kReach = int(fullRadius);
// The rounded card the picture is made of: its corners and two pixels of straight edge.
constexpr int kCorner = NativeCardItem::cornerRadius;
constexpr int kInner = 2 * kCorner + 2;

QPixmap makePicture(qreal dpr)
{
    const int side = kInner + 2 * kReach;
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(kReach, kReach, kInner, kInner), kCorner, kCorner);
        p.fillPath(path, Qt::black);
    }
    // A layer shadow of radius r is close to a Gaussian of deviation r / 2; three box blurs of
    // about that radius over sqrt(3) each spread as far.
    Blur::shadowFromAlpha(image,
                          std::max(1, int(std::lround(fullRadius / 2 * dpr / std::sqrt(3.0)))));
    return QPixmap::fromImage(image);
}
} // namespace

const QPixmap& picture(qreal devicePixelRatio)
{
    static QHash<int, QPixmap> pictures;
    const int key = int(std::lround(devicePixelRatio * 100));
    auto it = pictures.find(key);
    if (it == pictures.end()) {
        it = pictures.insert(key, makePicture(devicePixelRatio));
    }
    return it.value();
}

QRectF bounds(const QRectF& card, double radius, double offsetY)
{
    const double reach = kReach * std::clamp(radius / fullRadius, 0.0, 1.0);
    return card.adjusted(-reach, -reach, reach, reach).translated(0, offsetY);
}

void paint(QPainter& painter, const QRectF& card, double opacity, double radius, double offsetY)
{
    if (opacity <= 0 || card.isEmpty()) {
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap& source = picture(dpr);
    const QRectF target = bounds(card, radius, offsetY);
    // The corners keep their size (a corner of the card is always 20 round); the soft reach
    // around them shrinks with the radius.
    const double reach = kReach * std::clamp(radius / fullRadius, 0.0, 1.0);
    const int edge = kReach + kCorner;
    const int targetEdge = int(std::lround(reach)) + kCorner;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    qDrawBorderPixmap(&painter, target.toAlignedRect(),
                      QMargins(targetEdge, targetEdge, targetEdge, targetEdge), source,
                      QRect(QPoint(0, 0), source.size()), QMargins(edge, edge, edge, edge),
                      QTileRules(Qt::StretchTile));
    painter.restore();
}

} // namespace vantyr::CardShadow
