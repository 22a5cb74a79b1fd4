#include "CardTestSupport.h"

#include "ui/grid/CardFooterSliders.h"
#include "ui/grid/FontCardFooterControls.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Real families from Debian's files, as the parser reads them: CMU Serif, whose book face
// ("Roman") has weight 500, so that no member is a regular; Carlito with only its Italic and its
// Bold, so that the representative face is an italic; Inter's variable roman and italic, which
// share their PostScript name.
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
        showFonts(
            parsed({cmu + "cmunrm.ttf", cmu + "cmunti.ttf", cmu + "cmunbx.ttf", cmu + "cmunbi.ttf",
                    carlito + "Carlito-Italic.ttf", carlito + "Carlito-Bold.ttf",
                    inter + "Inter-roman.var.ttf", inter + "Inter-italic.var.ttf"}));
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
