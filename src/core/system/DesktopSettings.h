#pragma once

#include <QString>

namespace vantyr::DesktopSettings {

// True when the desktop asks programs to keep motion down: GNOME's "enable-animations" (schema
// org.gnome.desktop.interface) switched off. Desktops without that setting ask nothing, so the
// answer is false there. Read once, then kept up to date while the program runs (main thread).
bool reducesMotion();
// Tests only: the setting is read from the key file at `path` from now on (GLib's keyfile store,
// with groups named by the schema's path: "[org/gnome/desktop/interface]"), and followed as the
// file changes, in place of the desktop's own store.
void readKeyFileForTesting(const QString& path);

} // namespace vantyr::DesktopSettings

namespace vantyr::DesktopSettings {

// True when windows are composited, so that a window may be partly transparent and cast its own
// shadow: always on Wayland, on X11 while a compositing manager owns the screen's
// "_NET_WM_CM_S<n>" selection. VANTYR_COMPOSITING=1 or 0 overrides the answer (tests). Asked
// again on every call: a compositor can start or stop while the program runs.
bool composites();

} // namespace vantyr::DesktopSettings
