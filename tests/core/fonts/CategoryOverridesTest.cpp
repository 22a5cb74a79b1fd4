/*
 * Checks how the faces of a family are brought to one category and how a user map of family names
 * replaces that result. Harmonising runs first, by majority and then by tie rules, and overrides
 * are laid over its outcome, so an override reaches each face of its family. The map is also
 * converted from stored texts and back, dropping texts that are not categories.
 */
#include "fonts/CategoryOverrides.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

// The number n goes into the path alone, so two faces with the same family and style can still be
// different files: /fonts/A-Regular-0.otf and /fonts/A-Regular-1.otf share one PostScript name.
Font face(const char* family, const char* style, FontCategory category, int n = 0)
{
    Font font;
    font.fileURL =
        FileURL::fromPath(QStringLiteral("/fonts/%1-%2-%3.otf").arg(family, style).arg(n));
    font.familyName = QString::fromUtf8(family);
    font.styleName = QString::fromUtf8(style);
    font.postScriptName = QStringLiteral("%1-%2").arg(family, style);
    font.category = category;
    return font;
}

// Keeps the order of the fonts, so comparing the lists also checks that each category sits at its
// face's position.
std::vector<std::string> categories(const QList<Font>& fonts)
{
    std::vector<std::string> out;
    for (const Font& font : fonts) {
        out.push_back(rawValue(font.category).toStdString());
    }
    return out;
}

using C = FontCategory;
using Strings = std::vector<std::string>;

} // namespace

TEST(CategoryOverrides, HarmonisingGivesEachFamilyOneCategory)
{
    // With two Serif faces against one Script, the majority decides and styles play no part. At
    // one against one, the regular face decides, and with no regular face the first one does. In
    // the five-face case Serif and Sans Serif tie at two each, yet the family takes Script from
    // its first face, which is also its regular one. The style test ignores case, and U+212A, the
    // Kelvin sign, lowers to "k", so that spelling counts as "book"; a leading space or an added
    // word does not match.
    const struct {
        const char* what;
        QList<Font> fonts;
        Strings expected;
    } cases[] = {
        {"majority wins",
         {face("A", "Regular", C::serif), face("A", "Bold", C::serif),
          face("A", "Italic", C::script)},
         {"Serif", "Serif", "Serif"}},
        {"a tie goes to the regular face",
         {face("A", "Light", C::sansSerif), face("A", "Regular", C::serif)},
         {"Serif", "Serif"}},
        {"a regular face outside the tie leaves it to the first face",
         {face("A", "Regular", C::script), face("A", "Bold", C::serif),
          face("A", "Black", C::serif), face("A", "Light", C::sansSerif),
          face("A", "Thin", C::sansSerif)},
         {"Script", "Script", "Script", "Script", "Script"}},
        {"BOOK and Normal are regular faces",
         {face("A", "Light", C::sansSerif), face("A", "BOOK", C::display),
          face("B", "Light", C::sansSerif), face("B", "Normal", C::display)},
         {"Display", "Display", "Display", "Display"}},
        {"any case of the letters, and letters that lower to them, make a regular face",
         {face("A", "Light", C::sansSerif), face("A", "rEgUlAr", C::display),
          face("B", "Light", C::sansSerif), face("B", "Boo\u212A", C::display)},
         {"Display", "Display", "Display", "Display"}},
        {"Regular Italic and a padded Regular are not",
         {face("A", "Light", C::sansSerif), face("A", "Regular Italic", C::display),
          face("B", "Light", C::sansSerif), face("B", " Regular", C::display)},
         {"Sans Serif", "Sans Serif", "Sans Serif", "Sans Serif"}},
        {"families are told apart by exact name, interleaved order kept",
         {face("A", "Regular", C::serif), face("a", "Regular", C::display),
          face("A", "Bold", C::script), face("A", "Italic", C::script)},
         {"Script", "Display", "Script", "Script"}},
        {"the first regular face counts, not a later one",
         {face("A", "Regular", C::serif), face("A", "Regular", C::sansSerif, 1)},
         {"Serif", "Serif"}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        const QList<Font> result = harmonizeFamilyCategories(c.fonts);
        EXPECT_EQ(categories(result), c.expected) << c.what;
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(result.size(), c.fonts.size());
        for (qsizetype i = 0; i < result.size(); ++i) {
            // Gives a copy of the input face the resulting category and compares all the rest, so
            // harmonising may change the category and nothing else, in unchanged order.
            EXPECT_TRUE(result[i].hasSameFields([&] {
                Font f = c.fonts[i];
                f.category = result[i].category;
                return f;
            }()))
                << c.what;
        }
    }
}

TEST(CategoryOverrides, OverridesWinAfterHarmonisingAndMatchExactNames)
{
    // Foo is tied between Serif and Script, and its regular face makes both Serif before the
    // override turns both into Monospace. The lower-case foo is another family and stays Serif.
    const QList<Font> fonts = {face("Foo", "Regular", C::serif), face("Foo", "Italic", C::script),
                               face("foo", "Regular", C::serif),
                               face("Bar", "Regular", C::display)};
    // "Missing" belongs to no font in the list, and such an entry must have no effect and add
    // nothing.
    const CategoryOverrideMap overrides{{"Foo", C::monospace}, {"Missing", C::symbols}};
    EXPECT_EQ(categories(applyCategoryOverrides(fonts, overrides)),
              (Strings{"Monospace", "Monospace", "Serif", "Display"}));
    EXPECT_EQ(categories(applyCategoryOverrides(fonts, {})),
              categories(harmonizeFamilyCategories(fonts)));
    EXPECT_TRUE(applyCategoryOverrides({}, overrides).isEmpty());
}

TEST(CategoryOverrides, StoredTextsOutsideTheEightCategoriesAreDropped)
{
    // The match is exact, so "serif" is dropped like the unknown "Blackletter". "Other" is a real
    // stored category that maps to unknown, and it must survive the trip both ways and not be
    // taken for a failed lookup.
    const CategoryOverrideMap map = categoryOverridesFromStrings({{"A", "Serif"},
                                                                  {"B", "Blackletter"},
                                                                  {"C", "serif"},
                                                                  {"D", "Other"},
                                                                  {"E", "Slab Serif"}});
    EXPECT_EQ(map, (CategoryOverrideMap{{"A", C::serif}, {"D", C::unknown}, {"E", C::slabSerif}}));
    EXPECT_EQ(categoryOverridesToStrings(map),
              (QHash<QString, QString>{{"A", "Serif"}, {"D", "Other"}, {"E", "Slab Serif"}}));
}
