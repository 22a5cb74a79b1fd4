/*
 * Turns a picture into its own soft shadow: the alpha is copied out into integers, blurred there
 * along rows and columns, and written back as black. Rows are read as QRgb, so the image must have
 * 32 bits per pixel.
 */
#include "ui/kit/Blur.h"

#include <QImage>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantyr::Blur {

namespace {
// One box blur, rows first and then columns. With radius 1, a line of 0 0 255 0 0 becomes 0 85 85
// 85 0.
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
            // The pass writes in place, so it averages from a copy; otherwise values already
            // blurred would enter the sum.
            for (int i = 0; i < n; ++i) {
                line[size_t(i)] = at(i);
            }
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += line[size_t(std::clamp(i, 0, n - 1))];
            }
            // The window slides by one value in and one out, so the cost doesn't grow with the
            // radius. Both ends clamp as the first sum did, repeating the edge value.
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
} // namespace

void shadowFromAlpha(QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(size_t(w * h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[size_t(y * w + x)] = qAlpha(row[x]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        boxBlur(alpha, w, h, radius);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Black, premultiplied: only the alpha is not zero.
            row[x] = qRgba(0, 0, 0, std::clamp(alpha[size_t(y * w + x)], 0, 255));
        }
    }
}

} // namespace vantyr::Blur
