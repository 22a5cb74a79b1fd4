#pragma once

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <algorithm>

namespace vantyr::testing {

// Where a sheet of `size` is to stand over a window whose frame is `host`: in its middle, then
// moved just far enough to lie wholly inside `area` (the available area of the screen).
inline QPoint sheetPlaceInside(const QRect& host, const QSize& size, const QRect& area)
{
    const QPoint centred = host.center() - QRect(QPoint(), size).center();
    return QPoint(std::clamp(centred.x(), area.left(), area.right() + 1 - size.width()),
                  std::clamp(centred.y(), area.top(), area.bottom() + 1 - size.height()));
}

// The same for `sheet` over `window` on the window's screen, in `window`'s coordinates: the
// offscreen platform's screen is smaller than many of the tests' windows.
inline QRect sheetPlaceOn(const QWidget* window, const QWidget* sheet)
{
    const QRect host(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QPoint at = sheetPlaceInside(host, sheet->size(), window->screen()->availableGeometry());
    return QRect(window->mapFromGlobal(at), sheet->size());
}

} // namespace vantyr::testing
