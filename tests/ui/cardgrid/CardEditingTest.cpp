#include "CardTestSupport.h"

#include "ui/cardgrid/CardInlineEditor.h"
#include "ui/kit/Style.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

class CardEditingTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        showFonts(
            family(QStringLiteral("DejaVu Sans"), {dejavu(QStringLiteral("DejaVuSans.ttf"))}) +
            makeFonts(3));
        makeGrid(1000, 700);
        card = cardFor(QStringLiteral("DejaVu Sans"));
        ASSERT_NE(card, nullptr);
    }
    void click(QWidget* target, QPoint at)
    {
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }
    void type(const QString& text) { QTest::keyClicks(card->editField(), text); }
    NativeCardItem* card = nullptr;
};

TEST_F(CardEditingTest, TypedTextBecomesTheCardsOwnAndABlankOneGivesTheCommonTextBack)
{
    model->setSelectedFonts({});
    click(card, card->preview()->geometry().center());
    CardInlineEditor* editor = card->editField();
    ASSERT_TRUE(editor->isEditing());
    EXPECT_TRUE(model->selectedFonts().isEmpty()); // typing, not selecting
    EXPECT_EQ(editor->text(), QStringLiteral("DejaVu Sans Book"));
    EXPECT_EQ(editor->cursorPosition(), editor->text().size());

    editor->selectAll();
    type(QStringLiteral("  Hamburgefonts "));
    // Drawn at once by the preview, in the card's font.
    EXPECT_EQ(card->preview()->inputs().text, QStringLiteral("  Hamburgefonts "));
    EXPECT_EQ(card->preview()->inputs().font.postScriptName, QStringLiteral("DejaVuSans"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isEditing());
    const QString key = card->family()->representativeFont().id();
    // Kept as typed, with its spaces, for this card only; the window's text is untouched.
    EXPECT_EQ(grid->textStore()->localText.value(key), QStringLiteral("  Hamburgefonts "));
    EXPECT_EQ(card->preview()->inputs().text, QStringLiteral("  Hamburgefonts "));
    EXPECT_TRUE(model->previewText().isEmpty());
    EXPECT_EQ(cardFor(QStringLiteral("Family 000"))->preview()->inputs().text,
              QStringLiteral("Family 000 Regular"));

    // Only spaces: the card's text is dropped and the common one shows again.
    click(card, card->preview()->geometry().center());
    editor->selectAll();
    type(QStringLiteral("   "));
    QTest::keyClick(editor, Qt::Key_Backspace);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(card->preview()->inputs().text, QStringLiteral(" "));
    // Clicking another card ends the edit, and every ending keeps what is there.
    click(cardFor(QStringLiteral("Family 001")), QPoint(10, 5));
    EXPECT_FALSE(editor->isEditing());
    EXPECT_FALSE(grid->textStore()->localText.contains(key));
    EXPECT_EQ(card->preview()->inputs().text, QStringLiteral("DejaVu Sans Book"));

    // In paragraph mode the same click selects the font.
    model->setViewMode(ViewMode::paragraph);
    grid->updateFromModel();
    click(card, card->preview()->geometry().center());
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(model->selectedFonts().size(), 1);
}

TEST_F(CardEditingTest, CaretAndClicksLineUpWithTheShapedGlyphs)
{
    const auto font = ShapingFont::open(dejavu(QStringLiteral("DejaVuSans.ttf")), QString());
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* what;
        QString text;
        // Expected order of caret stops from left to right.
        QList<int> visual;
    };
    const Case cases[] = {
        {"left to right", QStringLiteral("Hxe"), {0, 1, 2, 3}},
        // e with a combining acute is one character: no stop between them.
        {"combining mark", QStringLiteral("e\u0301x"), {0, 2, 3}},
        // Hebrew reads from the right: its first letter's caret stands at its right edge.
        {"right to left", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), {4, 3, 2, 1, 0}},
        {"mixed", QStringLiteral("ab \u05D0\u05D1"), {0, 1, 2, 5, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShapedText shaped = shapeText(*font, c.text);
        const CaretLayout layout(shaped);
        EXPECT_EQ(layout.visualPositions(), c.visual);
        // Every stop sits on a glyph edge, and a click just beside it comes back to it.
        for (int position : c.visual) {
            const double x = layout.caretX(position);
            bool onEdge = false;
            for (const ShapedText::Glyph& g : shaped.glyphs) {
                onEdge = onEdge || std::abs(g.x - x) < 1e-6 || std::abs(g.x + g.advance - x) < 1e-6;
            }
            EXPECT_TRUE(onEdge) << "position " << position;
        }
        for (qsizetype i = 0; i + 1 < c.visual.size(); ++i) {
            const double a = layout.caretX(c.visual.at(i));
            const double b = layout.caretX(c.visual.at(i + 1));
            EXPECT_LT(a, b);
            EXPECT_EQ(layout.positionAt(a + (b - a) * 0.25), c.visual.at(i));
            EXPECT_EQ(layout.positionAt(a + (b - a) * 0.75), c.visual.at(i + 1));
        }
    }

    // In the card: the caret between "H" and "x" stands where the preview draws that edge.
    click(card, card->preview()->geometry().center());
    CardInlineEditor* editor = card->editField();
    editor->selectAll();
    type(QStringLiteral("Hxe"));
    // The caret follows the typed text once a worker has made its line.
    ASSERT_TRUE(waitUntil([&] { return card->preview()->isPreviewReady(); }));
    const PreviewInputs& inputs = card->preview()->inputs();
    const auto line = PreviewRenderer::shared().line(inputs.lineKey(), inputs.variations);
    const double size =
        PreviewDrawing::fittedSize(*line, editor->width(), inputs.baseSize, inputs.lineFit);
    const double s = size / ShapingFont::referenceSize;
    const double tx =
        editor->width() / 2.0 - (line->shaped.ink.left() + line->shaped.ink.width() / 2) * s;
    const double edge = tx + line->shaped.glyphs.at(1).x * s;
    EXPECT_NEAR(editor->caretXInWidget(1), edge, 1e-6);
    click(editor, QPoint(int(std::lround(edge + 1)), editor->height() / 2));
    EXPECT_EQ(editor->cursorPosition(), 1);
    // Arrow keys step over whole characters in the direction they point.
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_EQ(editor->cursorPosition(), 2);
    QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor->selectionStart(), 1);
    EXPECT_EQ(editor->selectionEnd(), 2);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), QStringLiteral("He"));
}

TEST_F(CardEditingTest, CyrillicInAFontWithoutItTurnsMutedAtOnce)
{
    const QList<Font> latin =
        family(QStringLiteral("Latin Caps"), {fixture(QStringLiteral("LatinCaps-Regular.ttf"))});
    ASSERT_FALSE(latin.isEmpty());
    ASSERT_FALSE(latin.first().supportsCyrillic);
    card->configure(model.get(), FontFamily{QStringLiteral("Latin Caps"), latin},
                    grid->textStore());
    click(card, card->preview()->geometry().center());
    const QColor ordinary = card->preview()->inputs().color;
    QKeyEvent zhe(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("Ж"));
    QCoreApplication::sendEvent(card->editField(), &zhe);
    EXPECT_EQ(card->editField()->text().right(1), QStringLiteral("Ж"));
    EXPECT_EQ(card->preview()->inputs().color, Palette::previewMuted(card));
    QTest::keyClick(card->editField(), Qt::Key_Backspace);
    EXPECT_EQ(card->preview()->inputs().color, ordinary);
}
