#pragma once

class QWidget;

namespace vantyr::ArrowKeys {

// Whether `focus`, the widget with the keyboard, walks the arrow keys itself, so that the
// window's arrow navigation (which moves a selection from anywhere in the window) leaves them to
// it: text editors, spin boxes, sliders and item views (with their viewports), the program's own
// editors and sliders, which are no Qt classes of these kinds but tell screen readers what they
// are, and a widget marked with keepFor.
bool ownedBy(const QWidget* focus);

// Marks a widget that walks its own arrow keys when they come to it (the sidebar's list, a tree).
void keepFor(QWidget* widget);

} // namespace vantyr::ArrowKeys
