#include "../app/ShellTestSupport.h"

#include "ui/cards/CardControls.h"
#include "ui/kit/Style.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           40;
}

class CleanSliderTest : public ShellTest {};
} // namespace

// The value follows the pointer over the slider's whole width and stops at the range's ends.
TEST_F(CleanSliderTest, FollowsThePointerAcrossItsWidth)
{
    CleanSlider slider(22, 160);
    slider.setFixedWidth(100);
    slider.show();
    QList<double> written;
    slider.onChange = [&](double value) { written << value; };
    const struct {
        int pressX;
        int dragX;
        double value;
    } cases[] = {
        {50, 50, 91},   // a click in the middle: the middle of the range
        {0, 25, 56.5},  // a quarter of the width
        {40, 180, 160}, // dragged beyond the end
        {60, -40, 22},  // and beyond the start
        {99, 100, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragX);
        written.clear();
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(c.pressX, 10));
        QTest::mouseMove(&slider, QPoint(c.dragX, 10));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(c.dragX, 10));
        ASSERT_FALSE(written.isEmpty());
        EXPECT_DOUBLE_EQ(slider.value(), c.value);
        EXPECT_DOUBLE_EQ(written.last(), c.value);
    }
    // The keys step within the range.
    slider.setValue(158);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider.value(), 160);
}

// At the start the knob touches the leading edge over an empty track; at the end the fill runs
// under the knob, which touches the trailing edge.
TEST_F(CleanSliderTest, DrawsItsFillAndKnobAtTheEnds)
{
    CleanSlider slider(22, 160);
    slider.setFixedWidth(100);
    const QColor accent = Palette::accent(&slider);
    const QColor knob = Palette::textBackground(&slider);
    auto picture = [&](double value) {
        slider.setValue(value);
        return slider.grab().toImage();
    };
    QImage image = picture(22);
    ASSERT_EQ(image.height(), 20);
    const double scale = image.width() / 100.0;
    auto at = [&](const QImage& img, double x) {
        return QColor(img.pixel(int(x * scale), int(10 * scale)));
    };
    EXPECT_TRUE(near(at(image, 7), knob));
    EXPECT_FALSE(near(at(image, 50), accent));

    image = picture(160);
    EXPECT_TRUE(near(at(image, 4), accent));
    EXPECT_TRUE(near(at(image, 50), accent));
    EXPECT_TRUE(near(at(image, 93), knob));
    EXPECT_FALSE(near(at(image, 80), knob));

    // A value from elsewhere beyond the range is shown where it stands: past the end.
    image = picture(300);
    EXPECT_TRUE(near(at(image, 93), accent));
}
