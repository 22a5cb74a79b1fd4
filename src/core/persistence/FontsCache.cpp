#include "persistence/FontsCache.h"
#include "persistence/FontsCacheReader.h"
#include "persistence/LatestOnlySaves.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "persistence/PersistenceService.h"
#include "system/FileOperations.h"
#include "system/Preferences.h"
#include "system/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace vantyr::fontscache {

namespace {

// Records per slice of parallel work: large enough that scheduling costs nothing, small enough
// that every core gets a share of a few thousand fonts.
constexpr qsizetype kGrain = 256;

struct Span {
    const char* begin;
    const char* end;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p)) {
        ++p;
    }
    return p;
}

// `p` is just past an opening quote; gives the closing quote, or nullptr when there is none.
const char* skipString(const char* p, const char* end)
{
    while (p < end) {
        const auto* quote =
            static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!quote) {
            return nullptr;
        }
        // The quote is escaped when an odd number of backslashes stands right before it.
        const char* q = quote;
        while (q > p && q[-1] == '\\') {
            --q;
        }
        if (((quote - q) & 1) == 0) {
            return quote;
        }
        p = quote + 1;
    }
    return nullptr;
}

// Gives the end of the JSON value that starts at `p`, or nullptr when it is cut off. Only the
// nesting is followed; whether the value is valid JSON is left to the parser of each element.
const char* skipValue(const char* p, const char* end)
{
    if (*p == '"') {
        const char* close = skipString(p + 1, end);
        return close ? close + 1 : nullptr;
    }
    if (*p != '{' && *p != '[') {
        while (p < end && *p != ',' && *p != ']' && !isSpace(*p)) {
            ++p;
        }
        return p;
    }
    int depth = 0;
    for (; p < end; ++p) {
        switch (*p) {
        case '"':
            p = skipString(p + 1, end);
            if (!p) {
                return nullptr;
            }
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (--depth == 0) {
                return p + 1;
            }
            break;
        default:
            break;
        }
    }
    return nullptr;
}

// Splits the top-level array into its elements.
Result<std::vector<Span>> splitArray(const char* data, qsizetype size)
{
    const char* end = data + size;
    const char* p = skipSpace(data, end);
    if (p == end || *p != '[') {
        return malformed(QStringLiteral("expected an array at the top level"));
    }
    p = skipSpace(p + 1, end);
    std::vector<Span> spans;
    if (p < end && *p == ']') {
        p = skipSpace(p + 1, end);
        if (p != end) {
            return malformed(QStringLiteral("unexpected text after the array"));
        }
        return spans;
    }
    while (true) {
        if (p == end) {
            return malformed(QStringLiteral("the array is cut off"));
        }
        const char* valueEnd = skipValue(p, end);
        if (!valueEnd || valueEnd == p) {
            return malformed(QStringLiteral("element %1 is cut off").arg(spans.size()));
        }
        spans.push_back({p, valueEnd});
        p = skipSpace(valueEnd, end);
        if (p < end && *p == ',') {
            p = skipSpace(p + 1, end);
            continue;
        }
        if (p < end && *p == ']') {
            p = skipSpace(p + 1, end);
            break;
        }
        return malformed(
            QStringLiteral("expected \",\" or \"]\" after element %1").arg(spans.size() - 1));
    }
    if (p != end) {
        return malformed(QStringLiteral("unexpected text after the array"));
    }
    return spans;
}

// The same split for a file laid out as encode() writes it, on every core: each element of the
// array starts a line of its own with "  {", and no string holds a raw line break. Those line
// starts are found first; each is then followed to the end of its value on its own, and the split
// stands only when every element ends right where a comma leads to the next start (the last one:
// to the closing bracket and the end). Then it is the split splitArray gives, which reads the
// same values from the same starts. Nothing when the layout is another.
std::optional<std::vector<Span>> splitLaidOutArray(const char* data, qsizetype size)
{
    const char* end = data + size;
    const char* first = skipSpace(data, end);
    if (first == end || *first != '[') {
        return std::nullopt;
    }
    first = skipSpace(first + 1, end);
    // Line starts, by part of the file, each part's own in order.
    constexpr qsizetype partSize = 256 * 1024;
    const qsizetype parts = (size + partSize - 1) / partSize;
    std::vector<std::vector<const char*>> startsByPart(static_cast<size_t>(parts));
    tasks::parallelFor(parts, 1, [&](qsizetype begin, qsizetype stop) {
        for (qsizetype part = begin; part < stop; ++part) {
            const char* p = data + part * partSize;
            const char* partEnd = std::min(end, p + partSize);
            std::vector<const char*>& starts = startsByPart[static_cast<size_t>(part)];
            while (p < partEnd) {
                const auto* newline = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<size_t>(partEnd - p)));
                if (!newline) {
                    break;
                }
                if (end - newline > 3 && newline[1] == ' ' && newline[2] == ' ' &&
                    newline[3] == '{') {
                    starts.push_back(newline + 3);
                }
                p = newline + 1;
            }
        }
    });
    std::vector<Span> spans;
    size_t count = 0;
    for (const std::vector<const char*>& starts : startsByPart) {
        count += starts.size();
    }
    if (count == 0) {
        return std::nullopt;
    }
    spans.reserve(count);
    for (const std::vector<const char*>& starts : startsByPart) {
        for (const char* start : starts) {
            spans.push_back({start, nullptr});
        }
    }
    if (spans.front().begin != first) {
        return std::nullopt;
    }
    std::atomic<bool> laidOut{true};
    tasks::parallelFor(qsizetype(spans.size()), 512, [&](qsizetype begin, qsizetype stop) {
        for (qsizetype i = begin; i < stop && laidOut.load(std::memory_order_relaxed); ++i) {
            Span& span = spans[size_t(i)];
            span.end = skipValue(span.begin, end);
            if (!span.end) {
                laidOut = false;
                return;
            }
            const char* next = skipSpace(span.end, end);
            const bool last = size_t(i) + 1 == spans.size();
            if (next == end || *next != (last ? ']' : ',')) {
                laidOut = false;
                return;
            }
            next = skipSpace(next + 1, end);
            if (next != (last ? end : spans[size_t(i) + 1].begin)) {
                laidOut = false;
                return;
            }
        }
    });
    if (!laidOut) {
        return std::nullopt;
    }
    return spans;
}

// Indents a pretty-printed element by one level, as it sits inside the top-level array. Strings
// never hold a raw line break (it is escaped), so every "\n" is a line of the layout.
void appendIndented(std::string& out, const std::string& element)
{
    out += "  ";
    for (char c : element) {
        out += c;
        if (c == '\n') {
            out += "  ";
        }
    }
}

} // namespace

QByteArray encode(const QList<Font>& fonts)
{
    if (fonts.isEmpty()) {
        return QByteArrayLiteral("[]");
    }
    const qsizetype slices = (fonts.size() + kGrain - 1) / kGrain;
    std::vector<std::string> parts(static_cast<size_t>(slices));
    tasks::parallelFor(fonts.size(), kGrain, [&](qsizetype begin, qsizetype end) {
        std::string& out = parts[static_cast<size_t>(begin / kGrain)];
        for (qsizetype i = begin; i < end; ++i) {
            if (i > 0) {
                out += ",\n";
            }
            appendIndented(out,
                           toJson(fonts[i]).dump(2, ' ', false, Json::error_handler_t::replace));
        }
    });
    size_t total = 4;
    for (const std::string& part : parts) {
        total += part.size();
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(total));
    bytes.append("[\n");
    for (std::string& part : parts) {
        bytes.append(part.data(), static_cast<qsizetype>(part.size()));
        std::string().swap(part);
    }
    bytes.append("\n]");
    return bytes;
}

namespace {
// Hands the whole pages inside [begin, end) of a read-only file mapping back to the system; a
// later read of them (a neighbouring run's parser reading ahead) faults them in again.
void dropPages(const char* begin, const char* end)
{
    static const auto page = static_cast<quintptr>(::sysconf(_SC_PAGESIZE));
    const quintptr first = (reinterpret_cast<quintptr>(begin) + page - 1) & ~(page - 1);
    const quintptr last = reinterpret_cast<quintptr>(end) & ~(page - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}
} // namespace

Result<QList<Font>> decode(const char* data, qsizetype size, bool dropReadPages)
{
    std::optional<std::vector<Span>> laidOut = splitLaidOutArray(data, size);
    Result<std::vector<Span>> split =
        laidOut ? Result<std::vector<Span>>(std::move(*laidOut)) : splitArray(data, size);
    if (!split) {
        return split.error();
    }
    const std::vector<Span>& spans = *split;
    if (dropReadPages) {
        // Split: the runs of records fault in only their own pages again.
        dropPages(data, data + size);
    }
    const auto count = static_cast<qsizetype>(spans.size());
    QList<Font> fonts(count);
    Font* out = fonts.data();

    QMutex errorMutex;
    std::optional<std::pair<qsizetype, Error>> firstError;
    // Records after a known bad one need no reading; records before it still do, so that the
    // error names the earliest bad record, as a reader going front to back would.
    std::atomic<qsizetype> firstBad{count};
    tasks::parallelFor(count, kGrain, [&](qsizetype begin, qsizetype end) {
        RecordReader reader;
        for (qsizetype i = begin; i < end && i < firstBad.load(std::memory_order_relaxed); ++i) {
            Result<Font> font =
                reader.read(spans[size_t(i)].begin, spans[size_t(i)].end, data + size, i);
            if (!font) {
                QMutexLocker lock(&errorMutex);
                if (!firstError || i < firstError->first) {
                    firstError = std::make_pair(i, font.error());
                    firstBad.store(i, std::memory_order_relaxed);
                }
                return;
            }
            out[i] = std::move(font).value();
        }
        if (dropReadPages && begin < end) {
            dropPages(spans[size_t(begin)].begin, spans[size_t(end - 1)].end);
        }
    });
    if (firstError) {
        return firstError->second;
    }
    return fonts;
}

} // namespace vantyr::fontscache

namespace vantyr {

namespace {

LatestOnlySaves& fontsCacheSaves()
{
    static LatestOnlySaves saves;
    return saves;
}

void writeFontsCache(const QList<Font>& fonts, const QString& path)
{
    QString error;
    if (!fileops::writeAtomically(path, fontscache::encode(fonts), &error)) {
        VLOG_ERROR(Logger::persistence(), "Failed to save fonts cache: %s", qUtf8Printable(error));
        return;
    }
    // Only a cache that was actually written may claim the current parser's version.
    Preferences::shared().setValue(QStringLiteral("Vantyr.fontsCacheParserVersion"),
                                   PersistenceService::fontsCacheParserVersion);
    VLOG_DEBUG(Logger::persistence(), "Saved fonts cache: %ld fonts", long(fonts.size()));
}

} // namespace

QFuture<void> PersistenceService::saveFontsCache(const QList<Font>& fonts)
{
    const QString path = FileURL::path(dataFileURL(fontsCacheFile));
    const quint64 ticket = fontsCacheSaves().request();
    return tasks::run(tasks::Priority::utility, [fonts, path, ticket] {
        fontsCacheSaves().runIfLatest(ticket, [&] { writeFontsCache(fonts, path); });
    });
}

std::optional<QList<Font>> PersistenceService::readFontsCache()
{
    const QVariant version =
        Preferences::shared().value(QStringLiteral("Vantyr.fontsCacheParserVersion"));
    bool isNumber = false;
    if (version.toInt(&isNumber) != fontsCacheParserVersion || !isNumber) {
        return std::nullopt;
    }
    const QString path = FileURL::path(dataFileURL(fontsCacheFile));
    // An unusable cache is only left out: the rescan writes it again.
    safefiles::OwnFile checked;
    const int fd = safefiles::openOwnFile(path, safefiles::ownCacheSizeLimit, &checked);
    if (fd < 0) {
        if (checked.state != safefiles::OwnFile::State::missing) {
            VLOG_INFO(Logger::persistence(), "Ignoring unreadable fonts cache: %s",
                      qUtf8Printable(checked.reason));
        }
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    Result<QList<Font>> fonts = Error{};
    const qint64 size = file.size();
    // Mapping spares a copy of a file that can be tens of megabytes.
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        fonts = fontscache::decode(reinterpret_cast<const char*>(mapped),
                                   static_cast<qsizetype>(size), true);
        file.unmap(mapped);
    } else {
        fonts = fontscache::decode(file.readAll());
    }
    if (!fonts) {
        VLOG_INFO(Logger::persistence(), "Ignoring unreadable fonts cache: %s",
                  qUtf8Printable(fonts.error().message));
        return std::nullopt;
    }
    return std::move(fonts).value();
}

QFuture<std::optional<QList<Font>>> PersistenceService::loadFontsCache()
{
    return tasks::run(tasks::Priority::userInitiated, [this] { return readFontsCache(); });
}

} // namespace vantyr
