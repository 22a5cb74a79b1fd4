#include "filtering/SearchText.h"

#include <gtest/gtest.h>

using namespace vantyr::FontFilter;

namespace {

SearchText query(const char* text)
{
    const auto q = searchQuery(QString::fromUtf8(text));
    EXPECT_TRUE(q.has_value()) << text;
    return q.value_or(SearchText());
}

struct MatchCase {
    const char* text;
    const char* query;
    bool expected;
};

} // namespace

TEST(SearchQuery, TrimsSpacesAndTabsOnlyAndLowerCasesTheWhole)
{
    EXPECT_FALSE(searchQuery(u""));
    EXPECT_FALSE(searchQuery(u" \t  \t"));
    EXPECT_FALSE(searchQuery(u"\u00A0\u2003")); // no-break space and em space are spaces too

    EXPECT_EQ(*searchQuery(u"  Sans\t"), SearchText(u"sans"));
    EXPECT_EQ(*searchQuery(u"\u00A0Open Sans\u2003"), SearchText(u"open sans"));
    EXPECT_EQ(searchQuery(u"ПТ Сериф")->characterCount(), 8);

    // A line break stays part of the query, so it matches no ordinary name.
    const SearchText withBreak = *searchQuery(u"Sans\n");
    EXPECT_EQ(withBreak.characterCount(), 5);
    EXPECT_FALSE(matchesSubstring(u"Open Sans", withBreak));
}

TEST(SearchText, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(SearchText(u"Sans").characterCount(), 4);
    EXPECT_EQ(SearchText(u"E\u0301lan").characterCount(), 4); // E + combining acute is one
    EXPECT_EQ(SearchText(u"\U0001F1FA\U0001F1F8\U0001F1EC\U0001F1E7").characterCount(), 2);
    EXPECT_EQ(SearchText(u"a\r\nb").characterCount(), 3);
    EXPECT_EQ(SearchText(u"").characterCount(), 0);
}

TEST(SearchText, SubstringTest)
{
    const std::vector<MatchCase> cases{
        {"Open Sans", "sans", true},
        {"Open Sans", "open sans", true},
        {"OpenSans-Regular", "open sans", false}, // spaces are part of the query
        {"Open Sans", "ans", true},
        {"Roboto", "robotos", false},
        // Accents count, and both stored forms of an accented letter are the same letter.
        {"Élan", "e", false},
        {"Élan", "é", true},
        {"E\u0301lan", "é", true},
        {"Élan", "e\u0301", true},
        {"E\u0301LAN", "éla", true},
        // "e" + combining accent is one character, so a plain "e" does not match its first half.
        {"Cafe\u0301 Noir", "cafe ", false},
        {"Cafe\u0301 Noir", "café", true},
        // Whole characters only: two flags are two characters, not a flag made of their halves.
        {"Flags \U0001F1FA\U0001F1F8\U0001F1EC\U0001F1E7", "\U0001F1F8\U0001F1EC", false},
        {"Flags \U0001F1FA\U0001F1F8\U0001F1EC\U0001F1E7", "\U0001F1EC\U0001F1E7", true},
        {"ΣΟΦΙΑ Sans", "σοφ", true},
        {"Шрифт Ёлка", "ёлк", true},
        {"Шрифт Ёлка", "елк", false},
        {"ABC", "abcd", false},
    };
    for (const MatchCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const SearchText q = query(c.query);
        EXPECT_EQ(matchesSubstring(text, q), c.expected) << c.text << " / " << c.query;
        EXPECT_EQ(SearchText(text).contains(q), c.expected) << c.text << " / " << c.query;
    }
}

TEST(SearchText, PrefixTest)
{
    const std::vector<MatchCase> cases{
        {"Roboto", "ro", true},       {"Roboto Mono", "roboto m", true},
        {"Open Sans", "sans", false}, {"Ro", "rob", false},
        {"E\u0301cole", "éc", true},  {"École", "e", false},
        {"Élan", "é", true},          {"ÉCOLE", "éco", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchesPrefix(QString::fromUtf8(c.text), query(c.query)), c.expected)
            << c.text << " / " << c.query;
    }
}

TEST(SearchText, WordStartTest)
{
    const std::vector<MatchCase> cases{
        {"OpenSans-Bold", "sans", true}, // camel-case joint
        {"Open Sans", "sans", true},
        {"OpenSans-Bold", "ans", false},
        {"Open Sans", "ans", false},
        {"OpenSans-Bold", "bold", true}, // after "-"
        {"Sans (Bold)", "bold", true},   // after "("
        {"Sans(Bold)", "bold)", true},
        {"a_b", "b", true},
        {"a.b", "b", true},
        {"a+b", "b", true},
        {"a/b", "b", true},
        {"a)b", "b", true},
        {"a'b", "b", false}, // apostrophes do not separate words
        {"SANS", "sans", true},
        {"SANS", "ans", false}, // no word start inside a run of capitals
        {"Font123", "123", false},
        {"Font 123", "23", false}, // nor inside a run of digits
        {"2Font", "font", false},  // digits neither start nor end a word
        {"(Bold", "(b", true},     // position 0 starts a word whatever its character
        {"ÉcoleModerne", "moderne", true},
        {"Cafe\u0301Noir", "noir", true}, // the decomposed é still counts as lower case
        {"straßeNord", "nord", true},
        {"ПтСериф", "сериф", true},
        {"Sans Sans", "sans", true},
        {"Mirror", "ro", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchesWordStart(QString::fromUtf8(c.text), query(c.query)), c.expected)
            << c.text << " / " << c.query;
    }
}

TEST(SearchText, EmptyQueryMatchesEverything)
{
    const SearchText empty;
    EXPECT_TRUE(matchesSubstring(u"", empty));
    EXPECT_TRUE(matchesPrefix(u"Sans", empty));
    EXPECT_TRUE(matchesWordStart(u"", empty));
}
