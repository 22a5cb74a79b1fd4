#pragma once

#include "fonts/Font.h"
#include "googlefonts/GoogleFont.h"

#include <QList>
#include <QSet>
#include <QString>

// What the library's filters see of a catalogue family: its category, scripts and weights in the
// library's own terms. Worked out from the catalogue entry on every call; nothing is stored.
namespace vantyr {

// "Sans Serif", "Serif", "Display", "Handwriting" (script) and "Monospace", compared exactly;
// anything else is `unknown`. The catalogue never gives slab serif or symbols.
FontCategory fontCategory(const GoogleFont& font);

// A subset of "Latin", "Greek" and "Cyrillic": any latin subset gives Latin, exactly "greek"
// gives Greek, and Cyrillic comes from the hasCyrillic flag or knownCyrillicFamilies() (not from
// the subsets).
QSet<QString> scriptNames(const GoogleFont& font);

// Families that support Cyrillic though the catalogue does not say so.
const QSet<QString>& knownCyrillicFamilies();

// The catalogue's weight entries as numbers, in catalogue order: "700i" is 700, "regular" and
// "italic" are 400; entries that are not a whole number are left out.
QList<qint64> numericWeights(const GoogleFont& font);

// The filter weights of the family: light (below 350), regular, medium, bold (550 to 799) or
// black; 1 to 9 are read as hundreds. Never thin or semibold.
QSet<FontWeight> fontWeights(const GoogleFont& font);

} // namespace vantyr
