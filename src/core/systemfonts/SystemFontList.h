#pragma once

#include <QStringList>

namespace vantyr::SystemFontList {

// The font files every application of the user has without Vantyr: what fontconfig lists,
// minus the links in Vantyr's own folders (fonts it turned on are the user's library fonts, not
// the system's). Absolute paths, sorted, each once. Reads the configuration and caches afresh, so
// it sees changes made since the program started; takes a moment, so call it off the main thread.
QStringList fontFiles();

} // namespace vantyr::SystemFontList
