#pragma once

// Gives the grid's own widgets the roles a screen reader expects: the viewport is a list, each
// card a list item named after its family (its style count as description), each preview a
// text whose name is the text it draws. Safe to call more than once.
namespace vantyr::GridAccessibility {
void install();
} // namespace vantyr::GridAccessibility
