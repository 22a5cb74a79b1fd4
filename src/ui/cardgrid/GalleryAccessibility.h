#pragma once

// Gives the gallery cards the roles a screen reader expects: each card a list item named after
// its family (its style count as description) that offers its context menu as an action, and
// its cover area a button that names the cover on screen and opens the covers in the
// full-window viewer. Safe to call more than once.
namespace vantyr::GalleryAccessibility {
void install();
} // namespace vantyr::GalleryAccessibility
