#pragma once

#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace vantyr::testing {

// A click as the window system delivers it: the pointer moves to the point under `pos` of
// `widget` and clicks there, in the window, so that whatever lies on top there (or an open pop-up)
// receives it, as the user's click would. QTest::mouseClick on a widget hands the event to that
// widget directly.
inline void clickThroughWindow(QWidget* widget, QPoint pos,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                               Qt::MouseButton button = Qt::LeftButton)
{
    QWindow* window = widget->window()->windowHandle();
    QTEST_ASSERT(window);
    const QPoint at = window->mapFromGlobal(widget->mapToGlobal(pos));
    // The pointer comes to the place first, as it does before a click.
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, button, modifiers, at);
}

// The click at the middle of `widget`.
inline void clickThroughWindow(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    clickThroughWindow(widget, widget->rect().center(), modifiers);
}

// A key as the window system delivers it: at the open pop-up, else at the active window. `text`
// for a letter QTest cannot spell (Cyrillic).
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target) {
        target = QApplication::activeWindow();
    }
    ASSERT_TRUE(target);
    if (text.isEmpty()) {
        QTest::keyClick(target->windowHandle(), key, modifiers);
    } else {
        QTest::sendKeyEvent(QTest::Click, target->windowHandle(), key, text, modifiers);
    }
}

// Presses Tab at `window` until `reached` holds, at most `limit` times; whether it holds.
inline bool tabUntil(QWidget* window, const std::function<bool()>& reached, int limit = 60)
{
    for (int i = 0; i < limit && !reached(); ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    }
    return reached();
}

// Presses Tab at `window` until the keyboard is on `target`, at most `limit` times.
inline bool tabTo(QWidget* window, const QWidget* target, int limit = 60)
{
    return target && tabUntil(
                         window, [target] { return QApplication::focusWidget() == target; }, limit);
}

// The alert named `objectName` once it shows; none when none comes up.
inline QMessageBox* shownAlert(const QString& objectName)
{
    QMessageBox* alert = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->objectName() == objectName && box->isVisible()) {
                alert = box;
                return true;
            }
        }
        return false;
    });
    return alert;
}

// The menu that a click or a key opened, once it shows; none when none comes up.
inline QMenu* openMenu()
{
    QMenu* menu = nullptr;
    const bool shown = waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return shown ? menu : nullptr;
}

// Closes every open menu and popup, the innermost first.
inline void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

// The item of `menu` whose text is `text`; none when it has none.
inline QAction* menuItem(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The window system's own pointer, for tests of what it does while a pop-up grabs the pointer or
// a dialog blocks a window. On an X server it really moves (the windows hear of it as of the
// user's moves); the offscreen platform has no such pointer, so these tests are named
// "*OnAnXServer*", run in each UI program's X server pass and skip elsewhere. The pointer goes
// back where it was when the test ends, so that no later picture shows a hover.
class RealPointer {
public:
    RealPointer()
        : m_start(QCursor::pos())
    {}
    ~RealPointer()
    {
        if (available()) {
            QCursor::setPos(m_start);
        }
    }
    RealPointer(const RealPointer&) = delete;
    RealPointer& operator=(const RealPointer&) = delete;

    static bool available() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    // To the point `pos` of `widget`, give or take two pixels across: each move lands beside the
    // one before. Qt drops a move to the point where it last saw the pointer, and it may not have
    // seen the moves made while a pop-up held the pointer.
    static void moveTo(const QWidget* widget, QPoint pos)
    {
        static int moves = 0;
        moves = (moves + 1) % 5;
        QCursor::setPos(widget->mapToGlobal(pos + QPoint(moves - 2, 0)));
    }
    static void moveTo(const QWidget* widget) { moveTo(widget, widget->rect().center()); }

private:
    QPoint m_start;
};

// A test fixture `Base` whose tests need the real pointer: they skip without an X server and put
// the pointer back when they end.
template <class Base> class OnAnXServer : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (!RealPointer::available()) {
            GTEST_SKIP() << "needs an X server (run through xvfb-run): the pop-up's grab of the "
                            "pointer is the window system's";
        }
        m_pointer.emplace();
    }
    void TearDown() override
    {
        m_pointer.reset();
        Base::TearDown();
    }

private:
    std::optional<RealPointer> m_pointer;
};

} // namespace vantyr::testing
