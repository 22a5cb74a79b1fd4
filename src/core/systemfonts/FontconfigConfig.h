#pragma once

#include <fontconfig/fontconfig.h>

namespace vantyr::Fontconfig {

// Loaded before the user's configuration by loadUserConfig: the user's cache folder first.
inline constexpr const char* userCacheFirstConfig =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";

// The user's fontconfig configuration (FONTCONFIG_FILE or the system's file, with the user's
// XDG folders as they are now), except that the user's cache folder comes first: fontconfig
// writes the caches it builds into the first writable cache folder, and the caches of the user's
// own font folders belong in the user's cache, not in a system folder that happens to be
// writable (as it is for root). Readers look in every cache folder. With `withFonts` the fonts
// are read as well. The caller destroys it; null when nothing could be loaded.
FcConfig* loadUserConfig(bool withFonts);

// For a process that ends without drawing any text (a start that hands its files to the running
// program): makes an empty configuration the current one, so that whatever asks for the current
// configuration from then on reads no configuration file and no font folder. Qt's font database
// asks for it as the application object goes, which would load the user's whole configuration
// (our fragment included, where a FIFO holds the process for good) and read every font folder,
// only to throw it all away.
void useEmptyConfig();

} // namespace vantyr::Fontconfig
