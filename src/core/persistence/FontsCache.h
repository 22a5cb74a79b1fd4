#pragma once

#include "basics/Result.h"
#include "fonts/Font.h"

#include <QByteArray>
#include <QList>

// The library's font cache holds tens of thousands of records, so it is written and read in
// parallel slices. The file is an ordinary pretty-printed JSON array of font records.
namespace vantyr::fontscache {

QByteArray encode(const QList<Font>& fonts);
// Fails as a whole on the first record (or the first piece of the array) that is not valid.
// With `dropReadPages` the records' bytes must be a read-only file mapping: the pages of each
// run of records read are handed back once read, so that a cache of tens of megabytes never
// stays resident as a whole while its records are built.
Result<QList<Font>> decode(const char* data, qsizetype size, bool dropReadPages = false);
inline Result<QList<Font>> decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

} // namespace vantyr::fontscache
