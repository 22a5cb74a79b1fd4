#pragma once

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vantyr {

// The soft shadow under a lifted card, painted by the grid below its cards. One blurred picture
// of a rounded card at the largest blur is made once per pixel ratio and stretched around any
// card as a nine-part border, so a hover costs a few image copies and no blur.
namespace CardShadow {
// The blur at which the picture is made; smaller blurs shrink its soft edge.
constexpr double fullRadius = 20;

const QPixmap& picture(qreal devicePixelRatio);
// The area the shadow of `card` covers, for repainting.
QRectF bounds(const QRectF& card, double radius, double offsetY);
// Black at `opacity`, blurred by `radius`, moved `offsetY` down (positive: below the card).
void paint(QPainter& painter, const QRectF& card, double opacity, double radius, double offsetY);
} // namespace CardShadow

} // namespace vantyr
