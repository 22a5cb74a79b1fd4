#include "FilterFixtures.h"

#include "filtering/FontFilter.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::FontFilter;
using vantyr::testing::FontSpec;
using W = FontWeight;
using C = FontCategory;

namespace {

QHash<FontWeight, int> weights(int light, int regular, int medium, int bold, int black)
{
    return {{W::light, light},
            {W::regular, regular},
            {W::medium, medium},
            {W::bold, bold},
            {W::black, black}};
}

QHash<QString, int> languages(int cyrillic, int latin, int greek)
{
    return {{"Cyrillic", cyrillic}, {"Latin", latin}, {"Greek", greek}};
}

// A small library: the numbers in the comments are what the tests below expect.
class FilterCountsTest : public vantyr::testing::EnglishLocaleTest {
protected:
    const Font sansRegular =
        FontSpec("Sans").languages({"Latin", "Cyrillic"}).category(C::sansSerif);
    const Font sansBold =
        FontSpec("Sans", "Bold").weight(W::bold).languages({"Latin"}).category(C::sansSerif);
    const Font serifVariable =
        FontSpec("Serif", "Variable").variable().languages({"Latin", "Greek"}).category(C::serif);
    const Font serifBold =
        FontSpec("Serif", "Bold").weight(W::semibold).languages({"Latin"}).category(C::serif);
    const Font monoThin = FontSpec("Mono", "Thin").weight(W::thin).category(C::monospace);
    const Font monoLowerCase = FontSpec("mono", "Black").weight(W::black).category(C::monospace);
    const QList<Font> fonts{sansRegular, sansBold, serifVariable,
                            serifBold,   monoThin, monoLowerCase};
};

} // namespace

TEST_F(FilterCountsTest, EmptyInputHasEveryFixedKeyAtZero)
{
    Counts expected;
    expected.language = languages(0, 0, 0);
    expected.weight = weights(0, 0, 0, 0, 0);
    EXPECT_EQ(counts(QList<Font>(), Criteria()), expected);

    Criteria noMatch;
    noMatch.searchText = QStringLiteral("nothing like this");
    EXPECT_EQ(counts(fonts, noMatch), expected);
}

TEST_F(FilterCountsTest, CountsFamiliesNotFonts)
{
    const Counts all = counts(fonts, Criteria());
    EXPECT_EQ(all.total, 4); // "Mono" and "mono" are two families
    EXPECT_EQ(all.language, languages(1, 2, 1));
    EXPECT_EQ(all.category,
              (QHash<FontCategory, int>{{C::sansSerif, 1}, {C::serif, 1}, {C::monospace, 2}}));
    // Thin counts as light, semibold as bold; the variable font counts under no weight.
    EXPECT_EQ(all.weight, weights(1, 1, 0, 2, 1));
    EXPECT_EQ(all.variable, 1);
    EXPECT_EQ(all.untagged, 4);
    EXPECT_EQ(all.active + all.favorite + all.recent, 0);
}

TEST_F(FilterCountsTest, EachFacetLeavesOutItsOwnFilter)
{
    Criteria c;
    c.languageFilters = {"Greek"};
    Counts n = counts(fonts, c);
    EXPECT_EQ(n.language, languages(1, 2, 1)); // as without the language filter
    EXPECT_EQ(n.total, 1);
    EXPECT_EQ(n.variable, 1);
    EXPECT_EQ(n.weight, weights(0, 0, 0, 0, 0));

    c = Criteria();
    c.weightFilters = {W::bold};
    n = counts(fonts, c);
    EXPECT_EQ(n.weight, counts(fonts, Criteria()).weight);
    EXPECT_EQ(n.variable, 1);
    EXPECT_EQ(n.total, 2);
    EXPECT_EQ(n.language, languages(0, 2, 0)); // Sans Bold and the semibold Serif

    c.variableOnly = true;
    n = counts(fonts, c);
    EXPECT_EQ(n.weight, counts(fonts, Criteria()).weight);
    EXPECT_EQ(n.total, 2); // Sans (bold) and Serif (variable and semibold)
    EXPECT_EQ(n.language, languages(0, 2, 1));

    // The category filter never removes a key: the keys are what clearing it would show.
    c = Criteria();
    c.categoryFilters = {C::serif};
    n = counts(fonts, c);
    EXPECT_EQ(n.category, counts(fonts, Criteria()).category);
    EXPECT_EQ(n.total, 1);

    // A key appears only for categories that pass the other filters.
    c.languageFilters = {"Latin"};
    n = counts(fonts, c);
    EXPECT_EQ(n.category, (QHash<FontCategory, int>{{C::sansSerif, 1}, {C::serif, 1}}));
}

TEST_F(FilterCountsTest, StateCountsIgnoreTheirOwnFlag)
{
    Criteria c;
    c.favoriteURLs = {sansBold.fileURL, monoThin.fileURL};
    c.activatedURLs = {serifBold.fileURL};
    c.recentURLs = {monoLowerCase.fileURL, monoLowerCase.fileURL};
    c.taggedURLs = {sansRegular.fileURL, serifBold.fileURL, serifVariable.fileURL};

    Counts n = counts(fonts, c);
    EXPECT_EQ(n.favorite, 2);
    EXPECT_EQ(n.active, 1);
    EXPECT_EQ(n.recent, 1);   // counted though recentOnly is off
    EXPECT_EQ(n.untagged, 3); // Sans has an untagged bold; Serif has none
    EXPECT_EQ(n.total, 4);

    const std::vector<std::pair<bool Criteria::*, int Counts::*>> flags{
        {&Criteria::favoritesOnly, &Counts::favorite},
        {&Criteria::activatedOnly, &Counts::active},
        {&Criteria::recentOnly, &Counts::recent},
        {&Criteria::untaggedOnly, &Counts::untagged},
    };
    for (const auto& [flag, field] : flags) {
        Criteria on = c;
        on.*flag = true;
        const Counts withFlag = counts(fonts, on);
        EXPECT_EQ(withFlag.*field, n.*field);
        EXPECT_EQ(withFlag.*field, withFlag.total);
    }

    c.favoritesOnly = true;
    n = counts(fonts, c);
    EXPECT_EQ(n.untagged, 2); // Sans (bold is untagged) and Mono (thin)
    EXPECT_EQ(n.active, 0);
    EXPECT_EQ(n.language, languages(0, 1, 0));
}

TEST_F(FilterCountsTest, SearchAlwaysApplies)
{
    Criteria c;
    c.searchText = QStringLiteral("serif");
    const Counts n = counts(fonts, c);
    EXPECT_EQ(n.total, 1);
    EXPECT_EQ(n.variable, 1);
    EXPECT_EQ(n.weight, weights(0, 0, 0, 1, 0));
    EXPECT_EQ(n.category, (QHash<FontCategory, int>{{C::serif, 1}}));
}
