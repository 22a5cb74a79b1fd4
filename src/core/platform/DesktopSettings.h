#pragma once

namespace vantyr::DesktopSettings {

// True when the desktop asks programs to keep motion down: GNOME's "enable-animations" (schema
// org.gnome.desktop.interface) switched off. Desktops without that setting ask nothing, so the
// answer is false there. Read once, then kept up to date while the program runs (main thread).
bool reducesMotion();

} // namespace vantyr::DesktopSettings
