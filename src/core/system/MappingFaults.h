#pragma once

#include <QtGlobal>

// Reads through a mapping of a file that was cut short in place. Qt's font engine and fontconfig
// (through FreeType) map the font files the program hands them (the fonts it adds to this process,
// the folders of fonts turned on that fontconfig scans), and keep the engines' files mapped while
// text is drawn with them: a read of a page past the file's new end raises SIGBUS, which ends the
// process. Once `install` has run, such a page (and the rest of that mapping) reads as zeros
// instead, which those libraries take for a damaged font; any other SIGBUS ends the program as
// before. The program's own code never maps a font file: it shapes from a snapshot of its bytes
// (safefiles::FileSnapshot).
namespace vantyr::mappingfaults {

// Safe to call more than once and from any thread; the first call installs the handler.
void install();
// The pages that read as zeros since the start, for tests.
quint64 replacedPages();

} // namespace vantyr::mappingfaults
