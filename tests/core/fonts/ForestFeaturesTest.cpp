#include "fonts/ForestFeatures.h"
#include "fonts/CategoryClassifier.h"
#include "fonts/CategoryForest.h"
#include "fonts/FaceCategoryEvidence.h"
#include "fonts/FontParser.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::fixturePath;

namespace {

std::unique_ptr<FontFace> openFace(const QString& path, double size = 100.0)
{
    auto face = FontFace::open(path, 0, size);
    EXPECT_TRUE(face != nullptr) << path.toStdString();
    return face;
}

double populationSd(const std::vector<double>& values)
{
    double mean = 0;
    for (double v : values) {
        mean += v;
    }
    mean /= double(values.size());
    double squares = 0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return std::sqrt(squares / double(values.size()));
}

std::string name(const std::optional<FontCategory>& category)
{
    return category ? rawValue(*category).toStdString() : std::string("none");
}

} // namespace

TEST(ForestFeatures, MeasuresTheProbeLettersOfAFixture)
{
    // Probe-Regular: straight-line letters, 1000 units per em, so one unit is 0.1 pt here.
    const auto face = openFace(fixturePath("forest/Probe-Regular.ttf"));
    ASSERT_TRUE(face);
    const FeatureVector x = ForestFeatures::features(*face);
    ASSERT_EQ(x.size(), 43u);

    // Twelve x-height letters reach 50 pt, "a" (drawn as "A") reaches 70 pt; all sit on 0.
    std::vector<double> tops(12, 50.0);
    tops.push_back(70.0);
    const double topSpread = populationSd(tops) / 50.0;

    const double expected[43] = {
        4,
        0, // "I": one rectangle
        topSpread,
        0, // x-height spreads
        0, // no curves in "aeons"
        1, // "I" as wide at the foot as at mid-height
        4,
        0,
        4,
        0, // "n", "l"
        1, // "l" foot ratio
        60,
        60,
        60,
        70,
        60,
        70,            // "a" is "A": same advance and box
        500.0 / 700.0, // x-height over cap height from the font
        50.0 / 70.0,   // box of "x" over box of "X"
        2,
        2,
        1,           // contours of "o", "O", "I"
        10.0 / 70.0, // stem of "I" over the cap height
        8,
        0,
        8,
        0, // "O", "o"
        2,
        1,
        0,
        1, // "o": the counter is nested and contained, nothing stands apart
        2,
        1,
        0,
        1, // "O"
        1,
        0,
        1,
        0,         // "I": one contour, standing alone
        1,         // "a" is "A"
        topSpread, // spread sum
        0.5,       // "i" and "." are half as wide as "l", "m", "w"
        1,         // "o" strokes as thick at the sides as at the top
    };
    for (int i = 0; i < 43; ++i) {
        EXPECT_NEAR(x[size_t(i)], expected[i], 1e-9)
            << i << " " << ForestFeatures::names()[size_t(i)];
    }
}

TEST(ForestFeatures, AFaceWithoutProbeLettersGetsTheStandIns)
{
    const auto face = openFace(fixturePath("forest/Blank-Regular.ttf"));
    ASSERT_TRUE(face);
    const FeatureVector x = ForestFeatures::features(*face);
    ASSERT_EQ(x.size(), 43u);
    for (int i = 0; i < 43; ++i) {
        double expected = -999;
        if ((i <= 1) || (i >= 6 && i <= 9) || (i >= 19 && i <= 21) || (i >= 23 && i <= 38)) {
            expected = -1;
        } else if (i == 39 || i == 40) {
            expected = 0;
        } else if (i == 17) {
            expected = 500.0 / 700.0; // the font still reports its heights
        }
        EXPECT_DOUBLE_EQ(x[size_t(i)], expected) << i << " " << ForestFeatures::names()[size_t(i)];
    }

    // The forest is not asked about such a face, whatever its model says.
    const auto model = CategoryForest::loadModel(R"({"classes": ["Serif"], "lr": 1, "init": [0],
        "perClass": 1, "confThreshold": 0, "trees": []})");
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(name(CategoryForest::decide(*model, x)), "none");
}

TEST(ForestFeatures, LettersWithoutOutlinesAndTooFewXHeightLetters)
{
    // "I", "A" and "X" map to a glyph that draws nothing; only 7 of the 13 x-height letters have
    // a box.
    const auto face = openFace(fixturePath("forest/Sparse-Regular.ttf"));
    ASSERT_TRUE(face);
    const FeatureVector x = ForestFeatures::features(*face);
    ASSERT_EQ(x.size(), 43u);
    const struct {
        int index;
        double expected;
    } cases[] = {
        // Outline features of "I" get their stand-ins.
        {0, -1},
        {1, -1},
        {5, -999},
        {21, -1},
        {22, -999},
        {35, -1},
        {36, -1},
        {37, -1},
        {38, -1},
        // "A" still has its advance, and an empty box rather than a stand-in.
        {12, 70},
        {15, 0},
        {16, 0},
        {39, 0},
        // Seven tops are too few for the x-height spreads.
        {2, -999},
        {3, -999},
        {40, 0},
        // "X" has a box of zero height.
        {18, -999},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(x[size_t(c.index)], c.expected)
            << c.index << " " << ForestFeatures::names()[size_t(c.index)];
    }
}

TEST(ForestFeatures, RealFacesAtAnySizeAreMeasuredAt100Points)
{
    const auto mono = openFace("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 12.0);
    ASSERT_TRUE(mono);
    const auto measured = mono->copyWithSize(100.0);
    const FeatureVector x = ForestFeatures::features(*measured);
    EXPECT_DOUBLE_EQ(x[41], 0.0); // monospaced
    EXPECT_EQ(x[19], 2);          // "o" with its counter
    EXPECT_EQ(x[39], 0);
    EXPECT_GT(x[11], 50); // an advance of "a" in points at 100 pt
    EXPECT_LT(x[11], 70);
}

TEST(ShippedForest, LoadsAndJudgesFacesTheNamesLeaveOpen)
{
    const std::optional<CategoryForest::Model>& model = CategoryForest::model();
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->perClass, 5);
    EXPECT_LT(model->maxFeatureIndex, 43);
    EXPECT_GT(model->confThreshold, 0.0);

    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", "Serif"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Monospace"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Sans Serif"},
    };
    for (const auto& c : cases) {
        const auto face = openFace(QString::fromUtf8(c.path), 12.0);
        ASSERT_TRUE(face);
        EXPECT_EQ(name(CategoryForest::category(*face)), c.expected) << c.path;
    }
}

TEST(CategoryChainOnRealFaces, CatalogueFirstThenNamesThenTheForest)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        // A catalogue family keeps the catalogue's category although its name says "symbols".
        {"/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf", "Sans Serif"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "Serif"},        // name
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Monospace"}, // name and advances
        {"/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", "Serif"}, // forest
    };
    for (const auto& c : cases) {
        const auto face = openFace(QString::fromUtf8(c.path), 12.0);
        ASSERT_TRUE(face);
        EXPECT_EQ(rawValue(CategoryClassifier::classifyCategory(
                               FaceCategoryEvidence(*face), face->familyName(), face->styleName()))
                      .toStdString(),
                  c.expected)
            << c.path;

        // The parser's records carry the same answer: it is what the library shows.
        const QList<Font> records =
            FontParser::parseFile(FileURL::fromPath(QString::fromUtf8(c.path)));
        ASSERT_FALSE(records.isEmpty()) << c.path;
        EXPECT_EQ(rawValue(records.first().category).toStdString(), c.expected) << c.path;
    }
}
