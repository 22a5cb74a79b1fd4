#pragma once

#include <QString>

namespace vantyr {

// A size as file managers show it: powers of 1000, whole kilobytes, megabytes to one decimal and
// gigabytes and terabytes to two ("Zero KB", "1 byte", "532 bytes", "12 KB", "3.4 MB"), in the
// interface language's digits and units.
struct ByteCountText {
    QString count;
    QString unit;
    QString text() const { return count + QLatin1Char(' ') + unit; }
};

ByteCountText fileByteCount(qint64 bytes);

} // namespace vantyr
