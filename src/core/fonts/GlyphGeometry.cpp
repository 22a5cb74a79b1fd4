/*
 * Measures the drawn shape of probe letters and uses one of those measures to correct a face's
 * weight. A letter is first resolved to a glyph through firstGlyph, and pathOf adds its outline.
 * From there the outline is either sampled into points and cut into height bands, split into one
 * box per contour, or simply counted by element. Stroke thickness takes another route: it
 * rasterizes letters and compares ink with its boundary. The functions share no state, and most
 * results are ratios, so that the face's size cancels out.
 */
#include "fonts/GlyphGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantyr {

namespace {

// Null stands both for a missing glyph and for a glyph without a path view, so callers need a
// single test. The pointer is borrowed from the face; callers do not delete it.
const GlyphPath* pathOf(const FontFace& face, const QString& text)
{
    const auto glyph = GlyphGeometry::firstGlyph(face, text);
    if (!glyph) {
        return nullptr;
    }
    return face.glyphPathView(*glyph);
}

GlyphBox boxOf(const QRectF& r)
{
    return GlyphBox{r.x(), r.y(), r.width(), r.height()};
}

// Applied to its own results, this gives points on Bézier curves, which is how sampleOutline
// evaluates them.
QPointF lerp(const QPointF& a, const QPointF& b, double t)
{
    return QPointF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
}

// The samples of a letter's outline with the lowest sample y and the height above it; nothing
// without glyph or outline, with fewer than 8 samples or no height.
struct SampledLetter {
    std::vector<QPointF> samples;
    double base = 0.0;
    double height = 0.0;

    // The fractions are relative to the letter's own samples, not to the baseline: with base -10
    // and height 80, band(0.4, 0.6) looks at y from 22 to 38.
    std::optional<double> band(double f1, double f2) const
    {
        return GlyphGeometry::bandWidth(samples, f1, f2, base, height);
    }
};

std::optional<SampledLetter> sampleLetter(const FontFace& face, const QString& text)
{
    const GlyphPath* path = pathOf(face, text);
    if (!path) {
        return std::nullopt;
    }
    SampledLetter letter{GlyphGeometry::sampleOutline(*path)};
    // A single drawn segment already gives 9 samples, so this turns away empty paths and those
    // with nothing but a few moves. It also guarantees that front() below has an element.
    if (letter.samples.size() < 8) {
        return std::nullopt;
    }
    double minY = letter.samples.front().y();
    double maxY = minY;
    for (const QPointF& p : letter.samples) {
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    letter.base = minY;
    letter.height = maxY - minY;
    // The negated comparison rejects a NaN height as well as zero.
    if (!(letter.height > 0)) {
        return std::nullopt;
    }
    return letter;
}

} // namespace

std::optional<quint32> GlyphGeometry::firstGlyph(const FontFace& face, const QString& text)
{
    const auto glyphs = face.glyphsForCharacters(text);
    // Glyph 0 is the font's .notdef placeholder, so a letter mapped to it counts as missing.
    if (!glyphs || glyphs->empty() || glyphs->front() == 0) {
        return std::nullopt;
    }
    return glyphs->front();
}

std::optional<GlyphMetrics> GlyphGeometry::glyphMetrics(const FontFace& face, const QString& text)
{
    const auto glyph = firstGlyph(face, text);
    if (!glyph) {
        return std::nullopt;
    }
    return GlyphMetrics{*glyph, face.glyphAdvance(*glyph), boxOf(face.glyphBounds(*glyph))};
}

// Steps are even in the curve parameter, not in length. A point where two segments join appears
// twice, as the end of one and the start of the next, which does not change minima and maxima
// taken over the samples.
std::vector<QPointF> GlyphGeometry::sampleOutline(const GlyphPath& path)
{
    std::vector<QPointF> samples;
    // An element adds at most 9 samples, so the vector does not grow again in the loop.
    samples.reserve(path.size() * 9);
    QPointF current(0, 0);
    QPointF start(0, 0);
    auto addLine = [&](const QPointF& from, const QPointF& to) {
        for (int i = 0; i <= 8; ++i) {
            // Eighths are exact in binary, so i = 8 gives exactly t = 1.
            samples.push_back(lerp(from, to, i * 0.125));
        }
    };
    for (const GlyphPathElement& e : path) {
        switch (e.kind) {
        case GlyphPathElement::move:
            // The start is kept because a close element draws its line back to it.
            current = start = e.points[0];
            samples.push_back(current);
            break;
        case GlyphPathElement::line:
            addLine(current, e.points[0]);
            current = e.points[0];
            break;
        case GlyphPathElement::quadratic:
            // points[0] is the control point and points[1] the end. From (0, 0) with control (10,
            // 20) and end (20, 0), t = 0.5 gives (5, 10) and (15, 10), then the curve point (10,
            // 10).
            for (int i = 0; i <= 8; ++i) {
                const double t = i * 0.125;
                samples.push_back(
                    lerp(lerp(current, e.points[0], t), lerp(e.points[0], e.points[1], t), t));
            }
            current = e.points[1];
            break;
        // The same scheme with one more level: points[0] and points[1] are the controls, points[2]
        // the end.
        case GlyphPathElement::cubic:
            for (int i = 0; i <= 8; ++i) {
                const double t = i * 0.125;
                const QPointF a = lerp(current, e.points[0], t);
                const QPointF b = lerp(e.points[0], e.points[1], t);
                const QPointF c = lerp(e.points[1], e.points[2], t);
                samples.push_back(lerp(lerp(a, b, t), lerp(b, c, t), t));
            }
            current = e.points[2];
            break;
        case GlyphPathElement::close:
            addLine(current, start);
            current = start;
            break;
        }
    }
    return samples;
}

std::optional<double> GlyphGeometry::bandWidth(const std::vector<QPointF>& samples, double f1,
                                               double f2, double base, double height)
{
    const double lo = base + f1 * height;
    const double hi = base + f2 * height;
    int kept = 0;
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    for (const QPointF& p : samples) {
        if (p.y() >= lo && p.y() <= hi) {
            ++kept;
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
        }
    }
    // One sample would give a width of 0 and none would give minus infinity, neither of which is a
    // measurement.
    if (kept < 2) {
        return std::nullopt;
    }
    return maxX - minX;
}

// Needs at least one value and a scale other than zero, which callers must ensure since an empty
// list divides 0 by 0. The values 50 and 52 with scale 50 have mean 51 and deviation 1, which
// gives 0.02.
double GlyphGeometry::normalizedStdDev(const std::vector<double>& values, double scale)
{
    const double n = double(values.size());
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return std::sqrt(squares / n) / scale;
}

// Control points can lie outside the curve they shape, so a box may be larger than the drawn
// contour. A contour ends at the next move or at the end of the path, and the boxes keep path
// order.
std::optional<std::vector<GlyphBox>> GlyphGeometry::contourBoxes(const FontFace& face,
                                                                 const QString& text)
{
    const GlyphPath* path = pathOf(face, text);
    if (!path) {
        return std::nullopt;
    }
    std::vector<GlyphBox> boxes;
    const double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    bool open = false;
    auto closeBox = [&] {
        // Contours that collapse to a single point are dropped; an extent in one direction is
        // enough to keep a box.
        if (open && (maxX > minX || maxY > minY)) {
            boxes.push_back(GlyphBox{minX, minY, maxX - minX, maxY - minY});
        }
    };
    auto take = [&](const QPointF& p) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    };
    for (const GlyphPathElement& e : *path) {
        // Closing only returns to the contour's start, which its box already includes.
        if (e.kind == GlyphPathElement::close) {
            continue;
        }
        if (e.kind == GlyphPathElement::move) {
            // The finished contour has to be stored before its limits are reset for the new one.
            closeBox();
            minX = minY = inf;
            maxX = maxY = -inf;
            open = false;
        }
        for (int i = 0; i < e.pointCount(); ++i) {
            take(e.points[size_t(i)]);
        }
        open = true;
    }
    // The last contour has no following move to store it.
    closeBox();
    // Callers can therefore rely on at least one box whenever there is a result.
    if (boxes.empty()) {
        return std::nullopt;
    }
    return boxes;
}

std::optional<std::pair<int, int>> GlyphGeometry::outlinePointCounts(const FontFace& face,
                                                                     const QString& text)
{
    const GlyphPath* path = pathOf(face, text);
    if (!path) {
        return std::nullopt;
    }
    int points = 0;
    int curves = 0;
    for (const GlyphPathElement& e : *path) {
        points += e.pointCount();
        if (e.kind == GlyphPathElement::quadratic || e.kind == GlyphPathElement::cubic) {
            ++curves;
        }
    }
    return std::make_pair(points, curves);
}

// Segments of all the letters are pooled, so a letter with more segments weighs more. The implied
// line of a close element is not counted. 30 curves and 10 lines give 0.75.
std::optional<double> GlyphGeometry::curveSegmentRatio(const FontFace& face)
{
    int lines = 0;
    int curves = 0;
    for (const QChar letter : QStringLiteral("aeons")) {
        const GlyphPath* path = pathOf(face, QString(letter));
        if (!path) {
            continue;
        }
        for (const GlyphPathElement& e : *path) {
            if (e.kind == GlyphPathElement::line) {
                ++lines;
            } else if (e.kind == GlyphPathElement::quadratic || e.kind == GlyphPathElement::cubic) {
                ++curves;
            }
        }
    }
    const int total = lines + curves;
    // Missing letters are skipped above, so this is what keeps a ratio from resting on very few
    // segments, or on none.
    if (total < 8) {
        return std::nullopt;
    }
    return double(curves) / double(total);
}

std::optional<std::pair<double, double>> GlyphGeometry::bandWidthRatios(const FontFace& face,
                                                                        const QString& text)
{
    const auto letter = sampleLetter(face, text);
    if (!letter) {
        return std::nullopt;
    }
    const auto bottom = letter->band(0.0, 0.18);
    const auto top = letter->band(0.82, 1.0);
    const auto middle = letter->band(0.4, 0.6);
    // The middle band is the divisor, so a zero width there gives no result. A foot 60 wide over a
    // middle 20 wide gives 3.
    if (!bottom || !top || !middle || !(*middle > 0)) {
        return std::nullopt;
    }
    return std::make_pair(*bottom / *middle, *top / *middle);
}

std::optional<double> GlyphGeometry::xHeightAlignmentSpread(const FontFace& face)
{
    const auto spreads = xHeightAlignmentSpreads(face);
    if (!spreads) {
        return std::nullopt;
    }
    return spreads->first + spreads->second;
}

// Each letter's bounding box supplies one top and one bottom. Letters that all end on the same two
// lines give spreads near 0, while uneven ones raise them. Dividing by the x-height makes faces of
// different sizes comparable.
std::optional<std::pair<double, double>>
GlyphGeometry::xHeightAlignmentSpreads(const FontFace& face)
{
    std::vector<double> tops;
    std::vector<double> bottoms;
    for (const QChar letter : QStringLiteral("acemnorsuvwxz")) {
        const auto glyph = firstGlyph(face, QString(letter));
        if (!glyph) {
            continue;
        }
        const QRectF box = face.glyphBounds(*glyph);
        if (box.height() > 0) {
            // The y axis points up, so y is the bottom edge and y plus height the top.
            tops.push_back(box.y() + box.height());
            bottoms.push_back(box.y());
        }
    }
    // At least 8 of the 13 letters must have a box with height; this also keeps normalizedStdDev
    // from getting an empty list.
    if (tops.size() < 8) {
        return std::nullopt;
    }
    const double xHeight = face.xHeight();
    if (!(xHeight > 0)) {
        return std::nullopt;
    }
    return std::make_pair(normalizedStdDev(tops, xHeight), normalizedStdDev(bottoms, xHeight));
}

// Compares narrow and wide characters and allows a difference of 1 % of the largest advance: 600
// against 597 is 0.005 and passes, 600 against 590 is about 0.017 and does not. A missing glyph or
// an advance that is not positive means false, so the final division has a positive divisor.
bool GlyphGeometry::isMonospacedByAdvances(const FontFace& face)
{
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (const QChar letter : QStringLiteral("ilmw.")) {
        const auto glyph = firstGlyph(face, QString(letter));
        if (!glyph) {
            return false;
        }
        const double advance = face.glyphAdvance(*glyph);
        if (!(advance > 0)) {
            return false;
        }
        smallest = std::min(smallest, advance);
        largest = std::max(largest, advance);
    }
    return (largest - smallest) / largest <= 0.01;
}

// Takes the two largest contour boxes as the outside and the hole of the letter, and half their
// difference as the stroke. An outer box of 50 by 52 with an inner one of 30 by 44 has side
// strokes of 10 and top strokes of 4, so the contrast is 2.5.
std::optional<double> GlyphGeometry::bowlContrast(const FontFace& face)
{
    auto boxes = contourBoxes(face, QStringLiteral("o"));
    if (!boxes || boxes->size() < 2) {
        return std::nullopt;
    }
    std::stable_sort(boxes->begin(), boxes->end(),
                     [](const GlyphBox& a, const GlyphBox& b) { return a.area() > b.area(); });
    const GlyphBox& outer = (*boxes)[0];
    const GlyphBox& inner = (*boxes)[1];
    const double capStroke = (outer.height - inner.height) * 0.5;
    // Boxes of equal height, or an inner one taller than the outer, leave no stroke to divide by.
    if (!(capStroke > 0)) {
        return std::nullopt;
    }
    const double sideStroke = (outer.width - inner.width) * 0.5;
    if (!(sideStroke > 0)) {
        return std::nullopt;
    }
    return sideStroke / capStroke;
}

bool GlyphGeometry::lowercaseMatchesUppercase(const FontFace& face)
{
    const auto upper = glyphMetrics(face, QStringLiteral("A"));
    if (!upper) {
        return false;
    }
    const auto lower = glyphMetrics(face, QStringLiteral("a"));
    // This covers fonts that map both cases to one glyph, where no measuring is needed.
    if (!lower || lower->glyph == upper->glyph) {
        return true;
    }
    // One percent of the height of "A", but at least 0.01: a height of 70 allows a difference of
    // 0.7.
    const double tolerance = std::max(1.0, upper->bounds.height) * 0.01;
    // Written as "not within" so that a NaN anywhere fails the match.
    if (!(std::abs(lower->advance - upper->advance) <= tolerance)) {
        return false;
    }
    if (!(std::abs(lower->bounds.width - upper->bounds.width) <= tolerance)) {
        return false;
    }
    return std::abs(lower->bounds.height - upper->bounds.height) <= tolerance;
}

// Compares each box with every other one. A contour counts once as contained however many boxes
// enclose it, and a contained contour is never isolated because it also meets the box around it. A
// letter with a single contour gives (0, 1).
std::optional<std::pair<int, int>> GlyphGeometry::contourNesting(const FontFace& face,
                                                                 const QString& text)
{
    const auto boxes = contourBoxes(face, text);
    if (!boxes) {
        return std::nullopt;
    }
    int contained = 0;
    int isolated = 0;
    const size_t n = boxes->size();
    for (size_t i = 0; i < n; ++i) {
        const GlyphBox& a = (*boxes)[i];
        bool inside = false;
        bool meetsAny = false;
        for (size_t j = 0; j < n; ++j) {
            if (i == j) {
                continue;
            }
            const GlyphBox& b = (*boxes)[j];
            // The margin keeps boxes with nearly the same edge from counting as nested: inside a
            // box of 100 by 100 at the origin, the other must lie strictly between 2.5 and 97.5 on
            // both axes.
            const double mx = 0.025 * b.width;
            const double my = 0.025 * b.height;
            if (a.x > b.x + mx && a.maxX() < b.maxX() - mx && a.y > b.y + my &&
                a.maxY() < b.maxY() - my) {
                inside = true;
            }
            // A small gap still counts as touching, up to 2 % of the other box's longer side, so 2
            // units for a box 100 high.
            if (a.meets(b.grownBy(0.02 * std::max(b.width, b.height)))) {
                meetsAny = true;
            }
        }
        contained += inside ? 1 : 0;
        isolated += meetsAny ? 0 : 1;
    }
    return std::make_pair(contained, isolated);
}

// Counts move elements, so contours that contourBoxes drops for having no extent are included
// here. A missing glyph or path gives 0, not an empty result.
int GlyphGeometry::contourCount(const FontFace& face, const QString& text)
{
    const GlyphPath* path = pathOf(face, text);
    if (!path) {
        return 0;
    }
    return int(std::count_if(path->begin(), path->end(), [](const GlyphPathElement& e) {
        return e.kind == GlyphPathElement::move;
    }));
}

// Measuring at mid-height keeps serifs at the head and foot of the letter out of the stem width.
std::optional<double> GlyphGeometry::stemWidthRatio(const FontFace& face)
{
    const auto letter = sampleLetter(face, QStringLiteral("I"));
    const auto middle = letter ? letter->band(0.4, 0.6) : std::nullopt;
    if (!middle) {
        return std::nullopt;
    }
    const double capHeight = face.capHeight();
    if (!(capHeight > 0)) {
        return std::nullopt;
    }
    return *middle / capHeight;
}

std::pair<qint64, qint64> GlyphGeometry::inkAndBoundary(const std::vector<quint8>& pixels,
                                                        int width, int height)
{
    // Boundary pixels are the ink pixels that are not inside: a pixel is inside when it and its
    // four neighbours are ink, which only a pixel off the image's edge can be (outside the image
    // is no ink). The loops have no branches, so that the compiler counts many pixels at once:
    // the parser runs this on six letters of every face.
    if (width <= 0 || height <= 0) {
        return {0, 0};
    }
    const auto on = [](quint8 value) { return int(value >> 7); }; // 1 for a byte >= 128
    const quint8* data = pixels.data();
    const size_t w = size_t(width);
    qint64 ink = 0;
    // The buffer must hold at least width times height bytes; nothing here checks its size.
    for (size_t i = 0; i < w * size_t(height); ++i) {
        ink += on(data[i]);
    }
    qint64 inside = 0;
    // The outermost rows and columns are left out because they lack a neighbour, which also keeps
    // the reads above and below within the buffer. A 3 by 3 image full of ink has 9 ink pixels, 1
    // inside and so 8 on the boundary.
    for (int y = 1; y + 1 < height; ++y) {
        const quint8* row = data + size_t(y) * w;
        const quint8* above = row - w;
        const quint8* below = row + w;
        int count = 0;
        for (size_t x = 1; x + 1 < w; ++x) {
            count += on(row[x]) & on(row[x - 1]) & on(row[x + 1]) & on(above[x]) & on(below[x]);
        }
        inside += count;
    }
    return {ink, ink - inside};
}

// A long stroke of thickness t and length L has about t * L ink pixels and 2 * L boundary pixels,
// so twice the ink over the boundary gives back t. A bar of 10 by 100 pixels has 1000 ink and 216
// boundary pixels, which gives about 9.3 pixels or 0.093 em. Ink and boundary are summed over the
// letters before dividing, and letters that cannot be drawn are skipped.
std::optional<double> GlyphGeometry::strokeThickness(const FontFace& face)
{
    // The fixed size makes the result independent of the size of the face passed in.
    const auto large = face.copyWithSize(100.0);
    double totalInk = 0.0;
    double totalBoundary = 0.0;
    const QString letters = QStringLiteral("\u043D\u043EHOno");
    for (const QChar letter : letters) {
        const auto glyph = firstGlyph(*large, QString(letter));
        if (!glyph) {
            continue;
        }
        const GlyphPath* path = large->glyphPathView(*glyph);
        if (!path) {
            continue;
        }
        const QRectF box = exactBounds(*path);
        // Leaves out empty or huge outlines, which bounds the bitmap's size, and NaN extents,
        // which could not be converted to int below.
        if (!(box.width() > 1 && box.width() < 4000 && box.height() > 1 && box.height() < 4000)) {
            continue;
        }
        // The 4 extra pixels give a margin of 2 at the near edges and absorb the truncated
        // fraction at the far ones: a box 50.7 wide gets 54 pixels and is drawn from 2 to 52.7.
        const int w = int(std::trunc(box.width())) + 4;
        const int h = int(std::trunc(box.height())) + 4;
        const auto pixels = large->rasterizeGlyph(*glyph, 2 - box.x(), 2 - box.y(), w, h);
        if (!pixels) {
            continue;
        }
        const auto [ink, boundary] = inkAndBoundary(*pixels, w, h);
        totalInk += double(ink);
        totalBoundary += double(boundary);
    }
    if (!(totalBoundary > 0)) {
        return std::nullopt;
    }
    return (2.0 * totalInk / totalBoundary) / 100.0;
}

FontWeight GlyphGeometry::correctedWeight(FontWeight weight, const FontFace& face)
{
    switch (weight) {
    // Medium is returned before anything is rasterized.
    case FontWeight::medium:
        return weight;
    case FontWeight::thin:
    case FontWeight::light:
    case FontWeight::regular: {
        const auto thickness = strokeThickness(face);
        return thickness && *thickness > 0.2 ? FontWeight::black : weight;
    }
    case FontWeight::semibold:
    case FontWeight::bold:
    case FontWeight::black: {
        const auto thickness = strokeThickness(face);
        if (thickness && *thickness < 0.06) {
            return *thickness < 0.03 ? FontWeight::thin : FontWeight::light;
        }
        return weight;
    }
    }
    return weight;
}

} // namespace vantyr
