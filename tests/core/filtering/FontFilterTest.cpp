/*
 * Tests font filtering, search ranking, sorting and grouping by running small hand-built lists,
 * and some large generated ones, through the filtering functions and comparing the results with
 * expected names or rows. The simpler tests call apply, which takes a list and a Criteria and
 * returns the fonts to show. The later ones split that path: PreparedFonts::make prepares a list,
 * orderedRows turns a Criteria into indexes into that list, and present or a Presenter builds the
 * flat, grouped and card views from those rows. Where a key cache, a reused presenter or threads
 * are involved, the expected answer is the one computed without them.
 */
#include "FilterFixtures.h"

#include "filtering/Collation.h"
#include "filtering/FontFilter.h"
#include "filtering/PreparedFonts.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vantyr;
using namespace vantyr::FontFilter;
using vantyr::testing::FontSpec;
using vantyr::testing::namesOf;
using W = FontWeight;

namespace {

// Names the suite and takes its setup from the base fixture. Expected orders below depend on the
// collation of the default locale, so tests that sort by name belong in this fixture.
class FontFilterTest : public vantyr::testing::EnglishLocaleTest {};

// Returns criteria with no filter set and sorting switched off, so that an expected list can be
// written in input order. A search still moves fonts between match tiers even then, as
// SearchTiersComeBeforeTheSortOrder shows.
Criteria keepOrder()
{
    Criteria c;
    c.keepsInputOrder = true;
    return c;
}

} // namespace

// FontSpec fills in the style "Regular" when none is given, which is why "Open Sans" is expected
// as "Open Sans Regular". The plain Roboto has "Sans" in none of its names and must drop out.
TEST_F(FontFilterTest, SearchLooksAtFamilyStyleAndPostScriptNames)
{
    const QList<Font> fonts{
        FontSpec("Open Sans"),
        FontSpec("Helvetica", "Bold").postScript("OpenSans-Bold"),
        FontSpec("Roboto", "Sans Caption"),
        FontSpec("Roboto"),
    };
    // The spaces before the word and the tab after it must be stripped, or no name would contain
    // the query.
    Criteria c = keepOrder();
    c.searchText = QStringLiteral("  Sans\t");
    // A word of the family first, then a word of the PostScript or style name.
    EXPECT_EQ(namesOf(apply(fonts, c)),
              QStringList({"Open Sans Regular", "Helvetica Bold", "Roboto Sans Caption"}));

    // A query of nothing but blanks counts as no search and lets the whole list through, instead
    // of matching nothing.
    c.searchText = QStringLiteral(" \t ");
    EXPECT_EQ(apply(fonts, c), fonts);
    // A newline is not stripped like a space or tab. It stays part of the query, and no name
    // contains it.
    c.searchText = QStringLiteral("Sans\n");
    EXPECT_TRUE(apply(fonts, c).isEmpty());
}

// The variable flag and the weights are alternatives: a font passes if it is variable while the
// flag is set, or if its weight falls into a chosen bucket. With bold and the flag, Var passes by
// the flag and Static Bold and Semibold by weight.
TEST_F(FontFilterTest, WeightAndVariableChoicesFormOneGroup)
{
    const QList<Font> fonts{
        FontSpec("Var").variable().weight(W::regular),
        FontSpec("Static", "Bold").weight(W::bold),
        FontSpec("Static", "Semibold").weight(W::semibold),
        FontSpec("Static", "Regular").weight(W::regular),
        FontSpec("Static", "Thin").weight(W::thin),
    };
    struct Case {
        QSet<FontWeight> weights;
        bool variableOnly;
        QStringList expected;
    };
    // Semibold is found under bold and Thin under light, so a bucket takes in neighbouring
    // weights. Var has regular weight, yet choosing regular alone leaves it out: a variable font
    // passes by the flag and not by its weight. An empty set with the flag off filters nothing.
    const std::vector<Case> cases{
        {{}, true, {"Var Regular"}},
        {{W::bold}, true, {"Var Regular", "Static Bold", "Static Semibold"}},
        {{W::bold}, false, {"Static Bold", "Static Semibold"}},
        {{W::light}, false, {"Static Thin"}},
        {{W::regular}, false, {"Static Regular"}},
        {{W::thin, W::semibold}, false, {}}, // no font falls into these buckets
        {{},
         false,
         {"Var Regular", "Static Bold", "Static Semibold", "Static Regular", "Static Thin"}},
    };
    for (const Case& test : cases) {
        Criteria c = keepOrder();
        c.weightFilters = test.weights;
        c.variableOnly = test.variableOnly;
        EXPECT_EQ(namesOf(apply(fonts, c)), test.expected);
    }
}

// Each block starts again from keepOrder(), because filters of different kinds left set in the
// same Criteria would narrow the result together.
TEST_F(FontFilterTest, LanguageCategoryAndStateFilters)
{
    // The font called None has no languages, so a language filter must drop it, while the category
    // filter still finds it as a serif.
    const Font greek = FontSpec("Greek").languages({"Latin", "Greek", "Cyrillic"});
    const Font none = FontSpec("None").category(FontCategory::serif);
    const Font latin = FontSpec("Latin").languages({"Latin"}).category(FontCategory::script);
    const QList<Font> fonts{greek, none, latin};

    Criteria c = keepOrder();
    c.languageFilters = {"Greek"};
    EXPECT_EQ(apply(fonts, c), QList<Font>({greek}));
    c.languageFilters = {"Arabic"};
    EXPECT_TRUE(apply(fonts, c).isEmpty());

    c = keepOrder();
    // Several categories are alternatives: a font needs to be in one of them.
    c.categoryFilters = {FontCategory::serif, FontCategory::script};
    EXPECT_EQ(apply(fonts, c), QList<Font>({none, latin}));

    c = keepOrder();
    // The flag is what turns the filter on, not the set of URLs. With the flag set and no
    // favorites the result is empty, not the full list.
    c.favoritesOnly = true;
    EXPECT_TRUE(apply(fonts, c).isEmpty());
    c.favoriteURLs = {latin.fileURL};
    EXPECT_EQ(apply(fonts, c), QList<Font>({latin}));

    c = keepOrder();
    c.untaggedOnly = true;
    EXPECT_EQ(apply(fonts, c), fonts);
    // A URL that belongs to no font in the list is ignored. Greek alone is dropped as tagged.
    c.taggedURLs = {greek.fileURL, FileURL::fromPath("/elsewhere.otf")};
    EXPECT_EQ(apply(fonts, c), QList<Font>({none, latin}));

    c = keepOrder();
    c.activatedOnly = true;
    c.activatedURLs = {none.fileURL};
    EXPECT_EQ(apply(fonts, c), QList<Font>({none}));

    // Repeated recent entries keep each font once, in input order.
    c = keepOrder();
    c.recentOnly = true;
    c.recentURLs = {latin.fileURL, greek.fileURL, latin.fileURL};
    EXPECT_EQ(apply(fonts, c), QList<Font>({greek, latin}));

    // An empty list gives an empty result even with a filter still active in c.
    EXPECT_TRUE(apply({}, c).isEmpty());
}

TEST_F(FontFilterTest, FontsOfOneFileAreFilteredTogether)
{
    // The faces of a collection file share its URL: marking the file marks every face.
    const QList<Font> fonts{
        FontSpec("Collection", "Regular").file("/Fonts/Family.ttc"),
        FontSpec("Other").file("/Fonts/Other.ttf"),
        FontSpec("Collection", "Bold").file("/Fonts/Family.ttc"),
    };
    Criteria c = keepOrder();
    c.favoritesOnly = true;
    c.favoriteURLs = {FileURL::fromPath("/Fonts/Family.ttc")};
    EXPECT_EQ(namesOf(apply(fonts, c)), QStringList({"Collection Regular", "Collection Bold"}));
}

// Descending order is not the ascending result read backwards. Fonts with equal keys keep their
// input order both ways, so reversing the finished list would break these cases.
TEST_F(FontFilterTest, SortOrdersAreStableInBothDirections)
{
    // The list has a tie for each kind of key: two names that differ only in case, two dates of
    // 300, two serifs, and two fonts of the exact family Alpha. Gamma has no date.
    const QList<Font> fonts{
        FontSpec("beta", "Regular").date(300).category(FontCategory::serif),
        FontSpec("Alpha", "Bold").date(100).category(FontCategory::unknown),
        FontSpec("BETA", "regular").date(200).category(FontCategory::monospace),
        FontSpec("Gamma").category(FontCategory::sansSerif),
        FontSpec("Alpha", "Regular").date(300).category(FontCategory::serif),
    };
    struct Case {
        FontSortMode mode;
        bool ascending;
        QStringList expected;
    };
    // For dateAdded and styleCount, ascending means the newest or the largest comes first: Alpha
    // with its two styles leads the ascending styleCount case. Popularity descending is expected
    // in the same order as name descending.
    const std::vector<Case> cases{
        // Keys that differ only in case stay in input order, in both directions.
        {FontSortMode::name,
         true,
         {"Alpha Bold", "Alpha Regular", "beta Regular", "BETA regular", "Gamma Regular"}},
        {FontSortMode::name,
         false,
         {"Gamma Regular", "beta Regular", "BETA regular", "Alpha Regular", "Alpha Bold"}},
        {FontSortMode::popularity,
         false,
         {"Gamma Regular", "beta Regular", "BETA regular", "Alpha Regular", "Alpha Bold"}},
        // Newest first; a font without a date is the oldest; equal dates keep input order.
        {FontSortMode::dateAdded,
         true,
         {"beta Regular", "Alpha Regular", "BETA regular", "Alpha Bold", "Gamma Regular"}},
        {FontSortMode::dateAdded,
         false,
         {"Gamma Regular", "Alpha Bold", "BETA regular", "beta Regular", "Alpha Regular"}},
        // Monospace, Other, Sans Serif, Serif.
        {FontSortMode::category,
         true,
         {"BETA regular", "Alpha Bold", "Gamma Regular", "beta Regular", "Alpha Regular"}},
        {FontSortMode::category,
         false,
         {"beta Regular", "Alpha Regular", "Gamma Regular", "Alpha Bold", "BETA regular"}},
        // Family names are exact: "beta" and "BETA" are two families of one font each.
        {FontSortMode::styleCount,
         true,
         {"Alpha Bold", "Alpha Regular", "beta Regular", "BETA regular", "Gamma Regular"}},
        {FontSortMode::styleCount,
         false,
         {"beta Regular", "BETA regular", "Gamma Regular", "Alpha Bold", "Alpha Regular"}},
    };
    // Starts from a plain Criteria and not keepOrder(), since keeping the input order would leave
    // the sort mode without effect.
    for (const Case& test : cases) {
        Criteria c;
        c.sortMode = test.mode;
        c.sortAscending = test.ascending;
        EXPECT_EQ(namesOf(apply(fonts, c)), test.expected)
            << rawValue(test.mode).toStdString() << (test.ascending ? " ascending" : " descending");
    }
}

// Éclair must sort among the names with e and not after Zebra, as plain code points would place
// it. The accent still counts: eclair comes first although Éclair is earlier in the input.
TEST_F(FontFilterTest, NameOrderComparesFamilyAndStyleTogether)
{
    const QList<Font> fonts{FontSpec("Inter Display", "Bold"), FontSpec("Inter", "Bold"),
                            FontSpec("Éclair"), FontSpec("Zebra"), FontSpec("eclair")};
    Criteria c;
    EXPECT_EQ(namesOf(apply(fonts, c)),
              QStringList({"eclair Regular", "Éclair Regular", "Inter Bold", "Inter Display Bold",
                           "Zebra Regular"}));
}

TEST_F(FontFilterTest, StyleCountCountsTheUnfilteredList)
{
    QList<Font> fonts{FontSpec("Small", "Regular"), FontSpec("Small", "Bold")};
    for (const char* style : {"Thin", "Light", "Regular", "Medium", "Bold", "Black"}) {
        // Weight comes from the spec and is not read from the style name. Small Bold is given no
        // weight here, so the bold filter below finds Large Bold alone.
        fonts.append(
            FontSpec("Large", style).weight(style == QLatin1String("Bold") ? W::bold : W::regular));
    }
    Criteria c;
    c.sortMode = FontSortMode::styleCount;
    c.weightFilters = {W::bold};
    EXPECT_EQ(namesOf(apply(fonts, c)), QStringList({"Large Bold"}));
    c.weightFilters = {W::regular, W::bold};
    // Large keeps its six styles though only two pass.
    EXPECT_EQ(namesOf(apply(fonts, c)).first(), "Large Thin");

    // The ordering step on its own takes the counts from the list it is given as input.
    const QList<Font> filtered{FontSpec("Small", "Regular"), FontSpec("Large", "Bold")};
    // The first list is what gets ordered and the second is where styles are counted. Each family
    // has one font in filtered, but fonts holds six of Large and two of Small, so Large leads.
    EXPECT_EQ(namesOf(sortFonts(filtered, fonts, c)), QStringList({"Large Bold", "Small Regular"}));
}

// The match tier is compared first and the sort order only decides within a tier. Descending order
// therefore puts Rover before Roboto inside tier 0 but leaves Mirror, in tier 3, at the end.
TEST_F(FontFilterTest, SearchTiersComeBeforeTheSortOrder)
{
    const QList<Font> fonts{
        FontSpec("Open Sans", "Roman"),                     // 2: style begins with the query
        FontSpec("Mirror", "Regular"),                      // 3: inside a word only
        FontSpec("Big Rose"),                               // 1: a word of the family
        FontSpec("Roboto"),                                 // 0: family begins with it
        FontSpec("Rover"),                                  // 0
        FontSpec("Ubuntu", "Bold").postScript("Ubuntu-Ro"), // 2: a word of the PostScript name
        FontSpec("Arial", "Heavy Roman"),                   // 2: a word of the style
    };
    Criteria c;
    c.searchText = QStringLiteral("ro");
    c.sortAscending = false;
    EXPECT_EQ(namesOf(apply(fonts, c)),
              QStringList({"Rover Regular", "Roboto Regular", "Big Rose Regular", "Ubuntu Bold",
                           "Open Sans Roman", "Arial Heavy Roman", "Mirror Regular"}));
    // A lower rank is a better match. The fonts are addressed by their position in the list above,
    // so the list and these indexes have to change together.
    EXPECT_EQ(searchRank(fonts[0], *searchQuery(u"ro")), 2);
    EXPECT_EQ(searchRank(fonts[1], *searchQuery(u"ro")), 3);
    EXPECT_EQ(searchRank(fonts[2], *searchQuery(u"ro")), 1);
    // The upper-case query checks that ranking ignores case.
    EXPECT_EQ(searchRank(fonts[3], *searchQuery(u"RO")), 0);

    // With the input order kept, only the tiers reorder.
    c.keepsInputOrder = true;
    EXPECT_EQ(namesOf(apply(fonts, c)),
              QStringList({"Roboto Regular", "Rover Regular", "Big Rose Regular", "Open Sans Roman",
                           "Ubuntu Bold", "Arial Heavy Roman", "Mirror Regular"}));
    // With neither a search nor a sort there is nothing left to reorder, so the input comes back
    // as it was.
    c.searchText.clear();
    EXPECT_EQ(apply(fonts, c), fonts);
}

// Both functions are less-than comparators for std::stable_sort, so they must be strict orderings:
// a pair that ties has to give false in both directions.
TEST_F(FontFilterTest, MemberOrders)
{
    const Font regularText = FontSpec("F", "Text");
    const Font regularDisplay = FontSpec("F", "display");
    const Font boldItalic = FontSpec("F", "Bold Italic").weight(W::bold).italic();
    const Font bold = FontSpec("F", "Bold").weight(W::bold);
    const Font black = FontSpec("F", "Black").weight(W::black);
    // Cards order by weight first, then upright before italic, then style name. Bold Italic
    // therefore comes after Bold but still before the heavier Black.
    EXPECT_TRUE(cardMemberOrder(bold, boldItalic));
    EXPECT_TRUE(cardMemberOrder(boldItalic, black));
    // The style name is compared without regard to case. Compared by code point, "Text" would come
    // before "display".
    EXPECT_TRUE(cardMemberOrder(regularDisplay, regularText));
    EXPECT_FALSE(cardMemberOrder(regularText, regularDisplay));

    QList<Font> styles;
    // Groups compare style names with case: capitals come before small letters, so "bold" ends up
    // after "Regular".
    for (const char* style : {"bold", "Regular", "Bold", "Italic"}) {
        styles.append(FontSpec("F", style));
    }
    std::stable_sort(styles.begin(), styles.end(), groupMemberOrder);
    EXPECT_EQ(vantyr::testing::styleNamesOf(styles),
              QStringList({"Bold", "Italic", "Regular", "bold"}));
}

// The two groupings agree on the order of families and differ in the order of members. Inter comes
// first because its Bold face opens the list, and its later faces join that entry although Roboto
// stands between them.
TEST_F(FontFilterTest, GroupingsListFamiliesByFirstAppearance)
{
    const QList<Font> ordered{
        FontSpec("Inter", "Bold").weight(W::bold),
        FontSpec("Roboto", "Regular"),
        FontSpec("Inter", "Italic").italic(),
        FontSpec("Inter", "Regular"),
    };
    const QList<FontGroup> groups = groupedFonts(ordered);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].family, "Inter");
    // Members follow the style name here, while the card below puts the same three faces as
    // Regular, Italic, Bold by weight and slant.
    EXPECT_EQ(vantyr::testing::styleNamesOf(groups[0].fonts),
              QStringList({"Bold", "Italic", "Regular"}));
    EXPECT_EQ(groups[1].family, "Roboto");

    const QList<FontFamily> cards = familyCards(ordered);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].name, "Inter");
    EXPECT_EQ(vantyr::testing::styleNamesOf(cards[0].members),
              QStringList({"Regular", "Italic", "Bold"}));
    EXPECT_EQ(cards[1].name, "Roboto");

    // Members the orders do not separate keep the order of the list.
    const QList<Font> twins{FontSpec("T", "Same").postScript("T-1"),
                            FontSpec("T", "Same").postScript("T-2")};
    EXPECT_EQ(familyCards(twins)[0].members, twins);
    EXPECT_EQ(groupedFonts(twins)[0].fonts, twins);
}

TEST_F(FontFilterTest, PreparedFontsReuseKeysAcrossLists)
{
    KeyCache cache;
    const QList<Font> library{FontSpec("Zeta"), FontSpec("Alpha"), FontSpec("Mu", "Bold")};
    const auto first = PreparedFonts::make(library, &cache);
    EXPECT_TRUE(first->isPreparedFrom(library));
    // A QList copy shares its data with the original until one of them is written to. The write to
    // copy[0] below detaches the copy, so library itself stays unchanged.
    QList<Font> copy = library;
    EXPECT_TRUE(first->isPreparedFrom(copy));
    copy[0].category = FontCategory::serif; // a changed list is a new list
    EXPECT_FALSE(first->isPreparedFrom(copy));

    // A second list drawn from the same names gives the same answers as a fresh preparation.
    const QList<Font> subset{library[2], library[0]};
    Criteria c;
    c.searchText = QStringLiteral("a");
    const auto cached = PreparedFonts::make(subset, &cache);
    const auto fresh = PreparedFonts::make(subset);
    EXPECT_EQ(orderedRows(*cached, c), orderedRows(*fresh, c));
    EXPECT_EQ(orderedRows(*cached, c), std::vector<int>({1}));
    // The cache ranks names among all it has seen, more than this list holds.
    for (bool ascending : {true, false}) {
        Criteria sorted;
        sorted.sortAscending = ascending;
        EXPECT_EQ(orderedRows(*cached, sorted), orderedRows(*fresh, sorted));
    }

    // Another locale orders names by its own keys.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    const QList<Font> swedish{FontSpec("Öga"), FontSpec("Zeta")};
    EXPECT_EQ(orderedRows(*PreparedFonts::make(swedish, &cache), Criteria()),
              std::vector<int>({1, 0})); // Swedish puts Ö after Z
}

// Checks the order by comparing neighbours with the collation function itself, since writing out
// 3000 names is not practical.
TEST_F(FontFilterTest, PreparedFontsOfALargeListSortAsTheNamesCompare)
{
    // Enough names that their keys and search texts are made in several slices at once.
    QList<Font> fonts;
    for (int index = 0; index < 3000; ++index) {
        // Scatters the names so that input order is far from sorted. 3001 is prime, so each index
        // gets a different number and no two families are equal. Index 1 gives "H Family 1917".
        const QByteArray family = QStringLiteral("%1 Family %2")
                                      .arg(QChar(u'A' + (index * 7) % 26))
                                      .arg((index * 7919) % 3001)
                                      .toUtf8();
        // The PostScript name carries the index, which lets the search for "p2999" below pick out
        // exactly one row.
        const QByteArray postScript = QByteArray("P") + QByteArray::number(index);
        fonts.append(FontSpec(family.constData(), index % 3 ? "Bold" : "regular")
                         .postScript(postScript.constData()));
    }
    KeyCache cache;
    const auto prepared = PreparedFonts::make(fonts, &cache);
    const std::vector<int> rows = orderedRows(*prepared, Criteria());
    // Must hold before the loop, which compares neighbours only and would not notice rows that
    // were left out.
    ASSERT_EQ(rows.size(), size_t(fonts.size()));
    for (size_t k = 1; k < rows.size(); ++k) {
        const Font& a = fonts[rows[k - 1]];
        const Font& b = fonts[rows[k]];
        // Joins family and style with a space as the name order does. Equal names are allowed,
        // hence "less or equal".
        EXPECT_LE(Collation::localizedCaseInsensitiveCompare(a.familyName + u' ' + a.styleName,
                                                             b.familyName + u' ' + b.styleName),
                  0)
            << k;
    }
    Criteria search;
    search.searchText = QStringLiteral("p2999");
    EXPECT_EQ(orderedRows(*prepared, search), std::vector<int>({2999}));

    // Keys made ahead from part of the names (as from the font cache before a rescan) give the
    // same answers once the whole list is prepared.
    KeyCache warmed;
    // Only the first 2000 names are keyed in advance. The last 1000 are new to the cache when the
    // whole list is prepared, and must still be placed correctly among the earlier ones.
    warmed.warm(fonts.mid(0, 2000));
    const auto afterWarming = PreparedFonts::make(fonts, &warmed);
    EXPECT_EQ(orderedRows(*afterWarming, Criteria()), rows);
    EXPECT_EQ(orderedRows(*afterWarming, search), std::vector<int>({2999}));
}

// However a face holds its languages, the filter must judge it by their content and face by face,
// not by family: C Regular has Cyrillic alone, while C Bold has the shared list.
TEST_F(FontFilterTest, FacesSharingTheirListOfLanguagesFilterAsFacesWithListsOfTheirOwn)
{
    // Faces read from a file share one list of languages along a family; others carry equal
    // lists of their own, or lists with more scripts than a preparation has bits for.
    QStringList many;
    for (int i = 0; i < 70; ++i) {
        many.append(QStringLiteral("Script%1").arg(i));
    }
    const QStringList shared{"Latin", "Greek"};
    const QList<Font> fonts{
        FontSpec("A", "Regular").languages(shared),
        FontSpec("A", "Bold").languages(shared),
        FontSpec("A", "Italic").languages(QStringList{"Latin", "Greek"}),
        FontSpec("B", "Regular").languages(many),
        FontSpec("B", "Bold").languages(many),
        FontSpec("C", "Regular").languages({"Cyrillic"}),
        FontSpec("C", "Bold").languages(shared),
        FontSpec("D", "Regular"),
        FontSpec("D", "Bold"),
    };
    // Script69 is the last of the 70 and so tests the far end of the long list. Script3 with Latin
    // gives the union of both matches. Rows 7 and 8 have no languages and never appear.
    const struct {
        QSet<QString> languages;
        std::vector<int> rows;
    } cases[] = {
        {{"Greek"}, {0, 1, 2, 6}}, {{"Cyrillic"}, {5}},
        {{"Script69"}, {3, 4}},    {{"Script3", "Latin"}, {0, 1, 2, 3, 4, 6}},
        {{"Arabic"}, {}},
    };
    // One preparation serves all the cases, since it depends on the fonts and not on the criteria.
    const auto prepared = PreparedFonts::make(fonts);
    for (const auto& c : cases) {
        Criteria criteria = keepOrder();
        criteria.languageFilters = c.languages;
        EXPECT_EQ(orderedRows(*prepared, criteria), c.rows)
            << c.languages.values().join(",").toStdString();
    }
}

// Only categories may differ between the two lists. Names, dates and order have to be the same,
// because everything else is answered from the first preparation.
TEST_F(FontFilterTest, AListArrangedAgainIsPreparedFromItsFacesPreparation)
{
    // The same faces in the same order, their families' categories decided again (as the
    // library's start arranges the faces it has prepared): the preparation made from the faces
    // answers for the new list as one made afresh does.
    QList<Font> faces;
    for (int i = 0; i < 40; ++i) {
        const QByteArray family = "Family " + QByteArray::number(i % 7);
        const char* styles[] = {"Regular", "Bold", "Italic"};
        faces.append(FontSpec(family.constData(), styles[i % 3])
                         .category(i % 2 ? FontCategory::serif : FontCategory::sansSerif)
                         .date(1000.0 - i));
    }
    QList<Font> arranged = faces;
    for (Font& font : arranged) {
        // Replaces the alternating categories of the faces by one per family: script for Family 3,
        // serif for the others.
        font.category = font.familyName.endsWith(u'3') ? FontCategory::script : FontCategory::serif;
    }
    KeyCache cache;
    const auto fromFaces = PreparedFonts::make(faces, &cache);
    const auto recategorized = PreparedFonts::recategorized(*fromFaces, arranged);
    const auto fresh = PreparedFonts::make(arranged);
    // The new preparation belongs to the arranged list only, so a caller still holding the old
    // list is told that it does not match.
    EXPECT_TRUE(recategorized->isPreparedFrom(arranged));
    EXPECT_FALSE(recategorized->isPreparedFrom(faces));

    // Mixes criteria that depend on the new categories with others, such as the date order, that
    // depend on what was carried over.
    std::vector<Criteria> criteria(5);
    criteria[0].categoryFilters = {FontCategory::script};
    criteria[1].categoryFilters = {FontCategory::sansSerif};
    criteria[2].sortMode = FontSortMode::dateAdded;
    criteria[3].searchText = QStringLiteral("family 3 bold");
    criteria[3].categoryFilters = {FontCategory::script, FontCategory::serif};
    criteria[4].sortMode = FontSortMode::category;
    for (size_t k = 0; k < criteria.size(); ++k) {
        EXPECT_EQ(orderedRows(*recategorized, criteria[k]), orderedRows(*fresh, criteria[k])) << k;
        EXPECT_EQ(counts(*recategorized, criteria[k]), counts(*fresh, criteria[k])) << k;
    }
    // Guards against both sides being wrong alike. Family 3 holds faces 3, 10, 17, 24, 31 and 38,
    // which makes six, and no arranged face is sans serif although every second original one was.
    EXPECT_EQ(orderedRows(*recategorized, criteria[0]).size(), size_t(6));
    EXPECT_TRUE(orderedRows(*recategorized, criteria[1]).empty());
}

// How the two threads interleave differs from run to run, so the result may not depend on which of
// them adds a name to the cache first.
TEST_F(FontFilterTest, AListPreparedWhileItsNamesAreWarmedAnswersAsAFreshPreparation)
{
    // The library's start warms the cache with the records it read while it prepares the faces
    // it arranged from them, on other threads.
    QList<Font> fonts;
    for (int index = 0; index < 4000; ++index) {
        const QByteArray family = "Family " + QByteArray::number((index * 7919) % 997);
        const char* styles[] = {"Regular", "Bold", "Italic", "Light", "Black"};
        fonts.append(FontSpec(family.constData(), styles[index % 5]));
    }
    // Leaves out the first 300 fonts, so the cache also receives names that the prepared list does
    // not contain.
    const QList<Font> shown = fonts.mid(300);
    KeyCache cache;
    // The thread uses fonts and cache by reference. It has to be joined before either goes out of
    // scope, and a std::thread destroyed while still joinable ends the program.
    std::thread warming([&] { cache.warm(fonts); });
    const auto prepared = PreparedFonts::make(shown, &cache);
    warming.join();
    const auto fresh = PreparedFonts::make(shown);
    Criteria search;
    search.searchText = QStringLiteral("family 12");
    for (const Criteria& c : {Criteria(), search}) {
        EXPECT_EQ(orderedRows(*prepared, c), orderedRows(*fresh, c));
    }
}

// A single Presenter lives through all the steps and may reuse families from earlier ones. Each
// result must equal one built from nothing for the same rows.
TEST_F(FontFilterTest, PresenterReusesOnlyUnchangedFamilies)
{
    const QList<Font> fonts{
        FontSpec("Roboto", "Regular"),
        FontSpec("Roboto", "Bold").weight(W::bold),
        FontSpec("Roboto", "Italic").italic(),
        FontSpec("Arial", "Regular").date(1),
        // Ties with the one above in both member orders, so the list order decides between them.
        FontSpec("Arial", "Regular").postScript("Arial-Regular-Copy").date(2),
        FontSpec("Arial", "Bold Roman").weight(W::bold),
        FontSpec("Mono", "Regular").date(5),
    };
    const auto prepared = PreparedFonts::make(fonts);
    Presenter presenter;
    // The steps narrow and widen the search, change the sort mode and repeat a step unchanged.
    // Going from name to dateAdded swaps the two Arial Regular faces, dated 1 and 2, so a family
    // with the same members in another order must not be reused.
    const std::vector<std::pair<const char*, FontSortMode>> steps{
        {"", FontSortMode::name},   {"r", FontSortMode::name},
        {"ro", FontSortMode::name}, {"rob", FontSortMode::name},
        {"ro", FontSortMode::name}, {"", FontSortMode::dateAdded},
        {"", FontSortMode::name},   {"", FontSortMode::name},
        {"ar", FontSortMode::name}, {"regular", FontSortMode::dateAdded},
    };
    for (const auto& [search, mode] : steps) {
        Criteria c;
        c.searchText = QString::fromUtf8(search);
        c.sortMode = mode;
        const std::vector<int> rows = orderedRows(*prepared, c);
        const Presentation reused = presenter.present(prepared, rows);
        const Presentation fresh = present(*prepared, rows);
        EXPECT_EQ(reused.filtered, fresh.filtered) << search;
        EXPECT_EQ(reused.grouped, fresh.grouped) << search;
        EXPECT_EQ(reused.cards, fresh.cards) << search;
    }
}

// Search text and sort mode are not filters and add nothing to the count.
TEST(FilterSummary, ActiveFilterCountAndHasActiveFilters)
{
    Criteria c;
    c.searchText = QStringLiteral("sans");
    c.sortMode = FontSortMode::category;
    EXPECT_EQ(activeFilterCount(c), 0);
    EXPECT_FALSE(hasActiveFilters(c));

    c.weightFilters = {W::light, W::bold};
    c.languageFilters = {"Cyrillic"};
    c.favoritesOnly = true;
    // Each chosen value counts by itself: two weights, one language and the favorites flag make
    // four.
    EXPECT_EQ(activeFilterCount(c), 4);
    EXPECT_TRUE(hasActiveFilters(c));

    // Pointers to members let one loop set each flag alone on a new Criteria, so a flag missing
    // from the count is not hidden by another.
    const std::vector<bool Criteria::*> flags{&Criteria::variableOnly, &Criteria::activatedOnly,
                                              &Criteria::recentOnly, &Criteria::untaggedOnly};
    for (bool Criteria::*flag : flags) {
        Criteria one;
        one.*flag = true;
        EXPECT_EQ(activeFilterCount(one), 1);
        EXPECT_TRUE(hasActiveFilters(one));
    }
    Criteria category;
    category.categoryFilters = {FontCategory::serif};
    EXPECT_TRUE(hasActiveFilters(category));
}

// The expected results are worked out with plain loops over the same list, so any difference
// points to how the work is split or joined.
TEST_F(FontFilterTest, LongListsAreWorkedInParallelWithTheSameAnswers)
{
    // Long enough for the side-by-side scan and presentation.
    QList<Font> fonts;
    const char* styles[] = {"Regular", "Bold", "Italic", "Light", "Black Italic"};
    const W weights[] = {W::regular, W::bold, W::regular, W::light, W::black};
    for (int i = 0; i < 9000; ++i) {
        // Five faces in a row share a family, and after 997 families the numbering starts again.
        // Fonts 0 and 4985 are both Family 0 Regular and differ in PostScript name alone, so ties
        // occur that must keep their order.
        const QByteArray family = "Family " + QByteArray::number(i / 5 % 997);
        FontSpec spec(family.constData(), styles[i % 5]);
        spec.postScript(QByteArray("PS" + QByteArray::number(i)).constData())
            .weight(weights[i % 5]);
        if (i % 5 == 2 || i % 5 == 4) {
            spec.italic();
        }
        fonts.append(spec);
    }
    Criteria c;
    c.searchText = QStringLiteral("1");
    c.sortAscending = false;

    QList<Font> matching;
    const SearchText query = *searchQuery(c.searchText);
    for (const Font& font : fonts) {
        // A match in any one of the three names is enough, the same rule that apply is expected to
        // follow.
        if (matchesSubstring(font.familyName, query) || matchesSubstring(font.styleName, query) ||
            matchesSubstring(font.postScriptName, query)) {
            matching.append(font);
        }
    }
    // Makes sure enough fonts pass the filter for the later steps to work on a long list too, not
    // just the scan.
    ASSERT_GT(matching.size(), 4000);
    const QList<Font> shown = apply(fonts, c);
    // The criteria passed to sortFonts still hold the search text, so the match tiers shape the
    // expected order as well.
    EXPECT_EQ(shown, sortFonts(matching, fonts, c));

    const QList<FontGroup> groups = groupedFonts(shown);
    const QList<FontFamily> cards = familyCards(shown);
    // Collects the families by first appearance in the shown list, which is the order both
    // groupings must have.
    QStringList order;
    for (const Font& font : shown) {
        if (!order.contains(font.familyName)) {
            order.append(font.familyName);
        }
    }
    // Stops the test on a mismatch, because the loop below indexes both lists by the positions in
    // order.
    ASSERT_EQ(groups.size(), order.size());
    ASSERT_EQ(cards.size(), order.size());
    for (qsizetype g = 0; g < order.size(); ++g) {
        QList<Font> members;
        for (const Font& font : shown) {
            if (font.familyName == order[g]) {
                members.append(font);
            }
        }
        QList<Font> byStyle = members;
        // The stable sort matters for repeated family and style names, which must stay in the
        // order of the shown list.
        std::stable_sort(byStyle.begin(), byStyle.end(), groupMemberOrder);
        QList<Font> byCard = members;
        std::stable_sort(byCard.begin(), byCard.end(), cardMemberOrder);
        EXPECT_EQ(groups[g], (FontGroup{order[g], byStyle}));
        EXPECT_EQ(cards[g], (FontFamily{order[g], byCard}));
    }
}
