#include "ui/cards/TextMetrics.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
// Units per em 1000, ascent 800, descent 200. "f" reaches 100 units before its origin, 200 past
// its 700-unit advance, 150 above the ascent and 100 below the descent; "H" is a stem from 100
// to 200 and from the baseline up to 700, inside every line. The font's box is that of "f".
PreviewFont overhang()
{
    PreviewFont font;
    font.path = fixturePath(QStringLiteral("fonts/Overhang-Regular.ttf"));
    return font;
}
} // namespace

class TextMetricsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        PreviewRenderer::shared().clearCachesForTesting();
        TextMetrics::clearForTesting();
    }
};

TEST_F(TextMetricsTest, InkOffsetCentresTheInkInTheLineBoxAndSqueezesTallFonts)
{
    // "H": ink from 0 to 0.7 em above the baseline, its middle at 0.35 em; ascent + descent is 1
    // em.
    struct Case {
        double ratio;
        double offset;
    };
    for (const Case c : {
             // A box of 1.5 em holds the font: baseline 0.8 em down, the ink's middle 0.45 em
             // down, 0.3 em above the box's middle.
             Case{1.5, -0.30},
             // 0.8 em: the descender stays inside (baseline at 0.6 em), squeezed by 1.5 x 0.2 em.
             Case{0.8, -0.15 - 0.30},
             // The squeeze stops at 0.7 em.
             Case{0.2, -0.45 - 0.7},
         }) {
        SCOPED_TRACE(c.ratio);
        EXPECT_NEAR(TextMetrics::inkCenterOffset(overhang(), QStringLiteral("H"), c.ratio),
                    c.offset, 1e-6);
    }
    // A text without ink sits where it is, and so does a font that cannot be read.
    EXPECT_EQ(TextMetrics::inkCenterOffset(overhang(), QString(), 1.5), 0.0);
    EXPECT_EQ(TextMetrics::inkCenterOffset(overhang(), QStringLiteral("  "), 1.5), 0.0);
    PreviewFont missing;
    missing.path = QStringLiteral("/nonexistent/Missing.ttf");
    const qsizetype stored = TextMetrics::InkOffsetCache::shared().size();
    EXPECT_EQ(TextMetrics::inkCenterOffset(missing, QStringLiteral("H"), 1.5), 0.0);
    EXPECT_EQ(TextMetrics::InkOffsetCache::shared().size(), stored);
}

TEST_F(TextMetricsTest, TheInkOffsetCacheEmptiesItselfPastItsBound)
{
    TextMetrics::InkOffsetCache& cache = TextMetrics::InkOffsetCache::shared();
    auto key = [](int i) {
        return TextMetrics::InkOffsetCache::Key{{QString::number(i), overhang(), {}}, 150};
    };
    for (int i = 0; i < 500; ++i) {
        cache.store(i, key(i));
    }
    EXPECT_EQ(cache.size(), 500);
    // The 501st is added; the next store, even of a key already there, empties it first.
    cache.store(500, key(500));
    EXPECT_EQ(cache.size(), 501);
    EXPECT_EQ(cache.value(key(3)), 3.0);
    cache.store(-1, key(3));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.value(key(3)), -1.0);
    EXPECT_FALSE(cache.value(key(4)));
    // Ratios are kept to hundredths: 1.504 and 1.496 share an entry.
    EXPECT_EQ(TextMetrics::inkCenterOffset(overhang(), QStringLiteral("H"), 1.504),
              TextMetrics::inkCenterOffset(overhang(), QStringLiteral("H"), 1.496));
}

TEST_F(TextMetricsTest, PaddingsMakeRoomForGlyphsBeyondTheFontsLines)
{
    // "f" overhangs 0.15 em above the ascent; "H" does not, but the font's box does, so both
    // texts get the same vertical padding; 0.2 x size more, rounded up, at least the minimum.
    struct Vertical {
        const char* text;
        double size;
        double minimum;
        double padding;
    };
    for (const Vertical c : {Vertical{"f", 20, 8, 8},   // 3 + 4 = 7, below the minimum
                             Vertical{"f", 60, 8, 21},  // 9 + 12
                             Vertical{"H", 60, 8, 21},  // the font's box
                             Vertical{"f", 0, 8, 8}}) { // no size: the minimum
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.size));
        EXPECT_EQ(TextMetrics::verticalInkPadding(overhang(), QString::fromUtf8(c.text), c.size,
                                                  c.minimum),
                  c.padding);
    }
    // An empty text is measured by the sample text, which stands in for it.
    EXPECT_EQ(TextMetrics::verticalInkPadding(overhang(), QString(), 100, 6),
              TextMetrics::verticalInkPadding(overhang(),
                                              QString::fromUtf16(TextMetrics::inkSample), 100, 6));
    // "f" reaches 0.1 em before its origin and 0.2 em past its advance: 0.2 em plus 2, rounded
    // up, at most 0.6 x size; nothing for 0.5 pt or less, and nothing for "H".
    struct Horizontal {
        const char* text;
        double size;
        double padding;
    };
    for (const Horizontal c :
         {Horizontal{"f", 20, 6}, Horizontal{"f", 10, 4}, Horizontal{"f", 5, 3},
          Horizontal{"f", 2, 0}, Horizontal{"H", 60, 0}, Horizontal{"fH", 100, 22}}) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.size));
        EXPECT_EQ(TextMetrics::horizontalInkPadding(overhang(), QString::fromUtf8(c.text), c.size),
                  c.padding);
    }
    // Measured once per font and text, whatever the size.
    const qsizetype entries = TextMetrics::cachedInkPaddingCount();
    TextMetrics::horizontalInkPadding(overhang(), QStringLiteral("f"), 33);
    TextMetrics::verticalInkPadding(overhang(), QStringLiteral("f"), 33, 0);
    EXPECT_EQ(TextMetrics::cachedInkPaddingCount(), entries);
}

TEST_F(TextMetricsTest, AParagraphOfOverhangingGlyphsIsDrawnWhole)
{
    // At 60 pt "f" reaches 6 pt before the paragraph's left edge and 9 pt above the ascent:
    // without paddings the first is cut off by the view.
    const auto line = PreviewRenderer::shared().line({QStringLiteral("fff"), overhang(), {}}, {});
    const PreviewDrawing::ParagraphInsets insets = TextMetrics::paragraphInsets(*line, 60);
    EXPECT_EQ(insets.side, 14);
    EXPECT_EQ(insets.top, 21);
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PreviewDrawing::drawParagraph(painter, image.rect(), *line, 60, 0, Qt::black, insets);
    painter.end();
    int left = image.width();
    int top = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    // The ink starts inside the view, not at its edge.
    EXPECT_GT(left, 0);
    EXPECT_GT(top, 0);
}

TEST_F(TextMetricsTest, CachesHoldTheirBounds)
{
    EXPECT_EQ(TextMetrics::unitSizeLimit, 4000);
    EXPECT_EQ(TextMetrics::inkPaddingLimit, 4000);
    for (int i = 0; i < 4100; ++i) {
        TextMetrics::unitTextSize(QString::number(i), overhang(), {});
    }
    EXPECT_EQ(TextMetrics::cachedUnitSizeCount(), 4000);
}
