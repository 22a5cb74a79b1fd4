#pragma once

#include <QStringView>

namespace vantyr {

// The number of user-perceived characters (extended grapheme clusters) of a text, so that an
// accented letter written as two code points counts once, as a reader would count it.
qsizetype graphemeCount(QStringView text);

// The longest start of `text` that is at most `maxCharacters` user-perceived characters and at
// most `maxUnits` UTF-16 units long and ends between two characters: never inside a surrogate
// pair or between a letter and its combining marks.
QStringView graphemePrefix(QStringView text, qsizetype maxCharacters, qsizetype maxUnits);

} // namespace vantyr
