#pragma once

#include "fonts/Font.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>

// The library's font cache holds tens of thousands of records, so it is written and read in
// parallel slices. The file is an ordinary pretty-printed JSON array of font records.
namespace vantyr::fontscache {

QByteArray encode(const QList<Font>& fonts);
// Fails as a whole on the first record (or the first piece of the array) that is not valid.
Result<QList<Font>> decode(const char* data, qsizetype size);
inline Result<QList<Font>> decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

} // namespace vantyr::fontscache
