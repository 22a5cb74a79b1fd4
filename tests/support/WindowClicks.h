#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

} // namespace vantyr::testing
