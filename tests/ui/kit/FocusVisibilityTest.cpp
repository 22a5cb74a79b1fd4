// Where the keyboard is, the user sees it: the ring shows from the first key of any kind and in a
// sheet or alert from the moment it opens, and a control that takes the keyboard inside a scroll
// area is scrolled into view. Every key and click goes in at the window as the window system
// delivers it.
#include "../app/ShellTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class FocusVisibilityTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Theme::apply();
        FocusVisibility::install();
    }
};

// Whether `area` shows all of `widget`.
bool shownWhole(const QScrollArea* area, const QWidget* widget)
{
    const QRect inViewport(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return area->viewport()->rect().contains(inViewport);
}

} // namespace

TEST_F(FocusVisibilityTest, TheRingShowsFromTheFirstKeyOfAnyKindButNotForAModifierAlone)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // On the button, else on the scroll area, whose arrows scroll it.
        bool onButton;
    };
    // None of them moves the keyboard off its control, which Qt's own rule needs to ring it.
    const Case cases[] = {
        {"down arrow", Qt::Key_Down, Qt::NoModifier, false},
        {"up arrow", Qt::Key_Up, Qt::NoModifier, false},
        {"a letter", Qt::Key_A, Qt::NoModifier, true},
        {"a page key", Qt::Key_PageDown, Qt::NoModifier, true},
        {"a shortcut's chord", Qt::Key_B, Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* button = new QPushButton(QStringLiteral("Go"), &window);
        auto* twin = new QPushButton(QStringLiteral("Go"), &window);
        auto* area = new QScrollArea(&window);
        area->setFocusPolicy(Qt::StrongFocus);
        auto* tall = new QWidget();
        tall->setFixedSize(100, 1000);
        area->setWidget(tall);
        area->setFixedHeight(100);
        row->addWidget(field);
        row->addWidget(button);
        row->addWidget(twin);
        row->addWidget(area);
        window.show();
        ASSERT_TRUE(activateWindow(window.windowHandle()));
        QWidget* control = c.onButton ? static_cast<QWidget*>(button) : area;
        // The program put the keyboard there; no key was pressed yet.
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); }));
        EXPECT_FALSE(AppStyle::showsFocusRing(control));
        // Shift or Ctrl held alone, as for a click that extends a selection: no key yet.
        QTest::keyClick(window.windowHandle(), Qt::Key_Shift);
        QTest::keyClick(window.windowHandle(), Qt::Key_Control);
        EXPECT_FALSE(AppStyle::showsFocusRing(control));

        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(AppStyle::showsFocusRing(control));
        if (c.onButton) {
            // The button draws it at once, though the key moved nothing.
            flushBeforeGrab();
            const QImage ringed = button->grab().toImage();
            EXPECT_GE(changedPixels(ringed, twin->grab().toImage(), 40),
                      ringed.width() + ringed.height())
                << "no ring to be seen";
        }
        // From then on the ring follows the focus, also to where a click puts it.
        clickThroughWindow(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        EXPECT_TRUE(AppStyle::showsFocusRing(field));
    }
}

TEST_F(FocusVisibilityTest, AnAlertOpenedByAClickRingsTheButtonItOpensOn)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* opener = new QPushButton(QStringLiteral("Delete…"), &window);
    row->addWidget(opener);
    QMessageBox* alert = nullptr;
    QPushButton* cancel = nullptr;
    QObject::connect(opener, &QPushButton::clicked, &window, [&] {
        alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete?"),
                                QStringLiteral("Delete it?"), QMessageBox::NoButton, &window);
        cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        alert->setDefaultButton(cancel);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });
    window.show();
    ASSERT_TRUE(activateWindow(window.windowHandle()));
    clickThroughWindow(opener);
    ASSERT_TRUE(waitUntil([&] { return cancel && cancel->hasFocus(); }));
    EXPECT_TRUE(AppStyle::showsFocusRing(cancel));
    EXPECT_FALSE(AppStyle::showsFocusRing(opener)) << "the click rang the window under it";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
}

TEST_F(FocusVisibilityTest, AStopThatTakesTheKeyboardInAScrollAreaIsScrolledIntoView)
{
    // Before the area a field, then the area: a stop at its top, a tall gap, a stop at its foot.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    column->addWidget(before);
    auto* area = new QScrollArea(&window);
    area->setFixedHeight(120);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget();
    auto* inside = new QVBoxLayout(content);
    auto* top = new QPushButton(QStringLiteral("Top"), content);
    auto* foot = new QPushButton(QStringLiteral("Foot"), content);
    inside->addWidget(top);
    inside->addSpacing(600);
    inside->addWidget(foot);
    area->setWidget(content);
    column->addWidget(area);
    auto* after = new QLineEdit(&window);
    column->addWidget(after);
    // The area's stops in reverse, so that Tab from outside enters at its foot.
    QWidget::setTabOrder(before, foot);
    QWidget::setTabOrder(foot, top);
    QWidget::setTabOrder(top, after);
    window.show();
    ASSERT_TRUE(activateWindow(window.windowHandle()));
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return before->hasFocus(); }));
    ASSERT_FALSE(shownWhole(area, foot));

    // Tab from outside the area into it, down to the foot.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), foot);
    EXPECT_TRUE(shownWhole(area, foot));
    // Shift+Tab from outside it, back to the top.
    after->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return after->hasFocus(); }));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), top);
    EXPECT_TRUE(shownWhole(area, top));

    // A click on a stop only partly shown takes the keyboard where it is, without a jump.
    bar->setValue(0);
    const int partly =
        foot->mapTo(content, QPoint(0, foot->height() / 2)).y() - area->viewport()->height() + 2;
    bar->setValue(partly);
    ASSERT_FALSE(shownWhole(area, foot));
    clickThroughWindow(foot, QPoint(foot->width() / 2, 1));
    ASSERT_TRUE(waitUntil([&] { return foot->hasFocus(); }));
    EXPECT_EQ(bar->value(), partly);
}
