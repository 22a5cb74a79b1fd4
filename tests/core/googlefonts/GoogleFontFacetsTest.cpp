/*
 * Checks how the filter facets of a font family are derived from its catalogue entry: one
 * category, a set of script names, and weights both as numbers and as classes. Each test builds a
 * GoogleFont in memory, sets only the fields the function under test should read, and compares the
 * result with a table. Unknown text is never an error here: it gives the unknown category or is
 * left out of the result.
 */
#include "googlefonts/GoogleFontFacets.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

// Only the name is set, the other fields keep their defaults. The name matters to scriptNames,
// where "News Cycle" gains Cyrillic by name alone, so the other tests use a neutral "F".
GoogleFont family(const char* name)
{
    GoogleFont font;
    font.family = QString::fromUtf8(name);
    return font;
}

} // namespace

TEST(GoogleFontFacets, CategoryComparesTheCatalogueNameExactly)
{
    // The whole string has to match, case included: "sans serif" is unknown, and "Slab Serif" does
    // not count as serif for containing that word.
    const std::vector<std::pair<const char*, FontCategory>> cases{
        {"Sans Serif", FontCategory::sansSerif},
        {"Serif", FontCategory::serif},
        {"Display", FontCategory::display},
        {"Handwriting", FontCategory::script},
        {"Monospace", FontCategory::monospace},
        {"Slab Serif", FontCategory::unknown},
        {"Symbols", FontCategory::unknown},
        {"sans serif", FontCategory::unknown},
        {"", FontCategory::unknown},
    };
    for (const auto& [category, expected] : cases) {
        GoogleFont font = family("F");
        font.category = QString::fromUtf8(category);
        EXPECT_EQ(fontCategory(font), expected) << category;
    }
}

TEST(GoogleFontFacets, ScriptNames)
{
    struct Case {
        const char* family;
        QStringList subsets;
        bool hasCyrillic;
        QSet<QString> expected;
    };
    // The subsets are not treated alike: "latin-ext" alone gives Latin, while "greek-ext" alone
    // gives nothing. "vietnamese" adds no script of its own, and "Latin" with a capital is not
    // recognised.
    const std::vector<Case> cases{
        {"A", {"latin-ext"}, false, {"Latin"}},
        {"B", {"latin", "greek", "vietnamese"}, false, {"Latin", "Greek"}},
        {"C", {"greek-ext"}, false, {}},
        // Only the flag (or the known list) gives Cyrillic, never the subset.
        {"D", {"cyrillic", "cyrillic-ext"}, false, {}},
        {"E", {}, true, {"Cyrillic"}},
        {"News Cycle", {"latin"}, false, {"Latin", "Cyrillic"}},
        {"F", {"Latin"}, false, {}},
    };
    for (const Case& c : cases) {
        GoogleFont font = family(c.family);
        font.subsets = c.subsets;
        font.hasCyrillic = c.hasCyrillic;
        EXPECT_EQ(scriptNames(font), c.expected) << c.family;
    }
}

TEST(GoogleFontFacets, Weights)
{
    struct Case {
        const char* entry;
        std::optional<qint64> number;
        std::optional<FontWeight> weight;
    };
    // A trailing "i" is dropped before the number is read, so "300i" is 300 and a lone "i" is
    // nothing. A sign is accepted, a leading space or a number too big for qint64 is not. 349 is
    // still light and 350 is regular. "4" keeps the number 4 but counts as regular, whereas "10"
    // is light.
    const std::vector<Case> cases{
        {"100", 100, FontWeight::light},
        {"200", 200, FontWeight::light},
        {"300i", 300, FontWeight::light},
        {"349", 349, FontWeight::light},
        {"4", 4, FontWeight::regular},
        {"regular", 400, FontWeight::regular},
        {"italic", 400, FontWeight::regular},
        {"350", 350, FontWeight::regular},
        {"+500", 500, FontWeight::medium},
        {"600", 600, FontWeight::bold},
        {"700i", 700, FontWeight::bold},
        {"800", 800, FontWeight::black},
        {"900", 900, FontWeight::black},
        {"0", 0, FontWeight::light},
        {"-5", -5, FontWeight::light},
        {"10", 10, FontWeight::light},
        {"", std::nullopt, std::nullopt},
        {"bold", std::nullopt, std::nullopt},
        {" 400", std::nullopt, std::nullopt},
        {"i", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        GoogleFont font = family("F");
        font.weights = {QString::fromUtf8(c.entry)};
        // (An empty list is tested for emptiness: Qt's list comparison of two empty lists, one
        // with storage, trips the undefined-behaviour checker.)
        const QList<qint64> numbers = numericWeights(font);
        if (c.number) {
            EXPECT_EQ(numbers, QList<qint64>{*c.number}) << c.entry;
        } else {
            EXPECT_TRUE(numbers.isEmpty()) << c.entry;
        }
        EXPECT_EQ(fontWeights(font), c.weight ? QSet<FontWeight>{*c.weight} : QSet<FontWeight>())
            << c.entry;
    }

    GoogleFont font = family("F");
    // The list keeps order and duplicates, so upright and italic give 400 twice and 700 twice,
    // while the set folds them into two classes. "bogus" is dropped without harming its
    // neighbours.
    font.weights = {"regular", "italic", "700", "bogus", "700i"};
    EXPECT_EQ(numericWeights(font), QList<qint64>({400, 400, 700, 700}));
    EXPECT_EQ(fontWeights(font), QSet<FontWeight>({FontWeight::regular, FontWeight::bold}));
}
