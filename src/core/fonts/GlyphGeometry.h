#pragma once

#include "fonts/Font.h"
#include "text/FontEngine.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vantyr {

// A rectangle in glyph space (y upwards): (x, y) is the lower-left corner.
struct GlyphBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double area() const { return width * height; }
    GlyphBox grownBy(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    // Boxes that share only an edge meet.
    bool meets(const GlyphBox& other) const
    {
        return x <= other.maxX() && other.x <= maxX() && y <= other.maxY() && other.y <= maxY();
    }
    bool operator==(const GlyphBox&) const = default;
};

struct GlyphMetrics {
    quint32 glyph = 0;
    double advance = 0.0;
    GlyphBox bounds;
};

// Measures of the drawn shapes of a few probe letters of one face, in points at the face's size.
// Every measure gives nothing (an empty optional, never a made-up number) when the face does not
// allow it. They read only the face, so faces on different threads can be measured at once.
class GlyphGeometry {
public:
    // The glyph of the string's first character; nothing when any character of the string has
    // no glyph or the first glyph is 0.
    static std::optional<quint32> firstGlyph(const FontFace& face, const QString& text);
    static std::optional<GlyphMetrics> glyphMetrics(const FontFace& face, const QString& text);

    // Nine points per segment (both ends included) and one per move; the close element draws
    // its segment back to the contour's start too.
    static std::vector<QPointF> sampleOutline(const GlyphPath& path);
    // Horizontal extent of the samples whose y lies in [base + f1 * height, base + f2 * height];
    // nothing with fewer than 2 samples there.
    static std::optional<double> bandWidth(const std::vector<QPointF>& samples, double f1,
                                           double f2, double base, double height);
    // Population standard deviation divided by `scale`.
    static double normalizedStdDev(const std::vector<double>& values, double scale);
    // One box per contour, from the contour's points including control points.
    static std::optional<std::vector<GlyphBox>> contourBoxes(const FontFace& face,
                                                             const QString& text);

    // (points, curves) of the outline: move and line count 1, quadratic 2, cubic 3.
    static std::optional<std::pair<int, int>> outlinePointCounts(const FontFace& face,
                                                                 const QString& text);
    // Share of curved segments in "aeons".
    static std::optional<double> curveSegmentRatio(const FontFace& face);
    // Width near the foot and near the head over the width at mid-height.
    static std::optional<std::pair<double, double>> bandWidthRatios(const FontFace& face,
                                                                    const QString& text);
    // How unevenly the x-height letters sit on the baseline and the x-height line.
    static std::optional<double> xHeightAlignmentSpread(const FontFace& face);
    // Its two parts: the spread of the tops and of the bottoms, each over the x-height.
    static std::optional<std::pair<double, double>> xHeightAlignmentSpreads(const FontFace& face);
    static bool isMonospacedByAdvances(const FontFace& face);
    // Side stroke over top stroke of "o".
    static std::optional<double> bowlContrast(const FontFace& face);
    // True when "a" is drawn as "A" (or missing while "A" is there).
    static bool lowercaseMatchesUppercase(const FontFace& face);
    // (containedCount, isolatedCount) of the contour boxes.
    static std::optional<std::pair<int, int>> contourNesting(const FontFace& face,
                                                             const QString& text);
    static int contourCount(const FontFace& face, const QString& text);
    // Stem width of "I" at mid-height over the cap height.
    static std::optional<double> stemWidthRatio(const FontFace& face);
    // Mean stroke width in ems of a few letters rasterized at 100 pt.
    static std::optional<double> strokeThickness(const FontFace& face);
    // The weight read from the tables, turned to black, light or thin when the measured strokes
    // plainly contradict it.
    static FontWeight correctedWeight(FontWeight weight, const FontFace& face);

    // Ink (byte >= 128) and boundary pixels (ink with a 4-neighbour that is outside or not ink)
    // of a grey image with rows of `width` bytes.
    static std::pair<qint64, qint64> inkAndBoundary(const std::vector<quint8>& pixels, int width,
                                                    int height);
};

} // namespace vantyr
