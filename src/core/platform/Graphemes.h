#pragma once

#include <QStringView>

namespace vantyr {

// The number of user-perceived characters (extended grapheme clusters) of a text, so that an
// accented letter written as two code points counts once, as a reader would count it.
qsizetype graphemeCount(QStringView text);

} // namespace vantyr
