#include "fonts/GlyphGeometry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::fixturePath;

namespace {

std::unique_ptr<FontFace> fixture(const char* name)
{
    auto face =
        FontFace::open(fixturePath(QStringLiteral("fonts/") + QLatin1String(name)), 0, 12.0);
    EXPECT_TRUE(face) << name;
    return face;
}

GlyphPathElement element(GlyphPathElement::Kind kind, QPointF a = {}, QPointF b = {},
                         QPointF c = {})
{
    return GlyphPathElement{kind, {a, b, c}};
}

} // namespace

TEST(GlyphGeometry, SamplingCountsEverySegmentIncludingTheClose)
{
    using K = GlyphPathElement::Kind;
    const GlyphPath triangle{element(K::move, {0, 0}), element(K::line, {3, 7}),
                             element(K::line, {6, 0}), element(K::close)};
    const auto samples = GlyphGeometry::sampleOutline(triangle);
    ASSERT_EQ(samples.size(), 28u);
    EXPECT_EQ(samples[0], QPointF(0, 0));
    EXPECT_EQ(samples[1], QPointF(0, 0)); // the segment's start is sampled again
    EXPECT_EQ(samples[5], QPointF(1.5, 3.5));
    EXPECT_EQ(samples.back(), QPointF(0, 0));

    // The close adds its nine samples even when the last line already ends at the start.
    GlyphPath closedTwice = triangle;
    closedTwice.insert(closedTwice.end() - 1, element(K::line, {0, 0}));
    EXPECT_EQ(GlyphGeometry::sampleOutline(closedTwice).size(), 37u);

    const GlyphPath curves{element(K::move, {0, 0}), element(K::quadratic, {4, 8}, {8, 0}),
                           element(K::cubic, {8, -8}, {0, -8}, {0, 0})};
    const auto curveSamples = GlyphGeometry::sampleOutline(curves);
    ASSERT_EQ(curveSamples.size(), 19u);
    EXPECT_EQ(curveSamples[5], QPointF(4, 4));   // t = 0.5 on the quadratic
    EXPECT_EQ(curveSamples[14], QPointF(4, -6)); // t = 0.5 on the cubic
    EXPECT_TRUE(GlyphGeometry::sampleOutline({}).empty());
}

TEST(GlyphGeometry, BandWidthAndDeviation)
{
    const std::vector<QPointF> samples{{0, 0}, {5, 5}, {7, 5}, {2, 10}};
    EXPECT_EQ(GlyphGeometry::bandWidth(samples, 0.4, 0.6, 0, 10), 2.0);
    EXPECT_FALSE(GlyphGeometry::bandWidth(samples, 0.9, 1.0, 0, 10)); // one sample only
    EXPECT_EQ(GlyphGeometry::bandWidth({{3, 1}, {3, 2}}, 0, 1, 0, 2), 0.0);
    EXPECT_DOUBLE_EQ(GlyphGeometry::normalizedStdDev({2, 4, 4, 4, 5, 5, 7, 9}, 2), 1.0);
}

TEST(GlyphGeometry, OutlineCountsAndContours)
{
    const auto face = fixture("Geometry-Regular.ttf");
    EXPECT_EQ(GlyphGeometry::outlinePointCounts(*face, "I"), std::make_pair(4, 0));
    // The arch: a move, 6 lines, 4 quadratics (2 points each); its closing line is the close.
    EXPECT_EQ(GlyphGeometry::outlinePointCounts(*face, "n"), std::make_pair(15, 4));
    EXPECT_FALSE(GlyphGeometry::outlinePointCounts(*face, "Q"));
    EXPECT_FALSE(GlyphGeometry::outlinePointCounts(*face, "IQ"));
    EXPECT_EQ(GlyphGeometry::contourCount(*face, "o"), 2);
    EXPECT_EQ(GlyphGeometry::contourCount(*face, "Q"), 0);

    const auto cubic = fixture("Cubic-Regular.otf");
    EXPECT_EQ(GlyphGeometry::outlinePointCounts(*cubic, "o"), std::make_pair(13, 4));
}

TEST(GlyphGeometry, ContourBoxesAndNesting)
{
    const auto face = fixture("Geometry-Regular.ttf");
    const auto boxes = GlyphGeometry::contourBoxes(*face, "o");
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 2u);
    EXPECT_EQ((*boxes)[0], (GlyphBox{0, 0, 7.2, 6.0}));
    EXPECT_DOUBLE_EQ((*boxes)[1].width, 4.8);

    EXPECT_EQ(GlyphGeometry::contourNesting(*face, "o"), std::make_pair(1, 0));
    EXPECT_EQ(GlyphGeometry::contourNesting(*face, "i"), std::make_pair(0, 2)); // dot apart
    EXPECT_EQ(GlyphGeometry::contourNesting(*face, "O"), std::make_pair(0, 1));
    EXPECT_FALSE(GlyphGeometry::contourNesting(*face, "Q"));
    // Boxes of control polygons: the cubic "o" reaches its control points at y = 0 and 500.
    const auto cubicBoxes = GlyphGeometry::contourBoxes(*fixture("Cubic-Regular.otf"), "o");
    ASSERT_TRUE(cubicBoxes);
    EXPECT_EQ(cubicBoxes->front(), (GlyphBox{0, 0, 7.2, 6.0}));
}

TEST(GlyphGeometry, ShapeRatios)
{
    const auto face = fixture("Geometry-Regular.ttf");
    EXPECT_EQ(GlyphGeometry::bandWidthRatios(*face, "I"), std::make_pair(1.0, 1.0));
    EXPECT_FALSE(GlyphGeometry::bandWidthRatios(*face, "Q"));
    EXPECT_NEAR(*GlyphGeometry::stemWidthRatio(*face), 100.0 / 700.0, 1e-12);
    // Outer 600 x 500, counter 400 x 400: side stroke 100, top stroke 50.
    EXPECT_DOUBLE_EQ(*GlyphGeometry::bowlContrast(*face), 2.0);
    EXPECT_FALSE(GlyphGeometry::bowlContrast(*fixture("Cubic-Regular.otf"))); // one contour
    // Twelve x-height letters 6 pt tall and the arch of "n" at 7.2 pt, all on the baseline.
    EXPECT_NEAR(*GlyphGeometry::xHeightAlignmentSpread(*face), 1.2 * std::sqrt(12.0) / 13 / 6,
                1e-12);
    EXPECT_FALSE(GlyphGeometry::xHeightAlignmentSpread(*fixture("Straight-Regular.ttf")));
}

TEST(GlyphGeometry, CurveShare)
{
    EXPECT_EQ(GlyphGeometry::curveSegmentRatio(*fixture("Straight-Regular.ttf")), 0.0);
    // A triangle and a box: 5 segments (the closing segments are close elements, not lines).
    EXPECT_FALSE(GlyphGeometry::curveSegmentRatio(*fixture("Sparse-Regular.ttf")));
    // "a e o n s": three boxes (3 lines each), the ring (6 lines), the arch (6 lines, 4 curves).
    EXPECT_DOUBLE_EQ(*GlyphGeometry::curveSegmentRatio(*fixture("Geometry-Regular.ttf")),
                     4.0 / 25.0);
}

TEST(GlyphGeometry, MonospaceByAdvances)
{
    EXPECT_TRUE(GlyphGeometry::isMonospacedByAdvances(*fixture("Mono606-Regular.ttf")));
    EXPECT_FALSE(GlyphGeometry::isMonospacedByAdvances(*fixture("Mono607-Regular.ttf")));
    EXPECT_FALSE(GlyphGeometry::isMonospacedByAdvances(*fixture("MonoNoStop-Regular.ttf")));
}

TEST(GlyphGeometry, LowercaseDrawnAsCapital)
{
    EXPECT_TRUE(GlyphGeometry::lowercaseMatchesUppercase(*fixture("Capitals-Regular.ttf")));
    EXPECT_TRUE(GlyphGeometry::lowercaseMatchesUppercase(*fixture("Names-Light.ttf"))); // no "a"
    EXPECT_FALSE(
        GlyphGeometry::lowercaseMatchesUppercase(*fixture("Straight-Regular.ttf"))); // no "A"
    EXPECT_FALSE(GlyphGeometry::lowercaseMatchesUppercase(*fixture("Geometry-Regular.ttf")));
    const auto metrics = GlyphGeometry::glyphMetrics(*fixture("Geometry-Regular.ttf"), "A");
    ASSERT_TRUE(metrics);
    EXPECT_DOUBLE_EQ(metrics->bounds.height, 8.4);
    EXPECT_DOUBLE_EQ(metrics->advance, 8.4);
}

TEST(GlyphGeometry, StrokeThicknessAndWeightCorrection)
{
    // A filled 50 x 50 pixel square: 2500 ink pixels, 196 on the boundary.
    EXPECT_NEAR(*GlyphGeometry::strokeThickness(*fixture("Square-Regular.ttf")),
                2.0 * 2500 / 196 / 100, 1e-12);
    std::vector<quint8> square(54 * 54, 0);
    for (int y = 2; y < 52; ++y) {
        std::fill_n(square.begin() + y * 54 + 2, 50, quint8(200));
    }
    EXPECT_EQ(GlyphGeometry::inkAndBoundary(square, 54, 54),
              std::make_pair(qint64(2500), qint64(196)));
    EXPECT_EQ(GlyphGeometry::inkAndBoundary(std::vector<quint8>(4, 255), 2, 2),
              std::make_pair(qint64(4), qint64(4)));
    // Ink that reaches the image's edges or its last column, single rows and columns, and a
    // pixel just below and at the ink threshold, against the definition pixel by pixel.
    const auto byDefinition = [](const std::vector<quint8>& pixels, int width, int height) {
        const auto isInk = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height &&
                   pixels[size_t(y) * size_t(width) + size_t(x)] >= 128;
        };
        qint64 ink = 0;
        qint64 boundary = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (isInk(x, y)) {
                    ++ink;
                    boundary +=
                        isInk(x - 1, y) && isInk(x + 1, y) && isInk(x, y - 1) && isInk(x, y + 1)
                            ? 0
                            : 1;
                }
            }
        }
        return std::make_pair(ink, boundary);
    };
    quint32 seed = 12345;
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{9, 1},
                                        std::pair{3, 3}, std::pair{17, 5}, std::pair{33, 40}}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<quint8> pixels(size_t(width) * size_t(height));
            for (quint8& pixel : pixels) {
                seed = seed * 1103515245u + 12345u;
                // Mostly ink, so that inside pixels occur; 127 and 128 straddle the threshold.
                const quint32 pick = (seed >> 16) % 8;
                pixel = pick == 0 ? 0 : pick == 1 ? 127 : pick == 2 ? 128 : 255;
            }
            EXPECT_EQ(GlyphGeometry::inkAndBoundary(pixels, width, height),
                      byDefinition(pixels, width, height))
                << width << " x " << height << ", round " << round;
        }
    }
    EXPECT_FALSE(GlyphGeometry::strokeThickness(*fixture("Names-Light.ttf")));

    struct Case {
        const char* font;
        FontWeight given;
        FontWeight expected;
    };
    const std::vector<Case> cases{
        {"Square-Regular.ttf", FontWeight::regular, FontWeight::black}, // 0.255
        {"Square-Regular.ttf", FontWeight::thin, FontWeight::black},
        {"Square-Regular.ttf", FontWeight::medium, FontWeight::medium}, // never measured
        {"Square-Regular.ttf", FontWeight::bold, FontWeight::bold},
        {"Hairline-Bold.ttf", FontWeight::bold, FontWeight::thin},    // 0.02
        {"Narrow-Bold.ttf", FontWeight::semibold, FontWeight::light}, // about 0.048
        {"Narrow-Bold.ttf", FontWeight::regular, FontWeight::regular},
        {"Names-Light.ttf", FontWeight::black, FontWeight::black}, // nothing to measure
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlyphGeometry::correctedWeight(c.given, *fixture(c.font)), c.expected)
            << c.font << " " << rawValue(c.given).toStdString();
    }
}
