#pragma once

class QImage;

namespace vantyr::Blur {

// Blurs the alpha channel of a premultiplied ARGB picture with three box blurs of `radius` in a
// row (close to a Gaussian blur) and leaves black of that alpha: the picture of a shadow.
void shadowFromAlpha(QImage& image, int radius);

} // namespace vantyr::Blur
