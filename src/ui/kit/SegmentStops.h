#pragma once

#include <QList>

class QAbstractButton;

namespace vantyr::SegmentStops {

// A row of segments (buttons of one parent) that is one Tab stop, as a group of radio buttons
// is: Tab comes to the chosen segment, or to the first shown one while none is chosen, and the
// arrows step to the others and choose them (Qt's own arrows of exclusive checkable buttons).
// The window's arrow navigation leaves the segments their arrows.
void make(const QList<QAbstractButton*>& segments);

// Marks segment `chosen` (none for an index outside the row or a hidden segment) and moves the
// Tab stop to it. Call it again when a segment is shown or hidden.
void choose(const QList<QAbstractButton*>& segments, int chosen);

} // namespace vantyr::SegmentStops
