// The list's menus as a screen reader reaches them: the menu of a row, while it is open, is the
// row's last child (a pop-up is no child of the application's windows).
#include "ListTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
QStringList childNames(QAccessibleInterface* parent)
{
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i) {
        names << parent->child(i)->text(QAccessible::Name);
    }
    return names;
}
} // namespace

// The list in a window with a field before it.
class ListAccessibilityTest : public ListTest {
protected:
    FontListNative& makeWindow()
    {
        showFonts(makeFonts(30));
        FontListNative& l = makeList(1100, 400);
        field = new QLineEdit(&l);
        QWidget::setTabOrder(field, &table());
        field->show();
        QApplication::setActiveWindow(&l);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&l));
        field->setFocus(Qt::OtherFocusReason);
        settle();
        return l;
    }

    QPoint namePoint(int row)
    {
        return QPoint(table().columnViewportPosition(ListCoordinator::nameColumn) + 20,
                      table().rowRect(row).center().y());
    }

    QLineEdit* field = nullptr;
};

TEST_F(ListAccessibilityTest, TheOpenMenuOfARowIsItsLastChild)
{
    makeWindow();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(table().leadCell(2));
    ASSERT_NE(row, nullptr);
    const int closedChildren = row->childCount();

    // A secondary click on the row, through the window as the pointer gives it.
    QWidget* window = table().window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      table().viewport()->mapTo(window, namePoint(2)));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    ASSERT_EQ(row->childCount(), closedChildren + 1);
    QAccessibleInterface* heard = row->child(closedChildren);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->object(), menu);
    EXPECT_EQ(heard->role(), QAccessible::PopupMenu);
    EXPECT_EQ(row->indexOfChild(heard), closedChildren);
    const QStringList items = childNames(heard);
    EXPECT_TRUE(items.contains(QStringLiteral("Activate"))) << items.join(u'|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Add to Favorites")));
    // Only the row it was opened on has it.
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(table().leadCell(3));
    EXPECT_EQ(childNames(other).size(), closedChildren);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(row->childCount(), closedChildren);

    // The menu key opens the menu of the row the keyboard is on; a screen reader's own action
    // opens it too.
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(table().currentRow(), 0);
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(table().leadCell(1));
    QTest::keyClick(window->windowHandle(), Qt::Key_Menu);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    ASSERT_EQ(second->childCount(), closedChildren + 1);
    EXPECT_EQ(second->child(closedChildren)->object(), QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));

    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(row->child(closedChildren)->object(), QApplication::activePopupWidget());
    EXPECT_EQ(coordinator().menuTargetFont(), coordinator().font(2));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}
