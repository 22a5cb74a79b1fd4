#include "CardTestSupport.h"
#include "support/Screenshots.h"

#include "ui/kit/Style.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the cards under the pointer in both languages: a hovered card in each of the
// footer's five presentations and the open context menu. Each picture is checked as well: the
// card is lifted with a shadow under it, its footer controls sit inside the card with ink in
// them, and the menu shows its items.
class CardScreenshot : public CardTest {
protected:
    // The interface in `language`, and a fresh model that reads its texts.
    void startIn(const char* language)
    {
        useLanguage(language);
        model = std::make_unique<FontLibraryViewModel>(environment());
    }
    // `fonts` on a grid of `width` x `height`, in `language`, every preview on screen drawn.
    ::testing::AssertionResult showGridIn(const char* language, const QList<Font>& fonts, int width,
                                          int height)
    {
        startIn(language);
        showFonts(fonts);
        makeGrid(width, height);
        if (!QTest::qWaitForWindowExposed(grid.get())) {
            return ::testing::AssertionFailure() << "the grid never showed";
        }
        if (!waitUntil([&] { return grid->previewsOnScreenReady(); }, 20000)) {
            return ::testing::AssertionFailure() << "the previews were never drawn";
        }
        return ::testing::AssertionSuccess();
    }
    static void save(const QImage& image, const QString& name, const char* language)
    {
        saveScreenshot(image, QStringLiteral("%1-%2").arg(name, QString::fromLatin1(language)));
    }
    // Pixels inside `area` that differ clearly from `background`.
    static int inkIn(const QImage& image, const QRect& area, const QColor& background)
    {
        int ink = 0;
        const QRect clipped = area.intersected(image.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ink += std::abs(c.lightness() - background.lightness()) > 60 ? 1 : 0;
            }
        }
        return ink;
    }
    QList<Font> library()
    {
        QList<Font> fonts;
        fonts += family(QStringLiteral("Inter"),
                        {QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf")});
        fonts += family(QStringLiteral("Cantarell"),
                        {cantarell(QStringLiteral("Cantarell-Thin.otf")),
                         cantarell(QStringLiteral("Cantarell-Light.otf")),
                         cantarell(QStringLiteral("Cantarell-Regular.otf")),
                         cantarell(QStringLiteral("Cantarell-Bold.otf")),
                         cantarell(QStringLiteral("Cantarell-ExtraBold.otf"))});
        fonts += family(QStringLiteral("DejaVu Sans"),
                        {dejavu(QStringLiteral("DejaVuSans.ttf")),
                         dejavu(QStringLiteral("DejaVuSans-Bold.ttf")),
                         dejavu(QStringLiteral("DejaVuSans-ExtraLight.ttf"))});
        fonts += family(QStringLiteral("DejaVu Condensed"),
                        {dejavu(QStringLiteral("DejaVuSans.ttf")),
                         dejavu(QStringLiteral("DejaVuSans-Oblique.ttf")),
                         dejavu(QStringLiteral("DejaVuSansCondensed.ttf")),
                         dejavu(QStringLiteral("DejaVuSansCondensed-Oblique.ttf"))});
        fonts += family(QStringLiteral("DejaVu Serif"),
                        {dejavu(QStringLiteral("DejaVuSerif.ttf")),
                         dejavu(QStringLiteral("DejaVuSerif-Italic.ttf"))});
        // Files of one family share a name: each copy gets a name of its own.
        for (Font& font : fonts) {
            if (font.familyName == QLatin1String("DejaVu Condensed")) {
                const QString copy = copyIntoHome(
                    font.fileURL.toLocalFile(),
                    QStringLiteral("Cond-") + QFileInfo(font.fileURL.toLocalFile()).fileName());
                font.fileURL = QUrl::fromLocalFile(copy);
            }
        }
        return fonts;
    }
};

TEST_F(CardScreenshot, HoveredFooterModesAndMenuInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    struct Shot {
        const char* family;
        const char* name;
        FontCardFooterControls::Mode mode;
    };
    const Shot shots[] = {
        {"Inter", "card-footer-axes", FontCardFooterControls::Mode::continuousW},
        {"Cantarell", "card-footer-weight-slider", FontCardFooterControls::Mode::discreteWSlider},
        {"DejaVu Sans", "card-footer-weight-chips", FontCardFooterControls::Mode::discreteWChips},
        {"DejaVu Condensed", "card-footer-style-slider", FontCardFooterControls::Mode::styleSlider},
        {"DejaVu Serif", "card-footer-style-chips", FontCardFooterControls::Mode::styleChips},
    };
    const QList<Font> fonts = library();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        startIn(language);
        model->setPreviewText(QStringLiteral("Hamburgefonts"));
        showFonts(fonts);
        makeGrid(1000, 560);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<NativeCardItem*> cards = grid->visibleCards();
                return cards.size() == 5 &&
                       std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
                           return card->preview()->isPreviewReady();
                       });
            },
            20000));
        const QColor background = Palette::contentBackground(grid.get());
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            NativeCardItem* card = cardFor(QString::fromLatin1(shot.family));
            ASSERT_NE(card, nullptr);
            const QRect rest = card->restGeometry();
            // Hovered by an event, not by moving the X server's pointer, which other pictures
            // taken on the same server would find over their windows.
            hover(card, true);
            ASSERT_TRUE(waitUntil([&] { return card->isHovering(); }));
            grid->viewport()->repaint();
            flushBeforeGrab();
            EXPECT_EQ(card->footerControls()->mode(), shot.mode);
            const QImage image = grid->grab().toImage();
            save(image, QString::fromLatin1(shot.name), language);

            // Lifted, with a shadow below it on the grid's background.
            EXPECT_EQ(card->geometry(), rest.translated(0, -2));
            const QPoint belowCard(rest.center().x(), card->geometry().bottom() + 6);
            EXPECT_LT(image.pixelColor(grid->viewport()->mapTo(grid.get(), belowCard)).lightness(),
                      background.lightness());
            // The footer stands inside the card, and everything it shows has ink.
            FontCardFooterControls* footer = card->footerControls();
            ASSERT_TRUE(footer->isVisible());
            const QRect strip(footer->mapTo(grid.get(), QPoint(0, 0)), footer->size());
            const QRect cardFrame(card->mapTo(grid.get(), QPoint(0, 0)), card->size());
            EXPECT_TRUE(cardFrame.contains(strip));
            const QColor cardColor = image.pixelColor(cardFrame.left() + 30, cardFrame.top() + 12);
            for (QWidget* child : footer->findChildren<QWidget*>()) {
                if (!child->isVisible() || child == footer->chipsStack() ||
                    child->objectName() == QLatin1String("secondLead")) {
                    continue;
                }
                SCOPED_TRACE(qPrintable(child->objectName()));
                const QRect area(child->mapTo(grid.get(), QPoint(0, 0)), child->size());
                EXPECT_TRUE(strip.contains(area.intersected(strip)));
                EXPECT_GE(area.left(), strip.left() - 11);
                EXPECT_LE(area.right(), strip.right() + 11);
                EXPECT_GT(inkIn(image, area, cardColor), 3);
                // A label shows its whole text: a longer word is set smaller, never cut.
                if (auto* label = qobject_cast<FooterLabel*>(child)) {
                    EXPECT_LE(label->naturalSize().width(), label->width())
                        << qPrintable(label->text());
                }
            }
            // The favourite and activation buttons show under the pointer.
            EXPECT_GT(inkIn(image,
                            QRect(card->favoriteButton()->mapTo(grid.get(), QPoint(0, 0)),
                                  card->favoriteButton()->size()),
                            cardColor),
                      3);
            hover(card, false);
        }

        // The context menu of the chips card, tags included.
        model->createTag(QStringLiteral("headline"));
        NativeCardItem* card = cardFor(QStringLiteral("DejaVu Sans"));
        const QPoint at = card->mapToGlobal(card->rect().center());
        ASSERT_TRUE(card->showContextMenu(at));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect gridArea(grid->mapToGlobal(QPoint(0, 0)), grid->size());
        const QRect menuArea = menu->geometry();
        const QRect area = gridArea.united(menuArea);
        // The menu is a window of its own: the picture is the screen's, taken once the server
        // shows what the menu drew (the first item's row).
        QImage shotImage;
        EXPECT_TRUE(grabScreenShowing(menu, menu->actionGeometry(menu->actions().first()), area,
                                      shotImage));
        save(shotImage, QStringLiteral("card-context-menu"), language);
        const QImage menuImage = menu->grab().toImage();
        const QColor menuBackground = menuImage.pixelColor(2, menuImage.height() / 2);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            SCOPED_TRACE(qPrintable(action->text()));
            EXPECT_GT(inkIn(menuImage, menu->actionGeometry(action), menuBackground), 10);
            // No item is wider than the menu.
            EXPECT_LE(menu->fontMetrics().horizontalAdvance(action->text()),
                      menu->actionGeometry(action).width());
        }
        menu->close();
        grid.reset();
        model.reset();
    }
}

// Single lines too wide for their cards at 28 pt: the name of DejaVu Math TeX Gyre shrinks below
// 0.4 x 28 and is drawn whole; a name that does not fit even at 9 pt runs out of both sides of
// its preview, centred, and stays inside the card.
TEST_F(CardScreenshot, LongLinesInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QString shrinks = QStringLiteral("DejaVu Math TeX Gyre");
    const QString overflows = QStringLiteral("DejaVu Math TeX Gyre Extended Compressed Ultra "
                                             "Condensed Display Titling Small Caps Oldstyle");
    QList<Font> fonts = family(shrinks, {dejavu(QStringLiteral("DejaVuSerif.ttf"))});
    fonts += family(overflows, {dejavu(QStringLiteral("DejaVuSans.ttf"))});
    fonts +=
        family(QStringLiteral("DejaVu Sans Mono"), {dejavu(QStringLiteral("DejaVuSansMono.ttf"))});
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(showGridIn(language, fonts, 1000, 300));
        grid->viewport()->repaint();
        const QImage image = grid->grab().toImage();
        save(image, QStringLiteral("card-long-lines"), language);
        for (const QString& name : {shrinks, overflows}) {
            SCOPED_TRACE(qPrintable(name));
            NativeCardItem* card = cardFor(name);
            ASSERT_NE(card, nullptr);
            const PreviewView* preview = card->preview();
            const QRect area(preview->mapTo(grid.get(), QPoint(0, 0)), preview->size());
            const QColor cardColor = image.pixelColor(area.left() + 2, area.top() + 2);
            // Ink only inside the preview's band, none left beside it on the card.
            EXPECT_GT(inkIn(image, area, cardColor), 100);
            const QRect beside(area.right() + 2, area.top(), 12, area.height());
            EXPECT_EQ(inkIn(image, beside, cardColor), 0);
        }
        grid.reset();
        model.reset();
    }
}

// Noto Sans with its narrow faces beside its normal ones: the card shows the family by its
// Regular, at rest, in both languages.
TEST_F(CardScreenshot, AFamilyOfManyWidthsInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QString noto = QStringLiteral("/usr/share/fonts/truetype/noto/");
    QList<Font> fonts;
    for (const QString& source : {fixture(QStringLiteral("NotoSansFixture-Condensed.ttf")),
                                  fixture(QStringLiteral("NotoSansFixture-SemiCondensed.ttf")),
                                  noto + QStringLiteral("NotoSans-Regular.ttf"),
                                  noto + QStringLiteral("NotoSans-Italic.ttf"),
                                  noto + QStringLiteral("NotoSans-Bold.ttf")}) {
        fonts += FontParser::parseFile(QUrl::fromLocalFile(copyIntoHome(source)));
    }
    fonts += family(QStringLiteral("DejaVu Sans"), {dejavu(QStringLiteral("DejaVuSans.ttf"))});
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(showGridIn(language, fonts, 700, 300));
        NativeCardItem* card = cardFor(QStringLiteral("Noto Sans"));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->preview()->inputs().font.path.endsWith(u"/NotoSans-Regular.ttf"))
            << card->preview()->inputs().font.path.toStdString();
        grid->viewport()->repaint();
        save(grid->grab().toImage(), QStringLiteral("card-many-widths"), language);
        grid.reset();
        model.reset();
    }
}
