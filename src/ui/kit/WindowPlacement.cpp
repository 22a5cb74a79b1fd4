/*
 * Works out where sheets and windows stand, as plain rectangle arithmetic in global coordinates.
 * The widget overload of `centredOver` reads the host's geometry and screen and hands them to the
 * rectangle one. An empty available area stands for no known screen, and nothing is then clamped
 * to it. Position clamping goes through `inside`, one axis at a time.
 */
#include "ui/kit/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vantyr::WindowPlacement {

QWidget* windowUnder(const QWidget* widget)
{
    if (!widget) {
        return nullptr;
    }
    QWidget* window = widget->window();
    // Climbs through nested pop-ups, and stops at one without a parent.
    while ((window->windowType() == Qt::Popup || window->windowType() == Qt::Tool) &&
           window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return window;
}

namespace {
// Where something `length` long starting at `at` lies inside `room` from `first`: moved as little
// as needed, the far edge first, so that one longer than the room keeps its near edge in it.
int inside(int at, int length, int first, int room)
{
    // With first 0 and room 1000, a length of 400 at 900 moves to 600; a length of 1200 gives
    // -200, which the outer max lifts to 0.
    return std::max(first, std::min(at, first + room - length));
}

QPoint insideArea(const QPoint& at, const QSize& size, const QRect& available)
{
    return QPoint(inside(at.x(), size.width(), available.x(), available.width()),
                  inside(at.y(), size.height(), available.y(), available.height()));
}
} // namespace

QPoint centredOver(const QRect& host, const QSize& size, const QRect& available)
{
    const QPoint centred(host.x() + (host.width() - size.width()) / 2,
                         host.y() + (host.height() - size.height()) / 2);
    if (available.isEmpty()) {
        return centred;
    }
    return insideArea(centred, size, available);
}

QSize openingSize(const QSize& preferred, const QSize& minimum, const QRect& available)
{
    const QSize room = available.isEmpty() ? preferred : available.size();
    // The minimum is applied last, so it wins over the room on a small screen.
    return preferred.boundedTo(room).expandedTo(minimum);
}

QRect broughtOnto(const QRect& frame, const QSize& minimum, const QRect& available)
{
    if (available.isEmpty() || available.contains(frame)) {
        return frame;
    }
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    return QRect(insideArea(frame.topLeft(), size, available), size);
}

QPoint centredOver(const QWidget* host, const QSize& size)
{
    const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
    const QScreen* screen = host->screen();
    return centredOver(frame, size, screen ? screen->availableGeometry() : QRect());
}

} // namespace vantyr::WindowPlacement
