#pragma once

namespace vantyr::PointerHover {

// Makes hover follow the pointer once a pop-up or a modal window has closed. While a menu holds
// the pointer (X11 grabs it for the pop-up) or a dialog blocks the window, the widget that was
// under the pointer never hears that it left: without this a card would stay lifted and a
// sidebar row keep its plate and its "⋯" until the pointer crossed it again. Installed once, for
// the whole application; widgets that show a hover call it from their constructor.
void install();

// Tells every widget marked as under the pointer that is not under it now that the pointer left,
// and the widgets under the pointer that they have it, as a move of the pointer would. Nothing
// happens while a pop-up is open: the pointer belongs to it.
void follow();

} // namespace vantyr::PointerHover
