#include "systemfonts/FontFallback.h"
#include "text/TextShaper.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

std::optional<FaceLocation> fallback(char32_t character)
{
    return FontFallback::faceForCharacter(character);
}
} // namespace

// A text with line breaks shaped as one line (a single-line preview) puts the space between two
// words where a line breaks, in the text's own face, with no mark and no gap of the missing
// glyph's width; the breaks themselves are kept for paragraphs, each at its place in the text.
TEST(TextShaperLineBreakTest, ALineBreakWithinALineIsTheSpaceBetweenTwoWords)
{
    const auto font = ShapingFont::open(kDejaVu, QString());
    ASSERT_NE(font, nullptr);
    const ShapedText spaced = shapeText(*font, QStringLiteral("Grumpy wizards make"), fallback);
    struct Case {
        const char* name;
        QString text;
        int breakAt; // where the second line begins
    };
    const Case cases[] = {
        {"line feed", QStringLiteral("Grumpy wizards\nmake"), 15},
        {"carriage return and line feed", QStringLiteral("Grumpy wizards\r\nmake"), 16},
        {"carriage return", QStringLiteral("Grumpy wizards\rmake"), 15},
        {"line separator", QStringLiteral("Grumpy wizards\u2028make"), 15},
        {"paragraph separator", QStringLiteral("Grumpy wizards\u2029make"), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapedText shaped = shapeText(*font, c.text, fallback);
        EXPECT_FALSE(shaped.usedFallback);
        EXPECT_EQ(shaped.text, c.text);
        EXPECT_NEAR(shaped.advance, spaced.advance, 0.01);
        EXPECT_EQ(shaped.ink, spaced.ink);
        EXPECT_EQ(shaped.outline().boundingRect(), spaced.outline().boundingRect());
        // Glyphs still point into the text as it is: "m" after the break.
        ASSERT_FALSE(shaped.glyphs.empty());
        EXPECT_EQ(shaped.glyphs.back().cluster, int(c.text.size()) - 1);
        const auto mandatory = std::find_if(shaped.breaks.begin(), shaped.breaks.end(),
                                            [](const ShapedText::Break& b) { return b.mandatory; });
        ASSERT_NE(mandatory, shaped.breaks.end());
        EXPECT_EQ(mandatory->position, c.breakAt);
    }
}
