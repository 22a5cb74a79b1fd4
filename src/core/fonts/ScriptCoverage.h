#pragma once

#include "text/FontEngine.h"

#include <QStringList>
#include <QStringView>

namespace vantyr {

// Which writing systems a face can show, decided by probing two or three characters each.
class ScriptCoverage {
public:
    // True when every probe character has a glyph (an empty probe list is covered).
    static bool coversAll(const FontFace& face, QStringView probes);
    // "Latin", "Cyrillic", "Greek", "Arabic", "Hebrew", "Japanese", "Chinese", "Korean", "Thai",
    // "Devanagari": those the face covers, always in this order.
    static QStringList supportedLanguages(const FontFace& face);
    // А Б Я, or else а б я.
    static bool supportsCyrillic(const FontFace& face);
};

} // namespace vantyr
