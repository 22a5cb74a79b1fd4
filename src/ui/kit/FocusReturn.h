#pragma once

class QWidget;

namespace vantyr::FocusReturn {

// Every dialog, sheet, alert and window of the program besides the main windows, from now on,
// gives the keyboard back when it closes to the widget that had it when it opened, as long as
// that widget is still there, shown and enabled and nothing else has taken the keyboard since.
// Left to itself the keyboard would end where the window system's activation or the focus chain
// puts it: nowhere at all once a sheet closes without a window manager to activate its window
// again, or the next stop of the chain after a layer that hid with the focus. Call it once the
// application object exists; later calls change nothing.
void install();

// The same for `layer`, a widget that stands over its window (a viewer over the whole window)
// rather than a window of its own: the keyboard goes back when it hides.
void watch(QWidget* layer);

} // namespace vantyr::FocusReturn
