#pragma once

namespace vantyr::FocusVisibility {

// Where the keyboard is, the user sees it, in every window of the program from now on:
// - The focus rings (which `AppStyle::showsFocusRing` draws from Qt's mark of a window whose
//   focus the keyboard moved) show from the first key pressed in a window, whatever the key, the
//   arrows included, as GNOME and KDE show them; Qt marks a window only once Tab, Shift+Tab or a
//   shortcut has moved its focus. A window that opens in answer to a key (the program's last
//   input was a key, pressed while one of its windows was active) shows them from its start; one
//   that opens otherwise (the program's start, a click) shows none until a key is pressed in it.
//   A dialog, sheet or alert shows them from the moment it opens, however it was opened, on the
//   control it opens with: it asks for an answer that the keyboard gives. A modifier key alone
//   (Ctrl held for a Ctrl+click) counts for nothing.
// - A control that takes the keyboard inside a scroll area (by Tab, a shortcut or the program's
//   own choice, the first control of a pop-up as it opens too; not by a click, nor as a menu or
//   another window gives the keyboard back) is scrolled into view.
// Call it once the application object exists; later calls change nothing.
void install();

// Whether a key only modifies others or locks a mode (Shift, Ctrl, Alt, Super, Caps Lock, ...),
// or is one X gives no name: pressed alone it types nothing and asks for nothing.
bool isModifierKey(int key);

} // namespace vantyr::FocusVisibility
