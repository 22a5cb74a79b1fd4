#include "CardTestSupport.h"

#include "ui/cardgrid/CardFooterSliders.h"
#include "ui/cardgrid/FontCardFooterControls.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Real families from Debian's files, as the parser reads them: CMU Serif, whose book face
// ("Roman") has weight 500, so that no member is a regular; Carlito with only its Italic and its
// Bold, so that the representative face is an italic; Inter's variable roman and italic, which
// share their PostScript name; Noto Sans with its narrow faces (made from Debian's files as
// Noto's own are), whose regular uprights "Condensed" and "SemiCondensed" come before
// "Regular" in the member order.
class CardFaceTest : public CardTest {
protected:
    QList<Font> parsed(const QStringList& sources)
    {
        QList<Font> fonts;
        for (const QString& source : sources) {
            fonts += FontParser::parseFile(QUrl::fromLocalFile(copyIntoHome(source)));
        }
        return fonts;
    }

    void showFamilies()
    {
        const QString cmu = QStringLiteral("/usr/share/fonts/truetype/cmu/");
        const QString carlito = QStringLiteral("/usr/share/fonts/truetype/crosextra/");
        const QString inter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/");
        const QString noto = QStringLiteral("/usr/share/fonts/truetype/noto/");
        showFonts(
            parsed({cmu + "cmunrm.ttf", cmu + "cmunti.ttf", cmu + "cmunbx.ttf", cmu + "cmunbi.ttf",
                    carlito + "Carlito-Italic.ttf", carlito + "Carlito-Bold.ttf",
                    inter + "Inter-roman.var.ttf", inter + "Inter-italic.var.ttf",
                    fixture("NotoSansFixture-Condensed.ttf"),
                    fixture("NotoSansFixture-SemiCondensed.ttf"), noto + "NotoSans-Regular.ttf",
                    noto + "NotoSans-Italic.ttf", noto + "NotoSans-Bold.ttf"}));
        makeGrid(1000, 700);
    }

    // The member the preview draws with, by its file and PostScript name.
    static std::optional<Font> drawnMember(NativeCardItem* card)
    {
        const PreviewFont drawn = card->preview()->inputs().font;
        for (const Font& member : card->family()->members) {
            if (FileURL::path(member.fileURL) == drawn.path &&
                member.postScriptName == drawn.postScriptName) {
                return member;
            }
        }
        return std::nullopt;
    }

    // The preview names the face it draws: a static face by its family and style name; a
    // variable family by its name, drawn in its upright variable member at the regular weight.
    static void expectDrawsTheFaceItNames(NativeCardItem* card, const QString& when)
    {
        SCOPED_TRACE(qPrintable(card->family()->name + QStringLiteral(", ") + when));
        ASSERT_TRUE(waitUntil([&] { return card->preview()->isPreviewReady(); }));
        const std::optional<Font> drawn = drawnMember(card);
        ASSERT_TRUE(drawn) << "the preview draws a face that is not a member of the family";
        const QString text = card->preview()->inputs().text;
        if (card->family()->weightControl().asContinuous()) {
            EXPECT_EQ(text, card->family()->name);
            EXPECT_FALSE(drawn->isItalic);
            const std::optional<AxisSettings>& axes = card->preview()->inputs().variations;
            ASSERT_TRUE(axes);
            EXPECT_EQ(axes->value(QStringLiteral("wght")), 400.0);
        } else {
            EXPECT_EQ(text, drawn->familyName + QLatin1Char(' ') + drawn->styleName);
        }
    }

    void hoverWithTheMouse(NativeCardItem* card)
    {
        QTest::mouseMove(grid->viewport(), card->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return card->isHovering(); }));
        ASSERT_TRUE(waitUntil([&] { return card->footerControls()->isVisible(); }));
    }

    void moveAway(NativeCardItem* card)
    {
        QTest::mouseMove(grid->viewport(), QPoint(2, grid->viewport()->height() - 2));
        ASSERT_TRUE(waitUntil([&] { return !card->isHovering(); }));
    }
};

} // namespace

TEST_F(CardFaceTest, TheFaceDrawnIsTheFaceNamedAtRestAndAfterAHover)
{
    showFamilies();
    const struct {
        const char* family;
        const char* representative; // the face the card rests on
        const char* chip;           // a footer choice of another face
        const char* chosen;
    } cases[] = {
        {"CMU Serif", "Bold", "Medium", "Roman"},
        {"Carlito", "Italic", "Bold", "Bold"},
        {"Inter", nullptr, nullptr, nullptr},
        {"Noto Sans", "Regular", "Bold", "Bold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        NativeCardItem* card = cardFor(QString::fromLatin1(c.family));
        ASSERT_NE(card, nullptr);
        expectDrawsTheFaceItNames(card, QStringLiteral("at rest"));
        if (c.representative) {
            EXPECT_EQ(drawnMember(card)->styleName, QString::fromLatin1(c.representative));
        }
        hoverWithTheMouse(card);
        expectDrawsTheFaceItNames(card, QStringLiteral("hovered"));
        moveAway(card);
        expectDrawsTheFaceItNames(card, QStringLiteral("after a hover"));
        if (!c.chip) {
            continue;
        }

        // A face chosen in the footer is drawn and named, also once the pointer has left.
        hoverWithTheMouse(card);
        ChipButton* chip = nullptr;
        for (ChipButton* candidate : card->footerControls()->chips()) {
            if (candidate->text() == QString::fromLatin1(c.chip)) {
                chip = candidate;
            }
        }
        ASSERT_NE(chip, nullptr);
        QTest::mouseMove(chip, chip->rect().center());
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        ASSERT_TRUE(waitUntil([&] { return card->currentMember().has_value(); }));
        expectDrawsTheFaceItNames(card, QStringLiteral("a face chosen"));
        EXPECT_EQ(drawnMember(card)->styleName, QString::fromLatin1(c.chosen));
        moveAway(card);
        expectDrawsTheFaceItNames(card, QStringLiteral("after choosing a face"));
    }
}

// Dragging the footer to its heaviest stop: the footer names the weight (Cantarell's Extra Bold,
// weight class 800, is the weight "Black") and the card names and draws that face; a variable
// family drawn at 900 keeps that value after the pointer leaves and is named by its family, as
// every variable card is.
TEST_F(CardFaceTest, TheHeaviestStopNamesItsWeightInTheFooterAndItsFaceOnTheCard)
{
    const QString inter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/");
    showFonts(parsed({cantarell("Cantarell-Thin.otf"), cantarell("Cantarell-Light.otf"),
                      cantarell("Cantarell-Regular.otf"), cantarell("Cantarell-Bold.otf"),
                      cantarell("Cantarell-ExtraBold.otf"), inter + "Inter-roman.var.ttf",
                      inter + "Inter-italic.var.ttf"}));
    makeGrid(1000, 700);
    const struct {
        const char* family;
        const char* footer; // the footer's value at the heaviest stop
        const char* named;  // the card's line
        const char* drawn;  // the PostScript name it draws with
        std::optional<double> weight;
    } cases[] = {
        {"Cantarell", "Black", "Cantarell Extra Bold", "Cantarell-ExtraBold", std::nullopt},
        {"Inter", "900", "Inter", "Inter", 900.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        NativeCardItem* card = cardFor(QString::fromLatin1(c.family));
        ASSERT_NE(card, nullptr);
        hoverWithTheMouse(card);
        FontCardFooterControls* footer = card->footerControls();
        QWidget* slider = c.weight ? static_cast<QWidget*>(footer->continuousSlider())
                                   : static_cast<QWidget*>(footer->discreteSlider());
        ASSERT_TRUE(slider->isVisible());
        const int y = slider->height() / 2;
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
        QTest::mouseMove(slider, QPoint(slider->width() - 1, y));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));
        EXPECT_EQ(footer->valueLabel()->text(), QString::fromLatin1(c.footer));
        for (const char* when : {"hovered", "after the hover"}) {
            SCOPED_TRACE(when);
            const PreviewInputs& inputs = card->preview()->inputs();
            EXPECT_EQ(inputs.text, QString::fromLatin1(c.named));
            EXPECT_EQ(inputs.font.postScriptName, QString::fromLatin1(c.drawn));
            if (c.weight) {
                ASSERT_TRUE(inputs.variations);
                EXPECT_EQ(inputs.variations->value(QStringLiteral("wght")), *c.weight);
            } else {
                const std::optional<Font> drawn = drawnMember(card);
                ASSERT_TRUE(drawn);
                EXPECT_EQ(drawn->familyName + QLatin1Char(' ') + drawn->styleName, inputs.text);
            }
            moveAway(card);
        }
        // Back under the pointer, the footer shows the same choice.
        hoverWithTheMouse(card);
        EXPECT_EQ(footer->valueLabel()->text(), QString::fromLatin1(c.footer));
        moveAway(card);
    }
}
