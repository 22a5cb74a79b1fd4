/*
 * Walks Qt's grapheme boundaries to count characters or cut a text without copying it.
 */
#include "text/Graphemes.h"

#include <QTextBoundaryFinder>

namespace vantyr {

qsizetype graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QStringView graphemePrefix(QStringView text, qsizetype maxCharacters, qsizetype maxUnits)
{
    // Each character takes at least one unit, so a unit count within both limits needs no walk.
    if (text.size() <= maxUnits && text.size() <= maxCharacters) {
        return text;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype end = 0;
    qsizetype characters = 0;
    while (characters < maxCharacters) {
        const qsizetype next = finder.toNextBoundary();
        // A character crossing maxUnits is left out whole: a two-unit emoji with maxUnits 1 gives
        // an empty view.
        if (next <= 0 || next > maxUnits) {
            break;
        }
        end = next;
        ++characters;
    }
    return text.first(end);
}

} // namespace vantyr
