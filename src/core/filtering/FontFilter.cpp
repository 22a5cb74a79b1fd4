/*
 * Turns a font list and a set of criteria into row numbers, then into the lists a view shows, and
 * counts families for each filter value. Fonts are read through PreparedFonts, whose rows carry
 * ids, ranks and flags, so sorting moves integers and font records are copied only at the end.
 * orderedRows() filters, sorts and then applies the search tier; the sorts are stable, so an
 * earlier order decides among equals of a later one. presentWith() gathers the rows into families,
 * and Presenter remembers the families between calls to reuse unchanged ones. counts() makes its
 * own pass with the same per-font tests.
 */
#include "filtering/FontFilter.h"

#include "basics/BackgroundTasks.h"
#include "filtering/Collation.h"
#include "filtering/PreparedFonts.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace vantyr::FontFilter {

namespace {

// The enumerator's value is the bit's position, so it has to stay below 32.
constexpr quint32 bitOf(FontWeight weight)
{
    return 1u << unsigned(weight);
}
constexpr quint32 bitOf(FontCategory category)
{
    return 1u << unsigned(category);
}

template <typename T> quint32 maskOf(const QSet<T>& values)
{
    // An empty set gives 0, which would let nothing pass. ActiveFilters therefore keeps a separate
    // flag that says whether the filter is on at all.
    quint32 mask = 0;
    for (const T& value : values) {
        mask |= bitOf(value);
    }
    return mask;
}

// The search tests of one query over prepared fonts. Many fonts share a family or style name,
// so each name is tested once per query and the answer reused.
class SearchMatcher {
public:
    // Keeps a reference to the fonts, which must outlive the matcher. The answers are stored by
    // family and style id, so they hold for this list and this query only.
    SearchMatcher(const PreparedFonts& fonts, const SearchTextView& query)
        : m_fonts(fonts)
        , m_query(query)
        , m_familyContains(size_t(fonts.familyCount()), unknown)
        , m_styleContains(size_t(fonts.styleCount()), unknown)
        , m_familyTier(size_t(fonts.familyCount()), unknown)
        , m_styleTier(size_t(fonts.styleCount()), unknown)
    {}

    // The search filter: the family, style or PostScript name contains the query.
    bool matches(qsizetype index)
    {
        // The remembered names are asked first. The PostScript name belongs to one font, so its
        // answer is not kept and it is tested last.
        const PreparedFonts::Row& row = m_fonts.row(index);
        return remembered(m_familyContains[size_t(row.family)],
                          [&] { return m_fonts.familyText(row.family).contains(m_query); }) ||
               remembered(m_styleContains[size_t(row.style)],
                          [&] { return m_fonts.styleText(row.style).contains(m_query); }) ||
               m_fonts.postScriptText(index).contains(m_query);
    }

    // Ranks a match from 0, the best, to 3. For the query "sans", the family text "sans nova"
    // gives 0 and "nova sans" gives 1; a word start in the style or PostScript name gives 2, and a
    // match in the middle of a word gives 3.
    int tier(qsizetype index)
    {
        const PreparedFonts::Row& row = m_fonts.row(index);
        signed char& family = m_familyTier[size_t(row.family)];
        if (family == unknown) {
            const SearchTextView text = m_fonts.familyText(row.family);
            // A stored 3 means only that the family name does not settle the tier; the style or
            // PostScript name can still make it 2.
            family = text.startsWith(m_query) ? 0 : (text.containsAtWordStart(m_query) ? 1 : 3);
        }
        if (family < 3) {
            return family;
        }
        signed char& style = m_styleTier[size_t(row.style)];
        if (style == unknown) {
            const SearchTextView text = m_fonts.styleText(row.style);
            style = text.startsWith(m_query) || text.containsAtWordStart(m_query) ? 2 : 3;
        }
        if (style == 2 || m_fonts.postScriptText(index).containsAtWordStart(m_query)) {
            return 2;
        }
        return 3;
    }

private:
    // Lies outside both the yes-or-no answers and the tiers 0 to 3. The slots are signed char
    // because plain char is unsigned on some platforms and could not hold -1.
    static constexpr signed char unknown = -1;

    template <typename Test> static bool remembered(signed char& slot, Test test)
    {
        if (slot == unknown) {
            slot = test() ? 1 : 0;
        }
        return slot == 1;
    }

    const PreparedFonts& m_fonts;
    const SearchTextView m_query;
    std::vector<signed char> m_familyContains;
    std::vector<signed char> m_styleContains;
    std::vector<signed char> m_familyTier;
    std::vector<signed char> m_styleTier;
};

// The filters of one criteria in the form the per-font tests need.
struct ActiveFilters {
    // Both references must outlive this object. Its tests are const and write nothing, so several
    // scanning threads can share one instance.
    const PreparedFonts& fonts;
    const Criteria& criteria;
    std::optional<SearchText> query;

    bool language = false;
    quint64 languageMask = 0;
    bool languageNeedsFont = false; // a chosen script without a bit: ask fonts with many scripts
    bool weight = false;            // the weight-or-variable test
    quint32 weightMask = 0;
    bool category = false;
    quint32 categoryMask = 0;

    ActiveFilters(const PreparedFonts& f, const Criteria& c)
        : fonts(f)
        , criteria(c)
        , query(searchQuery(c.searchText))
    {
        language = !c.languageFilters.isEmpty();
        for (const QString& script : c.languageFilters) {
            const quint64 bit = fonts.languageBit(script);
            languageMask |= bit;
            // A script without a bit adds nothing to the mask. This flag is then the sole sign
            // that it was chosen and that the font's own list may have to be read.
            languageNeedsFont = languageNeedsFont || bit == 0;
        }
        // Weights and variableOnly form one test and widen each other: with bold and variableOnly
        // chosen, a font passes if it is either.
        weight = !c.weightFilters.isEmpty() || c.variableOnly;
        weightMask = maskOf(c.weightFilters);
        category = !c.categoryFilters.isEmpty();
        categoryMask = maskOf(c.categoryFilters);
    }

    // A matcher for one thread's searches; none without a search.
    std::optional<SearchMatcher> makeMatcher() const
    {
        // Each scan needs a matcher of its own, because a matcher writes its answers down as it
        // goes.
        std::optional<SearchMatcher> matcher;
        if (query) {
            matcher.emplace(fonts, query->view());
        }
        return matcher;
    }

    bool passesLanguage(qsizetype index) const
    {
        if (!language) {
            return true;
        }
        const PreparedFonts::Row& row = fonts.row(index);
        // One chosen script is enough. The integer test settles this for scripts that have a bit,
        // and the slower look into the font's own list is left to rows marked manyLanguages.
        if ((row.languages & languageMask) != 0) {
            return true;
        }
        return row.manyLanguages && languageNeedsFont &&
               fontMatchesLanguageFilter(fonts.fonts()[index], criteria.languageFilters);
    }

    bool passesWeight(qsizetype index) const
    {
        if (!weight) {
            return true;
        }
        const PreparedFonts::Row& row = fonts.row(index);
        // A variable font is judged by variableOnly alone, whatever its weight. With variableOnly
        // on and no weight chosen, the mask is 0 and every other font fails. A thin font is looked
        // up as light and a semibold one as bold.
        return row.variable ? criteria.variableOnly
                            : (weightMask & bitOf(weightBucket(row.weight))) != 0;
    }

    bool passesCategory(qsizetype index) const
    {
        return !category || (categoryMask & bitOf(fonts.row(index).category)) != 0;
    }
};

// A stable counting sort of rows by a small integer key: rows with equal keys keep their order
// in both directions, so descending is its own order and not the ascending one reversed.
template <typename Key>
void sortRowsByKey(std::vector<int>& rows, int keyCount, bool descending, Key key)
{
    if (rows.size() < 2) {
        return;
    }
    // Counts are written one slot up so that the running sum turns them into start positions. Keys
    // 1, 0, 1 with keyCount 2 give {0, 1, 2}, then {0, 1, 3}: key 0 starts at position 0 and key 1
    // at position 1.
    std::vector<int> start(size_t(keyCount) + 1, 0);
    const auto slot = [&](int row) {
        // The key must lie between 0 and keyCount - 1, as it is used as an index without a check.
        const int k = key(row);
        return descending ? keyCount - 1 - k : k;
    };
    for (int row : rows) {
        ++start[size_t(slot(row)) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int> sorted(rows.size());
    for (int row : rows) {
        // Each row takes the next free place of its key. Walking the rows in their present order
        // is what makes the sort stable.
        sorted[size_t(start[size_t(slot(row))]++)] = row;
    }
    rows.swap(sorted);
}

// Ranks of the eight category names in the locale's case-insensitive order.
std::array<int, 8> categoryRanks()
{
    const QList<FontCategory>& categories = allFontCategories();
    std::array<int, 8> ranks{};
    for (FontCategory a : categories) {
        // A category's rank is the number of names that sort before it: 0 for the first, at most 7
        // for the last. Names that compare equal share a rank and so keep the earlier order of
        // their rows.
        int below = 0;
        for (FontCategory b : categories) {
            if (Collation::localizedCaseInsensitiveCompare(rawValue(b), rawValue(a)) < 0) {
                ++below;
            }
        }
        ranks[size_t(a)] = below;
    }
    return ranks;
}

// Orders the filtered rows by the sort mode. `styleCounts` gives the number of fonts of each
// family (by family id) in the unfiltered list.
void sortRows(const PreparedFonts& fonts, std::vector<int>& rows, const Criteria& criteria,
              const std::vector<int>& styleCounts)
{
    // This skips the sort only; the callers still bring the best search matches to the front
    // afterwards.
    if (criteria.keepsInputOrder) {
        return;
    }
    const bool ascending = criteria.sortAscending;
    const int n = int(fonts.size());
    switch (criteria.sortMode) {
    case FontSortMode::name:
    case FontSortMode::popularity: // library fonts carry no popularity
        sortRowsByKey(rows, fonts.nameRankCount(), !ascending,
                      [&](int r) { return fonts.row(r).nameRank; });
        break;
    case FontSortMode::dateAdded: // ascending means newest first
        // The direction is passed on without negation, unlike for names: newest first means the
        // highest dateRank first. The ranks have to stay below n, the number of keys.
        sortRowsByKey(rows, n, ascending, [&](int r) { return fonts.row(r).dateRank; });
        break;
    case FontSortMode::category: {
        const std::array<int, 8> ranks = categoryRanks();
        sortRowsByKey(rows, 8, !ascending,
                      [&](int r) { return ranks[size_t(fonts.row(r).category)]; });
        break;
    }
    case FontSortMode::styleCount: { // ascending means most styles first
        // Keys run from 0 to the largest count, hence most + 1 of them. With most = 3 and
        // ascending on, a family of 3 styles gets slot 0 and one of 1 style gets slot 2. An empty
        // list has no families, and max_element must not be read then.
        const int most =
            styleCounts.empty() ? 0 : *std::max_element(styleCounts.begin(), styleCounts.end());
        sortRowsByKey(rows, most + 1, ascending,
                      [&](int r) { return styleCounts[size_t(fonts.row(r).family)]; });
        break;
    }
    }
}

std::vector<int> styleCountsOf(const PreparedFonts& fonts)
{
    // Indexed by family id and taken over the whole list, so filtering does not change a family's
    // style count.
    std::vector<int> counts(size_t(fonts.familyCount()), 0);
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        ++counts[size_t(fonts.row(i).family)];
    }
    return counts;
}

// The rows that pass, in input order. With a search, `tiers` receives the search tier of every
// row that passes. A long list is scanned in runs side by side.
std::vector<int> filterRows(const ActiveFilters& filters, std::vector<signed char>& tiers)
{
    const Criteria& c = filters.criteria;
    const PreparedFonts& fonts = filters.fonts;
    const qsizetype n = fonts.size();
    std::vector<int> rows;

    const bool anyActive = filters.language || filters.query || filters.weight ||
                           filters.category || c.favoritesOnly || c.activatedOnly || c.recentOnly ||
                           c.untaggedOnly;
    // With nothing to test, all rows pass in input order. `tiers` stays empty, which tells
    // orderBySearchTier() that there was no search.
    if (!anyActive) {
        rows.resize(size_t(n));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }

    // One mark per row, filled in only for the flags that are on. The others stay empty, so their
    // flag has to be tested before they are indexed.
    std::vector<char> favorite, activated, recent, tagged;
    if (c.favoritesOnly) {
        fonts.markRows(c.favoriteURLs, favorite);
    }
    if (c.activatedOnly) {
        fonts.markRows(c.activatedURLs, activated);
    }
    if (c.recentOnly) {
        fonts.markRows(c.recentURLs, recent);
    }
    if (c.untaggedOnly) {
        fonts.markRows(c.taggedURLs, tagged);
    }
    if (filters.query) {
        // Sized before the scan so that runs on different threads write to separate elements and
        // nothing is reallocated. Rows that fail keep 0, which is never read, because only passing
        // rows are sorted.
        tiers.assign(size_t(n), 0);
    }
    const auto scan = [&](qsizetype begin, qsizetype end, std::vector<int>& out) {
        std::optional<SearchMatcher> matcher = filters.makeMatcher();
        for (qsizetype i = begin; i < end; ++i) {
            const size_t k = size_t(i);
            // The order matters for the marks: `!c.favoritesOnly ||` comes before `favorite[k]`,
            // which is an empty vector when the flag is off.
            if (filters.passesLanguage(i) && (!matcher || matcher->matches(i)) &&
                filters.passesWeight(i) && filters.passesCategory(i) &&
                (!c.favoritesOnly || favorite[k]) && (!c.activatedOnly || activated[k]) &&
                (!c.recentOnly || recent[k]) && (!c.untaggedOnly || !tagged[k])) {
                out.push_back(int(i));
                if (matcher) {
                    tiers[k] = static_cast<signed char>(matcher->tier(i));
                }
            }
        }
    };
    constexpr qsizetype rowsForParallelScan = 8000;
    if (n < rowsForParallelScan) {
        scan(0, n, rows);
        return rows;
    }
    constexpr qsizetype runs = 4;
    // Rounded up so that no row is left over: 8001 rows give runs of 2001, and the last one is cut
    // off at n with 1998.
    const qsizetype runLength = (n + runs - 1) / runs;
    std::vector<std::vector<int>> parts(runs);
    tasks::parallelFor(runs, 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype run = begin; run < end; ++run) {
            scan(run * runLength, std::min(n, (run + 1) * runLength), parts[size_t(run)]);
        }
    });
    // Joined in the order of the runs, not in the order they finished, which restores the input
    // order that the stable sorts build on.
    for (const std::vector<int>& part : parts) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

// Moves the best search matches to the front, keeping the sorted order within each tier.
void orderBySearchTier(const std::vector<signed char>& tiers, std::vector<int>& rows)
{
    if (tiers.empty()) {
        return;
    }
    // The tiers 0 to 3 are the four keys. As the last sort, this one takes precedence over the
    // sort mode.
    sortRowsByKey(rows, 4, false, [&](int r) { return int(tiers[size_t(r)]); });
}

std::vector<int> allRows(qsizetype n)
{
    std::vector<int> rows(static_cast<size_t>(n));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// Copying a font raises the reference counts of its URL, texts and lists. Those counters lie
// scattered over the heap, and raising one is a locked instruction that waits for its cache miss
// before the next can start, so a long copy spends most of its time waiting on memory, one miss
// after another. Asking for the lines a few fonts ahead lets the misses overlap.
template <typename T> void prefetchShared(const QList<T>& list)
{
    // A list does not show its header, which usually sits right before its first element.
    if (!list.isEmpty()) {
        // The byte before the first element is taken to lie in the header's cache line. It is
        // never read, only named as a hint, so another layout costs speed and nothing else. The 1
        // asks for the line for writing, as the counter is about to be raised.
        __builtin_prefetch(reinterpret_cast<const char*>(list.constData()) - 1, 1);
    }
}
void prefetchShared(const QString& text)
{
    // The cast is needed because data_ptr() is not const; the text is not changed. A null header
    // means that the text has no counter of its own, as with an empty string or a literal.
    if (const void* header = const_cast<QString&>(text).data_ptr().d_ptr()) {
        __builtin_prefetch(header, 1);
    }
}
template <typename T> void prefetchShared(const SharedOptional<T>& value)
{
    if (const void* box = value.sharedBox()) {
        __builtin_prefetch(box, 1);
    }
}
void prefetchCounters(const Font& font)
{
    if (const void* url = const_cast<QUrl&>(font.fileURL).data_ptr()) {
        __builtin_prefetch(url, 1);
    }
    prefetchShared(font.familyName);
    prefetchShared(font.styleName);
    prefetchShared(font.postScriptName);
    prefetchShared(font.copyright);
    prefetchShared(font.designer);
    prefetchShared(font.manufacturer);
    prefetchShared(font.license);
    prefetchShared(font.trademark);
    prefetchShared(font.supportedLanguages);
    prefetchShared(font.variationAxes);
}
void prefetchRecord(const Font& font)
{
    const char* bytes = reinterpret_cast<const char*>(&font);
    // One request for each 64 bytes, the usual cache line, as a record can span several lines.
    // They are requested for reading, because the copy changes the shared counters and not the
    // record.
    for (size_t offset = 0; offset < sizeof(Font); offset += 64) {
        __builtin_prefetch(bytes + offset);
    }
}

QList<Font> fontsOfRows(const PreparedFonts& fonts, const std::vector<int>& rows)
{
    // The record is fetched two steps before its counters, which are read from it.
    constexpr size_t ahead = 8;
    const Font* records = fonts.fonts().constData();
    const size_t n = rows.size();
    QList<Font> list;
    // Room for all rows at once, so appending never moves the records already copied.
    list.reserve(qsizetype(n));
    for (size_t k = 0; k < n; ++k) {
        // At k = 0 this asks for the record of step 16. At k = 8 the counters of step 16 are
        // requested, and their addresses are read from that record, which should have arrived by
        // then. The bounds checks stop both near the end of the rows.
        if (k + 2 * ahead < n) {
            prefetchRecord(records[rows[k + 2 * ahead]]);
        }
        if (k + ahead < n) {
            prefetchCounters(records[rows[k + ahead]]);
        }
        list.append(records[rows[k]]);
    }
    return list;
}

} // namespace

int activeFilterCount(const Criteria& c)
{
    // Every chosen value counts, not every kind of filter: two weights and variableOnly make 3.
    // The search text is not counted.
    return int(c.weightFilters.size() + c.categoryFilters.size() + c.languageFilters.size()) +
           int(c.variableOnly) + int(c.favoritesOnly) + int(c.activatedOnly) + int(c.recentOnly) +
           int(c.untaggedOnly);
}

bool hasActiveFilters(const Criteria& c)
{
    // True exactly when activeFilterCount() is above zero, so a new filter has to be added to
    // both.
    return !c.weightFilters.isEmpty() || !c.categoryFilters.isEmpty() || c.variableOnly ||
           c.favoritesOnly || c.activatedOnly || c.recentOnly || c.untaggedOnly ||
           !c.languageFilters.isEmpty();
}

const QStringList& filterLanguageFacets()
{
    // counts() walks these by position with arrays of three and reserves three bits for them.
    // Another facet means changing those sizes and the bit layout there too.
    static const QStringList facets{QStringLiteral("Cyrillic"), QStringLiteral("Latin"),
                                    QStringLiteral("Greek")};
    return facets;
}

FontWeight weightBucket(FontWeight weight)
{
    // Thin joins light and semibold joins bold; every other weight is its own bucket. Filtering
    // and counting both go through here, which keeps a weight's count in line with what choosing
    // it shows.
    switch (weight) {
    case FontWeight::thin:
    case FontWeight::light:
        return FontWeight::light;
    case FontWeight::semibold:
    case FontWeight::bold:
        return FontWeight::bold;
    default:
        return weight;
    }
}

bool isVariable(const Font& font)
{
    // A list of axes that is present but empty does not make a font variable.
    return font.variationAxes.has_value() && !font.variationAxes->isEmpty();
}

bool fontMatchesLanguageFilter(const Font& font, const QSet<QString>& languages)
{
    // No chosen script means no restriction. Without this line any_of would find nothing in the
    // empty set and reject every font.
    if (languages.isEmpty()) {
        return true;
    }
    return std::any_of(font.supportedLanguages.begin(), font.supportedLanguages.end(),
                       [&](const QString& script) { return languages.contains(script); });
}

bool fontMatchesWeightFilter(const Font& font, bool testIsOn, const Criteria& criteria)
{
    // The caller says whether the test is on, because an empty weight set does not: it can also go
    // with variableOnly. The rule is that of ActiveFilters::passesWeight() and the two must agree.
    if (!testIsOn) {
        return true;
    }
    if (isVariable(font)) {
        return criteria.variableOnly;
    }
    return criteria.weightFilters.contains(weightBucket(font.weight));
}

std::vector<int> orderedRows(const PreparedFonts& fonts, const Criteria& criteria)
{
    const ActiveFilters filters(fonts, criteria);
    std::vector<signed char> tiers;
    std::vector<int> rows = filterRows(filters, tiers);
    // Style counts take a pass over the whole list, so they are made only for the mode that reads
    // them. A family with six styles still sorts as six when the filters leave two of them.
    if (!criteria.keepsInputOrder && criteria.sortMode == FontSortMode::styleCount) {
        sortRows(fonts, rows, criteria, styleCountsOf(fonts));
    } else {
        sortRows(fonts, rows, criteria, {});
    }
    // Has to come last: a stable sort makes its own key the main one and leaves the order from
    // sortRows() to decide within a tier.
    orderBySearchTier(tiers, rows);
    return rows;
}

QList<Font> apply(const QList<Font>& input, const Criteria& criteria)
{
    const auto prepared = PreparedFonts::make(input);
    return fontsOfRows(*prepared, orderedRows(*prepared, criteria));
}

QList<Font> sortFonts(const QList<Font>& filtered, const QList<Font>& input,
                      const Criteria& criteria)
{
    const auto prepared = PreparedFonts::make(filtered);
    std::vector<int> rows = allRows(prepared->size());
    std::vector<int> styleCounts;
    if (!criteria.keepsInputOrder && criteria.sortMode == FontSortMode::styleCount) {
        // Family ids of `filtered` mean nothing in `input`, so the styles are counted by name
        // there and then carried over to the ids. A family that `input` does not hold counts as 0.
        QHash<QString, int> table;
        for (const Font& font : input) {
            ++table[font.familyName];
        }
        styleCounts.assign(size_t(prepared->familyCount()), 0);
        for (qsizetype i = 0; i < prepared->size(); ++i) {
            styleCounts[size_t(prepared->row(i).family)] = table.value(filtered[i].familyName, 0);
        }
    }
    sortRows(*prepared, rows, criteria, styleCounts);
    if (const auto query = searchQuery(criteria.searchText)) {
        SearchMatcher matcher(*prepared, query->view());
        // Nothing is filtered here, so every row needs its tier, and fonts that do not match the
        // query at all end up in tier 3 with the weakest matches.
        std::vector<signed char> tiers(size_t(prepared->size()));
        for (int row : rows) {
            tiers[size_t(row)] = static_cast<signed char>(matcher.tier(row));
        }
        orderBySearchTier(tiers, rows);
    }
    return fontsOfRows(*prepared, rows);
}

QString nameSortKey(const Font& font)
{
    return font.familyName + u' ' + font.styleName;
}

// Gives one font the tier that SearchMatcher::tier() gives a prepared row, without stored answers.
// A change to the tiers has to be made in both. The later texts are built only if the family name
// does not decide.
int searchRank(const Font& font, const SearchText& query)
{
    const SearchText family(font.familyName);
    if (family.startsWith(query)) {
        return 0;
    }
    if (family.containsAtWordStart(query)) {
        return 1;
    }
    const SearchText style(font.styleName);
    if (style.startsWith(query) || style.containsAtWordStart(query) ||
        SearchText(font.postScriptName).containsAtWordStart(query)) {
        return 2;
    }
    return 3;
}

// Compares style names by their plain character order. presentWith() sorts by the rows'
// styleOrdinal instead of calling this.
bool groupMemberOrder(const Font& a, const Font& b)
{
    return Collation::ordinalCompare(a.styleName, b.styleName) < 0;
}

bool cardMemberOrder(const Font& a, const Font& b)
{
    // Lighter before heavier, upright before italic, then the style name in the locale's order.
    // presentWith() has the same rule in cardMemberLess, over the prepared ranks.
    if (a.weight != b.weight) {
        return a.weight < b.weight;
    }
    if (a.isItalic != b.isItalic) {
        return !a.isItalic;
    }
    return Collation::localizedCaseInsensitiveCompare(a.styleName, b.styleName) < 0;
}

// The groups of the last presentation, by family id; a family not shown has no members.
struct Presenter::Memo {
    struct Group {
        std::vector<int> members; // the family's rows, ascending
        bool hasTies = false;     // members that a member order does not separate
        std::vector<int> rows;    // the family's rows in list order (what ties depend on)
        FontGroup grouped;
        FontFamily card;
    };
    // Indexed by family id, so these belong to one PreparedFonts object and are thrown away when
    // another one comes.
    std::vector<Group> groups;
    // The families of the last presentation; the next one goes through them to empty those that
    // are no longer shown.
    std::vector<int> shown;
    // The rows behind `last`: the same rows again return it without any work.
    std::vector<int> lastRows;
    Presentation last;
};

Presenter::Presenter() = default;
// Defined down here because destroying the memo needs the full definition of Memo.
Presenter::~Presenter() = default;

namespace {

// Without a memo every family is built anew; with one, unchanged families are taken from it and
// the rest are stored. The rows must hold no duplicates, as each becomes one member of its family.
Presentation presentWith(const PreparedFonts& fonts, const std::vector<int>& rows,
                         Presenter::Memo* memo)
{
    // Families in the order of their first font; members gathered per family, in list order.
    std::vector<int> groupOfFamily(size_t(fonts.familyCount()), -1);
    std::vector<int> families;
    std::vector<int> groupSize;
    for (int row : rows) {
        int& group = groupOfFamily[size_t(fonts.row(row).family)];
        if (group < 0) {
            group = int(families.size());
            families.push_back(fonts.row(row).family);
            groupSize.push_back(0);
        }
        ++groupSize[size_t(group)];
    }
    // Rows 0, 1, 2 of families 5, 2, 5 give families {5, 2}, sizes {2, 1} and starts {0, 2, 3};
    // `members` becomes 0, 2, 1, with family 5 in its first two places.
    std::vector<int> groupStart(families.size() + 1, 0);
    std::partial_sum(groupSize.begin(), groupSize.end(), groupStart.begin() + 1);
    std::vector<int> members(rows.size());
    // A copy of the starts to move forward while filling; groupStart itself is needed unchanged
    // below to find each family's range.
    std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
    for (int row : rows) {
        members[size_t(fill[size_t(groupOfFamily[size_t(fonts.row(row).family)])]++)] = row;
    }

    const auto groupMemberLess = [&](int a, int b) {
        return fonts.row(a).styleOrdinal < fonts.row(b).styleOrdinal;
    };
    const auto cardMemberLess = [&](int a, int b) {
        const PreparedFonts::Row& x = fonts.row(a);
        const PreparedFonts::Row& y = fonts.row(b);
        if (x.weight != y.weight) {
            return x.weight < y.weight;
        }
        if (x.italic != y.italic) {
            return !x.italic;
        }
        return x.styleRank < y.styleRank;
    };
    const auto tied = [](const std::vector<int>& sorted, auto less) {
        // The list is already sorted, so a pair that the order does not separate must stand side
        // by side, and comparing neighbours finds it.
        return std::adjacent_find(sorted.begin(), sorted.end(),
                                  [&](int a, int b) { return !less(a, b); }) != sorted.end();
    };

    if (memo != nullptr) {
        // Resized before any thread starts, so that no slot moves under a running one. A new slot
        // has no members and never matches by accident, since every family here has at least one
        // row.
        memo->groups.resize(size_t(fonts.familyCount()));
    }
    std::vector<FontGroup> grouped(families.size());
    std::vector<FontFamily> cards(families.size());
    // Each family is built on its own (touching only its own slot of the memo), so that
    // families can be built side by side.
    const auto buildFamilies = [&](size_t first, size_t last) {
        std::vector<int> byStyle;
        std::vector<int> byCard;
        std::vector<int> ascending;
        for (size_t g = first; g < last; ++g) {
            const auto begin = members.begin() + groupStart[g];
            const auto end = members.begin() + groupStart[g + 1];
            Presenter::Memo::Group* remembered = nullptr;
            if (memo != nullptr) {
                // The member orders give one answer for one set of members, unless some
                // members tie: then their order in the list decides, and that must match too.
                remembered = &memo->groups[size_t(families[g])];
                ascending.assign(begin, end);
                std::sort(ascending.begin(), ascending.end());
                // If rows 9 and 4 were listed as 9, 4 and now come as 4, 9, the sorted sets are
                // equal and the family is reused. Had the two tied in either member order, the
                // list order would have to match as well.
                if (ascending == remembered->members &&
                    (!remembered->hasTies ||
                     std::equal(begin, end, remembered->rows.begin(), remembered->rows.end()))) {
                    grouped[g] = remembered->grouped;
                    cards[g] = remembered->card;
                    continue;
                }
            }
            const QString& name = fonts.fonts()[*begin].familyName;
            byStyle.assign(begin, end);
            // Stability is part of the result: tied members stay in list order, which is what
            // hasTies and the remembered rows depend on.
            std::stable_sort(byStyle.begin(), byStyle.end(), groupMemberLess);
            byCard.assign(begin, end);
            std::stable_sort(byCard.begin(), byCard.end(), cardMemberLess);
            // A family of one font, or one whose two orders agree, shares a single list.
            const QList<Font> styles = fontsOfRows(fonts, byStyle);
            grouped[g] = FontGroup{name, styles};
            // Sharing saves copying the records a second time, and the group and card then refer
            // to the same list storage.
            cards[g] = FontFamily{name, byCard == byStyle ? styles : fontsOfRows(fonts, byCard)};
            if (remembered != nullptr) {
                remembered->members = ascending;
                remembered->hasTies =
                    tied(byStyle, groupMemberLess) || tied(byCard, cardMemberLess);
                remembered->rows.assign(begin, end);
                remembered->grouped = grouped[g];
                remembered->card = cards[g];
            }
        }
    };

    // Copying font records is most of the work; a long list shares it out among threads: one
    // copies the flat list, the others build the families in runs.
    Presentation result;
    // Below this many rows everything is built on the calling thread.
    constexpr size_t rowsForParallelWork = 4000;
    if (rows.size() < rowsForParallelWork) {
        result.filtered = fontsOfRows(fonts, rows);
        buildFamilies(0, families.size());
    } else {
        constexpr qsizetype familyRuns = 3;
        // Rounded up: 7 families give runs of 3, 3 and 1. With fewer families than runs, the
        // limits below make the extra runs empty.
        const size_t runLength = (families.size() + familyRuns - 1) / familyRuns;
        tasks::parallelFor(familyRuns + 1, 1, [&](qsizetype begin, qsizetype end) {
            for (qsizetype slice = begin; slice < end; ++slice) {
                // Slice 0 is the flat list, so family run number r is slice r + 1. Each slice
                // writes to its own results and none waits for another.
                if (slice == 0) {
                    result.filtered = fontsOfRows(fonts, rows);
                } else {
                    const size_t first = std::min(families.size(), size_t(slice - 1) * runLength);
                    buildFamilies(first, std::min(families.size(), first + runLength));
                }
            }
        });
    }
    result.grouped.reserve(qsizetype(families.size()));
    result.cards.reserve(qsizetype(families.size()));
    for (size_t g = 0; g < families.size(); ++g) {
        result.grouped.append(std::move(grouped[g]));
        result.cards.append(std::move(cards[g]));
    }

    if (memo != nullptr) {
        // Keep exactly the groups of this presentation: they share their fonts with it.
        for (int family : memo->shown) {
            // A family without a row in this presentation still has -1. Emptying its slot lets go
            // of font copies that nothing on show needs.
            if (groupOfFamily[size_t(family)] < 0) {
                memo->groups[size_t(family)] = {};
            }
        }
        // The last use of `families`, which is why it can be moved from.
        memo->shown = std::move(families);
    }
    return result;
}

} // namespace

Presentation present(const PreparedFonts& fonts, const std::vector<int>& rows)
{
    return presentWith(fonts, rows, nullptr);
}

Presentation Presenter::present(const std::shared_ptr<const PreparedFonts>& fonts,
                                const std::vector<int>& rows)
{
    // Family ids and row numbers have a meaning only within one prepared list, so another pointer
    // discards all that was remembered. Keeping the pointer also keeps that list alive, so a new
    // one cannot turn up at the same address and be mistaken for it.
    if (fonts != m_fonts || !m_memo) {
        m_fonts = fonts;
        m_memo = std::make_unique<Memo>();
    } else if (rows == m_memo->lastRows) {
        return m_memo->last;
    }
    Presentation result = presentWith(*fonts, rows, m_memo.get());
    m_memo->lastRows = rows;
    // The copy shares its lists with the returned one, so remembering it does not copy the fonts
    // again.
    m_memo->last = result;
    return result;
}

QList<FontGroup> groupedFonts(const QList<Font>& ordered)
{
    const auto prepared = PreparedFonts::make(ordered);
    // allRows() keeps the given order, so families appear in the order of their first font in
    // `ordered`.
    return present(*prepared, allRows(prepared->size())).grouped;
}

QList<FontFamily> familyCards(const QList<Font>& ordered)
{
    const auto prepared = PreparedFonts::make(ordered);
    return present(*prepared, allRows(prepared->size())).cards;
}

Counts counts(const QList<Font>& input, const Criteria& criteria)
{
    return counts(*PreparedFonts::make(input), criteria);
}

Counts counts(const PreparedFonts& fonts, const Criteria& criteria)
{
    const ActiveFilters filters(fonts, criteria);
    std::optional<SearchMatcher> matcher = filters.makeMatcher();
    const Criteria& c = criteria;

    // The state counts test membership whatever their flags say.
    std::vector<char> favorite, activated, recent, tagged;
    // All four are marked whether or not their flags are on, because the state counts below index
    // them without looking at the flags.
    fonts.markRows(c.favoriteURLs, favorite);
    fonts.markRows(c.activatedURLs, activated);
    fonts.markRows(c.recentURLs, recent);
    fonts.markRows(c.taggedURLs, tagged);

    const QStringList& languageNames = filterLanguageFacets();
    std::array<quint64, 3> languageBits{};
    for (size_t s = 0; s < languageBits.size(); ++s) {
        languageBits[s] = fonts.languageBit(languageNames[qsizetype(s)]);
    }
    const QList<FontWeight>& weights = filterWeights();

    // Each family is counted once per value: one bit per value records that it has been.
    enum : unsigned {
        // The layout in one 32-bit word: languages 0 to 2, categories 3 to 10, weights 11 to 17,
        // then variable at 18 and on to total at 23. Each base depends on the number of values
        // before it.
        languageBase = 0,
        categoryBase = 3,
        weightBase = categoryBase + 8,
        variableBit = weightBase + 7,
        activeBit,
        favoriteBit,
        recentBit,
        untaggedBit,
        totalBit,
    };
    static_assert(totalBit < 32);
    std::vector<quint32> counted(size_t(fonts.familyCount()), 0);
    std::array<int, 3> language{};
    std::array<int, 8> category{};
    std::array<int, 7> weight{};
    Counts result;

    // Raises the counter the first time a family shows this value: a family with six bold fonts
    // adds 1 to bold. The results are therefore numbers of families, not of fonts.
    const auto count = [&](quint32& familyBits, unsigned bit, int& counter) {
        if ((familyBits & (1u << bit)) == 0) {
            familyBits |= 1u << bit;
            ++counter;
        }
    };

    for (qsizetype i = 0; i < fonts.size(); ++i) {
        // The search narrows every count, so a font that fails it needs no further tests.
        if (matcher && !matcher->matches(i)) {
            continue;
        }
        const size_t k = size_t(i);
        const PreparedFonts::Row& row = fonts.row(i);
        const bool L = filters.passesLanguage(i);
        const bool W = filters.passesWeight(i);
        const bool C = filters.passesCategory(i);
        const bool A = !c.activatedOnly || activated[k];
        const bool F = !c.favoritesOnly || favorite[k];
        const bool R = !c.recentOnly || recent[k];
        const bool U = !c.untaggedOnly || !tagged[k];
        quint32& bits = counted[size_t(row.family)];

        // Leaves out the language test itself. With Greek chosen, the number beside Latin still
        // tells how many families Latin would show under the other filters.
        if (W && C && A && F && R && U) {
            for (size_t s = 0; s < languageBits.size(); ++s) {
                const bool has =
                    languageBits[s] != 0
                        ? (row.languages & languageBits[s]) != 0
                        : row.manyLanguages && fonts.fonts()[i].supportedLanguages.contains(
                                                   languageNames[qsizetype(s)]);
                if (has) {
                    count(bits, languageBase + unsigned(s), language[s]);
                }
            }
        }
        if (L && W && A && F && R && U) {
            count(bits, categoryBase + unsigned(row.category), category[size_t(row.category)]);
        }
        if (L && C && A && F && R && U) {
            // Follows passesWeight(): a variable font counts as variable and under no weight,
            // since choosing its weight would not bring it up.
            if (row.variable) {
                count(bits, variableBit, result.variable);
            } else {
                const FontWeight bucket = weightBucket(row.weight);
                count(bits, weightBase + unsigned(bucket), weight[size_t(bucket)]);
            }
        }
        // Each state count below leaves out its own flag and keeps the others: with favoritesOnly
        // on, `active` counts only favourites, while `favorite` is the same as with the flag off.
        if (L && W && C) {
            if (F && R && U && activated[k]) {
                count(bits, activeBit, result.active);
            }
            if (A && R && U && favorite[k]) {
                count(bits, favoriteBit, result.favorite);
            }
            if (A && F && U && recent[k]) {
                count(bits, recentBit, result.recent);
            }
            if (A && F && R && !tagged[k]) {
                count(bits, untaggedBit, result.untagged);
            }
            if (A && F && R && U) {
                // Needs every filter to pass, so this is the number of families the filtered list
                // shows.
                count(bits, totalBit, result.total);
            }
        }
    }

    for (size_t s = 0; s < languageBits.size(); ++s) {
        // Languages and weights are entered even at zero, while a category without families is
        // left out, so a reader of the result must expect missing categories.
        result.language.insert(languageNames[qsizetype(s)], language[s]);
    }
    for (FontCategory cat : allFontCategories()) {
        if (category[size_t(cat)] > 0) {
            result.category.insert(cat, category[size_t(cat)]);
        }
    }
    for (FontWeight w : weights) {
        result.weight.insert(w, weight[size_t(w)]);
    }
    return result;
}

} // namespace vantyr::FontFilter
