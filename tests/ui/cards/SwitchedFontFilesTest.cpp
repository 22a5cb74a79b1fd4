// Fonts scanned from a source folder reached through a link, the link then switched to a folder
// of FIFOs under the same names: the previews asked for afterwards come back without waiting for
// a writer, drawn in the interface font in the fallback colour, and a scan of the folder now
// finds no fonts there.
#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "library/LibraryFiles.h"
#include "support/TestEnvironment.h"
#include "ui/cards/PreviewView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vantyr;
using vantyr::testing::waitUntil;

namespace {

// Pixels close to `color` in `image`.
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 40 &&
                std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

class SwitchedFontFilesTest : public vantyr::testing::IsolatedTest {};

TEST_F(SwitchedFontFilesTest, PreviewsOfFontsSwitchedToFifosFallBackWithoutWaiting)
{
    const QStringList names{QStringLiteral("Square-Regular.ttf"),
                            QStringLiteral("Capitals-Regular.ttf"),
                            QStringLiteral("Geometry-Regular.ttf")};
    const QString fonts = env().path(QStringLiteral("fonts"));
    const QString fifos = env().path(QStringLiteral("fifos"));
    ASSERT_TRUE(vantyr::testing::makeFontsAndFifos(fonts, fifos, names));
    const QString link = env().path(QStringLiteral("source"));
    ASSERT_TRUE(QFile::link(fonts, link));
    const QList<Font> scanned =
        FontParser::parseAll(LibraryFiles::scanFolderForFonts(FileURL::fromPath(link)));
    ASSERT_EQ(scanned.size(), names.size());

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(fifos, link));

    // As the grid's cards draw (a picture filled on a worker) and as the other views do.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<PreviewView*> views;
    for (const Font& font : scanned) {
        for (const bool onWorker : {true, false}) {
            auto* view = new PreviewView(&window);
            view->setDrawsOnWorker(onWorker);
            view->setFixedSize(360, 60);
            PreviewInputs inputs;
            inputs.text = QStringLiteral("Switched");
            inputs.font = PreviewFont::of(font);
            inputs.color = Qt::black;
            inputs.fallbackColor = Qt::red;
            inputs.lineFit = onWorker ? PreviewDrawing::gridFit : PreviewDrawing::shareFit;
            view->setInputs(inputs);
            layout->addWidget(view);
            views.push_back(view);
        }
    }
    window.show();
    auto allDrawn = [&] {
        for (PreviewView* view : views) {
            view->update();
            if (!view->isPreviewReady()) {
                return false;
            }
        }
        return true;
    };
    // Each used to wait for good to open its FIFO.
    const bool drawn = waitUntil(allDrawn, 60000);
    if (!drawn) {
        // Gives the stuck workers their writers, so that the test fails instead of hanging.
        waitUntil([&] {
            for (const QString& name : names) {
                vantyr::testing::giveFifoAWriter(fifos + QLatin1Char('/') + name);
            }
            return PreviewRenderer::shared().pendingLineCount() == 0;
        });
    }
    ASSERT_TRUE(drawn) << "a preview never came";
    for (PreviewView* view : views) {
        EXPECT_TRUE(view->usesFallbackFont());
        // The text is there, in the interface font and the fallback colour, and nothing is drawn
        // in the font's own colour.
        const QImage picture = view->grab().toImage();
        EXPECT_GT(pixelsNear(picture, Qt::red), 20);
        EXPECT_EQ(pixelsNear(picture, Qt::black), 0);
    }
    // Nothing made from a FIFO is kept: the fonts of the same names come back once they are
    // files again.
    EXPECT_EQ(PreviewRenderer::shared().cachedLineCount(), 0);
    // A scan of the switched folder still refuses the FIFOs.
    EXPECT_TRUE(
        FontParser::parseAll(LibraryFiles::scanFolderForFonts(FileURL::fromPath(link))).isEmpty());
}
