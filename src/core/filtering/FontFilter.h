#pragma once

#include "filtering/FontSortMode.h"
#include "filtering/SearchText.h"
#include "fonts/Font.h"
#include "fonts/FontFamily.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

// Turning the fonts of a sidebar selection into what the library shows: filtering, ordering,
// grouping into families and the per-value counts of the filter panel. Everything here is a pure
// function of its arguments and may run on any thread.
namespace vantyr::FontFilter {

class PreparedFonts;

// All filter, search and sort settings of one filtering.
struct Criteria {
    QSet<QString> languageFilters; // script names; a font must support one of them
    QString searchText;            // as typed
    QSet<FontWeight> weightFilters;
    QSet<FontCategory> categoryFilters;
    bool variableOnly = false;
    bool favoritesOnly = false;
    QSet<QUrl> favoriteURLs;
    bool activatedOnly = false;
    QSet<QUrl> activatedURLs;
    bool recentOnly = false;
    QList<QUrl> recentURLs; // most recent first; read as a set
    bool untaggedOnly = false;
    QSet<QUrl> taggedURLs;
    FontSortMode sortMode = FontSortMode::name;
    bool sortAscending = true;
    bool keepsInputOrder = false;

    bool operator==(const Criteria&) const = default;
};

// The numbers beside the filter panel's values: for each value, how many families the list
// would show with that value alone chosen in its facet and every other filter unchanged.
struct Counts {
    QHash<QString, int> language;
    QHash<FontCategory, int> category;
    QHash<FontWeight, int> weight;
    int variable = 0;
    int active = 0;
    int favorite = 0;
    int recent = 0;
    int untagged = 0;
    int total = 0;

    bool operator==(const Counts&) const = default;
};

// The family groups of the list view: a family name and its fonts.
struct FontGroup {
    QString family;
    QList<Font> fonts;

    bool operator==(const FontGroup&) const = default;
};

// The number of chosen filter values (each weight, category and script, and each flag that is
// on), shown on the toolbar; the search text does not count.
int activeFilterCount(const Criteria& criteria);
// Whether any filter is chosen; the search text and the sort settings do not count.
bool hasActiveFilters(const Criteria& criteria);

// The script names the filter panel counts: "Cyrillic", "Latin", "Greek".
const QStringList& filterLanguageFacets();

// Folds the seven weights onto the five the filter offers: thin counts as light and semibold
// as bold.
FontWeight weightBucket(FontWeight weight);
// A font with at least one variation axis.
bool isVariable(const Font& font);

bool fontMatchesLanguageFilter(const Font& font, const QSet<QString>& languages);
// The weight-or-variable test: a variable font passes when variableOnly is on, a static one when
// its weight bucket is chosen. `testIsOn` is whether any weight or variableOnly is chosen.
bool fontMatchesWeightFilter(const Font& font, bool testIsOn, const Criteria& criteria);

// The fonts of `input` that pass every active filter, in display order.
QList<Font> apply(const QList<Font>& input, const Criteria& criteria);
// The per-value family counts of `input` under `criteria`.
Counts counts(const QList<Font>& input, const Criteria& criteria);

// The ordering step of apply(): sorts `filtered` by the criteria's sort mode (unless it keeps
// the input order), then moves the best search matches to the front. `input` is the unfiltered
// list, from which the style-count order counts each family's fonts.
QList<Font> sortFonts(const QList<Font>& filtered, const QList<Font>& input,
                      const Criteria& criteria);

// "Family Style", the text the name order compares.
QString nameSortKey(const Font& font);

// The search tier of a font: 0 when the family name begins with the query, 1 when the query
// starts a word of the family name, 2 when the style name begins with it or the query starts a
// word of the style or PostScript name, 3 otherwise.
int searchRank(const Font& font, const SearchText& query);

// Member order of the list view's family groups: style names in plain code point order of their
// composed forms (case-sensitive).
bool groupMemberOrder(const Font& a, const Font& b);
// Member order of a family card: lighter first, upright before italic, then style names in the
// locale's case-insensitive order.
bool cardMemberOrder(const Font& a, const Font& b);

// The two family groupings of an ordered list: each family once, at the position of its first
// font, with its fonts in member order.
QList<FontGroup> groupedFonts(const QList<Font>& ordered);
QList<FontFamily> familyCards(const QList<Font>& ordered);

// --- The same work on fonts prepared once (see PreparedFonts), for large libraries.

// The rows of `fonts` that pass, in display order.
std::vector<int> orderedRows(const PreparedFonts& fonts, const Criteria& criteria);
Counts counts(const PreparedFonts& fonts, const Criteria& criteria);

// What the library shows for one filtering.
struct Presentation {
    QList<Font> filtered;
    QList<FontGroup> grouped;
    QList<FontFamily> cards;
};
Presentation present(const PreparedFonts& fonts, const std::vector<int>& rows);

// Builds the presentations of one filtering after another, reusing each family group of the
// previous one whose members did not change, so that a keystroke copies only the fonts of the
// families it changes. Used by one thread at a time.
class Presenter {
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    Presentation present(const std::shared_ptr<const PreparedFonts>& fonts,
                         const std::vector<int>& rows);

    struct Memo;

private:
    std::shared_ptr<const PreparedFonts> m_fonts;
    std::unique_ptr<Memo> m_memo;
};

} // namespace vantyr::FontFilter
