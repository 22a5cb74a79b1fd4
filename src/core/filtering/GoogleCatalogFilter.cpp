/*
 * Filters and orders an online font catalogue and counts how many families each filter value would
 * leave. One predicate decides a single family; the list builder collects the passing indices,
 * sorts them with the help of integer name ranks, moves better search matches forward and only
 * then copies families out. The counting pass runs the same tests separately, so that each count
 * can leave out its own facet, and a changed rule must therefore reach both paths. List, counts
 * and ranks are each cached beside the inputs they came from and handed out by reference.
 */
#include "filtering/GoogleCatalogFilter.h"

#include "filtering/Collation.h"
#include "googlefonts/GoogleFontFacets.h"

#include <QHashFunctions>
#include <algorithm>
#include <numeric>

namespace vantyr {

namespace {

// Whether two states choose the same families by the filters themselves (not the marks). The
// caches compare the states they were made from whole, not a hash of them: a hash could take
// one choice for another (the first value of an enumeration hashes as none at all), and the
// list and counts of that other choice would be shown. The sets and lists of a state share their
// data with the library's until it changes them, so an unchanged one compares at once.
bool sameFilters(const GoogleFilterState& a, const GoogleFilterState& b)
{
    return a.searchText == b.searchText && a.languageFilters == b.languageFilters &&
           a.categoryFilters == b.categoryFilters && a.weightFilters == b.weightFilters &&
           a.variableOnly == b.variableOnly && a.favoritesOnly == b.favoritesOnly &&
           a.activatedOnly == b.activatedOnly && a.recentOnly == b.recentOnly &&
           a.untaggedOnly == b.untaggedOnly;
}

// The same list and its counts, as long as the list's only filters need them.
bool sameListInputs(const GoogleFilterState& a, const GoogleFilterState& b)
{
    // A mark is compared only while its filter is on: adding a favourite with favoritesOnly off
    // leaves the cached list valid, with it on the list is rebuilt. The sort settings matter here
    // but not to the counts, since order changes no count.
    return sameFilters(a, b) && a.googleSortMode == b.googleSortMode &&
           a.googleSortAscending == b.googleSortAscending &&
           (!a.favoritesOnly || a.favoriteFonts == b.favoriteFonts) &&
           (!a.activatedOnly || a.activatedFonts == b.activatedFonts) &&
           (!a.recentOnly || a.recentFontURLs == b.recentFontURLs) &&
           (!a.untaggedOnly || a.tags == b.tags);
}

// The counts read every mark, whatever the filters.
bool sameCountInputs(const GoogleFilterState& a, const GoogleFilterState& b)
{
    return sameFilters(a, b) && a.favoriteFonts == b.favoriteFonts &&
           a.activatedFonts == b.activatedFonts && a.recentFontURLs == b.recentFontURLs &&
           a.tags == b.tags;
}

// A catalogue replaced by "Sync Now" may have as many families as the one before; a published
// list keeps its shared data until it is replaced, so the data's address tells the two apart
// (each cache holds the list it was made from, so that address cannot be reused meanwhile).
bool sameCatalogue(const QList<GoogleFont>& a, const QList<GoogleFont>& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

// Without a store (no catalogue service yet) a family has no files.
QList<QUrl> storeFilesOf(const GoogleFont& font, const GoogleStoreURLs& storeURLs)
{
    return storeURLs ? storeURLs(font) : QList<QUrl>();
}

// False for an empty container, which decides how a family without files fares in the mark tests.
template <typename Container, typename Test> bool anyOf(const Container& c, Test test)
{
    return std::any_of(c.begin(), c.end(), test);
}

// The weight-or-variable rule: a variable family passes when variableOnly is on, a static one
// when it has a chosen weight.
bool passesWeight(const GoogleFont& font, const GoogleFilterState& state)
{
    // Weights and variableOnly form one test. With bold chosen and variableOnly off, a variable
    // family is rejected whatever weights it has; with variableOnly alone, a static family fails
    // because nothing intersects an empty set.
    if (state.weightFilters.isEmpty() && !state.variableOnly) {
        return true;
    }
    if (font.isVariable) {
        return state.variableOnly;
    }
    return fontWeights(font).intersects(state.weightFilters);
}

bool passesScripts(const GoogleFont& font, const GoogleFilterState& state)
{
    // An empty choice restricts nothing; with several scripts chosen, one in common is enough.
    return state.languageFilters.isEmpty() || scriptNames(font).intersects(state.languageFilters);
}

bool passesCategory(const GoogleFont& font, const GoogleFilterState& state)
{
    return state.categoryFilters.isEmpty() || state.categoryFilters.contains(fontCategory(font));
}

} // namespace

QSet<QUrl> taggedFontURLs(const QList<Tag>& tags)
{
    QSet<QUrl> urls;
    for (const Tag& tag : tags) {
        urls.unite(tag.fontURLs);
    }
    return urls;
}

// Combines the hashes of the keys with XOR, so the result does not depend on the iteration order
// of the hash table. Only the URLs take part, not the fonts stored under them. The seed belongs to
// the running process, so a signature should not be stored for a later run.
size_t activatedFontsSignature(const QHash<QUrl, Font>& activatedFonts)
{
    size_t signature = 0;
    for (auto it = activatedFonts.keyBegin(); it != activatedFonts.keyEnd(); ++it) {
        signature ^= qHash(*it, QHashSeed::globalSeed());
    }
    return signature;
}

// Applies every active filter to one family, all of them having to pass. When untaggedOnly is on,
// taggedURLs must already hold the union of the tags' files; otherwise it is not read.
bool GoogleCatalogFilter::googleFontPassesFilters(const GoogleFont& font,
                                                  const GoogleFilterState& state,
                                                  const GoogleStoreURLs& storeURLs,
                                                  const QSet<QUrl>& taggedURLs)
{
    if (const auto query = FontFilter::searchQuery(state.searchText)) {
        if (!FontFilter::matchesSubstring(font.family, *query)) {
            return false;
        }
    }
    if (!passesScripts(font, state) || !passesCategory(font, state) || !passesWeight(font, state)) {
        return false;
    }
    // The store is asked for files only when a mark filter needs them, and only for families that
    // passed the tests above.
    if (!state.favoritesOnly && !state.activatedOnly && !state.recentOnly && !state.untaggedOnly) {
        return true;
    }
    // A family without files fails the favourite, activated and recent filters but passes the
    // untagged one.
    const QList<QUrl> urls = storeFilesOf(font, storeURLs);
    if (state.favoritesOnly &&
        !anyOf(urls, [&](const QUrl& url) { return state.favoriteFonts.contains(url); })) {
        return false;
    }
    if (state.activatedOnly &&
        !anyOf(urls, [&](const QUrl& url) { return state.activatedFonts.contains(url); })) {
        return false;
    }
    if (state.recentOnly &&
        !anyOf(urls, [&](const QUrl& url) { return state.recentFontURLs.contains(url); })) {
        return false;
    }
    // The sense is reversed here: a single tagged file removes the family, while for the other
    // marks a single matching file keeps it.
    if (state.untaggedOnly &&
        anyOf(urls, [&](const QUrl& url) { return taggedURLs.contains(url); })) {
        return false;
    }
    return true;
}

// Gives each family, by its index in the catalogue, its place in the locale's name order, so that
// later sorts compare integers instead of collating text. Names that collate as equal share a
// rank.
const std::vector<int>& GoogleCatalogFilter::nameRanks(const QList<GoogleFont>& families)
{
    const QString locale = Collation::sortLocale().bcp47Name();
    const bool sameCatalogue = m_rankedFamilies.constData() == families.constData() &&
                               m_rankedFamilies.size() == families.size() &&
                               m_nameRanks.size() == size_t(families.size());
    // The order depends on the collation locale, so a change of language makes the ranks stale
    // even for the same catalogue.
    if (sameCatalogue && locale == m_rankLocale) {
        return m_nameRanks;
    }
    std::vector<int> order(static_cast<size_t>(families.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return Collation::localizedStandardCompare(families[a].family, families[b].family) < 0;
    });
    m_nameRanks.assign(order.size(), 0);
    int rank = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // The rank rises only where the name differs from its neighbour's. For Beta, Alpha, Beta
        // the sorted indices start with 1, and the ranks become 1, 0, 1; the order in which the
        // sort leaves the two Betas does not matter.
        if (k > 0 && Collation::localizedStandardCompare(families[order[k - 1]].family,
                                                         families[order[k]].family) != 0) {
            ++rank;
        }
        m_nameRanks[size_t(order[k])] = rank;
    }
    m_rankedFamilies = families;
    m_rankLocale = locale;
    return m_nameRanks;
}

// Returns a reference into the cache, so its contents last only until a call with other inputs
// rebuilds the list.
const QList<GoogleFont>& GoogleCatalogFilter::filteredGoogleFonts(const GoogleFilterState& state,
                                                                  const QList<GoogleFont>& families,
                                                                  const GoogleStoreURLs& storeURLs)
{
    if (m_cache && sameCatalogue(m_cache->catalogue, families) &&
        sameListInputs(m_cache->state, state)) {
        return m_cache->list;
    }

    const QSet<QUrl> tagged = state.untaggedOnly ? taggedFontURLs(state.tags) : QSet<QUrl>();
    // Indices are collected in catalogue order, which the stable sorts below keep for families
    // that compare equal.
    std::vector<int> kept;
    for (qsizetype i = 0; i < families.size(); ++i) {
        if (googleFontPassesFilters(families[i], state, storeURLs, tagged)) {
            kept.push_back(int(i));
        }
    }

    // Ranks cover the whole catalogue, not just the kept families, so a new search text can reuse
    // them.
    const std::vector<int>& ranks = nameRanks(families);
    const bool ascending = state.googleSortAscending;
    // Descending order swaps the comparison rather than reversing the result, so equal names stay
    // in catalogue order both ways.
    const auto nameLess = [&](int a, int b) {
        return ascending ? ranks[size_t(a)] < ranks[size_t(b)]
                         : ranks[size_t(a)] > ranks[size_t(b)];
    };
    switch (state.googleSortMode) {
    case FontSortMode::name:
        std::stable_sort(kept.begin(), kept.end(), nameLess);
        break;
    case FontSortMode::category:
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            const int c = Collation::codePointCompare(families[a].category, families[b].category);
            if (c == 0) {
                // Within a category the names always run A to Z.
                return ranks[size_t(a)] < ranks[size_t(b)];
            }
            return ascending ? c < 0 : c > 0;
        });
        break;
    case FontSortMode::styleCount:
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            const qsizetype x = families[a].weights.size();
            const qsizetype y = families[b].weights.size();
            return ascending ? x < y : x > y;
        });
        break;
    case FontSortMode::popularity:
    case FontSortMode::dateAdded: // the catalogue has no dates
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            const qint64 x = families[a].popularity;
            const qint64 y = families[b].popularity;
            return ascending ? x < y : x > y;
        });
        break;
    }

    if (const auto query = FontFilter::searchQuery(state.searchText)) {
        std::vector<std::pair<int, int>> classed; // (class, index), in sorted order
        classed.reserve(kept.size());
        for (int index : kept) {
            const FontFilter::SearchText name(families[index].family);
            // Everything in the list already contains the query, so class 2 is a match inside a
            // word. The query "Sans" puts "Sansita" in class 0 and "Open Sans" in class 1; the
            // query "pen" puts "Open Sans" in class 2.
            const int matchClass =
                name.startsWith(*query) ? 0 : (name.containsAtWordStart(*query) ? 1 : 2);
            classed.emplace_back(matchClass, index);
        }
        // Comparing the class alone in a stable sort keeps the chosen sort order within each
        // class.
        std::stable_sort(classed.begin(), classed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < classed.size(); ++k) {
            kept[k] = classed[k].second;
        }
    }

    QList<GoogleFont> list;
    list.reserve(qsizetype(kept.size()));
    for (int index : kept) {
        list.append(families[index]);
    }
    m_cache = Cache{state, std::move(list), families};
    // Advances only on a rebuild, so an unchanged generation means the same list.
    ++m_generation;
    return m_cache->list;
}

const FontFilter::Counts& GoogleCatalogFilter::googleFilterCounts(const GoogleFilterState& state,
                                                                  const QList<GoogleFont>& families,
                                                                  const GoogleStoreURLs& storeURLs)
{
    if (m_countsCache && sameCatalogue(m_countsCache->catalogue, families) &&
        sameCountInputs(m_countsCache->state, state)) {
        return m_countsCache->counts;
    }

    const auto query = FontFilter::searchQuery(state.searchText);
    // Each store file is looked up in the recent files, so the list is turned into a set first.
    const QSet<QUrl> recent(state.recentFontURLs.begin(), state.recentFontURLs.end());
    const QSet<QUrl> tagged = taggedFontURLs(state.tags);

    // The state marks are decided per family name, each family's store files worked out once.
    QSet<QString> activeFamilies, favoriteFamilies, recentFamilies, taggedFamilies;
    // With no marks at all the store lookups are skipped and the four sets stay empty, which gives
    // the same answers.
    if (!state.activatedFonts.isEmpty() || !state.favoriteFonts.isEmpty() || !recent.isEmpty() ||
        !tagged.isEmpty()) {
        for (const GoogleFont& font : families) {
            const QList<QUrl> urls = storeFilesOf(font, storeURLs);
            if (urls.isEmpty()) {
                continue;
            }
            // One matching file marks the family, and entries with the same family name share the
            // mark.
            const auto mark = [&](QSet<QString>& set, auto contains) {
                if (anyOf(urls, contains)) {
                    set.insert(font.family);
                }
            };
            mark(activeFamilies, [&](const QUrl& u) { return state.activatedFonts.contains(u); });
            mark(favoriteFamilies, [&](const QUrl& u) { return state.favoriteFonts.contains(u); });
            mark(recentFamilies, [&](const QUrl& u) { return recent.contains(u); });
            mark(taggedFamilies, [&](const QUrl& u) { return tagged.contains(u); });
        }
    }

    FontFilter::Counts counts;
    const QStringList& scripts = FontFilter::filterLanguageFacets();
    // Runs parallel to the facet names, so its size must not exceed their number.
    std::array<int, 3> language{};
    QHash<FontCategory, int> category;
    // Indexed by the enumerator's value, so every FontWeight must lie between 0 and 6.
    std::array<int, 7> weight{};
    // Every category of the catalogue has a key, 0 included, whatever the filters say.
    for (const GoogleFont& font : families) {
        category.insert(fontCategory(font), 0);
    }

    for (const GoogleFont& font : families) {
        // The search is not a facet: a family it rejects adds to no count.
        const bool S = !query || FontFilter::matchesSubstring(font.family, *query);
        if (!S) {
            continue;
        }
        const QSet<QString> names = scriptNames(font);
        const QSet<FontWeight> weights = fontWeights(font);
        const FontCategory cat = fontCategory(font);
        const bool L = passesScripts(font, state);
        const bool C = passesCategory(font, state);
        const bool W = passesWeight(font, state);
        const bool A = !state.activatedOnly || activeFamilies.contains(font.family);
        const bool F = !state.favoritesOnly || favoriteFamilies.contains(font.family);
        const bool R = !state.recentOnly || recentFamilies.contains(font.family);
        const bool U = !state.untaggedOnly || !taggedFamilies.contains(font.family);

        // Each block leaves out the test of its own facet. With Latin chosen, a family that has
        // only Cyrillic fails L but still adds 1 to the Cyrillic count, because choosing Cyrillic
        // instead would show it.
        if (C && W && A && F && R && U) {
            for (size_t s = 0; s < language.size(); ++s) {
                language[s] += names.contains(scripts[qsizetype(s)]) ? 1 : 0;
            }
        }
        if (L && W && A && F && R && U) {
            ++category[cat];
        }
        // W is left out for both counts because weights and variableOnly are one test. A static
        // family with regular and bold adds 1 to each, so the weight counts can sum to more than
        // the number of families.
        if (L && C && A && F && R && U) {
            if (font.isVariable) {
                ++counts.variable;
            } else {
                for (FontWeight w : weights) {
                    ++weight[size_t(w)];
                }
            }
        }
        // Each condition adds 0 or 1. The mark counts replace their own flag with the mark itself:
        // with no filter on, a tagged family that is not activated adds 1 to total and 0 to both
        // active and untagged.
        if (L && W && C) {
            counts.active += F && R && U && activeFamilies.contains(font.family);
            counts.favorite += A && R && U && favoriteFamilies.contains(font.family);
            counts.recent += A && F && U && recentFamilies.contains(font.family);
            counts.untagged += A && F && R && !taggedFamilies.contains(font.family);
            counts.total += A && F && R && U;
        }
    }

    for (size_t s = 0; s < language.size(); ++s) {
        counts.language.insert(scripts[qsizetype(s)], language[s]);
    }
    counts.category = category;
    // Only the weights filterWeights() returns get a key, present even when the count is 0.
    for (FontWeight w : filterWeights()) {
        counts.weight.insert(w, weight[size_t(w)]);
    }
    m_countsCache = CountsCache{state, counts, families};
    return m_countsCache->counts;
}

} // namespace vantyr
