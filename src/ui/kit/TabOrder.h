#pragma once

class QWidget;

namespace vantyr::TabOrder {

// A widget made after its window joins the end of the window's Tab order. This puts the Tab
// stops of `widget` (and of everything in it), in their order, where they would stand had it been
// made with the window: before the first stop that follows it among the window's widgets, or,
// where none follows, after the last one before it.
void placeMadeLater(QWidget* widget);

} // namespace vantyr::TabOrder
