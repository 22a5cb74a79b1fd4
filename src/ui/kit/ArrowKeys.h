#pragma once

class QWidget;

namespace vantyr::ArrowKeys {

// A widget that walks its own arrow keys when they come to it (the sidebar's list, a tree):
// the window's arrow navigation, which moves a selection from anywhere in the window, leaves
// them to it, as it does to editors and sliders.
void keepFor(QWidget* widget);
bool keptBy(const QWidget* widget);

} // namespace vantyr::ArrowKeys
