// The segmented pickers by keyboard: Tab comes to the chosen segment, the arrows choose another.
#include "SettingsTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/settings/AppearanceSettingsContent.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

class SegmentedPickerKeyboardTest : public SettingsTest {};

TEST_F(SegmentedPickerKeyboardTest, TabComesToTheChosenSegmentAndTheArrowsChooseAnother)
{
    SettingsView window;
    window.selectSection(SettingsSection::appearance);
    window.show();
    ASSERT_TRUE(activateWindow(window.windowHandle()));
    auto* appearance = qobject_cast<AppearanceSettingsContent*>(window.sectionContent());
    ASSERT_TRUE(appearance);
    SegmentedPicker* picker = appearance->themePicker();
    auto inPicker = [picker] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->parentWidget() == picker;
    };

    // Chosen by the pointer, in the middle of the row: Tab still lands on it, not on the first.
    QAbstractButton* dark = picker->segment(2);
    QTest::mouseClick(dark, Qt::LeftButton, {}, dark->rect().center());
    ASSERT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(Preferences::shared().stringValue("appTheme"), QStringLiteral("Dark"));
    ASSERT_TRUE(tabUntil(&window, inPicker));
    EXPECT_EQ(QApplication::focusWidget(), dark);

    // Left chooses the segment before it and takes the keyboard there.
    QTest::keyClick(window.windowHandle(), Qt::Key_Left);
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(1));
    EXPECT_EQ(Preferences::shared().stringValue("appTheme"), QStringLiteral("Light"));

    // The picker is one Tab stop: Tab leaves it, and Shift+Tab comes back to the chosen segment.
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_FALSE(inPicker());
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(1));
}
