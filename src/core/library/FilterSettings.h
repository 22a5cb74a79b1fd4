#pragma once

#include "filtering/FontFilter.h"
#include "filtering/FontSortMode.h"
#include "filtering/GoogleCatalogFilter.h"
#include "fonts/Font.h"
#include "persistence/Tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace vantyr {

// The user's marks on font files that the "only" filters test: favourites, activations, recent
// fonts and tags. Borrowed from their owners for one conversion.
struct FilterMarks {
    const QSet<QUrl>& favoriteFonts;
    const QHash<QUrl, Font>& activatedFonts; // only the keys matter
    const QList<QUrl>& recentFontURLs;
    const QList<Tag>& tags;
};

// Everything a window's lists are filtered and ordered by, as one value: the search text, the
// nine filters, the library's order and the catalogue's order. The library list and the catalogue
// list read the same filters; each has its own order. The library model publishes every field as
// a property of its own and does the side effects (saving the orders, scheduling a rebuild).
struct FilterSettings {
    QString searchText;
    QSet<QString> languageFilters; // script names
    QSet<FontWeight> weightFilters;
    QSet<FontCategory> categoryFilters;
    bool variableOnly = false;
    bool favoritesOnly = false;
    bool activatedOnly = false;
    bool recentOnly = false;
    bool untaggedOnly = false;

    FontSortMode sortMode = FontSortMode::name;
    bool sortAscending = true;
    FontSortMode googleSortMode = FontSortMode::popularity;
    bool googleSortAscending = false;

    bool operator==(const FilterSettings&) const = default;

    // The settings a window starts with: no search, no filter, and the four orders as the
    // preferences keep them ("librarySortMode", "librarySortAscending", "googleSortMode",
    // "googleSortAscending"). Library fonts have no popularity, so a stored popularity order of
    // the library reads as the name order; a stored direction counts only when it is a Boolean.
    static FilterSettings stored();
    // Each writes one order setting to its preference.
    static void storeSortMode(FontSortMode mode);
    static void storeSortAscending(bool ascending);
    static void storeGoogleSortMode(FontSortMode mode);
    static void storeGoogleSortAscending(bool ascending);

    // The chosen filters alone, without the search, the marks and the order: what the toolbar
    // counts on every redraw.
    FontFilter::Criteria selections() const;
    int activeFilterCount() const;
    bool hasActiveFilters() const;

    // What one rebuild of the library list filters and orders by. `keepsInputOrder` keeps the
    // list's own order (the recent fonts, in order of use).
    FontFilter::Criteria criteria(const FilterMarks& marks, bool keepsInputOrder) const;
    // What the catalogue list filters and orders by.
    GoogleFilterState googleState(const FilterMarks& marks) const;
};

} // namespace vantyr
