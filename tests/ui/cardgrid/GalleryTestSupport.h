#pragma once

#include "GridTestSupport.h"

#include "fonts/CoverFiles.h"
#include "fonts/FontParser.h"
#include "library/FontImagesCache.h"
#include "ui/cardgrid/GalleryCardItem.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

// Families of real Debian fonts, each in a folder of its own in the test's home, with real
// cover images beside them: JPEG, PNG and WebP pictures of one flat colour each (so that a test
// can tell by a pixel which cover is on screen), and damaged files.
class GalleryTest : public GridTest {
protected:
    static constexpr const char* sansSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* boldSource =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr const char* serifSource = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

    QString folderPath(const QString& folder)
    {
        const QString dir = env().path(folder);
        QDir().mkpath(dir);
        return dir;
    }

    // The faces of `sources` copied into `folder`, all renamed into one family.
    QList<vantyr::Font> family(const QString& name, const QString& folder,
                               const QList<const char*>& sources = {sansSource})
    {
        QList<vantyr::Font> fonts;
        for (const char* source : sources) {
            const QString target = folderPath(folder) + QLatin1Char('/') +
                                   QFileInfo(QString::fromLatin1(source)).fileName();
            if (!QFile::exists(target)) {
                EXPECT_TRUE(QFile::copy(QString::fromLatin1(source), target)) << source;
            }
            for (vantyr::Font font : vantyr::FontParser::parseFile(QUrl::fromLocalFile(target))) {
                font.familyName = name;
                fonts.append(font);
            }
        }
        return fonts;
    }

    // A picture of one colour, 1200 x 860 unless asked otherwise.
    static QImage flatPicture(const QColor& color, const QSize& size = QSize(1200, 860))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // Writes `path` in the format its extension names; returns the path.
    static QString writePicture(const QString& path, const QColor& color,
                                const QSize& size = QSize(1200, 860))
    {
        EXPECT_TRUE(flatPicture(color, size).save(path, nullptr, 95)) << qPrintable(path);
        return path;
    }

    // "Family cover-0N.ext" beside the family's fonts.
    QString writeCover(const QString& folder, const QString& familyName, int number,
                       const char* extension, const QColor& color)
    {
        return writePicture(
            folderPath(folder) + QLatin1Char('/') +
                vantyr::CoverFiles::coverFileName(vantyr::CoverFiles::safeFamilyName(familyName),
                                                  number, QString::fromLatin1(extension)),
            color);
    }

    // A file named as a JPEG cover whose data is destroyed after its first marker: no decoder
    // can read its size or its pixels.
    QString writeDamagedCover(const QString& folder, const QString& familyName, int number)
    {
        const QString path = writeCover(folder, familyName, number, "jpg", Qt::gray);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("\xFF\xD8", 2) + QByteArray(2048, '\x5a'));
        file.close();
        return path;
    }

    void showLibrary(const QList<vantyr::Font>& fonts) { showFonts(fonts); }

    vantyr::FontFamily familyCard(const QString& name) const
    {
        for (const vantyr::FontFamily& card : model->cachedFamilyCards()) {
            if (card.name == name) {
                return card;
            }
        }
        ADD_FAILURE() << "no family card " << qPrintable(name);
        return {};
    }

    // A card of the size the grid gives a gallery card 316 wide, bound to `name`.
    vantyr::GalleryCardItem& makeCard(const QString& name, bool showsImages = true)
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 320);
        auto* card = new vantyr::GalleryCardItem(host.get());
        card->setGeometry(10, 10, 316, 272);
        host->show();
        card->bind(model.get(), familyCard(name), showsImages);
        return *card;
    }

    // Waits until the card's load has ended (covers found and the first one decoded).
    static bool waitLoaded(const vantyr::GalleryCardItem& card)
    {
        return vantyr::testing::waitUntil([&] { return !card.isLoading() && card.imageURLs(); });
    }

    // The colour of the middle of the card's cover as it paints it.
    static QColor paintedCoverColor(vantyr::GalleryCardItem& card)
    {
        const QImage shot = card.grab().toImage();
        const QRect image = card.imageRect();
        return shot.pixelColor(image.center().x(), image.top() + 30);
    }

    // The indices of the places the grid's viewport shows now, worked out from the layout.
    static QList<int> placesOnScreen(const vantyr::FontCollectionGrid& grid)
    {
        QList<int> places;
        const QRectF area(0, grid.verticalScrollBar()->value(), grid.viewport()->width(),
                          grid.viewport()->height());
        for (int index = 0; index < grid.families().size(); ++index) {
            if (grid.itemFrame(index).intersects(area)) {
                places.append(index);
            }
        }
        return places;
    }

    // Every place on screen holds its card: the gallery makes its cards over a few turns.
    static bool everyPlaceHasItsCard(const vantyr::FontCollectionGrid& grid)
    {
        const QList<int> places = placesOnScreen(grid);
        return !places.isEmpty() && std::all_of(places.begin(), places.end(), [&](int index) {
            return grid.galleryCardAt(index) != nullptr;
        });
    }

    static bool near(const QColor& a, const QColor& b, int tolerance = 12)
    {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    void TearDown() override
    {
        host.reset();
        GridTest::TearDown();
    }

    std::unique_ptr<QWidget> host;
};
