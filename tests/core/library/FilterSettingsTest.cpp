/*
 * Checks how the filter settings start, count and reach the two font lists. The sort orders are
 * read from and written to the shared preferences, while filters and search text begin empty each
 * time. One settings object then feeds both the library's criteria and the Google list's state,
 * together with the user's marks: favourites, activations, recents and tags. The filters are
 * common to both lists, but each takes its own sort mode and direction.
 */
#include "library/FilterSettings.h"

#include "support/TestEnvironment.h"
#include "system/Preferences.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class FilterSettingsTest : public IsolatedTest {};

QUrl file(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral("/fonts/") + QString::fromUtf8(name));
}

} // namespace

TEST_F(FilterSettingsTest, StartValuesComeFromTheStoredOrders)
{
    // The four variants are what the preferences hold before the read; the fields after them are
    // what the settings must then say.
    struct Case {
        const char* name;
        QVariant librarySortMode, librarySortAscending, googleSortMode, googleSortAscending;
        FontSortMode sortMode;
        bool sortAscending;
        FontSortMode googleSort;
        bool googleAscending;
    };
    // An invalid variant means that the key is absent, which the loop below turns into a removal.
    const QVariant none;
    const QList<Case> cases{
        {"nothing stored", none, none, none, none, FontSortMode::name, true,
         FontSortMode::popularity, false},
        {"stored values", "category", false, "name", true, FontSortMode::category, false,
         FontSortMode::name, true},
        {"Booleans as words", "dateAdded", "false", "styleCount", "true", FontSortMode::dateAdded,
         false, FontSortMode::styleCount, true},
        // The library has no popularity; a direction that is no Boolean keeps the default.
        {"odd values", "popularity", "sometimes", "sideways", 1, FontSortMode::name, true,
         FontSortMode::popularity, false},
    };
    Preferences& preferences = Preferences::shared();
    for (const Case& c : cases) {
        const QList<std::pair<QString, QVariant>> stored{
            {"librarySortMode", c.librarySortMode},
            {"librarySortAscending", c.librarySortAscending},
            {"googleSortMode", c.googleSortMode},
            {"googleSortAscending", c.googleSortAscending}};
        // All rows write to the same preferences object, so a key without a value has to be
        // removed. Otherwise a row would read what the row before it had stored.
        for (const auto& [key, value] : stored) {
            if (value.isValid()) {
                preferences.setValue(key, value);
            } else {
                preferences.remove(key);
            }
        }
        const FilterSettings settings = FilterSettings::stored();
        EXPECT_EQ(settings.sortMode, c.sortMode) << c.name;
        EXPECT_EQ(settings.sortAscending, c.sortAscending) << c.name;
        EXPECT_EQ(settings.googleSortMode, c.googleSort) << c.name;
        // In the last row the stored direction is the number 1, which does not count as true: the
        // Google list keeps its default, descending.
        EXPECT_EQ(settings.googleSortAscending, c.googleAscending) << c.name;
        // No filter and no search survives a restart.
        FilterSettings expected;
        // Only the four order fields are set on a default object, so the full comparison also
        // fails if reading fills in a filter or the search text.
        expected.sortMode = c.sortMode;
        expected.sortAscending = c.sortAscending;
        expected.googleSortMode = c.googleSort;
        expected.googleSortAscending = c.googleAscending;
        EXPECT_EQ(settings, expected) << c.name;
    }

    // Each value differs from the defaults in the first row of the table, so a store that did
    // nothing would show up in the read that follows.
    FilterSettings::storeSortMode(FontSortMode::styleCount);
    FilterSettings::storeSortAscending(false);
    FilterSettings::storeGoogleSortMode(FontSortMode::dateAdded);
    FilterSettings::storeGoogleSortAscending(true);
    const FilterSettings again = FilterSettings::stored();
    EXPECT_EQ(again.sortMode, FontSortMode::styleCount);
    EXPECT_FALSE(again.sortAscending);
    EXPECT_EQ(again.googleSortMode, FontSortMode::dateAdded);
    EXPECT_TRUE(again.googleSortAscending);
    // The mode is kept as a word, not as a number, in the same spelling that the table above feeds
    // in.
    EXPECT_EQ(preferences.stringValue("librarySortMode"), "styleCount");
}

TEST_F(FilterSettingsTest, OnlyTheFiltersCountAsActive)
{
    FilterSettings settings;
    // Search text and sort orders are changed first, on their own, to show that they add nothing
    // to the count.
    settings.searchText = "sans";
    settings.sortMode = FontSortMode::category;
    settings.googleSortAscending = true;
    EXPECT_EQ(settings.activeFilterCount(), 0);
    EXPECT_FALSE(settings.hasActiveFilters());

    // Every chosen value counts, not every kind of filter: two languages, one weight, one category
    // and five switches make 9.
    settings.languageFilters = {"Latin", "Greek"};
    settings.weightFilters = {FontWeight::bold};
    settings.categoryFilters = {FontCategory::serif};
    settings.variableOnly = true;
    settings.favoritesOnly = true;
    settings.activatedOnly = true;
    settings.recentOnly = true;
    settings.untaggedOnly = true;
    EXPECT_EQ(settings.activeFilterCount(), 9);
    EXPECT_TRUE(settings.hasActiveFilters());

    // The toolbar's view carries the filters and nothing else.
    const FontFilter::Criteria selections = settings.selections();
    EXPECT_EQ(selections.languageFilters, settings.languageFilters);
    EXPECT_TRUE(selections.untaggedOnly);
    EXPECT_TRUE(selections.searchText.isEmpty());
    // The settings sort by category here, so getting the name order shows that the view keeps its
    // default.
    EXPECT_EQ(selections.sortMode, FontSortMode::name);
}

TEST_F(FilterSettingsTest, BothListsReadTheSameFiltersWithTheirOwnOrder)
{
    FilterSettings settings;
    settings.searchText = "mono";
    settings.weightFilters = {FontWeight::light};
    settings.untaggedOnly = true;
    // The two orders differ in both mode and direction, so a mix-up between the lists cannot pass.
    settings.sortMode = FontSortMode::dateAdded;
    settings.sortAscending = false;
    settings.googleSortMode = FontSortMode::name;
    settings.googleSortAscending = true;

    const QSet<QUrl> favorites{file("a.ttf")};
    Font activated;
    activated.fileURL = file("b.ttf");
    // The library's criteria take only the URLs of these activations, while the Google state takes
    // the whole hash with its fonts.
    const QHash<QUrl, Font> activations{{activated.fileURL, activated}};
    const QList<QUrl> recents{file("c.ttf"), file("a.ttf")};
    Tag first;
    first.fontURLs = {file("a.ttf")};
    Tag second;
    // The file a.ttf is in both tags, so the tagged URLs are a union of two files, not three.
    second.fontURLs = {file("d.ttf"), file("a.ttf")};
    const QList<Tag> tags{first, second};
    const FilterMarks marks{favorites, activations, recents, tags};

    const FontFilter::Criteria criteria = settings.criteria(marks, true);
    EXPECT_EQ(criteria.searchText, "mono");
    EXPECT_EQ(criteria.weightFilters, settings.weightFilters);
    EXPECT_TRUE(criteria.untaggedOnly);
    EXPECT_EQ(criteria.favoriteURLs, favorites);
    EXPECT_EQ(criteria.activatedURLs, QSet<QUrl>{file("b.ttf")});
    EXPECT_EQ(criteria.recentURLs, recents);
    EXPECT_EQ(criteria.taggedURLs, (QSet<QUrl>{file("a.ttf"), file("d.ttf")}));
    EXPECT_EQ(criteria.sortMode, FontSortMode::dateAdded);
    EXPECT_FALSE(criteria.sortAscending);
    EXPECT_TRUE(criteria.keepsInputOrder);
    // The second argument alone decides whether the input order is kept; the settings are the same
    // in both calls.
    EXPECT_FALSE(settings.criteria(marks, false).keepsInputOrder);

    const GoogleFilterState google = settings.googleState(marks);
    EXPECT_EQ(google.searchText, "mono");
    EXPECT_EQ(google.weightFilters, settings.weightFilters);
    EXPECT_TRUE(google.untaggedOnly);
    EXPECT_EQ(google.googleSortMode, FontSortMode::name);
    EXPECT_TRUE(google.googleSortAscending);
    EXPECT_EQ(google.favoriteFonts, favorites);
    EXPECT_EQ(google.activatedFonts, activations);
    EXPECT_EQ(google.recentFontURLs, recents);
    EXPECT_EQ(google.tags, tags);
}
