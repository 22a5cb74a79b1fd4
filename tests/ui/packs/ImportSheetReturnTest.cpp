// Return in the import sheets, in the program's own style: on a chip the keyboard reached it
// toggles the chip, on Cancel it cancels, and anywhere else outside the new-tag field it imports.
#include "PacksTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class ImportSheetReturnTest : public PacksTest {
protected:
    void SetUp() override
    {
        PacksTest::SetUp();
        // The style presses a focused button on Return, as the desktops do.
        Theme::apply();
    }

    // The open sheet for `file`, active, with the keyboard where it opens.
    ImportFontView* openActive(const QString& file)
    {
        ImportFontView* sheet = openImport({copyOf(file)});
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_TRUE(activateWindow(sheet->windowHandle()));
        return sheet;
    }

    static StyledButton* chip(ImportContent* content, const QUuid& tagID)
    {
        for (auto* c : content->tagChooser()->findChildren<StyledButton*>("tagChip")) {
            if (c->property("tagID").toUuid() == tagID) {
                return c;
            }
        }
        return nullptr;
    }

    static std::string focusName()
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("(none)");
    }
};

} // namespace

TEST_F(ImportSheetReturnTest, ReturnTogglesAReachedChipCancelsOnCancelAndImportsElsewhere)
{
    FontLibraryViewModel& m = model();
    const QUuid branding = m.createTag(QStringLiteral("branding"))->id;
    m.createTag(QStringLiteral("posters"));

    // The fresh sheet: Return imports at once, with no tag.
    ImportFontView* fresh = openActive(QStringLiteral("DejaVuSerif.ttf"));
    EXPECT_NE(QApplication::focusWidget(), fresh->content()->newTagEdit());
    press(Qt::Key_Return);
    EXPECT_EQ(fresh->result(), QDialog::Accepted);
    EXPECT_FALSE(fresh->isVisible());
    ASSERT_TRUE(importDone());
    ASSERT_EQ(m.activatedFonts().size(), 1);
    for (const Tag& tag : m.tags()) {
        EXPECT_TRUE(tag.fontURLs.isEmpty()) << qPrintable(tag.name);
    }

    // Tab to a chip: Return toggles it, ringed, and the sheet stays. Tab to Cancel: Return
    // cancels, with nothing imported.
    ImportFontView* cancelled = openActive(QStringLiteral("DejaVuSans.ttf"));
    ImportContent* content = cancelled->content();
    StyledButton* brandingChip = chip(content, branding);
    ASSERT_NE(brandingChip, nullptr);
    ASSERT_TRUE(tabTo(cancelled, brandingChip, 10)) << focusName();
    EXPECT_TRUE(AppStyle::showsFocusRing(brandingChip));
    for (const bool chosen : {true, false, true}) {
        press(Qt::Key_Return);
        EXPECT_EQ(content->selectedTagIds().contains(branding), chosen);
        EXPECT_EQ(brandingChip->isChecked(), chosen);
        EXPECT_TRUE(cancelled->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), brandingChip);
    }
    ASSERT_TRUE(tabTo(cancelled, content->cancelButton(), 10)) << focusName();
    press(Qt::Key_Return);
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    EXPECT_FALSE(cancelled->isVisible());
    settleBackgroundWork();
    EXPECT_EQ(m.activatedFonts().size(), 1);
    EXPECT_TRUE(m.tags().first().fontURLs.isEmpty());

    // A chip chosen by the keyboard, then a click on the sheet's blank margin: Return imports
    // with the chosen tag.
    ImportFontView* tagged = openActive(QStringLiteral("DejaVuSansMono.ttf"));
    content = tagged->content();
    brandingChip = chip(content, branding);
    ASSERT_TRUE(tabTo(tagged, brandingChip, 10)) << focusName();
    press(Qt::Key_Space);
    EXPECT_EQ(content->selectedTagIds(), QSet<QUuid>{branding});
    clickThroughWindow(content, QPoint(8, 8));
    EXPECT_EQ(QApplication::focusWidget(), content) << focusName();
    press(Qt::Key_Return);
    EXPECT_EQ(tagged->result(), QDialog::Accepted);
    ASSERT_TRUE(importDone());
    EXPECT_EQ(m.activatedFonts().size(), 2);
    ASSERT_TRUE(waitFor([&] { return m.tags().first().fontURLs.size() == 1; }));
    EXPECT_TRUE(m.tags().last().fontURLs.isEmpty());
}

// Pictures of the sheet with the keyboard on a chip, chosen with Return, in both languages.
TEST_F(ImportSheetReturnTest, ScreenshotsOfAChipChosenWithReturn)
{
    FontLibraryViewModel& m = model();
    const QUuid branding = m.createTag(QStringLiteral("branding"))->id;
    m.createTag(QStringLiteral("posters"));
    int n = 0;
    for (const char* language : {"en", "ru"}) {
        useLanguage(language);
        const QString file = QStringLiteral("DejaVuSans.ttf");
        ImportFontView* sheet = openImport({copyOf(file, QString::number(n++) + file)});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        ASSERT_TRUE(activateWindow(sheet->windowHandle()));
        StyledButton* brandingChip = chip(sheet->content(), branding);
        ASSERT_TRUE(tabTo(sheet, brandingChip, 10)) << focusName();
        press(Qt::Key_Return);
        ASSERT_TRUE(brandingChip->isChecked());
        flushBeforeGrab();
        saveScreenshot(
            sheet->grab().toImage(),
            QStringLiteral("keyboard-import-chip-return-%1").arg(QLatin1String(language)));
        sheet->reject();
    }
}
