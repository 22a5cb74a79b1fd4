#include "ui/cards/PreviewRenderer.h"
#include "persistence/TextPreset.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontFallback.h"
#include "ui/cards/FontPreviews.h"
#include "ui/cards/TextMetrics.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString dejaVuBold = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
const QString microHei = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

PreviewFont fileFont(const QString& path, const QString& postScriptName = {})
{
    PreviewFont font;
    font.path = path;
    font.postScriptName = postScriptName;
    return font;
}

std::shared_ptr<const PreviewLine> lineFor(const QString& text, const PreviewFont& font,
                                           const std::optional<AxisSettings>& axes = {})
{
    return PreviewRenderer::shared().line({text, font, VariationKey::of(axes)}, axes);
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Pixels noticeably darker than white, and the box they occupy.
struct Ink {
    qint64 amount = 0; // summed darkness, so that heavier strokes count more
    qint64 pixels = 0;
    QRect box;
};
Ink inkOf(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int darkness = 255 - qGray(image.pixel(x, y));
            if (darkness > 24) {
                ink.amount += darkness;
                ++ink.pixels;
                ink.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

Ink drawLine(const PreviewLine& line, int w, int h, double size,
             PreviewDrawing::LineAlignment alignment = PreviewDrawing::LineAlignment::centre,
             const PreviewDrawing::LineFit& fit = PreviewDrawing::shareFit)
{
    QImage image = blank(w, h);
    QPainter painter(&image);
    PreviewDrawing::drawSingleLine(painter, QRectF(0, 0, w, h), line, size, Qt::black, alignment,
                                   fit);
    painter.end();
    return inkOf(image);
}
} // namespace

class PreviewRendererTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        PreviewRenderer::shared().clearCachesForTesting();
        TextMetrics::clearForTesting();
    }
};

TEST_F(PreviewRendererTest, DrawsInkCentredWhereTheTextIs)
{
    const auto line = lineFor(QStringLiteral("Hamburgefonstiv"), fileFont(dejaVu));
    ASSERT_FALSE(line->outline.isEmpty());
    EXPECT_FALSE(line->usesFallbackFont);
    const Ink ink = drawLine(*line, 600, 120, 28);
    EXPECT_GT(ink.pixels, 400);
    // Centred on its ink both ways, within a pixel or two of anti-aliasing.
    EXPECT_NEAR(ink.box.center().x(), 300, 2);
    EXPECT_NEAR(ink.box.center().y(), 60, 2);
    // At 28 pt the text is narrower than the view: it keeps its size.
    EXPECT_NEAR(ink.box.width(), line->shaped.ink.width() * 0.28, 2);

    // Set at either edge instead, the ink touches that edge and keeps its size and height.
    using PreviewDrawing::LineAlignment;
    const Ink left = drawLine(*line, 600, 120, 28, LineAlignment::left);
    EXPECT_NEAR(left.box.left(), 0, 1);
    const Ink right = drawLine(*line, 600, 120, 28, LineAlignment::right);
    EXPECT_NEAR(right.box.right(), 599, 1);
    for (const Ink& edge : {left, right}) {
        EXPECT_NEAR(edge.box.width(), ink.box.width(), 1);
        EXPECT_NEAR(edge.box.center().y(), 60, 2);
    }
}

TEST_F(PreviewRendererTest, ShrinksALongLineToTheWidthButNeverBelowFourTenthsOfItsSize)
{
    const auto line =
        lineFor(QStringLiteral("The quick brown fox jumps over the lazy dog"), fileFont(dejaVu));
    // Widths at which the line needs 0.9, 0.6 and 0.45 of its size.
    struct Case {
        double share;
        double size;
    };
    for (const Case c : {Case{0.9, 28}, Case{0.6, 60}, Case{0.45, 140}}) {
        SCOPED_TRACE(c.size);
        const int width = int(std::lround(line->shaped.ink.width() * c.size / 100 * c.share +
                                          2 * PreviewDrawing::lineMargin));
        const double fitted = PreviewDrawing::fittedSize(*line, width, c.size);
        EXPECT_NEAR(fitted, c.size * c.share, 0.01 * c.size);
        const Ink ink = drawLine(*line, width, 400, c.size);
        // The ink fills the width less the two margins, within a pixel.
        EXPECT_NEAR(ink.box.width(), width - 2 * PreviewDrawing::lineMargin, 1.0);
    }
    // Too narrow even at 0.4 x the size: drawn at that size and cut at its tail with "…", inside
    // the margins.
    EXPECT_DOUBLE_EQ(PreviewDrawing::fittedSize(*line, 40, 28), 0.4 * 28);
    EXPECT_DOUBLE_EQ(PreviewDrawing::fittedSize(*line, 300, 100), 40.0);
    const Ink cut = drawLine(*line, 200, 60, 28);
    EXPECT_GT(cut.pixels, 100);
    EXPECT_GE(cut.box.left(), PreviewDrawing::lineMargin - 1);
    EXPECT_LE(cut.box.right(), 200 - PreviewDrawing::lineMargin);
    // The full line would fill at least twice the room; the cut one fills most of it.
    EXPECT_GT(cut.box.width(), (200 - 2 * PreviewDrawing::lineMargin) * 0.8);
}

TEST_F(PreviewRendererTest, TheGridsFitShrinksALineToNinePointsAndThenOverflowsBothSides)
{
    using PreviewDrawing::gridFit;
    using PreviewDrawing::lineMargin;
    const auto line = lineFor(QStringLiteral("DejaVu Math TeX Gyre Regular"), fileFont(dejaVu));
    const double unit = line->shaped.ink.width() / 100; // ink width per point
    // Room for the line at a given size.
    auto widthFor = [&](double size) { return int(std::lround(unit * size + 2 * lineMargin)); };
    struct Case {
        double baseSize;
        double roomAt; // the size the view's width holds the line at
        double fitted;
    };
    // At 28 pt a view with room for 11 pt draws it at 11 pt, well below 0.4 x 28; a narrower one
    // stops at 9 pt; a line smaller than 9 pt is never enlarged.
    for (const Case c : {Case{28, 20, 20}, Case{28, 11, 11}, Case{28, 6, 9}, Case{100, 12, 12},
                         Case{8, 4, 8}, Case{28, 40, 28}}) {
        SCOPED_TRACE(std::to_string(c.baseSize) + " at " + std::to_string(c.roomAt));
        const double width = unit * c.roomAt + 2 * lineMargin;
        EXPECT_NEAR(PreviewDrawing::fittedSize(*line, width, c.baseSize, gridFit), c.fitted, 0.01);
    }

    // Whole where it fits at 9 pt or more: the ink fills the width less the margins.
    const int roomy = widthFor(11);
    const Ink fitted =
        drawLine(*line, roomy, 80, 28, PreviewDrawing::LineAlignment::centre, gridFit);
    EXPECT_NEAR(fitted.box.width(), roomy - 2 * lineMargin, 1.0);

    // Too wide even at 9 pt: the whole line at 9 pt, no "…", centred on its ink so that it runs
    // out of both sides equally.
    const int narrow = widthFor(6);
    const int canvas = 3 * narrow;
    QImage image = blank(canvas, 80);
    {
        QPainter painter(&image);
        PreviewDrawing::drawSingleLine(painter, QRectF(narrow, 0, narrow, 80), *line, 28, Qt::black,
                                       PreviewDrawing::LineAlignment::centre, gridFit);
    }
    const Ink overflow = inkOf(image);
    EXPECT_NEAR(overflow.box.width(), unit * 9, 1.5);
    EXPECT_LT(overflow.box.left(), narrow);
    EXPECT_GT(overflow.box.right(), 2 * narrow);
    EXPECT_NEAR(overflow.box.left() - narrow, 2 * narrow - 1 - overflow.box.right(), 1.5);
    // The same view with the family cards' fit ends it in "…" inside its margins instead.
    QImage cutImage = blank(canvas, 80);
    {
        QPainter painter(&cutImage);
        PreviewDrawing::drawSingleLine(painter, QRectF(narrow, 0, narrow, 80), *line, 28,
                                       Qt::black);
    }
    const Ink cut = inkOf(cutImage);
    EXPECT_GE(cut.box.left(), narrow + lineMargin - 1);
    EXPECT_LE(cut.box.right(), 2 * narrow - lineMargin);
}

TEST_F(PreviewRendererTest, HeavierWeightInstanceDrawsMoreInk)
{
    const QString variable = fixturePath(QStringLiteral("fonts/Variable-Regular.ttf"));
    const PreviewFont font = fileFont(variable, QStringLiteral("FixtureVariable-Regular"));
    const auto light = lineFor(QStringLiteral("H"), font, AxisSettings{{"wght", 100}});
    const auto heavy = lineFor(QStringLiteral("H"), font, AxisSettings{{"wght", 900}});
    const Ink lightInk = drawLine(*light, 300, 200, 100);
    const Ink heavyInk = drawLine(*heavy, 300, 200, 100);
    EXPECT_GT(heavyInk.amount, lightInk.amount * 1.3);

    // Out-of-range, infinite and NaN values are clamped (or take the default) before use.
    const auto over = lineFor(QStringLiteral("H"), font, AxisSettings{{"wght", 5000}});
    EXPECT_EQ(drawLine(*over, 300, 200, 100).amount, heavyInk.amount);
    for (double odd : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        const auto line = lineFor(QStringLiteral("H"), font, AxisSettings{{"wght", odd}});
        EXPECT_GT(drawLine(*line, 300, 200, 100).pixels, 0);
    }
}

TEST_F(PreviewRendererTest, CollectionFacesArePickedByPostScriptName)
{
    const auto proportional =
        lineFor(QStringLiteral("iiiiii"), fileFont(microHei, QStringLiteral("WenQuanYiMicroHei")));
    const auto mono = lineFor(QStringLiteral("iiiiii"),
                              fileFont(microHei, QStringLiteral("WenQuanYiMicroHeiMono")));
    EXPECT_EQ(mono->shaped.glyphs.size(), proportional->shaped.glyphs.size());
    EXPECT_GT(mono->shaped.advance, proportional->shaped.advance * 1.3);
    EXPECT_NE(drawLine(*mono, 600, 120, 40).box.width(),
              drawLine(*proportional, 600, 120, 40).box.width());
}

TEST_F(PreviewRendererTest, MissingCharactersComeFromTheFaceFontconfigPicks)
{
    const QString latinCaps = fixturePath(QStringLiteral("fonts/LatinCaps-Regular.ttf"));
    const auto line = lineFor(QStringLiteral("Ж"), fileFont(latinCaps));
    EXPECT_TRUE(line->shaped.usedFallback);
    const Ink ink = drawLine(*line, 200, 120, 60);
    // A real letter, not an empty box: a box of that size would cover far more pixels inside.
    EXPECT_GT(ink.pixels, 150);
    const std::optional<FaceLocation> face = FontFallback::faceForCharacter(U'Ж');
    ASSERT_TRUE(face);
    const auto direct = lineFor(QStringLiteral("Ж"), fileFont(face->path));
    EXPECT_NEAR(line->shaped.advance, direct->shaped.advance, 0.01);
}

TEST_F(PreviewRendererTest, DamagedOrMissingFilesDrawTheInterfaceFontAndLogOnce)
{
    const QString damaged = env().path(QStringLiteral("Damaged.ttf"));
    ASSERT_TRUE(writeFile(damaged, QByteArray("OTTO this is not a font at all")));
    LogCapture log;
    for (const QString& path : {damaged, env().path(QStringLiteral("Gone.ttf"))}) {
        SCOPED_TRACE(qPrintable(path));
        const auto line = lineFor(QStringLiteral("Abc"), fileFont(path));
        EXPECT_TRUE(line->usesFallbackFont);
        EXPECT_GT(drawLine(*line, 300, 100, 28).pixels, 50);
        // Never kept: a file that comes back is drawn from itself.
        EXPECT_EQ(PreviewRenderer::shared().cachedLine(
                      {QStringLiteral("Abc"), fileFont(path), VariationKey()}),
                  nullptr);
        lineFor(QStringLiteral("Abc"), fileFont(path));
    }
    EXPECT_EQ(log.count(QStringLiteral("vantyr.ui"), QStringLiteral("Cannot read the font file")),
              2);
}

TEST_F(PreviewRendererTest, KeysAreStructuredAndShareFractionalAxisValues)
{
    const PreviewFont font = fileFont(dejaVu);
    // Texts that a joined string key would confuse stay apart.
    const PreviewLineKey a{QStringLiteral("a|b"), fileFont(dejaVu, QStringLiteral("c")), {}};
    const PreviewLineKey b{QStringLiteral("a"), fileFont(dejaVu, QStringLiteral("b|c")), {}};
    EXPECT_NE(a, b);
    EXPECT_NE(PreviewRenderer::shared().line(a, {})->shaped.text,
              PreviewRenderer::shared().line(b, {})->shaped.text);

    EXPECT_EQ(VariationKey::of(AxisSettings{{"wght", 650.2}}),
              VariationKey::of(AxisSettings{{"wght", 650.7}}));
    EXPECT_NE(VariationKey::of(AxisSettings{{"wght", 650}}),
              VariationKey::of(AxisSettings{{"wght", 651}}));
    EXPECT_TRUE(VariationKey::of(std::nullopt).isEmpty());
    EXPECT_TRUE(VariationKey::of(AxisSettings{}).isEmpty());
    // Huge and odd values make keys without undefined conversions.
    EXPECT_FALSE(VariationKey::of(AxisSettings{{"wght", 1e300}}).isEmpty());
    EXPECT_FALSE(VariationKey::of(AxisSettings{{"wght", -std::numeric_limits<double>::infinity()}})
                     .isEmpty());

    // One line serves every size.
    const auto first = lineFor(QStringLiteral("Shared"), font);
    EXPECT_EQ(lineFor(QStringLiteral("Shared"), font), first);
}

TEST_F(PreviewRendererTest, CachesKeepTheirBounds)
{
    PreviewRenderer& renderer = PreviewRenderer::shared();
    for (int i = 0; i < PreviewRenderer::lineCacheLimit + 40; ++i) {
        lineFor(QString::number(i), fileFont(dejaVu));
    }
    EXPECT_EQ(renderer.cachedLineCount(), PreviewRenderer::lineCacheLimit);
    for (int i = 0; i < PreviewRenderer::fontCacheLimit + 10; ++i) {
        renderer.font(fileFont(dejaVu), AxisSettings{{"wght", double(i)}});
    }
    EXPECT_EQ(renderer.cachedFontCount(), PreviewRenderer::fontCacheLimit);

    // Long lines are kept by their size, not their number: the newest stay, the oldest go.
    renderer.clearCachesForTesting();
    const QString paragraph = QStringLiteral("Sphinx of black quartz, judge my vow. ").repeated(8);
    std::shared_ptr<const PreviewLine> newest;
    qsizetype made = 0;
    for (qsizetype bytes = 0; bytes <= 2 * PreviewRenderer::lineCacheBytes; ++made) {
        newest = lineFor(paragraph + QString::number(made), fileFont(dejaVu));
        bytes += newest->bytes();
    }
    EXPECT_LE(renderer.cachedLineBytes(), PreviewRenderer::lineCacheBytes);
    EXPECT_LT(renderer.cachedLineCount(), made);
    EXPECT_EQ(renderer.cachedLine(newest->key), newest);
    EXPECT_EQ(
        renderer.cachedLine(PreviewLineKey{paragraph + QString::number(0), fileFont(dejaVu), {}}),
        nullptr);
}

TEST_F(PreviewRendererTest, RequestsArriveOnTheMainThreadAndDropWhenUnwanted)
{
    PreviewRenderer& renderer = PreviewRenderer::shared();
    const PreviewLineKey key{QStringLiteral("Requested"), fileFont(dejaVuBold), {}};
    EXPECT_EQ(renderer.cachedLine(key), nullptr);
    int delivered = 0;
    auto receiver = std::make_unique<QObject>();
    auto cancelled = PreviewRenderer::newTicket();
    renderer.requestLine(key, std::nullopt, receiver.get(), PreviewRenderer::newTicket(),
                         [&](std::shared_ptr<const PreviewLine> line) {
                             EXPECT_EQ(QThread::currentThread(), qApp->thread());
                             EXPECT_EQ(line->shaped.text, QStringLiteral("Requested"));
                             ++delivered;
                         });
    renderer.requestLine(key, std::nullopt, receiver.get(), cancelled,
                         [&](std::shared_ptr<const PreviewLine>) { ADD_FAILURE(); });
    cancelled->store(true);
    // A receiver that is gone gets nothing.
    auto gone = std::make_unique<QObject>();
    renderer.requestLine(key, std::nullopt, gone.get(), PreviewRenderer::newTicket(),
                         [&](std::shared_ptr<const PreviewLine>) { ADD_FAILURE(); });
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return delivered == 1 && renderer.pendingLineCount() == 0; }));
    EXPECT_NE(renderer.cachedLine(key), nullptr);
}

TEST_F(PreviewRendererTest, ParagraphsWrapAtWordsAndLeaveOutLinesThatDoNotFit)
{
    const auto line = lineFor(QStringLiteral("one two three four five six seven eight nine ten"),
                              fileFont(dejaVu));
    const QList<int> starts = PreviewDrawing::paragraphLineStarts(*line, 200, 20);
    ASSERT_GT(starts.size(), 2);
    EXPECT_EQ(starts.first(), 0);
    for (int start : starts.mid(1)) {
        // Every line starts a word.
        EXPECT_EQ(line->shaped.text.at(start - 1), QLatin1Char(' '));
    }
    const auto forced = lineFor(QStringLiteral("first\nsecond"), fileFont(dejaVu));
    EXPECT_EQ(PreviewDrawing::paragraphLineStarts(*forced, 1000, 20), (QList<int>{0, 6}));

    // Lines of 52 pt at 40 pt: a 140 pt tall view holds two (12 pt inset + 2 x 52).
    QImage image = blank(220, 140);
    QPainter painter(&image);
    PreviewDrawing::drawParagraph(painter, QRectF(0, 0, 220, 140), *line, 40, 0, Qt::black);
    painter.end();
    const Ink ink = inkOf(image);
    EXPECT_GT(ink.box.top(), 12);
    EXPECT_LE(ink.box.bottom(), 12 + 2 * 52);
    EXPECT_LE(ink.box.right(), 220);
}

TEST_F(PreviewRendererTest, LineHeightFollowsTheFontWithinItsBounds)
{
    const double height = TextMetrics::previewLineHeight(fileFont(dejaVu), 20);
    EXPECT_GE(height, 26.0);
    EXPECT_LE(height, 28.0);
    const QSizeF unit = TextMetrics::unitTextSize(QStringLiteral("Hello"), fileFont(dejaVu), {});
    EXPECT_GT(unit.width(), 1.0);
    EXPECT_GT(unit.height(), 0.9);
}

TEST_F(PreviewRendererTest, AParagraphSpacedByItsFontWaitsForTheSpacingItsWorkerMeasures)
{
    // The same distance the font's own spacing gave when the window's thread measured it, for a
    // readable font and for one whose file is gone (the interface font's, never kept).
    for (const QString& path : {dejaVu, env().path(QStringLiteral("gone.ttf"))}) {
        SCOPED_TRACE(path.toStdString());
        TextMetrics::clearForTesting();
        const PreviewFont font = fileFont(path);
        ASSERT_FALSE(TextMetrics::cachedLineHeightFactor(font));
        NativeFontPreview view;
        view.resize(300, 200);
        view.setMaxLines(4);
        PreviewInputs inputs;
        inputs.text = QStringLiteral("Spaced by the font's own lines");
        inputs.font = font;
        inputs.baseSize = 20;
        inputs.paragraph = true;
        inputs.spacingFont = font;
        view.setInputs(inputs);
        EXPECT_FALSE(view.paragraphLineDistance());
        EXPECT_FALSE(view.isPreviewReady());
        QSignalSpy ready(&view, &PreviewView::previewReady);
        view.prefetch();
        ASSERT_TRUE(waitUntil([&] { return view.isPreviewReady(); }));
        EXPECT_GE(ready.count(), 1);
        ASSERT_TRUE(view.paragraphLineDistance());
        EXPECT_EQ(*view.paragraphLineDistance(), TextMetrics::previewLineHeight(font, 20));
        EXPECT_EQ(view.lineDistance(), *view.paragraphLineDistance());
        EXPECT_EQ(bool(TextMetrics::cachedLineHeightFactor(font)), path == dejaVu);

        // A new size of the same font needs no new measurement.
        inputs.baseSize = 30;
        view.setInputs(inputs);
        if (path == dejaVu) {
            EXPECT_EQ(view.paragraphLineDistance(), TextMetrics::previewLineHeight(font, 30));
        }
    }
}

// The detail panel's sample and glyph rows, and the card's editor, space their paragraphs by the
// font: whichever of them measures the font first puts the factor in the shared cache, and it can
// be there before this view's own answer is handled. The view must still hear of it and take
// the height of its lines, not keep the height of one.
TEST_F(PreviewRendererTest, AParagraphWhoseSpacingReachesTheCacheBeforeItsAnswerTakesItsHeight)
{
    // Noto Sans asks for more than the 1.3 x size a paragraph has before its spacing is known.
    const PreviewFont font =
        fileFont(QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"));
    const QString text =
        QStringLiteral("Spaced by the font's own lines, as many as the text needs");
    constexpr double size = 24;
    ASSERT_GT(TextMetrics::previewLineHeight(font, size), 1.35 * size);
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget* parent, const PreviewInputs& inputs)> make;
        std::function<bool(QWidget*)> ready;
    };
    const Case cases[] = {
        {"the read-only paragraph",
         [](QWidget* parent, const PreviewInputs& inputs) -> QWidget* {
             auto* view = new NativeFontPreview(parent);
             view->setMaxLines(6);
             view->setInputs(inputs);
             return view;
         },
         [](QWidget* widget) { return static_cast<NativeFontPreview*>(widget)->isPreviewReady(); }},
        {"the paragraph being typed",
         [text](QWidget* parent, const PreviewInputs& inputs) -> QWidget* {
             auto* field = new EditableFontPreview(parent);
             field->setMaxLines(6);
             field->setText(text);
             field->setPreviewInputs(inputs);
             return field;
         },
         [](QWidget* widget) {
             return static_cast<EditableFontPreview*>(widget)->isPreviewReady();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextMetrics::clearForTesting();
        PreviewInputs inputs;
        inputs.text = text;
        inputs.font = font;
        inputs.baseSize = size;
        inputs.paragraph = true;
        inputs.spacingFont = font;
        // Its line is made already (another view shows the same text): it is taken at once.
        lineFor(text, font);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* view = c.make(&window, inputs);
        layout->addWidget(view);
        layout->addStretch();
        window.resize(300, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Its first paint asks for the spacing; another view's measurement puts it in the cache
        // before the answer is handled, and the view paints again meanwhile.
        view->repaint();
        TextMetrics::previewLineHeight(font, size);
        view->repaint();
        EXPECT_TRUE(waitUntil([&] {
            return c.ready(view) && view->height() == view->heightForWidth(view->width()) &&
                   view->height() > 2 * TextMetrics::previewLineHeight(font, size);
        })) << view->height()
            << " px tall, its lines need " << view->heightForWidth(view->width());
    }
}

TEST_F(PreviewRendererTest, ASampleBeingTypedIsReadyOnceItsSpacingIsKnown)
{
    EditableFontPreview field;
    field.resize(300, 120);
    field.setMaxLines(3);
    field.setText(QStringLiteral("Typed in a paragraph"));
    PreviewInputs inputs;
    inputs.font = fileFont(dejaVu);
    inputs.baseSize = 24;
    inputs.paragraph = true;
    inputs.spacingFont = inputs.font;
    field.setPreviewInputs(inputs);
    EXPECT_FALSE(field.isPreviewReady());
    field.show();
    ASSERT_TRUE(waitUntil([&] {
        field.repaint();
        return field.isPreviewReady();
    }));
    EXPECT_EQ(TextMetrics::cachedLineHeightFactor(inputs.font).value_or(0) * 24,
              TextMetrics::previewLineHeight(inputs.font, 24));
}

TEST_F(PreviewRendererTest, ALineForABoxIsShapedAsFarAsTheBoxShowsAndNoFarther)
{
    PreviewRenderer& renderer = PreviewRenderer::shared();
    const PreviewFont font = fileFont(dejaVu);
    const TextPreset& longSample =
        *std::find_if(TextPreset::defaultPresets().begin(), TextPreset::defaultPresets().end(),
                      [](const TextPreset& p) { return p.languageCode == QLatin1String("LG"); });
    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {
        {"the long sample", longSample.text},
        {"letters and their combining marks",
         QStringLiteral("e\u0301a\u0300o\u0308 ").repeated(60)},
        {"characters beyond the first plane",
         QStringLiteral("a\U0001D400b\U0001D41A ").repeated(60)},
        {"a right-to-left text", QStringLiteral("שלום עולם ").repeated(40)},
        {"Latin among Arabic", QStringLiteral("Latin مرحبا بالعالم ").repeated(30)},
        {"a text shorter than the box", QStringLiteral("Short")},
    };
    for (const Case& c : cases) {
        for (const int ems : {8, 32}) {
            SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(ems) + " ems");
            const auto whole = renderer.line({c.text, font, {}}, std::nullopt);
            const auto shown = renderer.line({c.text, font, {}, ems}, std::nullopt);
            const double room = ems * ShapingFont::referenceSize;
            // Exactly the glyphs that start in the box, where the whole line has them.
            const std::vector<ShapedText::Glyph>& all = whole->shaped.glyphs;
            const size_t inBox = size_t(std::count_if(
                all.begin(), all.end(), [&](const ShapedText::Glyph& g) { return g.x < room; }));
            ASSERT_EQ(shown->shaped.glyphs.size(), inBox);
            for (size_t i = 0; i < inBox; ++i) {
                const ShapedText::Glyph& a = all[i];
                const ShapedText::Glyph& b = shown->shaped.glyphs[i];
                EXPECT_EQ(b.cluster, a.cluster) << i;
                EXPECT_NEAR(b.x, a.x, 1e-6) << i;
                EXPECT_NEAR(b.advance, a.advance, 1e-6) << i;
                EXPECT_EQ(b.path, a.path) << i;
            }
            EXPECT_EQ(shown->endsEarly, inBox < all.size());
            if (shown->endsEarly) {
                EXPECT_LT(shown->bytes(), whole->bytes());
            } else {
                EXPECT_EQ(shown->shaped.advance, whole->shaped.advance);
            }
        }
    }
}
