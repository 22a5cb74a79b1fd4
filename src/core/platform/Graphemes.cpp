/*
 * Counts graphemes by stepping a boundary finder through the text.
 */
#include "platform/Graphemes.h"

#include <QTextBoundaryFinder>

namespace vantyr {

qsizetype graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // At the end it returns -1.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

} // namespace vantyr
