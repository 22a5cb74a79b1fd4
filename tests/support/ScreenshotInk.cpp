/*
 * Counts the pixels of a screenshot area that stand out from its background, to tell whether
 * something was drawn there.
 */
#include "support/ScreenshotInk.h"

#include <QColor>
#include <cstdlib>

namespace vantyr::testing {

int inkIn(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty()) {
        return 0;
    }
    // The top left pixel serves as the background, so the area has to start on an empty spot.
    const QColor base = image.pixelColor(r.topLeft());
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int difference = std::abs(c.red() - base.red()) +
                                   std::abs(c.green() - base.green()) +
                                   std::abs(c.blue() - base.blue());
            // On white, a grey of 225 differs by 3 * 30 = 90 and doesn't count; 224 gives 93 and
            // does.
            ink += difference > 90 ? 1 : 0;
        }
    }
    return ink;
}

} // namespace vantyr::testing
