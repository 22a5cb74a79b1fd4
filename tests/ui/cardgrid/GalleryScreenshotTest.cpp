#include "GalleryTestSupport.h"
#include "core/library/FontImagesCache.h"
#include "support/Screenshots.h"

#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/cards/PreviewRenderer.h"

#include <QCursor>
#include <QDirIterator>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the cover gallery in both languages over Debian families copied into the test's
// home, most with specimen covers beside them (JPEG, PNG and WebP), some with none, and one
// whose first cover is damaged. Each picture is checked too: the cards are there, each shows a
// cover or its family's preview, the hovered card shows its dots, no name is cut off.
class GalleryScreenshot : public GalleryTest {
protected:
    // The pictures share one X server: the pointer is left where it hovers nothing, so that the
    // next picture's cards are not taken for hovered ones.
    void TearDown() override
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() -
                            QPoint(2, 2));
        }
        GalleryTest::TearDown();
    }

    struct Source {
        const char* folder;
        QStringList files;
    };

    // A few families of the Debian font packages the tests install, each copied into a folder
    // of its own.
    QList<Font> installFamilies()
    {
        const QList<Source> sources = {
            {"/usr/share/fonts/opentype/cantarell",
             {"Cantarell-Regular.otf", "Cantarell-Bold.otf", "Cantarell-Light.otf"}},
            {"/usr/share/fonts/opentype/linux-libertine",
             {"LinLibertine_R.otf", "LinLibertine_RB.otf", "LinLibertine_RI.otf"}},
            {"/usr/share/fonts/truetype/crosextra", {"Carlito-Regular.ttf", "Carlito-Bold.ttf"}},
            {"/usr/share/fonts/truetype/dejavu", {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}},
            {"/usr/share/fonts/truetype/freefont", {"FreeMono.ttf", "FreeMonoBold.ttf"}},
            {"/usr/share/fonts/truetype/gentiumplus",
             {"GentiumBookPlus-Regular.ttf", "GentiumBookPlus-Italic.ttf"}},
            {"/usr/share/fonts/opentype/inter", {"Inter-Regular.otf", "Inter-Bold.otf"}},
            {"/usr/share/fonts/truetype/liberation2",
             {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf"}},
            {"/usr/share/fonts/truetype/open-sans", {"OpenSans-Regular.ttf", "OpenSans-Bold.ttf"}},
            {"/usr/share/fonts/truetype/cmu", {"cmunrm.ttf", "cmunbx.ttf"}},
            {"/usr/share/fonts/opentype/linux-libertine",
             {"LinBiolinum_R.otf", "LinBiolinum_RB.otf"}},
            {"/usr/share/fonts/truetype/dejavu", {"DejaVuSansMono.ttf"}},
        };
        QList<Font> fonts;
        for (const Source& source : sources) {
            QList<QUrl> urls;
            for (const QString& file : source.files) {
                const QString from = QString::fromLatin1(source.folder) + QLatin1Char('/') + file;
                const QString dir =
                    folderPath(QStringLiteral("Fonts/") + file.section(QLatin1Char('-'), 0, 0)
                                                              .section(QLatin1Char('_'), 0, 0)
                                                              .section(QLatin1Char('.'), 0, 0));
                const QString to = dir + QLatin1Char('/') + file;
                EXPECT_TRUE(QFile::copy(from, to)) << qPrintable(from);
                urls.append(QUrl::fromLocalFile(to));
            }
            fonts += FontParser::parseAll(urls);
        }
        return fonts;
    }

    // A specimen poster of a face: a gradient, a large "Aa" (or another sample) in the face and
    // a small caption.
    static QImage specimen(const Font& font, const QString& sample, const QColor& from,
                           const QColor& to, const QColor& ink)
    {
        const QSize size(1200, 860);
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        PreviewRenderer& renderer = PreviewRenderer::shared();
        const auto big = renderer.line({sample, PreviewFont::of(font), {}}, std::nullopt);
        PreviewDrawing::drawSingleLine(painter, QRectF(60, 40, 1080, 640), *big, 460, ink);
        const auto caption = renderer.line(
            {font.familyName + QStringLiteral(" — ") + font.styleName, PreviewFont::of(font), {}},
            std::nullopt);
        QColor soft = ink;
        soft.setAlphaF(0.75f);
        PreviewDrawing::drawSingleLine(painter, QRectF(60, 660, 1080, 140), *caption, 56, soft);
        painter.end();
        return image;
    }

    struct Look {
        QColor from, to, ink;
    };
    static QList<Look> looks()
    {
        return {{QColor(24, 32, 72), QColor(88, 40, 140), QColor(250, 246, 238)},
                {QColor(246, 222, 196), QColor(236, 170, 140), QColor(44, 28, 24)},
                {QColor(16, 92, 88), QColor(40, 150, 110), QColor(240, 252, 246)},
                {QColor(236, 236, 230), QColor(206, 208, 200), QColor(24, 24, 28)},
                {QColor(200, 60, 48), QColor(240, 140, 60), QColor(255, 248, 236)},
                {QColor(28, 28, 32), QColor(64, 64, 76), QColor(236, 210, 120)},
                {QColor(214, 230, 246), QColor(150, 186, 230), QColor(20, 40, 80)}};
    }

    // Covers for most families: 1 to 3 each, in all three formats; two families keep none, and
    // one has a damaged first cover.
    void writeCovers(const QList<FontFamily>& families)
    {
        const QStringList samples = {QStringLiteral("Aa"), QStringLiteral("Rg"),
                                     QStringLiteral("&?")};
        const char* formats[] = {"jpg", "png", "webp"};
        int look = 0;
        for (int i = 0; i < families.size(); ++i) {
            const FontFamily& family = families.at(i);
            const Font font = family.representativeFont();
            const QString dir = QFileInfo(font.fileURL.toLocalFile()).path();
            if (i == 4 || i == 9) {
                continue;
            }
            const int count = 1 + (i * 2) % 3;
            for (int n = 1; n <= count; ++n) {
                const Look l = looks().at(look++ % looks().size());
                const QString path =
                    dir + QLatin1Char('/') +
                    CoverFiles::coverFileName(CoverFiles::safeFamilyName(family.name), n,
                                              QString::fromLatin1(formats[(i + n) % 3]));
                if (i == 7 && n == 1) {
                    QFile file(path);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(QByteArray("\xFF\xD8", 2) + QByteArray(2048, '\x5a'));
                    continue;
                }
                ASSERT_TRUE(
                    specimen(font, samples.at((n - 1) % samples.size()), l.from, l.to, l.ink)
                        .save(path, nullptr, 92))
                    << qPrintable(path);
            }
        }
    }

    // Light pixels inside `area`: the dots on their dark pill.
    static int whiteIn(const QImage& image, const QRect& area)
    {
        int count = 0;
        const QRect clipped = area.intersected(image.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x) {
                count += qGray(image.pixel(x, y)) > 235 ? 1 : 0;
            }
        }
        return count;
    }

    // How many distinct shades of grey `area` holds: a picture has many, a flat fill one.
    static int shadesIn(const QImage& image, const QRect& area)
    {
        QSet<int> shades;
        const QRect clipped = area.intersected(image.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); y += 3) {
            for (int x = clipped.left(); x <= clipped.right(); x += 3) {
                shades.insert(qGray(image.pixel(x, y)) / 8);
            }
        }
        return int(shades.size());
    }

    static void useLanguage(const char* language)
    {
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        Preferences::shared().setValue("detailPanelWidth", 0.0);
    }

    // The window's library holds `fonts` (their covers are written with the first language),
    // shown as the gallery once its cards have settled.
    void showGallery(MainWindow& window, const QList<Font>& fonts, const char* language,
                     FontCollectionGrid*& grid)
    {
        FontLibraryViewModel& model = window.content()->viewModel();
        model.setFonts(fonts);
        model.applyFilters();
        ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
        // The preview text is kept between runs: the pictures show the families' own names.
        model.setPreviewText(QString());
        if (QString::fromLatin1(language) == QLatin1String("en")) {
            writeCovers(model.cachedFamilyCards());
        }
        model.setViewMode(ViewMode::gallery);
        // The screen's pointer waits outside the window, so that no card takes the hover
        // before the one a picture chooses.
        QCursor::setPos(window.screen()->geometry().bottomRight() - QPoint(2, 2));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] {
            grid = window.findChild<FontCollectionGrid*>();
            return grid && grid->mode() == GridDataMode::gallery && grid->isVisible();
        }));
        // Families with covers come first once the scan has found them.
        ASSERT_TRUE(
            waitUntil([&] { return model.galleryFamiliesWithImages().size() >= 9; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return allSettled(grid); }, 20000));
    }

    // The gallery shows its families in their final order (those with covers first), every
    // place on screen holds its card and every card on screen has its cover or its preview drawn.
    static bool allSettled(FontCollectionGrid* grid)
    {
        const QList<GalleryCardItem*> cards = grid->visibleGalleryCards();
        return cards.size() >= 6 && everyPlaceHasItsCard(*grid) &&
               grid->familyIDs().first().endsWith(QLatin1String("#1")) &&
               std::all_of(cards.begin(), cards.end(), [](GalleryCardItem* card) {
                   if (card->isLoading() || !card->imageURLs() || card->fadeProgress() < 1.0 ||
                       card->scaler().pendingCount() > 0) {
                       return false;
                   }
                   return !card->placeholder()->isVisible() ||
                          card->placeholder()->isPreviewReady();
               });
    }
};

TEST_F(GalleryScreenshot, GalleryWithCoversInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QList<Font> fonts = installFamilies();
    ASSERT_GE(fonts.size(), 20);
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        MainWindow window;
        window.resize(1400, 900);
        FontLibraryViewModel& model = window.content()->viewModel();
        FontCollectionGrid* grid = nullptr;
        ASSERT_NO_FATAL_FAILURE(showGallery(window, fonts, language, grid));

        // The second card is selected; the pointer rests on the second strip of the first card
        // with three covers.
        const QList<GalleryCardItem*> cards = grid->visibleGalleryCards();
        model.setSelectedFonts({cards.at(1)->family()->representativeFont()});
        GalleryCardItem* hovered = nullptr;
        for (GalleryCardItem* card : cards) {
            if (card->imageURLs()->size() == 3 &&
                card->geometry().bottom() < grid->viewport()->height()) {
                hovered = card;
                break;
            }
        }
        ASSERT_NE(hovered, nullptr);
        const QPointF at(hovered->width() / 2.0, 60);
        // The screen's pointer rests there too, so that no other card takes the hover.
        QCursor::setPos(hovered->mapToGlobal(at).toPoint());
        QEnterEvent enter(at, at, hovered->mapToGlobal(at));
        QCoreApplication::sendEvent(hovered, &enter);
        QMouseEvent move(QEvent::MouseMove, at, hovered->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(hovered, &move);
        ASSERT_EQ(hovered->currentImageIndex(), 1);
        // The hover has faded the dots and the buttons in, and the card shows the cover the
        // pointer chose (the first one shows until the second is decoded).
        const QUrl chosen = hovered->imageURLs()->at(1);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage want = FontImagesCache::shared().cachedImage(
                    FontImagesCache::imageKey(chosen, QString()));
                return allSettled(grid) && !want.isNull() && hovered->coverImage() == want &&
                       cards.at(1)->isDrawnSelected() && hovered->liftProgress() == 1.0 &&
                       hovered->indicatorOpacity() == 1.0 &&
                       hovered->favoriteButton()->opacity() == 1.0;
            },
            20000));

        const QImage image = window.grab().toImage();
        saveScreenshot(image, QStringLiteral("gallery-") + QString::fromLatin1(language));

        const QRect viewport(grid->viewport()->mapTo(&window, QPoint(0, 0)),
                             grid->viewport()->size());
        int withCovers = 0;
        int previews = 0;
        for (GalleryCardItem* card : grid->visibleGalleryCards()) {
            SCOPED_TRACE(qPrintable(card->nameText()));
            const QRect frame(card->mapTo(&window, QPoint(0, 0)), card->size());
            EXPECT_GE(frame.left(), viewport.left());
            EXPECT_LE(frame.right(), viewport.right());
            if (!viewport.contains(frame)) {
                continue;
            }
            const QRect cover =
                card->imageRect().translated(frame.topLeft()).adjusted(4, 4, -4, -4);
            if (card->placeholder()->isVisible()) {
                ++previews;
                // The family's own preview, in ink on the quiet image area.
                EXPECT_GT(inkIn(image, cover), 40);
            } else {
                ++withCovers;
                EXPECT_GT(shadesIn(image, cover), 6);
            }
            // Name and count under the divider, clear of the buttons: ink in the text column,
            // and the name fits or ends in an ellipsis inside the card.
            const QRect text(frame.left() + 16, frame.top() + card->imageRect().height() + 6,
                             card->favoriteButton()->x() - 24, 32);
            EXPECT_GT(inkIn(image, text), 20);
            EXPECT_FALSE(card->nameText().isEmpty());
            EXPECT_FALSE(card->countText().isEmpty());
        }
        EXPECT_GE(withCovers, 6);
        EXPECT_GE(previews, 2);
        // The hovered card shows its three dots.
        const auto dots = GalleryCardItem::indicatorGeometry(3, hovered->imageRect());
        const QRect bar =
            dots.bar.toAlignedRect().translated(hovered->mapTo(&window, QPoint(0, 0)));
        EXPECT_GT(whiteIn(image, bar), 20);
    }
}

// The card's menu in both languages, open over the gallery.
TEST_F(GalleryScreenshot, CardMenuInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QList<Font> fonts = installFamilies();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        MainWindow window;
        window.resize(1100, 760);
        FontCollectionGrid* grid = nullptr;
        ASSERT_NO_FATAL_FAILURE(showGallery(window, fonts, language, grid));
        GalleryCardItem* card = grid->visibleGalleryCards().first();
        ASSERT_TRUE(card->hasScopedCover());
        ASSERT_TRUE(card->showContextMenu(card->mapToGlobal(QPoint(card->width() / 2, 80))));
        QMenu* menu = card->openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // The menu is a window of its own: the picture is the screen's, taken once the server
        // shows what the menu drew (the first item's row).
        QImage image;
        const QRect shown = menu->geometry().translated(-window.frameGeometry().topLeft());
        EXPECT_TRUE(grabScreenShowing(menu, menu->actionGeometry(menu->actions().first()),
                                      window.frameGeometry(), image));
        EXPECT_GT(inkIn(image, shown.adjusted(6, 6, -6, -6)), 200);
        saveScreenshot(image, QStringLiteral("gallery-menu-") + QString::fromLatin1(language));
        QStringList titles;
        for (QAction* action : menu->actions()) {
            titles << action->text();
        }
        EXPECT_TRUE(titles.contains(QString::fromLatin1(language) == QLatin1String("ru")
                                        ? QStringLiteral("Удалить обложку")
                                        : QStringLiteral("Remove cover")));
        menu->close();
    }
}
