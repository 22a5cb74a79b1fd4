// Which font a family row of the list shows, with real families: the first of its group, whose
// fonts stand in the order of their style names, so "Bold" before "Italic" before "Regular".
// The cards show the family's representative face instead (the first upright Regular).
#include "ListTestSupport.h"

#include "fonts/FontFamily.h"
#include "fonts/FontParser.h"

#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vantyr;

// Adds to the list fixture a way to load real font files, so that family and style names come from
// the parser and not from made-up records.
class ListFamilyRowFontTest : public ListTest {
protected:
    // Copies each source into the test's own Library folder under its file name and parses the
    // copy, returning the fonts in the order of the sources. File names must differ, as
    // QFile::copy does not overwrite. A failed copy is reported, but the loop goes on.
    QList<Font> copies(const QStringList& sources)
    {
        const QString folder = env().path(QStringLiteral("Library"));
        QDir().mkpath(folder);
        QList<Font> fonts;
        for (const QString& source : sources) {
            const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
            EXPECT_TRUE(QFile::copy(source, target)) << qPrintable(source);
            fonts += FontParser::parseFile(QUrl::fromLocalFile(target));
        }
        return fonts;
    }
};

TEST_F(ListFamilyRowFontTest, AFamilyRowShowsTheFirstStyleByNameTheCardItsRegular)
{
    // The upright files come before the italic and bold ones, so a row that just kept the order of
    // loading would not show the expected style. These files must be installed on the system.
    const QList<Font> fonts = copies({
        QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Italic.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter-italic.var.ttf"),
    });
    showFonts(fonts);
    makeList();
    const struct {
        const char* family;
        const char* rowStyle;
        const char* cardStyle;
    } expected[] = {{"Carlito", "Bold", "Regular"}, {"Inter", "Italic", "Regular"}};
    const QList<FontFamily> cards = model->cachedFamilyCards();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.family);
        const QString family = QString::fromLatin1(e.family);
        std::optional<Font> rowFont;
        ListCoordinator& c = coordinator();
        for (int row = 0; row < c.rowCountAll(); ++row) {
            // Only family rows count. The loop runs to the end and keeps the last match, so a
            // style row of the same family would otherwise replace the font found.
            if (c.entry(row)->kind == ListCoordinator::Entry::Kind::parent &&
                c.font(row)->familyName == family) {
                rowFont = c.font(row);
            }
        }
        ASSERT_TRUE(rowFont);
        EXPECT_EQ(rowFont->styleName, QString::fromLatin1(e.rowStyle));
        const auto card = std::find_if(cards.begin(), cards.end(),
                                       [&](const FontFamily& f) { return f.name == family; });
        // Ends the test before `card` is dereferenced when no card has the family's name.
        ASSERT_NE(card, cards.end());
        EXPECT_EQ(card->representativeFont().styleName, QString::fromLatin1(e.cardStyle));
    }
}
