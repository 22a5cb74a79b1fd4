/*
 * Checks how a variable font's axes are labelled and how their values are written. The fixture
 * pins the app language to English, because the label of a known tag follows the language and not
 * the name the font gives.
 */
#include "text/VariationAxisLabels.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <gtest/gtest.h>

using namespace vantyr;

class VariationAxisLabelsTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Stored before the manager is reset, so that a language left by an earlier test does not
        // carry over.
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
    }
};

TEST_F(VariationAxisLabelsTest, LabelsByTagNameAndLength)
{
    struct Case {
        QString tag, name, full, shortLabel;
    };
    // A known tag beats the font's name, and tags match exactly: "WGHT" and "wght " are unknown.
    // An unknown tag takes the name, or itself if that is empty; the short label keeps ten
    // characters, while eleven fall back to the tag.
    const Case cases[] = {
        {"wght", "Graisse", "Weight", "Weight"},
        {"opsz", "", "Optical Size", "Optical"},
        {"GRAD", "Grade", "Grade", "Grade"},
        {"GRAD", "", "GRAD", "GRAD"},
        {"XTRA", "Parametric Counter Width", "Parametric Counter Width", "XTRA"},
        {"XOPQ", "0123456789", "0123456789", "0123456789"},
        {"XOPQ", "01234567890", "01234567890", "XOPQ"},
        {"WGHT", "Heavy", "Heavy", "Heavy"},
        {"wght ", "", "wght ", "wght "},
        // Ten user-perceived characters, more UTF-16 units.
        {"EMOJ",
         QString::fromUtf8(
             "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
         QString::fromUtf8(
             "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
         QString::fromUtf8(
             "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VariationAxisLabels::displayName(c.tag, c.name), c.full) << qPrintable(c.tag);
        EXPECT_EQ(VariationAxisLabels::shortDisplayName(c.tag, c.name), c.shortLabel)
            << qPrintable(c.tag);
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    EXPECT_EQ(VariationAxisLabels::displayName("wght", "Graisse"), QStringLiteral("Насыщенность"));
}

TEST_F(VariationAxisLabelsTest, ValuePrecisionFollowsTheRange)
{
    struct Case {
        double value, min, max;
        const char* expected;
    };
    // A range up to 5 wide, even zero, gives two decimals (-15 to -10 does); 5.01 gives none.
    const Case cases[] = {
        {400.6, 100, 900, "401"}, {0.5, 0, 1, "0.50"}, {-12.345, -15, -10, "-12.35"},
        {3, 0, 5.01, "3"},        {7, 7, 7, "7.00"},   {1234567, 0, 2000000, "1234567"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VariationAxisLabels::formattedValue(c.value, c.min, c.max), c.expected);
    }
}
