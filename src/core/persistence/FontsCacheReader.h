#pragma once

#include "basics/Json.h"
#include "basics/Result.h"
#include "fonts/Font.h"

#include <QString>
#include <memory>

// The fast path of the font cache's reader: one record at a time, decoded straight from a compact
// parse of its own text into a `Font`, without the general JSON value tree. It takes exactly what
// `fontFromJson` takes, with the same results and error texts; whatever the fast parser refuses
// (numbers beyond 64 bits, nesting deeper than it follows, text that is no JSON at all) is read
// again by the general reader, which stays the judge of what the file may hold.
namespace vantyr::fontscache {

Error malformed(const QString& what);

// How deeply one record may nest: it lies one level inside the file's array, and the file nests
// no deeper than any data file may. Both parsers stop there; a deeper record is damaged.
inline constexpr int recordDepthLimit = json::documentDepthLimit - 1;

// One per slice of parallel work, reused for its records; not shared between threads. Texts that
// repeat from record to record (families, styles, licences, languages) come out as one shared
// QString per reader, which saves most of the memory the records of a large library hold.
class RecordReader {
public:
    RecordReader();
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Reads the element `index` of the top-level array, whose text is [begin, end). The buffer it
    // lies in must stay readable up to `bufferEnd`; the parser reads a little past the element
    // when the buffer allows, which spares a copy.
    Result<Font> read(const char* begin, const char* end, const char* bufferEnd, qsizetype index);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vantyr::fontscache
