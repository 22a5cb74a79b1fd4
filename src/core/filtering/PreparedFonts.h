#pragma once

#include "filtering/SearchText.h"
#include "fonts/Font.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <vector>

namespace vantyr::FontFilter {

// Remembers the per-name work (search forms of family and style names, collation keys) across
// font lists, so that preparing the fonts of another sidebar selection, or the same library after
// a rescan, costs a hash lookup per name instead of Unicode and collation work. Safe to share
// between threads.
class KeyCache {
public:
    KeyCache();
    ~KeyCache();
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    // Entries kept at most; past this the cache starts over.
    static constexpr qsizetype maximumEntries = 500'000;

    // Makes the sort keys and the search texts of the family and style names of `fonts` now, so
    // that a list of the same names prepared later finds them made. Safe from any thread.
    void warm(const QList<Font>& fonts);

private:
    friend class PreparedFonts;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A font list with everything filtering, sorting and grouping need worked out once: dense ids
// of the family names, search forms of the three names, the rank of every name in the orders
// the library sorts by, and compact copies of the fields the filters test. A keystroke then
// touches no string but the search forms, and no sort compares strings.
//
// Immutable once made, so one instance can be read by several threads.
class PreparedFonts {
public:
    struct Row {
        int family = 0;        // dense id of the exact family name
        int style = 0;         // dense id of the exact style name
        int nameRank = 0;      // position of "Family Style" in the locale's case-insensitive order
        int styleRank = 0;     // position of the style name in that order
        int styleOrdinal = 0;  // position of the style name in code point order
        quint64 languages = 0; // one bit per script name (see languageBit)
        int dateRank = 0;      // position of the modification date, oldest (or unknown) first
        FontWeight weight = FontWeight::regular;
        FontCategory category = FontCategory::unknown;
        bool italic = false;
        bool variable = false;
        bool manyLanguages = false; // more script names than bits: test the font itself
    };

    static std::shared_ptr<const PreparedFonts> make(const QList<Font>& fonts,
                                                     KeyCache* cache = nullptr);

    // The preparation of `fonts`, a list that holds the faces of `from`'s list in the same order
    // and differs from it in their categories at most (the same faces arranged into families
    // again): `from`'s rows with the new categories.
    static std::shared_ptr<const PreparedFonts> recategorized(const PreparedFonts& from,
                                                              const QList<Font>& fonts);

    const QList<Font>& fonts() const { return m_fonts; }
    qsizetype size() const { return qsizetype(m_rows.size()); }
    // Whether this was made from exactly this list (the same shared data, so nothing changed).
    bool isPreparedFrom(const QList<Font>& fonts) const;

    const Row& row(qsizetype index) const { return m_rows[size_t(index)]; }
    int familyCount() const { return int(m_familyTexts.count()); }
    // One more than the highest nameRank (ranks are shared with other lists of the same cache).
    int nameRankCount() const { return m_nameRankCount; }
    int styleCount() const { return int(m_styleTexts.count()); }
    SearchTextView familyText(int family) const { return m_familyTexts.view(size_t(family)); }
    SearchTextView styleText(int style) const { return m_styleTexts.view(size_t(style)); }
    SearchTextView postScriptText(qsizetype index) const
    {
        return m_postScriptTexts.view(size_t(index));
    }

    // The bit of a script name in Row::languages; 0 when no font names it or it has no bit.
    quint64 languageBit(const QString& script) const;

    // Sets marks[row] to 1 for every row whose file URL is among `urls` (0 elsewhere).
    void markRows(const QSet<QUrl>& urls, std::vector<char>& marks) const;
    void markRows(const QList<QUrl>& urls, std::vector<char>& marks) const;

private:
    PreparedFonts() = default;
    // `cacheMutex`, when given, guards `cache`.
    void build(KeyCache& cache, std::mutex* cacheMutex);
    void buildURLIndex() const;
    template <typename Container>
    void markRowsOf(const Container& urls, std::vector<char>& marks) const;

    // Search texts laid end to end, so that a search walks memory in order.
    class TextBlock {
    public:
        void reserve(size_t texts, size_t units);
        void append(const SearchText& text);
        size_t count() const { return m_characters.size(); }
        SearchTextView view(size_t i) const
        {
            const size_t start = m_starts[i];
            return {m_units.data() + start, m_marks.data() + start + i,
                    qsizetype(m_starts[i + 1] - start), m_characters[i]};
        }

    private:
        std::vector<char16_t> m_units;
        std::vector<char> m_marks; // each text's marks and its end mark
        std::vector<size_t> m_starts{0};
        std::vector<qsizetype> m_characters;
    };

    QList<Font> m_fonts;
    std::vector<Row> m_rows;
    TextBlock m_familyTexts;
    TextBlock m_styleTexts;
    TextBlock m_postScriptTexts;
    QHash<QString, quint64> m_languageBits;
    int m_nameRankCount = 0;

    // Built on first use: most filterings never look a URL up.
    mutable std::once_flag m_urlIndexOnce;
    mutable QHash<QUrl, int> m_firstRowOfURL;
    mutable std::vector<int> m_nextRowOfURL;
};

} // namespace vantyr::FontFilter
