// A screen reader hears Settings' language box by its label, "App Language", and its choice as
// its value, as it hears every other control: not by the language it shows.
#include "SettingsTestSupport.h"

#include "ui/settings/GeneralSettingsContent.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <gtest/gtest.h>

using namespace vantyr;

class LanguageBoxNameTest : public SettingsTest {};

TEST_F(LanguageBoxNameTest, TheLanguageBoxIsNamedByItsLabelWithItsChoiceAsItsValue)
{
    struct Case {
        const char* language;
        QString name;
        QString value;
    };
    const Case cases[] = {
        {"en", QStringLiteral("App Language"), QStringLiteral("English")},
        {"ru", QStringLiteral("Язык приложения"), QStringLiteral("Русский")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        GeneralSettingsContent general;
        general.show();
        QComboBox* box = general.languagePicker();
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->role(), QAccessible::ComboBox);
        EXPECT_EQ(heard->text(QAccessible::Name), c.name);
        EXPECT_EQ(heard->text(QAccessible::Value), c.value);
        // Its choices stay a list under it, which a screen reader reads when it opens.
        ASSERT_EQ(heard->childCount(), 1);
        EXPECT_EQ(heard->child(0)->object(), static_cast<QObject*>(box->view()));
        ASSERT_TRUE(heard->actionInterface());
        EXPECT_TRUE(heard->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
    }
}
