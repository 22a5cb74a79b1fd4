#pragma once

namespace vantyr::ModalFocus {

// While a modal window of the program (a sheet, an alert) is open, the keyboard stays in it, from
// now on: an activation that reaches a window it blocks (the window under a sheet, or a popover
// kept open there) goes on to the modal window. The window system hands such a window the
// activation when the user clicks it behind the sheet, or when a request made before the sheet
// opened (by a pop-up that was closing) lands after the sheet's own; Qt on X relays the focus of
// a window under a window-modal sheet to that window's own main window, not to the sheet, and
// the main window then keeps the keyboard behind the open sheet, where no key reaches the sheet.
// Call it once the application object exists; later calls change nothing.
void install();

} // namespace vantyr::ModalFocus
