#pragma once

namespace vantyr::FocusVisibility {

// Where the keyboard is shows (the focus rings, which `AppStyle::showsFocusRing` draws from
// Qt's mark of a window whose focus the keyboard moved) from the first key pressed in a window,
// whatever the key, the arrows included, as GNOME and KDE show it; Qt marks a window only once
// Tab, Shift+Tab or a shortcut has moved its focus. A window that opens in answer to a key (the
// program's last input was a key, pressed while one of its windows was active) shows it from
// its start; one that opens otherwise (the program's start, a click) shows none until a key is
// pressed in it. A modifier key alone (Ctrl held for a Ctrl+click) counts for nothing. Call it
// once the application object exists; later calls change nothing.
void install();

} // namespace vantyr::FocusVisibility
