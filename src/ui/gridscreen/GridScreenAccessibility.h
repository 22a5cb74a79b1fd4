#pragma once

class QWidget;

namespace vantyr::GridScreenAccessibility {

// Screen readers reach a popover through the control that opened it: Qt leaves popup windows
// out of the application's accessible children, so an open popover is shown as the last child
// of its button (and the button as its parent). The part of a multi-line text field that shows
// its text speaks as the field. Safe to call more than once.
void install();

// Marks a button whose popover is to be found under it, and tells which one is open now
// (nullptr when none).
void markAnchor(QWidget* button);
void setOpenPopover(QWidget* button, QWidget* popover);
// Tells screen readers that the popover of `button` has opened or closed: the button's
// expanded state, which they keep until they are told again.
void tellPopoverState(QWidget* button);

} // namespace vantyr::GridScreenAccessibility
