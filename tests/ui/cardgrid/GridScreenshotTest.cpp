#include "GridTestSupport.h"

#include "../app/ScreenshotSupport.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the card grid in both languages, in single-line and paragraph preview, over a
// library of the Debian fonts the tests install. Each picture is also checked: cards are there,
// every card on screen has ink in its preview, and no card or name is cut off.
class GridScreenshot : public GridTest {
protected:
    // A main window of 1400 x 900 in `language` without the detail panel, over `fonts`, with
    // the common preview text (kept between runs) cleared.
    std::unique_ptr<MainWindow> libraryWindow(const char* language, const QList<Font>& fonts)
    {
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        Preferences::shared().setValue("detailPanelWidth", 0.0);
        auto window = std::make_unique<MainWindow>();
        window->resize(1400, 900);
        FontLibraryViewModel& model = window->content()->viewModel();
        model.setFonts(fonts);
        model.applyFilters();
        EXPECT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
        model.setPreviewText(QString());
        return window;
    }
};

TEST_F(GridScreenshot, CardsInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QList<Font> fonts = debianFonts();
    ASSERT_GT(fonts.size(), 40);
    for (const char* language : {"en", "ru"}) {
        for (const bool paragraph : {false, true}) {
            SCOPED_TRACE(std::string(language) + (paragraph ? " paragraph" : " line"));
            const std::unique_ptr<MainWindow> shown = libraryWindow(language, fonts);
            MainWindow& window = *shown;
            FontLibraryViewModel& model = window.content()->viewModel();
            if (paragraph) {
                model.setPreviewText(QString::fromLatin1(language) == QLatin1String("ru")
                                         ? QStringLiteral("Съешь ещё этих мягких французских "
                                                          "булок, да выпей же чаю. Широкая "
                                                          "электрификация южных губерний.")
                                         : QStringLiteral("Sphinx of black quartz, judge my vow. "
                                                          "The five boxing wizards jump "
                                                          "quickly. 0123456789"));
            }
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            auto* grid = window.findChild<FontCollectionGrid*>();
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QList<NativeCardItem*> cards = grid->visibleCards();
                    return cards.size() >= 6 &&
                           std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
                               return card->preview()->isPreviewReady();
                           });
                },
                20000));
            QCoreApplication::sendPostedEvents();
            const QImage image = window.grab().toImage();
            const QString name =
                paragraph ? QStringLiteral("grid-paragraph") : QStringLiteral("grid");
            EXPECT_TRUE(
                image.save(screenshotFolder() +
                           QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(language))));

            const QRect viewport(grid->viewport()->mapTo(&window, QPoint(0, 0)),
                                 grid->viewport()->size());
            for (NativeCardItem* card : grid->visibleCards()) {
                SCOPED_TRACE(qPrintable(card->nameText()));
                const QRect frame(card->mapTo(&window, QPoint(0, 0)), card->size());
                // No card runs past the sides of the grid.
                EXPECT_GE(frame.left(), viewport.left());
                EXPECT_LE(frame.right(), viewport.right());
                const QRect preview(card->preview()->mapTo(&window, QPoint(0, 0)),
                                    card->preview()->size());
                if (viewport.contains(preview)) {
                    EXPECT_GT(darkPixelsIn(image, preview), 40);
                    // A single line that fits at 9 pt or more is fitted inside the preview,
                    // not cut by it: the side columns of the preview stay clear. (One still too
                    // wide at 9 pt runs out of both sides, which the grid tests check.)
                    const PreviewView* line = card->preview();
                    if (!paragraph && line->fittedFontSize(line->inputs().text) > 9) {
                        EXPECT_EQ(darkPixelsIn(image, QRect(preview.left(), preview.top(), 3,
                                                            preview.height())),
                                  0);
                        EXPECT_EQ(darkPixelsIn(image, QRect(preview.right() - 2, preview.top(), 3,
                                                            preview.height())),
                                  0);
                    }
                }
                // The name line sits inside the card, with the count beside it.
                EXPECT_FALSE(card->nameText().isEmpty());
                EXPECT_FALSE(card->countText().isEmpty());
            }
        }
    }
}

// The card the keyboard reached, in both languages: Tab from the window's first control into the
// grid, two cards to the right. The ring stands clear of the card in the accent colour, and the
// cards beside it wear none.
TEST_F(GridScreenshot, FocusRingOnACardInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QList<Font> fonts = debianFonts();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        const std::unique_ptr<MainWindow> shown = libraryWindow(language, fonts);
        MainWindow& window = *shown;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* grid = window.findChild<FontCollectionGrid*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitUntil([&] { return grid->visibleCards().size() >= 6; }));
        for (int i = 0; i < 60 && QApplication::focusWidget() != grid; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : static_cast<QWidget*>(&window), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), grid);
        const int start = grid->currentIndex();
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return grid->currentIndex() == start + 2; }));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<NativeCardItem*> cards = grid->visibleCards();
                return std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
                    return card->preview()->isPreviewReady();
                });
            },
            20000));
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(grid->showsFocusRing());
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(
            image.save(screenshotFolder() +
                       QStringLiteral("/grid-focus-%1.png").arg(QString::fromLatin1(language))));

        // Halfway down the left edge, in the gap between the card and the next: the ring's
        // pixels lean to the accent colour; beside an unfocused card the gap is plain.
        auto ringPixel = [&](QWidget* card) {
            const QPoint edge = card->mapTo(&window, QPoint(0, card->height() / 2));
            QColor strongest = image.pixelColor(edge + QPoint(-3, 0));
            for (int dx = -5; dx <= -2; ++dx) {
                const QColor c = image.pixelColor(edge + QPoint(dx, 0));
                if (c.blue() - c.red() > strongest.blue() - strongest.red()) {
                    strongest = c;
                }
            }
            return strongest;
        };
        const QColor accent = Palette::accent(grid);
        const QColor focused = ringPixel(grid->currentCard());
        const QColor plain = ringPixel(grid->cardAt(start + 1));
        EXPECT_GT(focused.blue() - focused.red(), plain.blue() - plain.red() + 40)
            << qPrintable(focused.name()) << " " << qPrintable(plain.name()) << " "
            << qPrintable(accent.name());
    }
}
