#pragma once

#include "filtering/FontFilter.h"
#include "filtering/FontSortMode.h"
#include "googlefonts/GoogleFont.h"
#include "persistence/Tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace vantyr {

// The library state that the catalogue list and its counts read: the same filter settings as the
// library list, the catalogue's own sort settings, and the user's marks on files.
struct GoogleFilterState {
    QString searchText;
    QSet<QString> languageFilters;
    QSet<FontCategory> categoryFilters;
    QSet<FontWeight> weightFilters;
    bool variableOnly = false;
    bool favoritesOnly = false;
    bool activatedOnly = false;
    bool recentOnly = false;
    bool untaggedOnly = false;
    FontSortMode googleSortMode = FontSortMode::name;
    bool googleSortAscending = true;
    QSet<QUrl> favoriteFonts;
    QHash<QUrl, Font> activatedFonts; // only the keys matter
    QList<QUrl> recentFontURLs;
    QList<Tag> tags;
};

// Where the files a catalogue family names would lie in the store folder, downloaded or not.
using GoogleStoreURLs = std::function<QList<QUrl>(const GoogleFont&)>;

// The union of the font URLs of all tags.
QSet<QUrl> taggedFontURLs(const QList<Tag>& tags);

// The XOR of the hashes of the activated files: the same for any order of the same files.
size_t activatedFontsSignature(const QHash<QUrl, Font>& activatedFonts);

// The catalogue as the grid and the list show it, and the filter panel's numbers for it. Both are
// asked for on every redraw, so each is kept with what it was made from and made again only when
// that changes. Main thread only.
class GoogleCatalogFilter {
public:
    // The families that pass the filters, in display order: sorted by the catalogue sort
    // settings, then the families whose name begins with the search, then those with a word
    // beginning with it, then the rest.
    const QList<GoogleFont>& filteredGoogleFonts(const GoogleFilterState& state,
                                                 const QList<GoogleFont>& families,
                                                 const GoogleStoreURLs& storeURLs);
    // Raised by one each time the list is made again; views compare it with the value they saw.
    qint64 googleFilterGeneration() const { return m_generation; }

    // Per filter value, the number of families with that value among those that pass the other
    // groups' filters.
    const FontFilter::Counts& googleFilterCounts(const GoogleFilterState& state,
                                                 const QList<GoogleFont>& families,
                                                 const GoogleStoreURLs& storeURLs);

    // One family against the filters. `taggedURLs` matters only when untaggedOnly is on.
    static bool googleFontPassesFilters(const GoogleFont& font, const GoogleFilterState& state,
                                        const GoogleStoreURLs& storeURLs,
                                        const QSet<QUrl>& taggedURLs);

private:
    struct Cache {
        GoogleFilterState state;
        QList<GoogleFont> list;
        QList<GoogleFont> catalogue;
    };
    struct CountsCache {
        GoogleFilterState state;
        FontFilter::Counts counts;
        QList<GoogleFont> catalogue;
    };
    // The name order of the whole catalogue, kept while the catalogue and the locale stay.
    const std::vector<int>& nameRanks(const QList<GoogleFont>& families);

    std::optional<Cache> m_cache;
    qint64 m_generation = 0;
    std::optional<CountsCache> m_countsCache;

    QList<GoogleFont> m_rankedFamilies;
    QString m_rankLocale;
    std::vector<int> m_nameRanks;
};

} // namespace vantyr
