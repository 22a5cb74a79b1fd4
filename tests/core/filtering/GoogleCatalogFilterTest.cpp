/*
 * Checks GoogleCatalogFilter on a small catalogue of five families: which families a state lets
 * through, in what order, with what counts, and when kept results are reused. The fixture fills
 * the catalogue before each test and gives the filter a lookup from a family to its file in the
 * store. Favourites, tags and activations name those store files, so a mark reaches a family only
 * through the lookup. Within a test the same filter object is asked again and again, and its
 * generation number or the number of lookups tells a rebuilt result from a kept one.
 */
#include "FilterFixtures.h"

#include "basics/FileURL.h"
#include "filtering/GoogleCatalogFilter.h"

#include <gtest/gtest.h>

using namespace vantyr;
using W = FontWeight;
using C = FontCategory;

namespace {

// Builds a family with the latin subset and one static file named after the family without its
// spaces, so "Big Rose" gets BigRose-Regular.ttf. The spaces are removed from a copy, because
// remove() changes the string it is called on.
GoogleFont catalogueFamily(const char* name, const char* category, QStringList weights,
                           qint64 popularity = 0)
{
    GoogleFont font;
    font.family = QString::fromUtf8(name);
    font.category = QString::fromUtf8(category);
    font.subsets = {"latin"};
    font.weights = std::move(weights);
    font.popularity = popularity;
    font.staticFiles = {QUrl(QStringLiteral("https://fonts.example/") +
                             QString(font.family).remove(u' ') + QStringLiteral("-Regular.ttf"))};
    return font;
}

// Gives the file under which a family counts as stored. Tests put this URL into favourites, tags
// and activated fonts, so it has to equal what the lookup from storeURLs() returns, or no mark
// would match.
QUrl storeFile(const GoogleFont& font)
{
    return FileURL::fromPath(QStringLiteral("/store/") + QString(font.family).remove(u' ') +
                             QStringLiteral("-Regular.ttf"));
}

QStringList familiesOf(const QList<GoogleFont>& fonts)
{
    QStringList names;
    for (const GoogleFont& font : fonts) {
        names.append(font.family);
    }
    return names;
}

// GoogleTest makes a new fixture object for each test, so the filter starts with nothing kept and
// storeLookups at 0. Within one test both carry over from call to call.
class GoogleCatalogFilterTest : public vantyr::testing::EnglishLocaleTest {
protected:
    void SetUp() override
    {
        EnglishLocaleTest::SetUp();
        GoogleFont bare = catalogueFamily("Bare", "Display", {"regular"});
        bare.staticFiles.clear();
        GoogleFont variable = catalogueFamily("Mirror", "Sans Serif", {"regular", "700"}, 50);
        // Mirror lists weight 700 and is variable too. That combination shows that weights do not
        // match a variable family: the bold filter is expected to give Rover alone.
        variable.isVariable = true;
        variable.subsets = {"latin", "greek"};
        GoogleFont cyrillic =
            catalogueFamily("Big Rose", "Serif", {"300", "regular", "italic"}, 90);
        cyrillic.hasCyrillic = true;
        // The order matters: tests take Rover as entry 0 and Big Rose as entry 1, and families
        // that tie in a sort are expected in this order. The lower-case "abel" shows that names
        // sort without regard to case.
        catalogue = {
            catalogueFamily("Rover", "Sans Serif", {"regular", "700", "700i", "900"}, 10),
            cyrillic,
            variable,
            bare,
            catalogueFamily("abel", "Handwriting", {"500"}, 50),
        };
    }

    // The lookup captures the fixture, so it must not outlive the test. Each call makes a new
    // callable, and the filter is still expected to recognise unchanged inputs. The counter
    // records how often files were really asked for.
    GoogleStoreURLs storeURLs()
    {
        return [this](const GoogleFont& font) {
            ++storeLookups;
            return font.staticFiles.isEmpty() ? QList<QUrl>() : QList<QUrl>{storeFile(font)};
        };
    }

    QStringList list(const GoogleFilterState& state)
    {
        return familiesOf(filter.filteredGoogleFonts(state, catalogue, storeURLs()));
    }

    QList<GoogleFont> catalogue;
    GoogleCatalogFilter filter;
    int storeLookups = 0;
};

} // namespace

TEST_F(GoogleCatalogFilterTest, SortModes)
{
    struct Case {
        FontSortMode mode;
        bool ascending;
        QStringList expected;
    };
    // Ties keep catalogue order in both directions: Bare and abel have one style each, Mirror and
    // abel share popularity 50. The category sort uses the catalogue's own word, so abel sorts as
    // "Handwriting", between "Display" and "Sans Serif", and not as Script, which would put it
    // after Mirror and Rover.
    const std::vector<Case> cases{
        {FontSortMode::name, true, {"abel", "Bare", "Big Rose", "Mirror", "Rover"}},
        {FontSortMode::name, false, {"Rover", "Mirror", "Big Rose", "Bare", "abel"}},
        // Category names in code point order, names A to Z within a category either way.
        {FontSortMode::category, true, {"Bare", "abel", "Mirror", "Rover", "Big Rose"}},
        {FontSortMode::category, false, {"Big Rose", "Mirror", "Rover", "abel", "Bare"}},
        {FontSortMode::styleCount, true, {"Bare", "abel", "Mirror", "Big Rose", "Rover"}},
        {FontSortMode::styleCount, false, {"Rover", "Big Rose", "Mirror", "Bare", "abel"}},
        {FontSortMode::popularity, true, {"Bare", "Rover", "Mirror", "abel", "Big Rose"}},
        {FontSortMode::popularity, false, {"Big Rose", "Mirror", "abel", "Rover", "Bare"}},
        {FontSortMode::dateAdded, false, {"Big Rose", "Mirror", "abel", "Rover", "Bare"}},
    };
    for (const Case& c : cases) {
        GoogleFilterState state;
        state.googleSortMode = c.mode;
        state.googleSortAscending = c.ascending;
        EXPECT_EQ(list(state), c.expected) << rawValue(c.mode).toStdString() << c.ascending;
    }
}

// The query is trimmed and compared as "ro". Rover starts with it, Big Rose has a later word that
// starts with it, and Mirror only contains it, so they rank in that order whatever the sort mode.
TEST_F(GoogleCatalogFilterTest, SearchClassesComeFirstInEverySortMode)
{
    for (FontSortMode mode : allFontSortModes()) {
        GoogleFilterState state;
        state.searchText = QStringLiteral(" RO\t");
        state.googleSortMode = mode;
        EXPECT_EQ(list(state), QStringList({"Rover", "Big Rose", "Mirror"}));
    }
    GoogleFilterState state;
    state.searchText = QStringLiteral(" \t ");
    EXPECT_EQ(list(state).size(), catalogue.size());
    state.searchText = QStringLiteral("zzz");
    EXPECT_TRUE(list(state).isEmpty());
    EXPECT_TRUE(filter.filteredGoogleFonts(GoogleFilterState(), {}, storeURLs()).isEmpty());
}

// Each case starts from a default state, and the expected lists are in name order. Weight and
// variable act as alternatives in one group: bold gives Rover, variable gives Mirror, and both
// together give the two.
TEST_F(GoogleCatalogFilterTest, Filters)
{
    struct Case {
        const char* what;
        std::function<void(GoogleFilterState&)> set;
        QStringList expected;
    };
    const QUrl roverFile = storeFile(catalogue[0]);
    const std::vector<Case> cases{
        {"variable only", [](GoogleFilterState& s) { s.variableOnly = true; }, {"Mirror"}},
        {"bold", [](GoogleFilterState& s) { s.weightFilters = {W::bold}; }, {"Rover"}},
        {"bold or variable",
         [](GoogleFilterState& s) {
             s.weightFilters = {W::bold};
             s.variableOnly = true;
         },
         {"Mirror", "Rover"}},
        {"thin and semibold never match",
         [](GoogleFilterState& s) {
             // Weights that match no family still count as a filter, so the list comes out empty
             // instead of falling back to the whole catalogue.
             s.weightFilters = {W::thin, W::semibold};
         },
         {}},
        {"light", [](GoogleFilterState& s) { s.weightFilters = {W::light}; }, {"Big Rose"}},
        {"Cyrillic", [](GoogleFilterState& s) { s.languageFilters = {"Cyrillic"}; }, {"Big Rose"}},
        {"Greek or Cyrillic",
         [](GoogleFilterState& s) {
             s.languageFilters = {"Greek", "Cyrillic"};
         },
         {"Big Rose", "Mirror"}},
        {"script category",
         [](GoogleFilterState& s) {
             s.categoryFilters = {C::script, C::display};
         },
         {"abel", "Bare"}},
        {"favourites",
         [&](GoogleFilterState& s) {
             s.favoritesOnly = true;
             s.favoriteFonts = {roverFile};
         },
         {"Rover"}},
        {"activated",
         [&](GoogleFilterState& s) {
             s.activatedOnly = true;
             s.activatedFonts.insert(roverFile, Font());
         },
         {"Rover"}},
        {"recent", [&](GoogleFilterState& s) { s.recentOnly = true; }, {}},
        // A family without files cannot be tagged.
        {"untagged",
         [&](GoogleFilterState& s) {
             s.untaggedOnly = true;
             s.tags = {Tag{QUuid::createUuid(), "t", {roverFile}, Date(), 0}};
         },
         {"abel", "Bare", "Big Rose", "Mirror"}},
    };
    for (const Case& c : cases) {
        GoogleFilterState state;
        c.set(state);
        EXPECT_EQ(list(state), c.expected) << c.what;
    }
}

// The generation goes up by one for each rebuilt list and stays put when the kept list is
// returned, so the sums below count rebuilds.
TEST_F(GoogleCatalogFilterTest, ListIsRebuiltOnlyWhenItsInputsChange)
{
    GoogleFilterState state;
    list(state);
    const qint64 generation = filter.googleFilterGeneration();
    list(state);
    EXPECT_EQ(filter.googleFilterGeneration(), generation);

    // Marks that no toggle uses do not count.
    state.favoriteFonts = {storeFile(catalogue.at(0))};
    // Favourites and tags have both changed, but favoritesOnly and untaggedOnly are off, so the
    // list cannot depend on them and must be kept.
    state.tags = {Tag{QUuid::createUuid(), "t", {}, Date(), 0}};
    list(state);
    EXPECT_EQ(filter.googleFilterGeneration(), generation);

    state.searchText = QStringLiteral("r");
    list(state);
    EXPECT_EQ(filter.googleFilterGeneration(), generation + 1);

    // Date added and popularity sort alike but are different settings.
    state.googleSortMode = FontSortMode::popularity;
    const QStringList byPopularity = list(state);
    state.googleSortMode = FontSortMode::dateAdded;
    EXPECT_EQ(list(state), byPopularity);
    EXPECT_EQ(filter.googleFilterGeneration(), generation + 3);

    // A copy of the same catalogue counts as the same; a catalogue put in its place (as "Sync
    // Now" does), even of the same size, is filtered again.
    const QList<GoogleFont> copy = catalogue;
    filter.filteredGoogleFonts(state, copy, storeURLs());
    EXPECT_EQ(filter.googleFilterGeneration(), generation + 3);
    QList<GoogleFont> renamed = catalogue;
    // The non-const operator[] detaches this list from the fixture's catalogue before the write,
    // so the filter meets different data of the same size.
    renamed[0].family = QStringLiteral("Renamed");
    EXPECT_TRUE(
        familiesOf(filter.filteredGoogleFonts(state, renamed, storeURLs())).contains("Renamed"));
    EXPECT_EQ(filter.googleFilterGeneration(), generation + 4);
}

// One choice after another, as the user clicks the chips: each gives its own list and counts,
// also a choice that a kept list's choice differs from only by the first value of a kind (Sans
// Serif among the categories, Thin among the weights).
TEST_F(GoogleCatalogFilterTest, EveryChoiceOfFiltersGetsItsOwnListAndCounts)
{
    struct Step {
        const char* what;
        QSet<FontCategory> categories;
        QSet<FontWeight> weights;
        QStringList families;
        int total;
    };
    const Step steps[] = {
        {"nothing chosen", {}, {}, {"abel", "Bare", "Big Rose", "Mirror", "Rover"}, 5},
        {"Sans Serif", {C::sansSerif}, {}, {"Mirror", "Rover"}, 2},
        {"nothing again", {}, {}, {"abel", "Bare", "Big Rose", "Mirror", "Rover"}, 5},
        {"Sans Serif and Serif", {C::sansSerif, C::serif}, {}, {"Big Rose", "Mirror", "Rover"}, 3},
        {"Serif alone", {C::serif}, {}, {"Big Rose"}, 1},
        {"Serif and Sans Serif", {C::serif, C::sansSerif}, {}, {"Big Rose", "Mirror", "Rover"}, 3},
        {"Light", {}, {W::light}, {"Big Rose"}, 1},
        {"Light and Thin", {}, {W::light, W::thin}, {"Big Rose"}, 1},
        {"Thin", {}, {W::thin}, {}, 0},
    };
    // State and filter live across all the steps, so each step meets results kept from earlier
    // ones. A new filter per step would test nothing about reuse.
    GoogleFilterState state;
    state.googleSortMode = FontSortMode::name;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        state.categoryFilters = step.categories;
        state.weightFilters = step.weights;
        EXPECT_EQ(list(state), step.families);
        EXPECT_EQ(filter.googleFilterCounts(state, catalogue, storeURLs()).total, step.total);
    }
}

// The counts of a group ignore the choices made in that group, while the total obeys all of them.
// With variableOnly set the total drops to 1 but the weight counts stay, because weight and
// variable are one group.
TEST_F(GoogleCatalogFilterTest, CountsLeaveOutTheirOwnGroup)
{
    using Counts = FontFilter::Counts;
    GoogleFilterState state;
    // Regular comes to 3 from Rover, Big Rose and Bare. Bold comes to 1, because Rover's 700 and
    // 700i count as one family and not as two styles.
    const Counts all = filter.googleFilterCounts(state, catalogue, storeURLs());
    EXPECT_EQ(all.total, 5);
    EXPECT_EQ(all.language, (QHash<QString, int>{{"Cyrillic", 1}, {"Latin", 5}, {"Greek", 1}}));
    EXPECT_EQ(all.category,
              (QHash<FontCategory, int>{
                  {C::sansSerif, 2}, {C::serif, 1}, {C::display, 1}, {C::script, 1}}));
    // Mirror is variable: it counts under no weight.
    EXPECT_EQ(all.weight,
              (QHash<FontWeight, int>{
                  {W::light, 1}, {W::regular, 3}, {W::medium, 1}, {W::bold, 1}, {W::black, 1}}));
    EXPECT_EQ(all.variable, 1);
    EXPECT_EQ(all.untagged, 5);

    state.languageFilters = {"Latin"};
    EXPECT_EQ(filter.googleFilterCounts(state, catalogue, storeURLs()).language, all.language);

    state = GoogleFilterState();
    state.variableOnly = true;
    Counts n = filter.googleFilterCounts(state, catalogue, storeURLs());
    EXPECT_EQ(n.variable, all.variable);
    EXPECT_EQ(n.weight, all.weight);
    EXPECT_EQ(n.total, 1);
    // A category keeps its key at 0 when the other filters leave none of its families.
    EXPECT_EQ(n.category, (QHash<FontCategory, int>{
                              {C::sansSerif, 1}, {C::serif, 0}, {C::display, 0}, {C::script, 0}}));

    state = GoogleFilterState();
    state.weightFilters = {W::regular};
    n = filter.googleFilterCounts(state, catalogue, storeURLs());
    EXPECT_EQ(n.weight, all.weight);
    EXPECT_EQ(n.variable, all.variable);
    EXPECT_EQ(n.total, 3);

    state = GoogleFilterState();
    state.activatedOnly = true;
    state.activatedFonts.insert(storeFile(catalogue[0]), Font());
    n = filter.googleFilterCounts(state, catalogue, storeURLs());
    EXPECT_EQ(n.active, 1);
    EXPECT_EQ(n.total, 1);
    EXPECT_EQ(n.language, (QHash<QString, int>{{"Cyrillic", 0}, {"Latin", 1}, {"Greek", 0}}));

    // Without families the three languages and five weights still have their keys at 0, but there
    // are no category keys, since those come from the families in the catalogue.
    EXPECT_EQ(filter.googleFilterCounts(GoogleFilterState(), {}, storeURLs()),
              (Counts{{{"Cyrillic", 0}, {"Latin", 0}, {"Greek", 0}},
                      {},
                      {{W::light, 0}, {W::regular, 0}, {W::medium, 0}, {W::bold, 0}, {W::black, 0}},
                      0,
                      0,
                      0,
                      0,
                      0,
                      0}));
}

// The favourite count is needed even with favoritesOnly off, so a new mark must refresh the counts
// though it would not refresh the list. Sort settings change no number and must cause no new
// lookup.
TEST_F(GoogleCatalogFilterTest, CountsFollowMarksButNotSortSettings)
{
    GoogleFilterState state;
    EXPECT_EQ(filter.googleFilterCounts(state, catalogue, storeURLs()).favorite, 0);

    state.favoriteFonts = {storeFile(catalogue[1])};
    EXPECT_EQ(filter.googleFilterCounts(state, catalogue, storeURLs()).favorite, 1);

    const int lookups = storeLookups;
    state.googleSortMode = FontSortMode::popularity;
    state.googleSortAscending = false;
    EXPECT_EQ(filter.googleFilterCounts(state, catalogue, storeURLs()).favorite, 1);
    EXPECT_EQ(storeLookups, lookups); // answered from the kept counts
}

// With an empty lookup no family has a file for a mark to match, so the favourite set for Rover is
// not found and all five families pass as untagged.
TEST_F(GoogleCatalogFilterTest, WithoutAStoreNoFamilyHasFiles)
{
    GoogleFilterState state;
    state.favoriteFonts = {storeFile(catalogue[0])};
    state.untaggedOnly = true;
    EXPECT_EQ(familiesOf(filter.filteredGoogleFonts(state, catalogue, GoogleStoreURLs())).size(),
              catalogue.size());
    const FontFilter::Counts counts =
        filter.googleFilterCounts(state, catalogue, GoogleStoreURLs());
    EXPECT_EQ(counts.favorite, 0);
    EXPECT_EQ(counts.total, catalogue.size());

    state.favoritesOnly = true;
    EXPECT_TRUE(filter.filteredGoogleFonts(state, catalogue, GoogleStoreURLs()).isEmpty());
}
