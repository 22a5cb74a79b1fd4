#include "ui/grid/CardShadow.h"

#include "ui/grid/NativeCardItem.h"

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

// Three box blurs of an alpha mask come close to a Gaussian blur.
void boxBlur(std::vector<int>& alpha, int w, int h, int radius)
{
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int n = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> int& {
                return horizontal ? alpha[size_t(o * w + i)] : alpha[size_t(i * w + o)];
            };
            for (int i = 0; i < n; ++i) {
                line[size_t(i)] = at(i);
            }
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += line[size_t(std::clamp(i, 0, n - 1))];
            }
            for (int i = 0; i < n; ++i) {
                at(i) = sum / (2 * radius + 1);
                sum += line[size_t(std::min(i + radius + 1, n - 1))];
                sum -= line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    pass(true);
    pass(false);
}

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
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(size_t(w * h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[size_t(y * w + x)] = qAlpha(row[x]);
        }
    }
    // A layer shadow of radius r is close to a Gaussian of deviation r / 2; three box blurs of
    // about that radius over sqrt(3) each spread as far.
    const int box = std::max(1, int(std::lround(fullRadius / 2 * dpr / std::sqrt(3.0))));
    for (int i = 0; i < 3; ++i) {
        boxBlur(alpha, w, h, box);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Black, premultiplied: only the alpha is not zero.
            row[x] = qRgba(0, 0, 0, std::clamp(alpha[size_t(y * w + x)], 0, 255));
        }
    }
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
