#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantyr::FontFilter {

// The characters after which a new word begins: space, "-", "_", ".", "+", "(", ")" and "/".
constexpr std::array<char16_t, 8> wordSeparators{u' ', u'-', u'_', u'.', u'+', u'(', u')', u'/'};

// Where a search text keeps its form and marks; the tests work on this, so that the texts of a
// prepared font list can sit end to end in one block of memory.
struct SearchTextView {
    enum Mark : char { characterStart = 1, wordStart = 2 };

    const char16_t* units = nullptr; // the folded form
    const char* marks = nullptr;     // one per unit, plus one for the end
    qsizetype length = 0;            // units
    qsizetype characterCount = 0;

    // The query occurs somewhere, as whole characters.
    bool contains(const SearchTextView& query) const;
    // The text begins with the query.
    bool startsWith(const SearchTextView& query) const;
    // The query occurs at a word start: the first character, the character after a word
    // separator, or an upper-case letter right after a lower-case one ("Open|Sans").
    bool containsAtWordStart(const SearchTextView& query) const;
};

// A text as the search tests see it. The text is split into user-perceived characters
// (grapheme clusters); each is lower-cased on its own and brought to its canonical decomposed
// form, so that comparing two such forms is comparing the characters under canonical
// equivalence. The forms are laid end to end in one string, with a mark on every code unit where
// a character starts and where a word starts, so a search is one substring scan plus a check of
// the marks at the places it finds.
//
// Built once per name and kept (see PreparedFonts), so a keystroke costs no Unicode work per
// font.
class SearchText {
public:
    SearchText() { m_marks.append(char(SearchTextView::characterStart)); }
    explicit SearchText(QStringView text);

    // The number of user-perceived characters.
    qsizetype characterCount() const { return m_characterCount; }
    bool isEmpty() const { return m_characterCount == 0; }
    const QString& folded() const { return m_folded; }
    const QByteArray& marks() const { return m_marks; }
    SearchTextView view() const
    {
        return {reinterpret_cast<const char16_t*>(m_folded.constData()), m_marks.constData(),
                m_folded.size(), m_characterCount};
    }

    bool contains(const SearchText& query) const { return view().contains(query.view()); }
    bool startsWith(const SearchText& query) const { return view().startsWith(query.view()); }
    bool containsAtWordStart(const SearchText& query) const
    {
        return view().containsAtWordStart(query.view());
    }

    bool operator==(const SearchText& other) const
    {
        return m_folded == other.m_folded && m_marks == other.m_marks;
    }

private:
    void buildAscii(QStringView text);
    void buildGeneral(QStringView text);

    QString m_folded;
    QByteArray m_marks; // one per code unit of m_folded, plus one for the end
    qsizetype m_characterCount = 0;
};

// The query of a search text: trimmed of spaces (Unicode space separators) and tabs at both
// ends, lower-cased as a whole, and absent when nothing is left. Line breaks are not trimmed.
std::optional<SearchText> searchQuery(QStringView searchText);

// The three tests on a plain text, for callers without a prepared SearchText.
bool matchesSubstring(QStringView text, const SearchText& query);
bool matchesPrefix(QStringView text, const SearchText& query);
bool matchesWordStart(QStringView text, const SearchText& query);

} // namespace vantyr::FontFilter
