/*
 * Checks FontFace against small fixture fonts with known outlines, names and metrics. The usual
 * path is to open a file at a size, turn a character into a glyph number, then ask for that
 * glyph's outline, box, advance or pixels. Sizes are often 1000 or 100 so that the expected values
 * come out as round numbers. Copies at another size or variation come from an open face and must
 * leave it unchanged. Tests open their own faces, and the last one repeats such measurements from
 * many threads.
 */
#include "text/FontEngine.h"
#include "support/TestEnvironment.h"

#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::fixturePath;

namespace {

// A face that does not open is reported by file name, and null goes back to the caller. EXPECT is
// needed because gtest's ASSERT macros only work in functions returning void.
std::unique_ptr<FontFace> fixture(const char* name, double size = 12.0, int index = 0)
{
    auto face =
        FontFace::open(fixturePath(QStringLiteral("fonts/") + QLatin1String(name)), index, size);
    EXPECT_TRUE(face) << name;
    return face;
}

// Drops the points, so a test can compare the order of elements apart from their coordinates.
std::vector<GlyphPathElement::Kind> kinds(const GlyphPath& path)
{
    std::vector<GlyphPathElement::Kind> result;
    for (const auto& e : path) {
        result.push_back(e.kind);
    }
    return result;
}

using K = GlyphPathElement::Kind;

} // namespace

TEST(FontEngine, FaceCountsOfGoodAndDamagedFiles)
{
    // A file that is damaged, empty or absent counts zero faces; it is not a separate kind of
    // error.
    const std::vector<std::pair<const char*, int>> cases{
        {"Geometry-Regular.ttf", 1}, {"Three.ttc", 3},      {"empty.ttf", 0},
        {"not-a-font.ttf", 0},       {"bad-offset.ttc", 0}, {"no-such-file.ttf", 0},
    };
    for (const auto& [name, count] : cases) {
        EXPECT_EQ(FontFace::faceCount(fixturePath(QStringLiteral("fonts/") + QLatin1String(name))),
                  count)
            << name;
    }
    EXPECT_FALSE(FontFace::open(fixturePath(QStringLiteral("fonts/truncated.otf")), 0, 12));
    // Face indexes start at 0, so the three faces are 0 to 2 and index 3 is the first one refused.
    EXPECT_FALSE(FontFace::open(fixturePath(QStringLiteral("fonts/Three.ttc")), 3, 12));
    EXPECT_FALSE(FontFace::open(fixturePath(QStringLiteral("fonts")), 0, 12));
}

TEST(FontEngine, OutlineElementsCloseContoursLikeThePlatformPaths)
{
    const auto face = fixture("Geometry-Regular.ttf", 1000.0); // one unit per point
    // A triangle: the straight segment back to the start is the close element itself.
    const auto triangle = face->glyphPath(face->glyphForCharacter(U'A'));
    ASSERT_TRUE(triangle);
    EXPECT_EQ(kinds(*triangle), (std::vector<K>{K::move, K::line, K::line, K::close}));
    EXPECT_EQ(triangle->front().points[0], QPointF(0, 0));
    // A line element holds only its end point, here the apex; its start is the end of the element
    // before it.
    EXPECT_EQ((*triangle)[1].points[0], QPointF(300, 700));

    // Two contours, each move, lines, close.
    const auto ring = face->glyphPath(face->glyphForCharacter(U'o'));
    ASSERT_TRUE(ring);
    const auto ringKinds = kinds(*ring);
    EXPECT_EQ(std::count(ringKinds.begin(), ringKinds.end(), K::move), 2);
    EXPECT_EQ(std::count(ringKinds.begin(), ringKinds.end(), K::close), 2);

    // Quadratic arcs, with implied on-curve points between two control points.
    const auto arch = face->glyphPath(face->glyphForCharacter(U'n'));
    ASSERT_TRUE(arch);
    const auto archKinds = kinds(*arch);
    EXPECT_EQ(std::count(archKinds.begin(), archKinds.end(), K::quadratic), 4);
    EXPECT_EQ(arch->back().kind, K::close);

    // A cubic contour that ends on its start point keeps its last curve, then closes.
    const auto cubic = fixture("Cubic-Regular.otf", 1000.0);
    const auto o = cubic->glyphPath(cubic->glyphForCharacter(U'o'));
    ASSERT_TRUE(o);
    EXPECT_EQ(kinds(*o),
              (std::vector<K>{K::move, K::cubic, K::cubic, K::cubic, K::cubic, K::close}));
    // Element 4 is the last of the four curves after the move, and points[2] is a cubic's end
    // point, following its two control points.
    EXPECT_EQ((*o)[4].points[2], QPointF(300, 0));
    // Exact box: the curve extremes (0..600 x 0..500), not the control points.
    EXPECT_EQ(cubic->glyphBounds(cubic->glyphForCharacter(U'o')), QRectF(0, 0, 600, 500));
}

TEST(FontEngine, ScalesToPointsAtTheFaceSize)
{
    const auto face = fixture("Geometry-Regular.ttf", 12.0);
    const quint32 stem = face->glyphForCharacter(U'I');
    const QRectF box = face->glyphBounds(stem);
    // At 12 points and 1000 units per em, one unit is 0.012 points: 100 units give 1.2, 700 give
    // 8.4 and 500 give 6.0.
    EXPECT_DOUBLE_EQ(box.x(), 1.2);
    EXPECT_DOUBLE_EQ(box.width(), 1.2);
    EXPECT_DOUBLE_EQ(box.height(), 8.4);
    EXPECT_DOUBLE_EQ(face->glyphAdvance(stem), 8.4); // 700 units
    EXPECT_DOUBLE_EQ(face->capHeight(), 8.4);
    EXPECT_DOUBLE_EQ(face->xHeight(), 6.0);
    // The copy measures at its own size: 700 units at 100 points are 70.
    EXPECT_DOUBLE_EQ(face->copyWithSize(100)->glyphAdvance(stem), 70.0);
}

TEST(FontEngine, CharacterMappingReportsMissingCharacters)
{
    const auto face = fixture("Geometry-Regular.ttf");
    EXPECT_NE(face->glyphForCharacter(U'I'), 0u);
    // Glyph 0 stands for a character the font does not map.
    EXPECT_EQ(face->glyphForCharacter(U'Q'), 0u);
    EXPECT_TRUE(face->glyphsForCharacters(u"Io"));
    // One unmapped character fails the whole string, even though the "I" before it has a glyph.
    EXPECT_FALSE(face->glyphsForCharacters(u"IQ"));
    // A glyph number past the font's 19 glyphs gives no path.
    EXPECT_FALSE(face->glyphPath(0xFFFF));
    EXPECT_EQ(face->glyphCount(), 19);
}

TEST(FontEngine, NamesPreferTheTypographicFamily)
{
    const auto names = fixture("Names-Light.ttf");
    EXPECT_EQ(names->familyName(), "Fixture Names");
    EXPECT_EQ(names->styleName(), "Light");
    // The plain family record still carries the style, "Fixture Names Light", while familyName()
    // and styleName() split it into two parts.
    EXPECT_EQ(names->name(FontNameID::family), "Fixture Names Light");
    EXPECT_EQ(names->name(FontNameID::designer), "A. Designer");
    EXPECT_EQ(names->name(FontNameID::license), "Fixture licence");
    // An identifier with no record in the font gives an empty result.
    EXPECT_FALSE(names->name(FontNameID::manufacturer + 100));
    EXPECT_EQ(names->postScriptName(), "FixtureNames-Light");

    // Names stored in Mac Roman only.
    const auto legacy = fixture("Legacy-Regular.ttf");
    EXPECT_EQ(legacy->familyName(), "Fixture Legacy");
    EXPECT_EQ(legacy->styleName(), "Regular");
    // A stored PostScript name with a space is still the face's name.
    EXPECT_EQ(fixture("SpacedName-Regular.ttf")->postScriptName(), "Spaced Name-Regular");
    // No stored PostScript name: one is made of the family, as fontconfig makes it; a face with
    // no name to make one of has none.
    EXPECT_EQ(fixture("NoPostScript-Regular.ttf")->postScriptName(), "Fixture-NoPS");
    EXPECT_TRUE(fixture("Unnamed-Regular.ttf")->postScriptName().isEmpty());
}

TEST(FontEngine, TablesAndTraits)
{
    const auto face = fixture("Hairline-Bold.ttf");
    const auto os2 = face->table(fontTag("OS/2"));
    ASSERT_TRUE(os2);
    EXPECT_GE(os2->size(), 96);
    EXPECT_FALSE(face->table(fontTag("CFF2")));
    EXPECT_TRUE(face->tableTags().contains(fontTag("glyf")));
    EXPECT_TRUE(face->traits().symbolic & FontFaceTraits::boldTrait);
    EXPECT_GT(face->traits().weight, 0.3);

    EXPECT_NEAR(fixture("Slanted-Regular.ttf")->traits().slant, 0.4, 1e-9);
    // The angle and the slant have opposite signs: -12 degrees is reported as a slant of 0.4.
    EXPECT_NEAR(fixture("Slanted-Regular.ttf")->italicAngle(), -12.0, 1e-9);
    // A slanted face does not get the italic trait from its angle alone.
    EXPECT_FALSE(fixture("Slanted-Regular.ttf")->traits().symbolic & FontFaceTraits::italicTrait);
    EXPECT_TRUE(fixture("FlaggedItalic-Italic.ttf")->traits().symbolic &
                FontFaceTraits::italicTrait);
}

TEST(FontEngine, VariationCopiesDrawTheirInstance)
{
    const auto face = fixture("Variable-Regular.ttf");
    const QList<FontVariationAxisInfo> axes = face->variationAxes();
    ASSERT_EQ(axes.size(), 3);
    EXPECT_EQ(axes[0].identifier, fontTag("wght"));
    EXPECT_EQ(axes[0].name, "Weight");
    EXPECT_EQ(axes[0].minValue, 100.0);
    EXPECT_EQ(axes[0].defaultValue, 400.0);
    EXPECT_EQ(axes[0].maxValue, 900.0);

    const quint32 h = face->glyphForCharacter(U'H');
    // The arguments are the axis, its value and the new size in points.
    const auto heavy = face->copyWithVariation(fontTag("wght"), 900, 100);
    const auto light = face->copyWithVariation(fontTag("wght"), 100, 100);
    const auto plain = face->copyWithSize(100);
    // Interleaved use of copies of one face: each draws its own instance.
    EXPECT_DOUBLE_EQ(heavy->glyphBounds(h).width(), 40.0);
    EXPECT_DOUBLE_EQ(light->glyphBounds(h).width(), 10.0);
    // A copy that only changes size stays at the default weight of 400, where this glyph is as
    // wide as at 100.
    EXPECT_DOUBLE_EQ(plain->glyphBounds(h).width(), 10.0);
    // Resizing a varied copy keeps its variation: 40 at 100 points becomes 4 at 10. Falling back
    // to the default weight would give 1.
    EXPECT_DOUBLE_EQ(heavy->copyWithSize(10)->glyphBounds(h).width(), 4.0);
    EXPECT_TRUE(fixture("Geometry-Regular.ttf")->variationAxes().isEmpty());
}

TEST(FontEngine, RasterizesWithAntiAliasedNonZeroFill)
{
    const auto face = fixture("Square-Regular.ttf", 100.0);
    const quint32 h = face->glyphForCharacter(U'H');
    // The glyph covers 50 by 50 pixels, so an offset of 2 in a 54 by 54 bitmap leaves a margin of
    // 2 on each side.
    const auto pixels = face->rasterizeGlyph(h, 2, 2, 54, 54);
    ASSERT_TRUE(pixels);
    int white = 0;
    int partial = 0;
    for (quint8 p : *pixels) {
        white += p == 255 ? 1 : 0;
        partial += (p > 0 && p < 255) ? 1 : 0;
    }
    // Edges on whole pixels leave no grey: 50 × 50 = 2500 full pixels and no partial ones.
    EXPECT_EQ(white, 2500);
    EXPECT_EQ(partial, 0);
    // Moved by half a pixel, the edges are grey.
    const auto shifted = face->rasterizeGlyph(h, 2.5, 2, 54, 54);
    ASSERT_TRUE(shifted);
    // Only the horizontal offset moved, so the left and right columns are half covered: 2 × 50 =
    // 100 pixels. Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_EQ(std::count(shifted->begin(), shifted->end(), quint8(128)) +
                  std::count(shifted->begin(), shifted->end(), quint8(127)),
              100);
    // A bitmap with no width gives no result, not an empty one.
    EXPECT_FALSE(face->rasterizeGlyph(h, 0, 0, 0, 10));
}

TEST(FontEngine, FacesOnManyThreadsAtOnce)
{
    QStringList paths;
    for (int i = 0; i < 64; ++i) {
        paths.append(fixturePath(i % 2 ? QStringLiteral("fonts/Variable-Regular.ttf")
                                       : QStringLiteral("fonts/Three.ttc")));
    }
    // Each call opens its own face and varied copy, so tasks share font files but no FontFace
    // object. Adding both widths exposes a mix-up between the varied copy and the plain face.
    auto measure = [](const QString& path) {
        const auto face = FontFace::open(path, 0, 100);
        const auto heavy = face->copyWithVariation(fontTag("wght"), 900, 100);
        return heavy->glyphBounds(heavy->glyphForCharacter(U'H')).width() +
               face->glyphBounds(face->glyphForCharacter(U'A')).width();
    };
    // Reference values are measured on this thread before the parallel run starts.
    const double even = measure(paths[0]);
    const double odd = measure(paths[1]);
    // blockingMapped returns results in input order, so the parity of the index still tells which
    // file a width belongs to.
    const QList<double> widths = QtConcurrent::blockingMapped(paths, measure);
    for (int i = 0; i < widths.size(); ++i) {
        EXPECT_DOUBLE_EQ(widths[i], i % 2 ? odd : even);
    }
}
