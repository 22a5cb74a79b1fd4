#include "text/TextShaper.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

std::vector<int> clusters(const ShapedText& shaped)
{
    std::vector<int> result;
    for (const ShapedText::Glyph& glyph : shaped.glyphs) {
        result.push_back(glyph.cluster);
    }
    return result;
}
} // namespace

// Right-to-left letters inside left-to-right text stand in their reading order from the right;
// numbers inside them still read from the left; every glyph knows the direction of its run.
TEST(TextShaperBidiTest, RunsOfTheOtherDirectionAreShapedAndPlacedAsTheyRead)
{
    const auto font = ShapingFont::open(kDejaVu, QString());
    ASSERT_NE(font, nullptr);
    struct Case {
        QString text;
        std::vector<int> visual;
        std::vector<bool> rightToLeft;
    };
    const Case cases[] = {
        {QStringLiteral("ab"), {0, 1}, {false, false}},
        // "abc " then Hebrew alef, bet, gimel.
        {QStringLiteral("abc \u05D0\u05D1\u05D2"),
         {0, 1, 2, 3, 6, 5, 4},
         {false, false, false, false, true, true, true}},
        // A Hebrew paragraph with a number: the digits keep their order.
        {QStringLiteral("\u05D0 12 \u05D1"),
         {5, 4, 2, 3, 1, 0},
         {true, true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        const ShapedText shaped = shapeText(*font, c.text);
        EXPECT_EQ(clusters(shaped), c.visual);
        ASSERT_EQ(shaped.glyphs.size(), c.rightToLeft.size());
        for (size_t i = 0; i < shaped.glyphs.size(); ++i) {
            EXPECT_EQ(shaped.glyphs[i].rightToLeft, c.rightToLeft[i]) << "glyph " << i;
            if (i > 0) {
                // Pens only move to the right: the line is laid out in visual order.
                EXPECT_GE(shaped.glyphs[i].x, shaped.glyphs[i - 1].x);
            }
        }
    }
}
