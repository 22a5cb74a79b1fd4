#pragma once

#include <fontconfig/fontconfig.h>

// fontconfig's best match for a pattern that names its font file, found among that file's faces
// only. Qt asks for such a match every time it opens a face at a new size, to read the rendering
// settings (hinting, antialiasing, subpixel order) the configuration gives it; the full match
// scores every installed face, about 1.5 ms with 2,700 of them, and the window's first frame
// opens a dozen. The file is the first thing fontconfig compares, before any other property, so
// a face of that very file always beats every other face, and the faces of the file are compared
// in the order fontconfig goes through them: the answer is the same pattern. Any thread, as
// FcFontMatch.
namespace vantyr::FontconfigMatch {

using FullMatch = FcPattern* (*)(FcConfig*, FcPattern*, FcResult*);

// What `fullMatch` (FcFontMatch itself) answers; it is called only when the pattern names no
// file, names several, or names one that no face of the configuration comes from.
FcPattern* match(FcConfig* config, FcPattern* pattern, FcResult* result, FullMatch fullMatch);

// Indexes the current configuration's faces by file now (~1 ms with 2,700 faces), for the first
// match not to.
void prepare();

// Forgets the index of the configuration last asked about (tests that make their own).
void resetForTesting();

} // namespace vantyr::FontconfigMatch
