/*
 * Folds texts into a form that can be compared unit by unit, and looks for one folded text inside
 * another. The constructor sends pure ASCII to a fast builder and anything else through grapheme
 * splitting; both leave the same layout, a mark for each folded unit and a closing character mark.
 * A query is trimmed and lower-cased by searchQuery and then folded like a name. The searches
 * compare units first and marks second, so a hit that cuts a character in two is refused.
 */
#include "filtering/SearchText.h"

#include <QChar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>

namespace vantyr::FontFilter {

namespace {

bool isWordSeparator(char16_t c)
{
    return std::find(wordSeparators.begin(), wordSeparators.end(), c) != wordSeparators.end();
}

bool isSearchWhitespace(char16_t c)
{
    // Tab is a control character to Unicode, not a space separator, so it needs its own test.
    return c == u'\t' || QChar::category(char32_t(c)) == QChar::Separator_Space;
}

bool isAsciiLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}
bool isAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

} // namespace

SearchText::SearchText(QStringView text)
{
    // An empty text passes this test too and ends up with just the closing mark.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        buildAscii(text);
    } else {
        buildGeneral(text);
    }
}

// Plain ASCII needs no boundary finder and no normalization: every code unit is a character of
// its own except a line feed after a carriage return, which joins it.
void SearchText::buildAscii(QStringView text)
{
    const qsizetype n = text.size();
    m_folded.resize(n);
    // The extra mark lets charactersAlign look one place past a match that reaches the end of the
    // text.
    m_marks.resize(n + 1);
    char16_t* out = reinterpret_cast<char16_t*>(m_folded.data());
    char* marks = m_marks.data();
    char16_t previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        out[i] = isAsciiUpper(c) ? char16_t(c + (u'a' - u'A')) : c;
        if (i > 0 && c == u'\n' && previous == u'\r') {
            marks[i] = 0;
        } else {
            char mark = SearchTextView::characterStart;
            // Case is judged on the original units, since folding would hide the step from "n" to
            // "S" in "OpenSans".
            if (i == 0 || isWordSeparator(previous) ||
                (isAsciiLower(previous) && isAsciiUpper(c))) {
                mark |= SearchTextView::wordStart;
            }
            marks[i] = mark;
            ++m_characterCount;
        }
        previous = c;
    }
    marks[n] = SearchTextView::characterStart;
}

void SearchText::buildGeneral(QStringView text)
{
    // Only an estimate: decomposition can lengthen the text, as the single unit "é" becomes "e"
    // and a combining accent.
    m_folded.reserve(text.size());
    m_marks.reserve(text.size() + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    bool previousIsSeparator = false;
    bool previousIsLower = false;
    // At the end toNextBoundary returns -1, which fails the test and stops the loop.
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        const QStringView character = text.sliced(start, end - start);
        const char32_t first =
            character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
                ? QChar::surrogateToUcs4(character[0], character[1])
                : char32_t(character[0].unicode());
        const bool isUpper = QChar::isUpper(first);

        char mark = SearchTextView::characterStart;
        if (start == 0 || previousIsSeparator || (previousIsLower && isUpper)) {
            mark |= SearchTextView::wordStart;
        }
        const QString form =
            character.toString().toLower().normalized(QString::NormalizationForm_D);
        m_folded.append(form);
        m_marks.append(mark);
        // An "é" inside a word yields two units marked 1 and 0, so marks and units stay in step.
        m_marks.append(form.size() - 1, '\0');
        ++m_characterCount;

        // A separator that carries a combining mark is a longer cluster, so no word starts after
        // it.
        previousIsSeparator = character.size() == 1 && isWordSeparator(character[0].unicode());
        previousIsLower = QChar::isLower(first);
        start = end;
    }
    m_marks.append(char(SearchTextView::characterStart));
}

namespace {

// The query's characters line up with whole characters of the text at `pos`: a character starts
// in the text exactly where one starts in the query, and one starts right after the match.
bool charactersAlign(const SearchTextView& text, qsizetype pos, const SearchTextView& query)
{
    const char* marks = text.marks + pos;
    // The last round compares the query's closing mark: query "e" equals the first unit of "é",
    // but no character starts after that unit, so the match fails. Word marks are left out,
    // because the query's first character has one wherever the match lies.
    for (qsizetype k = 0; k <= query.length; ++k) {
        if (((marks[k] ^ query.marks[k]) & SearchTextView::characterStart) != 0) {
            return false;
        }
    }
    return true;
}

// Names are short, so a plain scan for the first unit beats a general substring search.
template <bool atWordStartOnly>
bool findQuery(const SearchTextView& text, const SearchTextView& query)
{
    // Must come first: with no units, units[0] and length - 1 below would be out of range.
    if (query.characterCount == 0) {
        return true;
    }
    if (text.characterCount < query.characterCount || text.length < query.length) {
        return false;
    }
    const char16_t first = query.units[0];
    const char wanted =
        atWordStartOnly ? SearchTextView::wordStart : SearchTextView::characterStart;
    const size_t restBytes = size_t(query.length - 1) * sizeof(char16_t);
    const qsizetype last = text.length - query.length;
    for (qsizetype pos = 0; pos <= last; ++pos) {
        if (text.units[pos] == first && (text.marks[pos] & wanted) != 0 &&
            std::memcmp(text.units + pos + 1, query.units + 1, restBytes) == 0 &&
            charactersAlign(text, pos, query)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool SearchTextView::contains(const SearchTextView& query) const
{
    return findQuery<false>(*this, query);
}

bool SearchTextView::containsAtWordStart(const SearchTextView& query) const
{
    return findQuery<true>(*this, query);
}

bool SearchTextView::startsWith(const SearchTextView& query) const
{
    // The length test keeps memcmp inside the text.
    if (characterCount < query.characterCount || length < query.length) {
        return false;
    }
    return std::memcmp(units, query.units, size_t(query.length) * sizeof(char16_t)) == 0 &&
           charactersAlign(*this, 0, query);
}

std::optional<SearchText> searchQuery(QStringView searchText)
{
    qsizetype begin = 0;
    qsizetype end = searchText.size();
    while (begin < end && isSearchWhitespace(searchText[begin].unicode())) {
        ++begin;
    }
    while (end > begin && isSearchWhitespace(searchText[end - 1].unicode())) {
        --end;
    }
    if (begin == end) {
        return std::nullopt;
    }
    // Lower-casing before the marks are set makes "OpenSans" and "opensans" equal queries, word
    // marks included.
    return SearchText(searchText.sliced(begin, end - begin).toString().toLower());
}

bool matchesSubstring(QStringView text, const SearchText& query)
{
    return SearchText(text).contains(query);
}

bool matchesPrefix(QStringView text, const SearchText& query)
{
    return SearchText(text).startsWith(query);
}

bool matchesWordStart(QStringView text, const SearchText& query)
{
    return SearchText(text).containsAtWordStart(query);
}

} // namespace vantyr::FontFilter
