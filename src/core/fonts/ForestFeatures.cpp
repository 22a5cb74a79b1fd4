/*
 * Reduces one face to a fixed-length row of numbers drawn from its letter shapes, heights and
 * advances. features() assembles the row: it calls the helpers here and GlyphGeometry and writes
 * each result to a hard-coded index, which names() labels. The helpers keep nothing between calls
 * and report what they can't measure as an empty optional or missingCount. features() replaces the
 * empty ones with a fill-in value, so a face that lacks letters still gives a row of full length.
 */
#include "fonts/ForestFeatures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantyr {

// The name at position i labels x[i] in features(). Only the order ties the two together, so
// moving a name means moving its index there as well: counts(6, "n") fills nPoints at 6 and
// nCurves at 7.
const std::array<const char*, ForestFeatures::count>& ForestFeatures::names()
{
    static const std::array<const char*, count> list = {
        "capIPoints",        "capICurves",
        "xHeightTopSpread",  "xHeightBottomSpread",
        "curveRatio",        "capIFootRatio",
        "nPoints",           "nCurves",
        "lPoints",           "lCurves",
        "lFootRatio",        "aAdvance",
        "capAAdvance",       "aWidth",
        "aHeight",           "capAWidth",
        "capAHeight",        "xHeightToCapHeight",
        "xToCapXHeight",     "oContours",
        "capOContours",      "capIContours",
        "capIStemRatio",     "capOPoints",
        "capOCurves",        "oPoints",
        "oCurves",           "oTopoContours",
        "oTopoNested",       "oTopoIsolated",
        "oTopoContained",    "capOTopoContours",
        "capOTopoNested",    "capOTopoIsolated",
        "capOTopoContained", "capITopoContours",
        "capITopoNested",    "capITopoIsolated",
        "capITopoContained", "aIsCapA",
        "xHeightSpreadSum",  "advanceSpread",
        "oContrast",
    };
    return list;
}

// Compares the letter's foot with its middle: the band width of the lowest 18 % of its height
// divided by that of the zone from 40 to 60 %. A foot 300 wide under a stem 100 wide gives 3.0.
std::optional<double> ForestFeatures::bottomBandWidthRatio(const FontFace& face,
                                                           const QString& letter)
{
    const auto glyph = GlyphGeometry::firstGlyph(face, letter);
    if (!glyph) {
        return std::nullopt;
    }
    const GlyphPath* path = face.glyphPathView(*glyph);
    if (!path) {
        return std::nullopt;
    }
    const std::vector<QPointF> samples = GlyphGeometry::sampleOutline(*path);
    // This also rules out an empty list, for which minmax_element would return end iterators that
    // must not be dereferenced.
    if (samples.size() < 8) {
        return std::nullopt;
    }
    const auto [low, high] =
        std::minmax_element(samples.begin(), samples.end(),
                            [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    const double minY = low->y();
    const double height = high->y() - minY;
    // Written as a negation so that NaN is turned away along with zero.
    if (!(height > 0)) {
        return std::nullopt;
    }
    const auto bottom = GlyphGeometry::bandWidth(samples, 0.0, 0.18, minY, height);
    if (!bottom) {
        return std::nullopt;
    }
    const auto middle = GlyphGeometry::bandWidth(samples, 0.4, 0.6, minY, height);
    if (!middle || !(*middle > 0)) {
        return std::nullopt;
    }
    return *bottom / *middle;
}

double ForestFeatures::contourCount(const FontFace& face, const QString& letter)
{
    const auto glyph = GlyphGeometry::firstGlyph(face, letter);
    if (!glyph) {
        return missingCount;
    }
    const GlyphPath* path = face.glyphPathView(*glyph);
    if (!path) {
        return missingCount;
    }
    // Each contour starts with one move, so counting moves counts contours. A path without any
    // gives 0, which is a measured result, unlike missingCount.
    return double(std::count_if(path->begin(), path->end(), [](const GlyphPathElement& e) {
        return e.kind == GlyphPathElement::move;
    }));
}

// Works on the contours' bounding boxes, not their curves, and compares each box with all the
// others. For an outer box spanning 0 to 100 both ways and an inner one spanning 20 to 80,
// contours is 2, and nested and contained are both 1, from the inner box.
std::optional<ForestFeatures::Topology> ForestFeatures::contourTopology(const FontFace& face,
                                                                        const QString& letter)
{
    const auto boxes = GlyphGeometry::contourBoxes(face, letter);
    if (!boxes) {
        return std::nullopt;
    }
    Topology result;
    result.contours = int(boxes->size());
    for (size_t i = 0; i < boxes->size(); ++i) {
        const GlyphBox& a = (*boxes)[i];
        bool nested = false;
        bool contained = false;
        bool touches = false;
        for (size_t j = 0; j < boxes->size(); ++j) {
            if (i == j) {
                continue;
            }
            const GlyphBox& b = (*boxes)[j];
            // The slack is 2 % of the other box's longer side, 2 units for a box of 100 by 60, so
            // a contour that pokes out slightly still counts as nested.
            const double tol = 0.02 * std::max(b.width, b.height);
            const GlyphBox grown = b.grownBy(tol);
            // The size test keeps two equal boxes from each counting as nested in the other.
            if (a.x >= grown.x && a.maxX() <= grown.maxX() && a.y >= grown.y &&
                a.maxY() <= grown.maxY() && (b.width > a.width || b.height > a.height)) {
                nested = true;
            }
            // Contained is stricter than nested: the box must clear every edge by more than 2.5 %
            // of the other's size. Inside a box from 0 to 100 it has to lie strictly between 2.5
            // and 97.5.
            const double mx = 0.025 * b.width;
            const double my = 0.025 * b.height;
            if (a.x > b.x + mx && a.maxX() < b.maxX() - mx && a.y > b.y + my &&
                a.maxY() < b.maxY() - my) {
                contained = true;
            }
            if (a.meets(grown)) {
                touches = true;
            }
        }
        // Each contour adds at most one to each total, however many boxes surround it. A lone
        // contour meets no other and counts as isolated.
        result.nested += nested ? 1 : 0;
        result.contained += contained ? 1 : 0;
        result.isolated += touches ? 0 : 1;
    }
    return result;
}

// Gives 0 when the five characters share one advance and nears 1 as they differ more: 200 for the
// narrowest and 800 for the widest give 0.75. One missing glyph or non-positive advance voids the
// whole measure, which also keeps the divisor above zero.
std::optional<double> ForestFeatures::advanceSpread(const FontFace& face)
{
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (const QChar c : QStringLiteral("ilmw.")) {
        const auto glyph = GlyphGeometry::firstGlyph(face, QString(c));
        if (!glyph) {
            return std::nullopt;
        }
        const double advance = face.glyphAdvance(*glyph);
        if (!(advance > 0)) {
            return std::nullopt;
        }
        smallest = std::min(smallest, advance);
        largest = std::max(largest, advance);
    }
    return (largest - smallest) / largest;
}

FeatureVector ForestFeatures::features(const FontFace& face)
{
    FeatureVector x(count, 0.0);
    const auto value = [](const std::optional<double>& v) { return v ? *v : missingValue; };
    // Fills two neighbouring slots, so the index after counts(6, ...) is 8.
    const auto counts = [&](int index, const QString& letter) {
        const auto c = GlyphGeometry::outlinePointCounts(face, letter);
        x[size_t(index)] = c ? double(c->first) : missingCount;
        x[size_t(index) + 1] = c ? double(c->second) : missingCount;
    };
    // Fills four slots in the order names() lists them, with isolated before contained:
    // topology(27, o) takes 27 to 30.
    const auto topology = [&](int index, const QString& letter) {
        const auto t = contourTopology(face, letter);
        x[size_t(index)] = t ? double(t->contours) : missingCount;
        x[size_t(index) + 1] = t ? double(t->nested) : missingCount;
        x[size_t(index) + 2] = t ? double(t->isolated) : missingCount;
        x[size_t(index) + 3] = t ? double(t->contained) : missingCount;
    };
    const QString I = QStringLiteral("I");
    const QString O = QStringLiteral("O");
    const QString o = QStringLiteral("o");
    const QString l = QStringLiteral("l");

    counts(0, I);
    const auto spreads = GlyphGeometry::xHeightAlignmentSpreads(face);
    x[2] = spreads ? spreads->first : missingValue;
    x[3] = spreads ? spreads->second : missingValue;
    // Without spreads this slot gets 0.0 rather than missingValue, so a zero here need not be a
    // measured one.
    x[40] = spreads ? spreads->first + spreads->second : 0.0;
    x[4] = value(GlyphGeometry::curveSegmentRatio(face));
    x[5] = value(bottomBandWidthRatio(face, I));
    counts(6, QStringLiteral("n"));
    counts(8, l);
    x[10] = value(bottomBandWidthRatio(face, l));

    const auto a = GlyphGeometry::glyphMetrics(face, QStringLiteral("a"));
    const auto capA = GlyphGeometry::glyphMetrics(face, QStringLiteral("A"));
    x[11] = a ? a->advance : missingValue;
    x[12] = capA ? capA->advance : missingValue;
    x[13] = a ? a->bounds.width : missingValue;
    x[14] = a ? a->bounds.height : missingValue;
    x[15] = capA ? capA->bounds.width : missingValue;
    x[16] = capA ? capA->bounds.height : missingValue;
    // 1 when "a" is drawn with the glyph of "A" or has no metrics of its own; 0 whenever "A" has
    // none.
    x[39] = capA && (!a || a->glyph == capA->glyph) ? 1.0 : 0.0;

    const double capHeight = face.capHeight();
    x[17] = capHeight > 0 ? face.xHeight() / capHeight : missingValue;
    const auto smallX = GlyphGeometry::glyphMetrics(face, QStringLiteral("x"));
    const auto capX = GlyphGeometry::glyphMetrics(face, QStringLiteral("X"));
    x[18] = smallX && capX && capX->bounds.height > 0 ? smallX->bounds.height / capX->bounds.height
                                                      : missingValue;

    // x[27], x[31] and x[35] also count contours of these letters, but from contourBoxes instead
    // of the path's moves.
    x[19] = contourCount(face, o);
    x[20] = contourCount(face, O);
    x[21] = contourCount(face, I);
    x[22] = value(GlyphGeometry::stemWidthRatio(face));
    counts(23, O);
    counts(25, o);
    topology(27, o);
    topology(31, O);
    topology(35, I);
    x[41] = value(advanceSpread(face));
    x[42] = value(GlyphGeometry::bowlContrast(face));
    return x;
}

} // namespace vantyr
