#include "fonts/Font.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vantyr;

// Categories, weights and writing systems are stored as English words; the interface shows them
// in its own language and the stored form stays as it was.
class DisplayNames : public vantyr::testing::IsolatedTest {
protected:
    static void useLanguage(const char* language)
    {
        Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                       QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
    }
};

TEST_F(DisplayNames, FollowTheInterfaceLanguageAndKeepTheStoredForm)
{
    struct Case {
        QString shown;
        const char* english;
        const char* russian;
    };
    const auto cases = [] {
        return QList<Case>{
            {displayName(FontWeight::medium), "Medium", "Средний"},
            {displayName(FontWeight::bold), "Bold", "Жирный"},
            {displayName(FontCategory::sansSerif), "Sans Serif", "Без засечек"},
            {displayName(FontCategory::unknown), "Other", "Другие"},
            {writingSystemDisplayName(QStringLiteral("Latin")), "Latin", "Латиница"},
            {writingSystemDisplayName(QStringLiteral("Devanagari")), "Devanagari", "Деванагари"},
            {writingSystemDisplayName(QStringLiteral("Klingon")), "Klingon", "Klingon"},
        };
    };
    useLanguage("en");
    for (const Case& c : cases()) {
        EXPECT_EQ(c.shown, QString::fromUtf8(c.english));
    }
    useLanguage("ru");
    for (const Case& c : cases()) {
        EXPECT_EQ(c.shown, QString::fromUtf8(c.russian));
    }
    // "Medium" alone stays the card size's word; the stored forms do not change.
    EXPECT_NE(L("Medium"), displayName(FontWeight::medium));
    EXPECT_EQ(rawValue(FontWeight::medium), QStringLiteral("Medium"));
    EXPECT_EQ(rawValue(FontCategory::sansSerif), QStringLiteral("Sans Serif"));
    useLanguage("en");
}
