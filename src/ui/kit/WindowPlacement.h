#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantyr::WindowPlacement {

// The window `widget` belongs to: its own window, or, for a widget of a pop-up or of a popover
// kept open under a sheet (a tool window), the window that one stands over.
QWidget* windowUnder(const QWidget* widget);

// Where a sheet of `size` stands over `host`, a window: centred on it where that fits, else moved
// as little as needed to lie wholly inside the available area of the host's screen (what panels
// and docks leave); one larger than that area keeps its top left corner in it.
QPoint centredOver(const QWidget* host, const QSize& size);
// The same arithmetic, for a host at `host` (global coordinates) on a screen whose available
// area is `available`.
QPoint centredOver(const QRect& host, const QSize& size, const QRect& available);

// The size a new window opens at on a screen whose available area is `available`: `preferred`
// where it fits; else as much of it as fits, never smaller than `minimum`.
QSize openingSize(const QSize& preferred, const QSize& minimum, const QRect& available);
// A window's frame kept from an earlier run, brought onto `available`: where it lies wholly
// inside, it stays as it was; else it is made no larger than the area (never smaller than
// `minimum`) and moved as little as needed to lie inside it.
QRect broughtOnto(const QRect& frame, const QSize& minimum, const QRect& available);

} // namespace vantyr::WindowPlacement
