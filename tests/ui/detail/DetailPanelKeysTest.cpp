// The detail panel's keyboard stops that are buttons drawn by the panel, in the program's own
// style: the covers carousel opens the viewer from the keyboard, and the sample's focus ring lies
// around the sample, clear of its letters.
#include "DetailTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/FontCoversSection.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class DetailPanelKeysTest : public DetailTest {
protected:
    void SetUp() override
    {
        DetailTest::SetUp();
        // The program's own style: it presses a focused button on Return.
        Theme::apply();
        FontImagesCache::shared().invalidate();
        panel = std::make_unique<DetailPanelView>();
        panel->resize(340, 900);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        ASSERT_TRUE(activateWindow(panel->windowHandle()));
    }

    void TearDown() override
    {
        panel.reset();
        DetailTest::TearDown();
    }

    void show(const Font& font)
    {
        DetailPanelInputs inputs;
        inputs.font = font;
        panel->setInputs(inputs);
    }

    std::unique_ptr<DetailPanelView> panel;
};

} // namespace

// Return, the keypad's Enter and Space on the carousel the keyboard reached open the viewer at
// the cover on screen.
TEST_F(DetailPanelKeysTest, KeysOnTheReachedCarouselOpenTheViewerAtTheShownCover)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Lib/Covered"));
    ASSERT_FALSE(fonts.isEmpty());
    writeCovers(QStringLiteral("Lib/Covered"), fonts.first().familyName, 3, QSize(400, 300));
    show(fonts.first());
    ASSERT_TRUE(waitUntil([&] { return panel->coverURLs().size() == 3; }));
    CoverCarousel* carousel = panel->carousel();
    ASSERT_TRUE(waitUntil([&] { return carousel->isVisible(); }));
    QList<QUrl> opened;
    int openedAt = -1;
    int opens = 0;
    panel->onOpenCovers = [&](const QList<QUrl>& urls, int index) {
        opened = urls;
        openedAt = index;
        ++opens;
    };
    carousel->showImage(1);
    carousel->updateIndexForPointer(carousel->width() * 0.5);
    ASSERT_EQ(carousel->currentIndex(), 1);
    ASSERT_TRUE(tabTo(panel.get(), carousel));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, {}}};
    for (const auto& k : keys) {
        SCOPED_TRACE(int(k.key));
        const int before = opens;
        press(k.key, k.modifiers);
        EXPECT_EQ(opens, before + 1);
        EXPECT_EQ(opened, panel->coverURLs());
        EXPECT_EQ(openedAt, 1);
    }
}

// The ring the keyboard brings to the sample lies outside it: nothing over the sample changes
// when it comes, and the ring runs down the margin left of the text's first letters.
TEST_F(DetailPanelKeysTest, TheSampleRingLiesAroundTheSampleClearOfItsLetters)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useScheme(dark);
        const QList<Font> fonts = installFont(plainSource, QStringLiteral("Lib/Plain"));
        ASSERT_FALSE(fonts.isEmpty());
        show(fonts.first());
        SampleTextButton* sample = panel->sampleButton();
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return sample->isVisible() && sample->preview()->isPreviewReady() &&
                   unsettledRows(panel.get()).isEmpty();
        }));
        QWidget* content = panel->scrollArea()->widget();
        // The sample and a margin around it, as drawn without the ring (the keyboard elsewhere)
        // and with it.
        const QRect sampleRect(sample->mapTo(content, QPoint(0, 0)), sample->size());
        constexpr int margin = 16;
        const QRect area = sampleRect.adjusted(-margin, -margin, margin, margin);
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        settle();
        const QImage without = content->grab(area).toImage();
        ASSERT_TRUE(tabTo(panel.get(), sample));
        settle();
        ASSERT_EQ(QRect(sample->mapTo(content, QPoint(0, 0)), sample->size()), sampleRect);
        const QImage with = content->grab(area).toImage();
        ASSERT_EQ(with.size(), without.size());

        const double ratio = with.devicePixelRatio();
        const QRect pixels(QPoint(margin, margin) * ratio,
                           QSizeF(QSizeF(sampleRect.size()) * ratio).toSize());
        int inside = 0;
        int leftOfText = 0;
        int elsewhere = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y)) {
                    continue;
                }
                if (pixels.contains(x, y)) {
                    ++inside;
                } else if (x < pixels.left() && x >= pixels.left() - 6 * ratio &&
                           y > pixels.top() + 12 * ratio && y < pixels.bottom() - 12 * ratio) {
                    ++leftOfText;
                } else if (!pixels.adjusted(-6 * ratio, -6 * ratio, 6 * ratio, 6 * ratio)
                                .contains(x, y)) {
                    ++elsewhere;
                }
            }
        }
        EXPECT_EQ(inside, 0) << "the ring crosses the sample";
        EXPECT_GT(leftOfText, pixels.height() / 2) << "no ring beside the first letters";
        EXPECT_EQ(elsewhere, 0) << "the ring strays from the sample";
    }
}

// Pictures of the panel's top with the keyboard on the sample, in both languages and schemes.
TEST_F(DetailPanelKeysTest, ScreenshotsOfTheSampleRing)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Lib/Plain"));
    ASSERT_FALSE(fonts.isEmpty());
    for (const char* language : {"en", "ru"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(language) + (dark ? " dark" : " light"));
            useLanguage(language);
            useScheme(dark);
            DetailPanelInputs inputs;
            inputs.font = fonts.first();
            inputs.coversVersion = dark ? 1 : 0;
            panel->setInputs(inputs);
            SampleTextButton* sample = panel->sampleButton();
            ASSERT_TRUE(waitUntil([&] {
                settle();
                return sample->isVisible() && sample->preview()->isPreviewReady() &&
                       unsettledRows(panel.get()).isEmpty();
            }));
            if (!sample->hasFocus()) {
                ASSERT_TRUE(tabTo(panel.get(), sample));
            }
            flushBeforeGrab();
            const QRect top(0, 0, panel->width(),
                            sample->mapTo(panel.get(), QPoint(0, sample->height())).y() + 40);
            saveScreenshot(
                panel->grab(top).toImage(),
                QStringLiteral("keyboard-detail-sample-ring-%1-%2")
                    .arg(QLatin1String(dark ? "dark" : "light"), QLatin1String(language)));
        }
    }
}
