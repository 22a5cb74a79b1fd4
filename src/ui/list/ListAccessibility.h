#pragma once

// How the list reads to screen readers: the rows on screen as tree items named after their font
// or family (with the buttons of their first column inside), and the header's titles as column
// headers that sort when pressed.
namespace vantyr::ListAccessibility {
void install();
} // namespace vantyr::ListAccessibility
