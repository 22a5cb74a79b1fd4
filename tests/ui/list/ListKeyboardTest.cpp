// The list as a keyboard user meets it: one stop of the Tab key, arrows that select the rows and
// show or hide a family's styles, the row's menu from Shift+F10, and screen readers told of the
// row the keyboard is on.
#include "ListTestSupport.h"

#include "support/Announcements.h"
#include "ui/list/ListCells.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::HeardAnnouncements;
using vantyr::testing::waitUntil;

class ListKeyboardTest : public ListTest {
protected:
    std::optional<int> selectedRow()
    {
        const std::optional<Font> font = model->selectedFont();
        return font ? coordinator().rowForFontID(font->id()) : std::nullopt;
    }
};

TEST_F(ListKeyboardTest, ArrowsWalkTheRowsAndTheListIsOneTabStop)
{
    // Family 002 has three styles.
    showFonts(makeFonts(40, [](int i) { return i == 2 ? 3 : 1; }));
    FontListNative& l = makeList(1100, 400);
    auto* field = new QLineEdit(&l);
    auto* after = new QPushButton(QStringLiteral("After"), &l);
    QWidget::setTabOrder(field, &table());
    QWidget::setTabOrder(&table(), after);
    field->show();
    after->show();
    QApplication::setActiveWindow(&l);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&l));
    field->setFocus(Qt::OtherFocusReason);
    HeardAnnouncements heard;

    // Tab enters at the first row on screen and selects it; screen readers hear of it.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &table());
    EXPECT_EQ(table().currentRow(), 0);
    EXPECT_EQ(selectedRow(), 0);
    ASSERT_TRUE(waitUntil([&] { return heard.heardSelected(table().leadCell(0)); }));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(table().leadCell(0));
    EXPECT_TRUE(row->state().focused);
    EXPECT_TRUE(row->state().selected);
    EXPECT_TRUE(table().showsFocusRing());

    // Down selects the next rows; right shows the family's styles, down walks into them, left
    // goes back to the family and then hides them.
    QTest::keyClick(&table(), Qt::Key_Down);
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 2);
    ASSERT_TRUE(waitUntil([&] { return heard.heardSelected(table().leadCell(2)); }));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(table().leadCell(0))->state().focused);
    QTest::keyClick(&table(), Qt::Key_Right);
    ASSERT_EQ(rowNames().mid(2, 4),
              QStringList({"P:Family 002", "C:Bold", "C:Italic", "C:Regular"}));
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(table().currentRow(), 3);
    EXPECT_EQ(model->selectedFont(), coordinator().font(3));
    QTest::keyClick(&table(), Qt::Key_Left);
    EXPECT_EQ(table().currentRow(), 2);
    QTest::keyClick(&table(), Qt::Key_Left);
    EXPECT_EQ(rowNames().mid(2, 2), QStringList({"P:Family 002", "P:Family 003"}));

    // Far down, the row the keys reached is on screen.
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(&table(), Qt::Key_Down);
    }
    EXPECT_EQ(selectedRow(), 27);
    settle();
    EXPECT_TRUE(table().viewport()->rect().contains(table().rowRect(27)));

    // Shift+F10 opens the row's menu with its first item active; Escape closes it.
    QTest::keyClick(&table(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->activeAction(), nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));

    // The row's toggles are no stops: the next Tab leaves the list.
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_FALSE(table().showsFocusRing());
}
