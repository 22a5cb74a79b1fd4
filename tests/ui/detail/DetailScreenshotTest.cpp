#include "DetailTestSupport.h"

#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/cards/FontPreviews.h"
#include "ui/detail/CoverLightboxView.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/DetailStyle.h"
#include "ui/detail/FontAxesSection.h"
#include "ui/detail/FontCoversSection.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the detail panel on a variable font with covers, of its carousel on the second
// cover and of the full-window viewer, in English and Russian. Each picture is checked too: the
// sample, the glyph rows and the covers have ink where they should, no label is cut off, and
// the viewer dims the window around a cover drawn in its middle.
class DetailScreenshot : public DetailTest {
protected:
    static QString folder()
    {
        const QString path = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
        QDir().mkpath(path);
        return path;
    }
    static void save(const QImage& image, const QString& name, const char* language)
    {
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(
            folder() + QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(language))));
    }
    // Pixels inside `area` that differ clearly from the colour at its top-left corner.
    static int inkIn(const QImage& image, const QRect& area)
    {
        const QRect clipped = area.intersected(image.rect());
        if (clipped.isEmpty()) {
            return 0;
        }
        const QColor ground = image.pixelColor(clipped.topLeft());
        int ink = 0;
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ink += std::abs(c.lightness() - ground.lightness()) > 60 ? 1 : 0;
            }
        }
        return ink;
    }
    static QRect frameIn(const QWidget* widget, const QWidget* root)
    {
        return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    }
    static void expectNoClippedLabel(const QWidget* root)
    {
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) {
                continue;
            }
            EXPECT_LE(label->sizeHint().width(), label->width()) << qPrintable(label->text());
        }
    }
};

TEST_F(DetailScreenshot, PanelCarouselAndLightboxInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QList<Font> variable = installFont(variableSource, QStringLiteral("Library/Inter"));
    ASSERT_FALSE(variable.isEmpty());
    ASSERT_FALSE(variable.first().sortedVariationAxes().isEmpty());
    const QString family = variable.first().familyName;
    writeCovers(QStringLiteral("Library/Inter"), family, 3);
    QList<Font> fonts = variable;
    fonts += installFont(plainSource, QStringLiteral("Library/DejaVu"));

    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        Preferences::shared().setValue("detailPanelWidth", 340.0);
        MainWindow window;
        window.resize(1280, 860);
        FontLibraryViewModel& model = window.content()->viewModel();
        model.setPreviewText(QString());
        model.setFonts(fonts);
        model.applyFilters();
        ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model.setSelectedFonts({variable.first()});
        DetailPanelView* panel = window.content()->detailPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] {
                return panel->isCoversSectionShown() &&
                       !panel->carousel()->currentImage().isNull() &&
                       panel->sampleButton()->preview()->isPreviewReady();
            },
            20000));
        // Moved off its reference value, the weight axis shows its Reset link.
        QSlider* weight = panel->axesSection()->slider(QStringLiteral("wght"));
        ASSERT_NE(weight, nullptr);
        weight->setValue(weight->maximum() * 3 / 4);
        // Shaped on workers, the rows take their heights over a few turns of the event loop,
        // the column growing last: the pictures wait until every row shows all its lines.
        ASSERT_TRUE(waitUntil([&] { return unsettledRows(panel).isEmpty(); }, 20000))
            << qPrintable(unsettledRows(panel));
        QCoreApplication::sendPostedEvents();
        const QImage shot = window.grab().toImage();
        save(shot, QStringLiteral("detail-panel-variable"), language);
        EXPECT_TRUE(panel->axesSection()->resetButton()->isVisible());
        EXPECT_GT(inkIn(shot, frameIn(panel->sampleButton(), &window)), 200);
        EXPECT_GT(inkIn(shot, frameIn(panel->carousel(), &window)), 2000);
        expectNoClippedLabel(panel);

        // The whole column, top to bottom.
        QWidget* content = panel->scrollArea()->widget();
        const QImage column = content->grab().toImage();
        save(column, QStringLiteral("detail-panel-full"), language);
        for (NativeFontPreview* glyphs : panel->glyphPreviews()) {
            const QRect area = frameIn(glyphs, content);
            EXPECT_GT(inkIn(column, area), 100);
            // The rows wrap inside the panel instead of running past its right edge.
            EXPECT_LE(area.right(), content->width());
        }
        EXPECT_GT(inkIn(column, frameIn(panel->languagesSection(), content)), 50);
        EXPECT_GT(inkIn(column, frameIn(panel->infoSection(), content)), 50);

        // The carousel on its second cover, as the pointer leaves it there.
        CoverCarousel* carousel = panel->carousel();
        const QPoint second(carousel->width() / 2, carousel->height() / 2);
        QMouseEvent move(QEvent::MouseMove, second, carousel->mapToGlobal(second), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(carousel, &move);
        ASSERT_EQ(carousel->currentIndex(), 1);
        // Scaled smoothly on a worker after it is first drawn (a quick copy stands in until
        // then): the picture waits for the smooth copy.
        ASSERT_TRUE(waitUntil([&] {
            carousel->grab();
            return carousel->currentImage().cacheKey() ==
                       FontImagesCache::shared()
                           .cachedImage(FontImagesCache::imageKey(carousel->imageURLs().at(1), {}))
                           .cacheKey() &&
                   carousel->fade() == 1.0 && carousel->scaler().pendingCount() == 0;
        }));
        QCoreApplication::sendPostedEvents();
        const QImage carouselShot = panel->coversSection()->grab().toImage();
        save(carouselShot, QStringLiteral("detail-carousel"), language);
        // The second cover is orange to pink: the top-left corner of the area is warm.
        const QRect area = frameIn(carousel, panel->coversSection());
        const QColor corner = carouselShot.pixelColor(area.topLeft() + QPoint(14, 14));
        EXPECT_GT(corner.red(), corner.blue());

        // The viewer over the whole window, opened from the carousel on that cover.
        QTest::mouseClick(carousel, Qt::LeftButton, {}, second);
        ASSERT_TRUE(model.coverLightbox().has_value());
        EXPECT_EQ(model.coverLightbox()->index, 1);
        CoverLightboxView* lightbox = window.content()->coverLightbox();
        ASSERT_NE(lightbox, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] {
                return !lightbox->currentImage().isNull() &&
                       lightbox->currentImage().width() > 1024;
            },
            20000));
        QCoreApplication::sendPostedEvents();
        const QImage viewer = window.grab().toImage();
        save(viewer, QStringLiteral("lightbox"), language);
        const QRect image =
            lightbox->imageRect().toRect().translated(lightbox->mapTo(&window, QPoint(0, 0)));
        EXPECT_GE(image.width(), int(window.width() * 0.5));
        // The middle of the cover is its white disc; the window around it is dimmed.
        EXPECT_GT(viewer.pixelColor(image.center()).lightness(), 200);
        EXPECT_LT(viewer.pixelColor(QPoint(6, window.height() - 6)).lightness(), 90);
        // Arrows, the close button and three dots are there.
        EXPECT_TRUE(lightbox->previousButton()->isVisible());
        EXPECT_TRUE(lightbox->nextButton()->isVisible());
        EXPECT_EQ(lightbox->dotRects().size(), 3);
        lightbox->dismiss();
        ASSERT_TRUE(waitUntil([&] { return !model.coverLightbox().has_value(); }));
        FontImagesCache::shared().invalidate();
    }
}
