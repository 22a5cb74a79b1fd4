/*
 * Loads and saves the sort orders, and turns the current settings into the inputs of the library
 * filter and the catalogue filter. The chosen filters are gathered in one place for the library
 * side, which both the filter count and the full criteria build on. The catalogue state is filled
 * field by field on its own, so a new filter has to be added in both places to act on both lists.
 * The user's marks are passed in for each conversion and are not kept here.
 */
#include "library/FilterSettings.h"

#include "system/Preferences.h"

namespace vantyr {

namespace {

const QString librarySortModeKey = QStringLiteral("librarySortMode");
const QString librarySortAscendingKey = QStringLiteral("librarySortAscending");
const QString googleSortModeKey = QStringLiteral("googleSortMode");
const QString googleSortAscendingKey = QStringLiteral("googleSortAscending");

bool storedFlag(const QString& key, bool fallback)
{
    const Preferences& preferences = Preferences::shared();
    if (!preferences.contains(key)) {
        return fallback;
    }
    // The preference file keeps Booleans as the words true and false; anything else is no
    // Boolean.
    const QVariant value = preferences.value(key);
    // A value may arrive as a real Boolean, or as text when it was read back from the file, so
    // both forms are accepted.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString text = value.toString();
    // The match is exact: "1" or "True" gives the fallback instead of counting as false.
    if (text == u"true" || text == u"false") {
        return text == u"true";
    }
    return fallback;
}

} // namespace

FilterSettings FilterSettings::stored()
{
    const Preferences& preferences = Preferences::shared();
    FilterSettings settings;
    const std::optional<FontSortMode> library =
        fontSortModeFromRawValue(preferences.stringValue(librarySortModeKey));
    // A missing value that parses to no mode ends at the name order too, the same as a stored
    // popularity order.
    settings.sortMode =
        library && *library != FontSortMode::popularity ? *library : FontSortMode::name;
    settings.sortAscending = storedFlag(librarySortAscendingKey, true);
    // Popularity is a valid order here, so only text that names no mode is replaced.
    settings.googleSortMode = fontSortModeFromRawValue(preferences.stringValue(googleSortModeKey))
                                  .value_or(FontSortMode::popularity);
    // The fallback is descending, which together with the popularity order puts the highest values
    // first.
    settings.googleSortAscending = storedFlag(googleSortAscendingKey, false);
    return settings;
}

void FilterSettings::storeSortMode(FontSortMode mode)
{
    // Written through rawValue, the counterpart of the fontSortModeFromRawValue call in stored();
    // the two must agree for an order to survive a restart.
    Preferences::shared().setValue(librarySortModeKey, rawValue(mode));
}

void FilterSettings::storeSortAscending(bool ascending)
{
    Preferences::shared().setValue(librarySortAscendingKey, ascending);
}

void FilterSettings::storeGoogleSortMode(FontSortMode mode)
{
    Preferences::shared().setValue(googleSortModeKey, rawValue(mode));
}

void FilterSettings::storeGoogleSortAscending(bool ascending)
{
    Preferences::shared().setValue(googleSortAscendingKey, ascending);
}

FontFilter::Criteria FilterSettings::selections() const
{
    // Fields not set here keep the defaults of Criteria, which is why the search and the marks do
    // not reach the filter count.
    FontFilter::Criteria criteria;
    criteria.languageFilters = languageFilters;
    criteria.weightFilters = weightFilters;
    criteria.categoryFilters = categoryFilters;
    criteria.variableOnly = variableOnly;
    criteria.favoritesOnly = favoritesOnly;
    criteria.activatedOnly = activatedOnly;
    criteria.recentOnly = recentOnly;
    criteria.untaggedOnly = untaggedOnly;
    return criteria;
}

int FilterSettings::activeFilterCount() const
{
    return FontFilter::activeFilterCount(selections());
}

bool FilterSettings::hasActiveFilters() const
{
    return FontFilter::hasActiveFilters(selections());
}

FontFilter::Criteria FilterSettings::criteria(const FilterMarks& marks, bool keepsInputOrder) const
{
    FontFilter::Criteria criteria = selections();
    criteria.searchText = searchText;
    criteria.favoriteURLs = marks.favoriteFonts;
    // Reserved up front, so that filling the set does not rehash it again and again.
    criteria.activatedURLs.reserve(marks.activatedFonts.size());
    // Walks the keys alone: the criteria need the files, not the fonts stored under them.
    for (auto it = marks.activatedFonts.keyBegin(); it != marks.activatedFonts.keyEnd(); ++it) {
        criteria.activatedURLs.insert(*it);
    }
    criteria.recentURLs = marks.recentFontURLs;
    // The tags are reduced to the files they hold, which is what the untagged filter has to test
    // against.
    criteria.taggedURLs = taggedFontURLs(marks.tags);
    criteria.sortMode = sortMode;
    criteria.sortAscending = sortAscending;
    criteria.keepsInputOrder = keepsInputOrder;
    return criteria;
}

GoogleFilterState FilterSettings::googleState(const FilterMarks& marks) const
{
    // Takes the catalogue's own order and leaves out sortMode and sortAscending, so reordering the
    // library does not change this state.
    GoogleFilterState state;
    state.searchText = searchText;
    state.languageFilters = languageFilters;
    state.categoryFilters = categoryFilters;
    state.weightFilters = weightFilters;
    state.variableOnly = variableOnly;
    state.favoritesOnly = favoritesOnly;
    state.activatedOnly = activatedOnly;
    state.recentOnly = recentOnly;
    state.untaggedOnly = untaggedOnly;
    state.googleSortMode = googleSortMode;
    state.googleSortAscending = googleSortAscending;
    state.favoriteFonts = marks.favoriteFonts;
    state.activatedFonts = marks.activatedFonts;
    state.recentFontURLs = marks.recentFontURLs;
    state.tags = marks.tags;
    return state;
}

} // namespace vantyr
