/*
 * Checks how names are ordered for display and how they are compared by code point. Localized
 * comparisons depend on Qt's process-wide default locale, so those tests set it before comparing,
 * and the fixture restores it in teardown. The ordinal test sets no locale and uses no fixture.
 * Results are read by sign: negative means the first name sorts earlier, and zero means a tie.
 */
#include "filtering/Collation.h"
#include "filtering/FontFilter.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

// Pins the default locale for one test and puts the previous one back.
class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(m_saved); }
    void useLocale(const QLocale& locale) { QLocale::setDefault(locale); }

private:
    // A default-constructed QLocale takes the default in force at that moment. The fixture is
    // built before the test body runs, so this holds the locale from before useLocale.
    QLocale m_saved;
};

// Strictly before: a tie gives false, so equal names fail in both directions.
bool before(const char* a, const char* b)
{
    return Collation::localizedCaseInsensitiveCompare(QString::fromUtf8(a), QString::fromUtf8(b)) <
           0;
}

} // namespace

// These fail on a Qt without ICU collation (its fallback compares code points), which would
// sort accented names after "Z" and Cyrillic "Ё" after "Я".
TEST_F(LocaleTest, CaseInsensitiveCompareIsLocaleAware)
{
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Collation::localizedCaseInsensitiveCompare(u"Inter Bold", u"INTER bold"), 0);
    EXPECT_TRUE(before("apple", "Banana"));
    EXPECT_TRUE(before("Éclair", "Zebra"));
    EXPECT_TRUE(before("e", "é")); // accents still count
    EXPECT_TRUE(before("Inter Bold", "Inter Display Bold"));
    EXPECT_TRUE(before("display", "Text"));

    useLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Ё sorts with Е at first, so the second letters decide: ж comes before л.
    EXPECT_TRUE(before("Ежик", "Ёлка"));
    EXPECT_TRUE(before("Ёлка", "Жук"));
    EXPECT_TRUE(before("ёлка", "Яблоко"));
    EXPECT_EQ(Collation::localizedCaseInsensitiveCompare(u"ЁЛКА", u"ёлка"), 0);
}

TEST_F(LocaleTest, CLocaleOrdersLikeEnglish)
{
    useLocale(QLocale::c());
    EXPECT_TRUE(before("Éclair", "Zebra"));
    EXPECT_EQ(Collation::localizedCaseInsensitiveCompare(u"abc", u"ABC"), 0);
}

TEST_F(LocaleTest, CategoryNamesInCaseInsensitiveOrder)
{
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList names;
    for (FontCategory category : allFontCategories()) {
        names.append(rawValue(category));
    }
    // The sort needs a strict order, hence "less than zero" and not "at most zero".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return Collation::localizedCaseInsensitiveCompare(a, b) < 0;
    });
    EXPECT_EQ(names, QStringList({"Display", "Monospace", "Other", "Sans Serif", "Script", "Serif",
                                  "Slab Serif", "Symbols"}));
}

TEST_F(LocaleTest, StandardCompareReadsNumbersAndNeverTies)
{
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Digit runs compare as numbers, 9 < 10; character by character, "1" would put Font 10 first.
    EXPECT_LT(Collation::localizedStandardCompare(u"Font 9", u"Font 10"), 0);
    EXPECT_LT(Collation::localizedStandardCompare(u"abel", u"Abril Fatface"), 0);
    EXPECT_LT(Collation::localizedStandardCompare(u"Écran", u"Zilla Slab"), 0);
    EXPECT_NE(Collation::localizedStandardCompare(u"Abc", u"abc"), 0);
    // Swapping the arguments must flip the sign and keep the magnitude, since the values
    // themselves are compared.
    EXPECT_EQ(Collation::localizedStandardCompare(u"Abc", u"abc"),
              -Collation::localizedStandardCompare(u"abc", u"Abc"));
    EXPECT_EQ(Collation::localizedStandardCompare(u"Abc", u"Abc"), 0);
}

TEST(Collation, OrdinalCompareUsesComposedCodePoints)
{
    EXPECT_LT(Collation::ordinalCompare(u"Bold", u"Italic"), 0);
    EXPECT_LT(Collation::ordinalCompare(u"Regular", u"bold"), 0); // capitals first
    EXPECT_LT(Collation::ordinalCompare(u"Bold", u"Bold Italic"), 0);
    // E followed by a combining acute composes to U+00C9, so both spellings tie.
    EXPECT_EQ(Collation::ordinalCompare(u"E\u0301", u"\u00C9"), 0);
    // A character beyond the BMP sorts after U+FFxx, as its code point does.
    EXPECT_LT(Collation::ordinalCompare(u"\uFF21", u"\U0001D400"), 0);

    EXPECT_TRUE(Collation::canonicallyEqual(u"Cafe\u0301", u"Caf\u00E9"));
    EXPECT_FALSE(Collation::canonicallyEqual(u"Cafe", u"Caf\u00E9"));
}
