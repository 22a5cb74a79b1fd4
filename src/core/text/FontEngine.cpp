/*
 * Reads font files through FreeType and answers questions about one face at one size: names,
 * tables, axes, traits, glyph outlines and small grey bitmaps. Opening leads from a file
 * descriptor through a caching stream to an FT_Face, kept in a Shared that every copy at another
 * size or axis value points to. A copy adds its own size, coordinates and scaled glyphs, while the
 * unscaled glyphs stay in Shared. Before a glyph is loaded, the one face is moved to the
 * coordinates of the copy that asks. The shared state has no lock, so copies of one face must not
 * be used on several threads at once.
 */
#include "text/FontEngine.h"

#include "system/FileOperations.h"
#include "system/SafeFiles.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

namespace vantyr {

namespace {

// FreeType libraries are not thread-safe, so each thread gets one of its own. Faces hold a
// reference, which keeps the library alive until its last face is gone.
struct Library {
    // Null when FreeType could not be started.
    FT_Library handle = nullptr;
    ~Library()
    {
        if (handle) {
            FT_Done_FreeType(handle);
        }
    }
};

// Gives the calling thread's library, made on its first call. The pointer is never null, but the
// handle inside it may be, so callers check the handle.
std::shared_ptr<Library> threadLibrary()
{
    thread_local std::shared_ptr<Library> library = [] {
        auto lib = std::make_shared<Library>();
        if (FT_Init_FreeType(&lib->handle) != 0) {
            lib->handle = nullptr;
        }
        return lib;
    }();
    return library;
}

// Files are read with pread rather than mapped: with many files opened at once on many threads,
// mapping and unmapping each one serialises the threads on the process's memory map. FreeType
// asks a stream for a few bytes at a time (a table directory entry, a name record, a glyph's
// header), dozens of times per face, so small reads are served from a few cached blocks of
// the file: one pread then answers many of them. Large reads (whole tables) go to the file
// directly, so that no byte is copied twice.
struct StreamFile {
    // Blocks start at multiples of this size: offset 20000 lies in the block that starts at 16384,
    // 3616 bytes in.
    static constexpr unsigned long blockSize = 8 * 1024;
    static constexpr int blockCount = 6;

    struct Block {
        unsigned long start = 0;
        unsigned long length = 0; // 0: empty
        // The value of `uses` at the last access. It is 0 for a block never filled, so those are
        // taken before a filled one is given up.
        quint64 lastUse = 0;
        std::unique_ptr<unsigned char[]> bytes;
    };

    int fd = -1;
    quint64 uses = 0;
    std::array<Block, blockCount> blocks;

    // Loops because pread may give fewer bytes than asked for. An interrupted call is repeated;
    // the end of the file or an error stops the loop, so a result below `count` means that the
    // rest could not be read.
    unsigned long readDirect(unsigned long offset, unsigned char* buffer, unsigned long count)
    {
        unsigned long done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd, buffer + done, count - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<unsigned long>(n);
        }
        return done;
    }

    // The block that starts at `start` (a multiple of blockSize), read if it is not cached.
    const Block& block(unsigned long start)
    {
        // One pass looks for the wanted block and, in case it is not there, for the one used
        // longest ago, which is then refilled.
        Block* oldest = &blocks[0];
        for (Block& b : blocks) {
            if (b.length > 0 && b.start == start) {
                b.lastUse = ++uses;
                return b;
            }
            if (b.lastUse < oldest->lastUse) {
                oldest = &b;
            }
        }
        if (!oldest->bytes) {
            oldest->bytes = std::make_unique<unsigned char[]>(blockSize);
        }
        oldest->start = start;
        // Shorter than blockSize at the end of the file. Past the end or after an error it is 0,
        // which marks the block as empty, so it is not taken for a hit later.
        oldest->length = readDirect(start, oldest->bytes.get(), blockSize);
        oldest->lastUse = ++uses;
        return *oldest;
    }

    // Puts a small read together from cached blocks: 100 bytes at offset 8150 are 42 bytes from
    // the block at 0 and 58 from the block at 8192. Returns fewer than `count` where the file
    // ends.
    unsigned long read(unsigned long offset, unsigned char* buffer, unsigned long count)
    {
        if (count >= blockSize) {
            return readDirect(offset, buffer, count);
        }
        unsigned long done = 0;
        while (done < count) {
            const unsigned long position = offset + done;
            // The reference holds only until the next call of block, which may refill the same
            // memory with another part of the file.
            const Block& b = block(position - position % blockSize);
            const unsigned long within = position - b.start;
            if (within >= b.length) {
                break; // past the end of the file
            }
            const unsigned long n = std::min(count - done, b.length - within);
            std::memcpy(buffer + done, b.bytes.get() + within, n);
            done += n;
        }
        return done;
    }
};

StreamFile* streamFile(FT_Stream stream)
{
    return static_cast<StreamFile*>(stream->descriptor.pointer);
}

// FreeType's read callback, also called directly by the functions below that look at table
// directories themselves. They compare the result with the count they asked for to notice a file
// that ends too early.
unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count)
{
    if (count == 0) {
        return offset > stream->size ? 1 : 0; // a seek: non-zero reports an error
    }
    return streamFile(stream)->read(offset, buffer, count);
}

// Called by FreeType when it closes a stream, and directly where no face took the stream over.
// Clearing the pointer makes a second call do nothing, so both may happen to the same stream.
void closeStream(FT_Stream stream)
{
    if (StreamFile* file = streamFile(stream)) {
        ::close(file->fd);
        delete file;
        stream->descriptor.pointer = nullptr;
    }
}

// Opens `path` as a FreeType stream; false when the file cannot be opened. `modified` receives
// the file's last modification in milliseconds since 1970.
bool openStream(const QString& path, FT_StreamRec& stream, qint64* modified = nullptr)
{
    std::memset(&stream, 0, sizeof(stream));
    // Null means that no file is attached, so closeStream may be called even after an open that
    // failed.
    stream.descriptor.pointer = nullptr;
    // Opened as every font file is, so that a FIFO or a device called "x.ttf" is turned away
    // unopened or unread instead of hanging the parser until someone writes to it.
    struct stat info;
    const int fd =
        safefiles::openRegularFile(path, std::numeric_limits<qint64>::max(), nullptr, &info);
    if (fd < 0) {
        return false;
    }
    // An empty file holds no face. No StreamFile owns the descriptor yet, so this path closes it
    // itself.
    if (info.st_size <= 0) {
        ::close(fd);
        return false;
    }
    if (modified) {
        *modified = fileops::modificationTimeMSecs(info);
    }
    // From here on the stream owns the StreamFile and its descriptor, and closeStream releases
    // both.
    auto* file = new StreamFile;
    file->fd = fd;
    stream.descriptor.pointer = file;
    stream.size = static_cast<unsigned long>(info.st_size);
    stream.read = readStream;
    stream.close = closeStream;
    return true;
}

// The face keeps a pointer to `stream`, which must therefore stay at the same address until the
// face is done. An index of -1 asks only how many faces the file claims to have.
FT_Error openFace(FT_Library library, FT_StreamRec& stream, FT_Long index, FT_Face* face)
{
    FT_Open_Args args;
    std::memset(&args, 0, sizeof(args));
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    return FT_Open_Face(library, &args, index, face);
}

// Each byte is widened before its shift, as a first byte of 0x80 or more would not fit a signed
// int when shifted by 24.
quint32 bigEndian32(const unsigned char* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) |
           quint32(bytes[3]);
}

// Faces past this index of a collection are not looked at one by one (see below).
constexpr FT_Long kCheckedCollectionFaces = 1024;

// How many faces of a collection the file really holds. The header may claim any number (up
// to four billion), and FreeType only checks that claim against the file's size: faces whose
// table directory lies past the end of the file would each be tried in vain. The count ends
// after the last face whose directory is inside the file; faces beyond `checkedFaces` are taken
// on their offset alone, since a file with that many is refused anyway.
FT_Long facesInCollection(FT_Stream stream, FT_Long claimed, FT_Long checkedFaces)
{
    // A collection starts with its tag and a version, has the number of faces at byte 8 and then,
    // from byte 12, a 4-byte offset for each face.
    unsigned char header[12];
    // Only collections are checked. For any other file the number FreeType gave is returned as it
    // is.
    if (claimed <= 1 || readStream(stream, 0, header, 12) != 12 ||
        std::memcmp(header, "ttcf", 4) != 0) {
        return claimed;
    }
    const unsigned long size = stream->size;
    // The list is cut to what the file has room for, before memory is reserved for it: a file of
    // 412 bytes has 400 after the header, so 100 offsets at the most, whatever the header says.
    const unsigned long listed = std::min<unsigned long>(
        std::min<unsigned long>(bigEndian32(header + 8), (size - 12) / 4), (unsigned long)claimed);
    std::vector<unsigned char> offsets(listed * 4);
    if (listed == 0 || readStream(stream, 12, offsets.data(), listed * 4) != listed * 4) {
        return 0;
    }
    // Goes from the last face down and stops at the first one that fits. Faces before it count
    // even if their own directories are bad, so that the index of a face stays its place in the
    // list.
    for (unsigned long i = listed; i-- > 0;) {
        const unsigned long offset = bigEndian32(&offsets[i * 4]);
        // The first test guards the subtraction, which is unsigned and would wrap round for an
        // offset past the end of the file.
        if (offset > size || size - offset < 12) {
            continue;
        }
        if (FT_Long(i) >= checkedFaces) {
            return FT_Long(i) + 1;
        }
        unsigned char directory[12];
        if (readStream(stream, offset, directory, 12) != 12) {
            continue;
        }
        // The number of tables is at byte 4 of the directory, and a 16-byte record for each
        // follows the 12-byte header: a face with 20 tables needs 320 bytes there.
        const unsigned long tables = (unsigned long)((directory[4] << 8) | directory[5]);
        if (size - offset - 12 >= tables * 16) {
            return FT_Long(i) + 1;
        }
    }
    return 0;
}

// The number of axes the 'fvar' table of face `faceIndex` declares, read from the file's table
// directory without FreeType, which builds every axis (thousands of them, if the file says so)
// as soon as it opens the face. 0 without an 'fvar' table or when the directory cannot be read.
int peekAxisCount(FT_Stream stream, FT_Long faceIndex)
{
    // Holds the start of the file first and, for a collection, the start of the face's own table
    // directory after the second read.
    unsigned char header[12];
    if (faceIndex < 0 || readStream(stream, 0, header, 12) != 12) {
        return 0;
    }
    unsigned long directory = 0;
    if (std::memcmp(header, "ttcf", 4) == 0) {
        unsigned char offset[4];
        // The face's offset comes from the list after the collection header: face 3 has its own at
        // byte 24.
        if (faceIndex >= FT_Long(bigEndian32(header + 8)) ||
            readStream(stream, 12 + 4 * (unsigned long)faceIndex, offset, 4) != 4) {
            return 0;
        }
        directory = bigEndian32(offset);
        if (readStream(stream, directory, header, 12) != 12) {
            return 0;
        }
    }
    const unsigned long tables = (unsigned long)((header[4] << 8) | header[5]);
    // The count has 16 bits, so this stays at about 1 MB even for the largest number a file can
    // declare.
    std::vector<unsigned char> records(tables * 16);
    if (tables == 0 ||
        readStream(stream, directory + 12, records.data(), records.size()) != records.size()) {
        return 0;
    }
    for (unsigned long i = 0; i < tables; ++i) {
        if (std::memcmp(&records[i * 16], "fvar", 4) == 0) {
            unsigned char count[2];
            // Bytes 8 to 11 of a record hold the table's offset, counted from the start of the
            // file in collections too. The number of axes is the 16-bit value at byte 8 of the
            // table.
            if (readStream(stream, bigEndian32(&records[i * 16 + 8]) + 8, count, 2) != 2) {
                return 0;
            }
            return (int(count[0]) << 8) | int(count[1]);
        }
    }
    return 0;
}

// Entry i stands for the byte 0x80 + i. Both decodeMacRoman and macRomanByte rely on that
// position, so no entry may move.
constexpr char16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The decoders write into a string of the final length: appending character by character was a
// good part of reading a face's names.
QString decodeMacRoman(const FT_Byte* bytes, FT_UInt length)
{
    QString text(qsizetype(length), Qt::Uninitialized);
    QChar* out = text.data();
    for (FT_UInt i = 0; i < length; ++i) {
        const FT_Byte b = bytes[i];
        out[i] = b < 0x80 ? QChar(b) : QChar(macRomanHigh[b - 0x80]);
    }
    return text;
}

// The way back from a character to its byte, needed to ask a Mac Roman character map for a glyph.
// Gives -1 when the encoding has no such character.
int macRomanByte(char32_t c)
{
    if (c < 0x80) {
        return int(c);
    }
    for (int i = 0; i < 128; ++i) {
        if (macRomanHigh[i] == c) {
            return 0x80 + i;
        }
    }
    return -1;
}

// An odd byte at the end is dropped: 5 bytes give 2 characters. Surrogate pairs need no care,
// since QString holds UTF-16 as well.
QString decodeUtf16BE(const FT_Byte* bytes, FT_UInt length)
{
    QString text(qsizetype(length / 2), Qt::Uninitialized);
    QChar* out = text.data();
    for (FT_UInt i = 0; i + 1 < length; i += 2) {
        out[i / 2] = QChar(char16_t((bytes[i] << 8) | bytes[i + 1]));
    }
    return text;
}

// Names under these three encodings are all stored as UTF-16BE, so name can decode them in one
// way.
bool isUnicodeMicrosoftEncoding(FT_UShort encoding)
{
    return encoding == TT_MS_ID_SYMBOL_CS || encoding == TT_MS_ID_UNICODE_CS ||
           encoding == TT_MS_ID_UCS_4;
}

// Lower is better; -1 for records we cannot decode. English first, as the desktop shows the
// names that other programs and the font menus use.
int nameRank(const FT_SfntName& n)
{
    if (n.platform_id == TT_PLATFORM_MICROSOFT && isUnicodeMicrosoftEncoding(n.encoding_id)) {
        if (n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) {
            return 0;
        }
        // The low byte tells the language and the high one the region: British English, 0x0809,
        // ranks 1 and German, 0x0407, ranks 4.
        return (n.language_id & 0xFF) == 0x09 ? 1 : 4;
    }
    if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
        return n.language_id == TT_MAC_LANGID_ENGLISH ? 2 : 5;
    }
    // Ranked without a look at the language: after the records known to be English, before those
    // known to be in another language.
    if (n.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        return 3;
    }
    return -1;
}

// Widens lo and hi by the turning point of one coordinate of a quadratic curve; the caller
// includes the end points. For 0, 10, 0 the turn is at t = 0.5 with the value 5, half as far out
// as the control point.
void includeQuadratic(double p0, double p1, double p2, double& lo, double& hi)
{
    const double denominator = p0 - 2 * p1 + p2;
    // With a denominator of 0 the coordinate changes evenly along the curve and has no turning
    // point.
    if (denominator != 0.0) {
        const double t = (p0 - p1) / denominator;
        if (t > 0.0 && t < 1.0) {
            const double v = (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

void includeCubic(double p0, double p1, double p2, double p3, double& lo, double& hi)
{
    // Roots of the derivative: a t^2 + b t + c = 0.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    // The factor 3 that all terms of the derivative share is left out, which does not move the
    // roots.
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    double roots[2];
    int count = 0;
    // Without a square term the formula below would divide by zero, so the equation is solved as a
    // linear one. For 0, 10, 10, 0 that gives a = 0, b = -20 and c = 10, so t = 0.5 and the value
    // 7.5.
    if (std::abs(a) < 1e-12) {
        if (b != 0.0) {
            roots[count++] = -c / b;
        }
    } else {
        const double discriminant = b * b - 4 * a * c;
        if (discriminant >= 0) {
            const double s = std::sqrt(discriminant);
            roots[count++] = (-b + s) / (2 * a);
            roots[count++] = (-b - s) / (2 * a);
        }
    }
    for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        // Roots outside this range lie on the curve's continuation, which is not drawn.
        if (t > 0.0 && t < 1.0) {
            const double u = 1 - t;
            const double v =
                u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

} // namespace

// How many entries of `points` this kind uses. The last of them is the point where the element
// ends; the ones before it are control points.
int GlyphPathElement::pointCount() const
{
    switch (kind) {
    case move:
    case line:
        return 1;
    case quadratic:
        return 2;
    case cubic:
        return 3;
    default:
        return 0;
    }
}

// Compares exactly, coordinate by coordinate, where QPointF's own == would let small differences
// pass. Entries the kind does not use are ignored.
bool GlyphPathElement::operator==(const GlyphPathElement& other) const
{
    if (kind != other.kind) {
        return false;
    }
    for (int i = 0; i < pointCount(); ++i) {
        if (points[size_t(i)].x() != other.points[size_t(i)].x() ||
            points[size_t(i)].y() != other.points[size_t(i)].y()) {
            return false;
        }
    }
    return true;
}

// The box of the curve as drawn, not of its control points. In font coordinates y grows upwards,
// so bottom() of the result is the glyph's upper edge; xHeight and capHeight rely on that.
QRectF exactBounds(const GlyphPath& path)
{
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    auto include = [&](const QPointF& p) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    };
    QPointF current;
    QPointF start;
    for (const GlyphPathElement& e : path) {
        switch (e.kind) {
        case GlyphPathElement::move:
            current = start = e.points[0];
            include(current);
            break;
        case GlyphPathElement::line:
            current = e.points[0];
            include(current);
            break;
        case GlyphPathElement::quadratic:
            include(e.points[1]);
            includeQuadratic(current.x(), e.points[0].x(), e.points[1].x(), minX, maxX);
            includeQuadratic(current.y(), e.points[0].y(), e.points[1].y(), minY, maxY);
            current = e.points[1];
            break;
        case GlyphPathElement::cubic:
            include(e.points[2]);
            includeCubic(current.x(), e.points[0].x(), e.points[1].x(), e.points[2].x(), minX,
                         maxX);
            includeCubic(current.y(), e.points[0].y(), e.points[1].y(), e.points[2].y(), minY,
                         maxY);
            current = e.points[2];
            break;
        case GlyphPathElement::close:
            // A later element without a move before it would go on from the contour's start.
            current = start;
            break;
        }
    }
    // Without any point the limits are still the infinite ones they started with, and the answer
    // is an empty rectangle.
    if (!(minX <= maxX)) {
        return QRectF();
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// One glyph as FT_Load_Glyph gave it in font units: its advance and, for an outline glyph, a copy
// of the outline's arrays.
struct FontFace::RawGlyph {
    using Contour = std::remove_pointer_t<decltype(FT_Outline::contours)>;

    bool loaded = false;
    bool isOutline = false;
    FT_Pos advance = 0;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<Contour> contours;
    int flags = 0;

    // A view of the stored arrays for FreeType's outline functions, which only read them.
    FT_Outline outline()
    {
        // The view owns nothing and is good only as long as the arrays of this RawGlyph stay as
        // they are.
        FT_Outline view;
        std::memset(&view, 0, sizeof(view));
        view.n_contours = decltype(view.n_contours)(contours.size());
        view.n_points = decltype(view.n_points)(points.size());
        view.points = points.data();
        view.tags = tags.data();
        view.contours = contours.data();
        view.flags = flags;
        return view;
    }
};

// What all copies of one opened face have in common. They hold it through a shared_ptr, so the
// face and its file stay open until the last copy goes.
struct FontFace::Shared {
    std::shared_ptr<Library> library; // declared first: destroyed after the face
    FT_StreamRec stream;              // read by the face until it is done
    FT_Face face = nullptr;
    QString path;
    int faceIndex = 0;
    QString postScriptName;
    std::vector<FT_Fixed> appliedCoords; // what FreeType currently has; empty = default
    bool nameIndexBuilt = false;
    QHash<quint16, QPair<int, FT_UInt>> bestNames; // name ID -> (rank, record index)
    // Set when the face has no Unicode map but a symbol one; glyphForCharacter then tries a second
    // code.
    bool symbolCharmap = false;
    // Set when only a Mac Roman map could be chosen, which is asked with bytes of that encoding
    // and not with Unicode values.
    bool macRomanCharmap = false;
    int facesInFile = 0; // counted on first use: the check reads the whole face list
    qint64 modifiedMSecs = 0;
    // Read once: every copy at another axis value needs them, and a font may declare thousands.
    std::optional<QList<FontVariationAxisInfo>> axes;
    // Unscaled glyphs as FreeType loaded them, per point of the variation space (empty: the
    // default instance). Every copy at any size reads them: the measures look at the same
    // letters at 12 and at 100 points, and the stroke measure rasterizes letters already loaded.
    std::map<std::vector<FT_Fixed>, std::unordered_map<quint32, RawGlyph>> rawGlyphs;

    Shared()
    {
        std::memset(&stream, 0, sizeof(stream));
        stream.descriptor.pointer = nullptr;
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared()
    {
        if (face) {
            FT_Done_Face(face); // closes the stream
        } else {
            // Matters when opening gave up before FreeType saw the stream, for example because of
            // too many axes. If FreeType has closed it already after a failure, this does nothing.
            closeStream(&stream);
        }
    }

    // Goes through all name records once and keeps the best one for each name ID, as an index and
    // not as text, so that only the names asked for are decoded. Of two records with the same rank
    // the earlier one stays.
    void buildNameIndex()
    {
        // Set before anything else, so a face without name records is not looked through at every
        // call.
        nameIndexBuilt = true;
        if (!FT_IS_SFNT(face)) {
            return;
        }
        const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName entry;
            if (FT_Get_Sfnt_Name(face, i, &entry) != 0) {
                continue;
            }
            const int rank = nameRank(entry);
            if (rank < 0) {
                continue;
            }
            const auto it = bestNames.constFind(entry.name_id);
            if (it == bestNames.constEnd() || rank < it->first) {
                bestNames.insert(entry.name_id, qMakePair(rank, i));
            }
        }
    }
};

// One glyph scaled to the size of a copy. A space has an advance but no outline; a glyph that
// could not be loaded keeps the values given here.
struct FontFace::GlyphData {
    bool hasOutline = false;
    GlyphPath path;
    QRectF bounds;
    double advance = 0.0;
};

// Belongs to one FontFace, since its values depend on size and coordinates. An unordered_map does
// not move its elements when it grows, so references and pointers to cached glyphs stay good.
struct FontFace::Cache {
    std::unordered_map<quint32, GlyphData> glyphs;
};

// Asks FreeType for the number the file claims and then counts what is really there. The answer is
// 0 for a file that cannot be opened or is not a font FreeType reads.
int FontFace::faceCount(const QString& path)
{
    const auto library = threadLibrary();
    if (!library->handle) {
        return 0;
    }
    FT_StreamRec stream;
    if (!openStream(path, stream)) {
        return 0;
    }
    FT_Face face = nullptr;
    if (openFace(library->handle, stream, -1, &face) != 0 || !face) {
        closeStream(&stream);
        return 0;
    }
    // Has to come before FT_Done_Face, which closes the stream the count is read from.
    const FT_Long count = facesInCollection(&stream, face->num_faces, kCheckedCollectionFaces);
    FT_Done_Face(face);
    return int(std::clamp<FT_Long>(count, 0, INT_MAX));
}

// Works without a FreeType library. A result of 0 does not tell a face without axes from a file
// that could not be read.
int FontFace::declaredAxisCount(const QString& path, int faceIndex)
{
    FT_StreamRec stream;
    if (!openStream(path, stream)) {
        return 0;
    }
    const int count = peekAxisCount(&stream, faceIndex);
    closeStream(&stream);
    return count;
}

std::unique_ptr<FontFace> FontFace::open(const QString& path, int faceIndex, double pointSize)
{
    auto shared = std::make_shared<Shared>();
    shared->library = threadLibrary();
    // FreeType takes the bits above the lowest 16 of an index as the number of a named instance,
    // so a larger value would not name a face.
    if (!shared->library->handle || faceIndex < 0 || faceIndex > 0xFFFF) {
        return nullptr;
    }
    if (!openStream(path, shared->stream, &shared->modifiedMSecs)) {
        return nullptr;
    }
    if (peekAxisCount(&shared->stream, faceIndex) > maxVariationAxes) {
        return nullptr;
    }
    if (openFace(shared->library->handle, shared->stream, faceIndex, &shared->face) != 0 ||
        !shared->face) {
        // Makes sure that the destructor of Shared does not try to release a face that was never
        // opened.
        shared->face = nullptr;
        return nullptr;
    }
    FT_Face face = shared->face;
    // Every measure is scaled by the size divided by this number, so a scalable face with 0 units
    // cannot be used.
    if (face->units_per_EM == 0 && FT_IS_SCALABLE(face)) {
        return nullptr;
    }
    shared->path = path;
    shared->faceIndex = faceIndex;
    // Unicode comes first, and each fallback sets the flag that tells glyphForCharacter how to ask
    // the map. A face with none of the three is opened all the same, since its glyphs can still be
    // reached by index.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
            shared->symbolCharmap = true;
        } else if (FT_Select_Charmap(face, FT_ENCODING_APPLE_ROMAN) == 0) {
            shared->macRomanCharmap = true;
        }
    }
    // Taken now because the next statement moves the pointer away; the object itself lives on in
    // `result`.
    Shared& state = *shared;
    auto result = std::unique_ptr<FontFace>(new FontFace(std::move(shared), pointSize, {}));
    // FreeType refuses stored PostScript names with characters outside PostScript's set (a
    // space, say) and then forgets the stored text, so it is read first. The name is taken
    // before any axis is moved: FreeType names moved instances after their coordinates.
    const std::optional<QString> stored = result->name(FontNameID::postScript);
    if (const char* ps = FT_Get_Postscript_Name(face)) {
        state.postScriptName = QString::fromLatin1(ps);
    } else if (stored && !stored->isEmpty()) {
        state.postScriptName = *stored;
    } else {
        state.postScriptName = result->madePostScriptName();
    }
    return result;
}

FontFace::FontFace(std::shared_ptr<Shared> shared, double pointSize, std::vector<long> coords)
    : m_shared(std::move(shared))
    , m_pointSize(pointSize)
    , m_coords(std::move(coords))
    , m_cache(std::make_unique<Cache>())
{
    const int upem = m_shared->face->units_per_EM;
    // Turns font units into points: 12 points at 1000 units per em give 0.012, so 500 units
    // measure 6.
    m_scale = upem > 0 ? pointSize / upem : 0.0;
}

FontFace::~FontFace() = default;

// Opens no file: the copy shares the face and the unscaled glyphs and starts with an empty cache
// of scaled ones.
std::unique_ptr<FontFace> FontFace::copyWithSize(double pointSize) const
{
    return std::unique_ptr<FontFace>(new FontFace(m_shared, pointSize, m_coords));
}

// Moves one axis and leaves the others where this copy has them. The face itself is not touched
// until the copy loads a glyph. An identifier the font does not have changes nothing.
std::unique_ptr<FontFace> FontFace::copyWithVariation(quint32 axisIdentifier, double value,
                                                      double pointSize) const
{
    std::vector<long> coords = m_coords;
    const QList<FontVariationAxisInfo> axes = variationAxes();
    // The default instance has no coordinates of its own. FreeType takes them by position, one for
    // each axis, so the list is filled with the defaults before one of them is changed.
    if (coords.size() != size_t(axes.size())) {
        coords.clear();
        for (const FontVariationAxisInfo& axis : axes) {
            coords.push_back(long(std::lround(axis.defaultValue * 65536.0)));
        }
    }
    for (qsizetype i = 0; i < axes.size(); ++i) {
        if (axes[i].identifier == axisIdentifier) {
            // Values outside the axis go to its nearer end and are stored as 16.16 fixed point:
            // 1000 on an axis from 100 to 900 becomes 900, or 58982400.
            const double clamped = std::clamp(value, axes[i].minValue, axes[i].maxValue);
            coords[size_t(i)] = long(std::lround(clamped * 65536.0));
        }
    }
    return std::unique_ptr<FontFace>(new FontFace(m_shared, pointSize, std::move(coords)));
}

QString FontFace::filePath() const
{
    return m_shared->path;
}
int FontFace::faceIndex() const
{
    return m_shared->faceIndex;
}
int FontFace::faceCountInFile() const
{
    // 0 means not counted yet. The lower limit of 1 below keeps a finished count from looking like
    // that.
    if (m_shared->facesInFile == 0) {
        m_shared->facesInFile =
            int(std::clamp<FT_Long>(facesInCollection(&m_shared->stream, m_shared->face->num_faces,
                                                      kCheckedCollectionFaces),
                                    1, INT_MAX));
    }
    return m_shared->facesInFile;
}
qint64 FontFace::fileModificationMSecs() const
{
    return m_shared->modifiedMSecs;
}
int FontFace::unitsPerEm() const
{
    return m_shared->face->units_per_EM;
}
QString FontFace::postScriptName() const
{
    return m_shared->postScriptName;
}

// A name that is present but empty still counts as found. FreeType's own text is used only for
// formats without sfnt tables, so an sfnt font that lacks both names gives no answer here.
std::optional<QString> FontFace::preferredName(quint16 typographicID, quint16 legacyID,
                                               const char* fallback) const
{
    if (auto typographic = name(typographicID)) {
        return typographic;
    }
    if (auto legacy = name(legacyID)) {
        return legacy;
    }
    if (!FT_IS_SFNT(m_shared->face) && fallback) {
        return QString::fromLatin1(fallback);
    }
    return std::nullopt;
}

QString FontFace::madePostScriptName() const
{
    // Old fonts (symbol fonts of the nineties among them) name no PostScript name. Desktop font
    // lists still show them, fontconfig under the name it makes the same way: the full name (for
    // a single face, its family), each character a PostScript name may not hold turned into "-".
    std::optional<QString> source = name(FontNameID::fullName);
    // A full name that is there but empty is passed over as well.
    if (!source || source->isEmpty()) {
        source = familyName();
    }
    if (!source) {
        return QString();
    }
    // Cut first, as the replacement below goes character by character and keeps the length. "Old
    // Face (Symbol)" becomes "Old-Face--Symbol-".
    QString made = source->left(255);
    for (QChar& c : made) {
        if (c.isSpace() || QStringView(u"\x04()/<>[]{}").contains(c)) {
            c = QLatin1Char('-');
        }
    }
    return made;
}

std::optional<QString> FontFace::familyName() const
{
    return preferredName(FontNameID::typographicFamily, FontNameID::family,
                         m_shared->face->family_name);
}

std::optional<QString> FontFace::styleName() const
{
    return preferredName(FontNameID::typographicSubfamily, FontNameID::subfamily,
                         m_shared->face->style_name);
}

std::optional<QString> FontFace::name(quint16 nameID) const
{
    if (!m_shared->nameIndexBuilt) {
        m_shared->buildNameIndex();
    }
    const auto it = m_shared->bestNames.constFind(nameID);
    if (it == m_shared->bestNames.constEnd()) {
        return std::nullopt;
    }
    FT_SfntName entry;
    if (FT_Get_Sfnt_Name(m_shared->face, it->second, &entry) != 0) {
        return std::nullopt;
    }
    // The index holds only records that nameRank accepted: those of the Macintosh platform are in
    // Mac Roman, and all others are UTF-16BE.
    if (entry.platform_id == TT_PLATFORM_MACINTOSH) {
        return decodeMacRoman(entry.string, entry.string_len);
    }
    return decodeUtf16BE(entry.string, entry.string_len);
}

std::optional<QByteArray> FontFace::table(quint32 tag) const
{
    FT_ULong length = 0;
    // With a length of 0 and no buffer FreeType only reports the table's size; the second call
    // then reads that many bytes.
    if (FT_Load_Sfnt_Table(m_shared->face, tag, 0, nullptr, &length) != 0) {
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (length > 0 && FT_Load_Sfnt_Table(m_shared->face, tag, 0,
                                         reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) {
        return std::nullopt;
    }
    return bytes;
}

QList<quint32> FontFace::tableTags() const
{
    QList<quint32> tags;
    FT_ULong count = 0;
    // Without a place for a tag, FreeType writes the number of tables into the last argument.
    if (!FT_IS_SFNT(m_shared->face) ||
        FT_Sfnt_Table_Info(m_shared->face, 0, nullptr, &count) != 0) {
        return tags;
    }
    for (FT_ULong i = 0; i < count; ++i) {
        FT_ULong tag = 0;
        FT_ULong length = 0;
        if (FT_Sfnt_Table_Info(m_shared->face, FT_UInt(i), &tag, &length) == 0) {
            tags.append(quint32(tag));
        }
    }
    return tags;
}

// In degrees, from 16.16 fixed point: -786432 is -12. Faces that lean to the right have negative
// angles, and a face without the table counts as upright.
double FontFace::italicAngle() const
{
    const auto* post =
        static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(m_shared->face, FT_SFNT_POST));
    return post ? double(post->italicAngle) / 65536.0 : 0.0;
}

FontFaceTraits FontFace::traits() const
{
    FT_Face face = m_shared->face;
    FontFaceTraits traits;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) {
        traits.symbolic |= FontFaceTraits::italicTrait;
    }
    if (face->style_flags & FT_STYLE_FLAG_BOLD) {
        traits.symbolic |= FontFaceTraits::boldTrait;
    }
    if (FT_IS_FIXED_WIDTH(face)) {
        traits.symbolic |= FontFaceTraits::monoSpaceTrait;
    }
    // FreeType sets the version to 0xFFFF when the face has no OS/2 table it could read.
    if (os2 && os2->version != 0xFFFF) {
        // The class is the high byte of the field and goes into the top four bits of the traits:
        // 0x0805 is class 8 and adds 0x80000000.
        const quint32 familyClass = (quint32(quint16(os2->sFamilyClass)) >> 8) & 0x0F;
        traits.symbolic |= familyClass << 28;
    }
    // The usual reading of usWeightClass on the -1..1 scale; a face without one counts as
    // regular unless it calls itself bold.
    static const std::array<std::pair<int, double>, 9> scale{{{100, -0.8},
                                                              {200, -0.6},
                                                              {300, -0.4},
                                                              {400, 0.0},
                                                              {500, 0.23},
                                                              {600, 0.3},
                                                              {700, 0.4},
                                                              {800, 0.56},
                                                              {900, 0.62}}};
    const int weightClass = (os2 && os2->version != 0xFFFF) ? int(os2->usWeightClass) : 0;
    if (weightClass >= 100 && weightClass <= 900) {
        // Weights between two steps lie on a straight line between their values: 350 is half way
        // from 300 to 400, so it becomes -0.2. At 900 both indexes are 8 and f is 0, which keeps
        // the access inside the table.
        const int lower = std::clamp(weightClass / 100, 1, 9) - 1;
        const int upper = std::min(lower + 1, 8);
        const double f = (weightClass - scale[size_t(lower)].first) / 100.0;
        traits.weight = scale[size_t(lower)].second +
                        (scale[size_t(upper)].second - scale[size_t(lower)].second) * f;
    } else if (weightClass > 900) {
        traits.weight = 0.62;
    } else if (traits.symbolic & FontFaceTraits::boldTrait) {
        // Reached without a usable table or with a weight class below 100. The value is the one
        // that 700 has in the scale.
        traits.weight = 0.4;
    }
    // The sign is turned, so leaning to the right is positive, and 30 degrees or more count as the
    // full slant: an angle of -12 gives 0.4.
    traits.slant = std::clamp(-italicAngle() / 30.0, -1.0, 1.0);
    return traits;
}

QList<FontVariationAxisInfo> FontFace::variationAxes() const
{
    // A list that is set but empty means a font without axes, so such a font is asked only once
    // too.
    if (!m_shared->axes) {
        m_shared->axes = readVariationAxes();
    }
    return *m_shared->axes;
}

QList<FontVariationAxisInfo> FontFace::readVariationAxes() const
{
    QList<FontVariationAxisInfo> axes;
    FT_Face face = m_shared->face;
    if (!FT_HAS_MULTIPLE_MASTERS(face)) {
        return axes;
    }
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0 || !mm) {
        return axes;
    }
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& a = mm->axis[i];
        FontVariationAxisInfo info;
        info.identifier = quint32(a.tag);
        info.minValue = double(a.minimum) / 65536.0;
        info.maxValue = double(a.maximum) / 65536.0;
        info.defaultValue = double(a.def) / 65536.0;
        // The font's own name for the axis comes first, chosen by language as name does for every
        // other name; FreeType's text serves when there is none.
        if (auto text = name(quint16(a.strid)); text && a.strid > 0) {
            info.name = *text;
        } else if (a.name) {
            info.name = QString::fromLatin1(a.name);
        }
        axes.append(info);
    }
    // FreeType allocated the description, so it goes back to the library the face belongs to.
    FT_Done_MM_Var(m_shared->library->handle, mm);
    return axes;
}

int FontFace::glyphCount() const
{
    return int(m_shared->face->num_glyphs);
}

// Gives 0, the glyph fonts show for a missing character, when the face has no mapping for it.
quint32 FontFace::glyphForCharacter(char32_t character) const
{
    FT_Face face = m_shared->face;
    if (!face->charmap) {
        return 0;
    }
    if (m_shared->macRomanCharmap) {
        const int byte = macRomanByte(character);
        return byte < 0 ? 0 : FT_Get_Char_Index(face, FT_ULong(byte));
    }
    FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(character));
    // Only tried when the direct lookup found nothing: U+0041 is then asked for again as U+F041.
    if (glyph == 0 && m_shared->symbolCharmap && character <= 0xFF) {
        // Symbol fonts put their characters in the private-use page F0xx.
        glyph = FT_Get_Char_Index(face, FT_ULong(0xF000 + character));
    }
    return glyph;
}

// The result has one entry per UTF-16 unit, so its positions match those of the text. A surrogate
// pair has its glyph at the first unit and 0 at the second: a letter and an emoji outside the
// basic plane give three entries. A single character without a glyph makes the whole answer empty.
std::optional<std::vector<quint32>> FontFace::glyphsForCharacters(QStringView text) const
{
    std::vector<quint32> glyphs(size_t(text.size()), 0);
    bool complete = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
            glyphs[size_t(i)] = glyphForCharacter(codePoint);
            complete = complete && glyphs[size_t(i)] != 0;
            ++i;
            continue;
        }
        // A surrogate without its partner also comes here and is looked up under its own value.
        glyphs[size_t(i)] = glyphForCharacter(codePoint);
        complete = complete && glyphs[size_t(i)] != 0;
    }
    if (!complete) {
        return std::nullopt;
    }
    return glyphs;
}

// The copies share one FT_Face, which may still stand at the coordinates of another copy. This has
// to run before a glyph is loaded, and it skips the costly call when the face is already in place.
bool FontFace::applyVariation() const
{
    if (m_shared->appliedCoords == m_coords) {
        return true;
    }
    FT_Error error;
    if (m_coords.empty()) {
        // No coordinates at all put every axis back to its default.
        error = FT_Set_Var_Design_Coordinates(m_shared->face, 0, nullptr);
    } else {
        std::vector<FT_Fixed> coords(m_coords.begin(), m_coords.end());
        error =
            FT_Set_Var_Design_Coordinates(m_shared->face, FT_UInt(coords.size()), coords.data());
    }
    // The record of what is applied stays as it was, so the next call tries again.
    if (error != 0) {
        return false;
    }
    m_shared->appliedCoords = m_coords;
    return true;
}

// Loads a glyph in font units once for each set of coordinates, whichever copy asks first. The
// pointer stays good as long as Shared does, since neither map moves its elements when it grows.
FontFace::RawGlyph* FontFace::rawGlyph(quint32 glyph) const
{
    auto& glyphs = m_shared->rawGlyphs[m_coords];
    const auto cached = glyphs.find(glyph);
    if (cached != glyphs.end()) {
        return cached->second.loaded ? &cached->second : nullptr;
    }
    // The entry is made before the glyph is loaded. If loading fails it stays with `loaded` false,
    // and later calls answer null without trying again.
    RawGlyph& raw = glyphs[glyph];
    FT_Face face = m_shared->face;
    if (glyph >= quint32(face->num_glyphs) || !applyVariation() ||
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
            0) {
        return nullptr;
    }
    // The slot belongs to the face and is overwritten by the next glyph loaded, so what is needed
    // from it is copied.
    const FT_GlyphSlot slot = face->glyph;
    raw.loaded = true;
    raw.advance = slot->metrics.horiAdvance;
    raw.isOutline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
    const FT_Outline& outline = slot->outline;
    if (raw.isOutline && outline.n_contours > 0) {
        raw.points.assign(outline.points, outline.points + outline.n_points);
        raw.tags.assign(outline.tags, outline.tags + outline.n_points);
        raw.contours.assign(outline.contours, outline.contours + outline.n_contours);
        raw.flags = outline.flags;
    }
    return &raw;
}

// Scales the glyph to this copy's size and turns FreeType's points and tags into path elements.
// Each contour becomes a move, its lines and curves, and a close. A malformed contour drops the
// whole path, so callers see no half-drawn glyph; the advance is kept.
const FontFace::GlyphData& FontFace::glyphData(quint32 glyph) const
{
    const auto cached = m_cache->glyphs.find(glyph);
    if (cached != m_cache->glyphs.end()) {
        return cached->second;
    }
    // Entered before anything can fail, so each early return leaves a cached answer without an
    // outline.
    GlyphData& data = m_cache->glyphs[glyph];
    RawGlyph* raw = rawGlyph(glyph);
    if (!raw) {
        return data;
    }
    data.advance = double(raw->advance) * m_scale;
    if (!raw->isOutline || raw->contours.empty()) {
        return data;
    }

    // FreeType's own decomposer draws the closing segment of a contour as a line; here it
    // becomes the close element, so that element counts match what the measures expect.
    const FT_Outline outline = raw->outline();
    const double s = m_scale;
    auto pointAt = [&](int index) {
        return QPointF(double(outline.points[index].x) * s, double(outline.points[index].y) * s);
    };
    // Only the low bits of a tag tell what kind of point it is; the others may hold hints for the
    // rasterizer.
    auto tagAt = [&](int index) { return FT_CURVE_TAG(outline.tags[index]); };
    GlyphPath& path = data.path;
    // No contour makes more elements than it has points, apart from its move and close, so the
    // path does not have to grow.
    path.reserve(size_t(outline.n_points) + size_t(outline.n_contours) * 2);
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType stores the index of each contour's last point; the next contour begins right
        // after it.
        const int last = outline.contours[c];
        if (last < first || last >= outline.n_points) {
            data.path.clear();
            return data;
        }
        QPointF start = pointAt(first);
        int point = first;
        int limit = last;
        // A contour cannot begin with a cubic control point, as nothing would say where its curve
        // starts.
        if (tagAt(first) == FT_CURVE_TAG_CUBIC) {
            data.path.clear();
            return data;
        }
        // The contour begins with a control point, so its start is taken from the other end: the
        // last point if that is on the curve, otherwise the middle between the two.
        if (tagAt(first) == FT_CURVE_TAG_CONIC) {
            if (tagAt(last) == FT_CURVE_TAG_ON) {
                start = pointAt(last);
                // The last point now serves as the start and must not be drawn a second time.
                --limit;
            } else {
                start = (pointAt(first) + pointAt(last)) * 0.5;
            }
            --point; // the first point is a control point
        }
        path.push_back({GlyphPathElement::move, {start, {}, {}}});
        bool closedByCurve = false;
        bool broken = false;
        // `point` is the index of the last point used, and `limit` the last one that may be used.
        while (point < limit && !broken) {
            ++point;
            const int tag = tagAt(point);
            if (tag == FT_CURVE_TAG_ON) {
                path.push_back({GlyphPathElement::line, {pointAt(point), {}, {}}});
                continue;
            }
            if (tag == FT_CURVE_TAG_CONIC) {
                QPointF control = pointAt(point);
                bool continued = false;
                // Follows a run of conic control points until a point on the curve or the end of
                // the contour.
                while (point < limit) {
                    ++point;
                    const QPointF next = pointAt(point);
                    const int nextTag = tagAt(point);
                    if (nextTag == FT_CURVE_TAG_ON) {
                        path.push_back({GlyphPathElement::quadratic, {control, next, {}}});
                        continued = true;
                        break;
                    }
                    if (nextTag != FT_CURVE_TAG_CONIC) {
                        broken = true;
                        break;
                    }
                    // Between two conic control points the outline leaves out a point on the
                    // curve, exactly half way between them. It is put back here: controls at x = 0
                    // and x = 10 meet at x = 5.
                    const QPointF middle = (control + next) * 0.5;
                    path.push_back({GlyphPathElement::quadratic, {control, middle, {}}});
                    control = next;
                }
                // For a broken contour, going on ends the outer loop through its own condition.
                if (broken || continued) {
                    continue;
                }
                // The contour ended on a control point, so its last curve runs back to the start.
                path.push_back({GlyphPathElement::quadratic, {control, start, {}}});
                closedByCurve = true;
                break;
            }
            // Cubic: two control points, then an end point (or the contour's start).
            if (point + 1 > limit || tagAt(point + 1) != FT_CURVE_TAG_CUBIC) {
                broken = true;
                break;
            }
            const QPointF c1 = pointAt(point);
            const QPointF c2 = pointAt(point + 1);
            // Now at the curve's end point. If the two control points were the contour's last,
            // this is one past `limit`, and the curve ends at the start instead.
            point += 2;
            if (point <= limit) {
                path.push_back({GlyphPathElement::cubic, {c1, c2, pointAt(point)}});
                continue;
            }
            path.push_back({GlyphPathElement::cubic, {c1, c2, start}});
            closedByCurve = true;
            break;
        }
        if (broken) {
            data.path.clear();
            return data;
        }
        Q_UNUSED(closedByCurve);
        path.push_back({GlyphPathElement::close, {}});
        first = last + 1;
    }
    // Set only once every contour has been read, so a dropped path is never given out as an
    // outline.
    data.hasOutline = true;
    data.bounds = exactBounds(data.path);
    return data;
}

// Gives the cached path itself, without copying it. It must not be used after this FontFace is
// gone; glyphPath gives a copy that may outlive it.
const GlyphPath* FontFace::glyphPathView(quint32 glyph) const
{
    const GlyphData& data = glyphData(glyph);
    return data.hasOutline ? &data.path : nullptr;
}

std::optional<GlyphPath> FontFace::glyphPath(quint32 glyph) const
{
    if (const GlyphPath* path = glyphPathView(glyph)) {
        return *path;
    }
    return std::nullopt;
}

QRectF FontFace::glyphBounds(quint32 glyph) const
{
    const GlyphData& data = glyphData(glyph);
    return data.hasOutline ? data.bounds : QRectF();
}

// Known for glyphs without an outline too, such as a space, and 0 for one that could not be
// loaded.
double FontFace::glyphAdvance(quint32 glyph) const
{
    return glyphData(glyph).advance;
}

double FontFace::xHeight() const
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_shared->face, FT_SFNT_OS2));
    // The field exists from version 2 of the table on, and a value of 0 or less counts as not
    // given. The letter itself is measured then.
    if (os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sxHeight > 0) {
        return os2->sxHeight * m_scale;
    }
    const quint32 glyph = glyphForCharacter(U'x');
    // bottom() is the upper edge here, since y grows upwards. A glyph that lies wholly below the
    // baseline gives 0 and not a negative height.
    return glyph ? std::max(0.0, glyphBounds(glyph).bottom()) : 0.0;
}

double FontFace::capHeight() const
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_shared->face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sCapHeight > 0) {
        return os2->sCapHeight * m_scale;
    }
    const quint32 glyph = glyphForCharacter(U'H');
    return glyph ? std::max(0.0, glyphBounds(glyph).bottom()) : 0.0;
}

// Gives one byte of coverage per pixel, with the top row first and no padding between rows. `dx`
// and `dy` move the glyph in pixels, `dy` upwards, and whatever falls outside the given width and
// height is cut off.
std::optional<std::vector<quint8>> FontFace::rasterizeGlyph(quint32 glyph, double dx, double dy,
                                                            int width, int height) const
{
    if (width <= 0 || height <= 0 || !glyphData(glyph).hasOutline) {
        return std::nullopt;
    }
    // The glyph as it was loaded for the outline: loading it again gives the same arrays.
    RawGlyph* raw = rawGlyph(glyph);
    if (!raw || !raw->isOutline) {
        return std::nullopt;
    }
    FT_Library library = m_shared->library->handle;
    const FT_Outline source = raw->outline();
    FT_Outline outline;
    // Works on a copy, because the transformation below changes the points in place and the stored
    // ones serve every size.
    if (FT_Outline_New(library, FT_UInt(source.n_points), source.n_contours, &outline) != 0) {
        return std::nullopt;
    }
    FT_Outline_Copy(&source, &outline);
    // Font units to 26.6 pixels at this size (one point is one pixel).
    const FT_Fixed factor = FT_Fixed(std::lround(m_scale * 64.0 * 65536.0));
    FT_Matrix matrix{factor, 0, 0, factor};
    FT_Outline_Transform(&outline, &matrix);
    FT_Outline_Translate(&outline, FT_Pos(std::lround(dx * 64.0)), FT_Pos(std::lround(dy * 64.0)));
    // Fills by winding number, so contours that overlap in the same direction stay solid instead
    // of cutting a hole.
    outline.flags &= ~FT_OUTLINE_EVEN_ODD_FILL;

    std::vector<quint8> pixels(size_t(width) * size_t(height), 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = unsigned(height);
    bitmap.width = unsigned(width);
    bitmap.pitch = width;
    // FreeType draws straight into the vector, which keeps ownership, so there is no bitmap to
    // release afterwards.
    bitmap.buffer = pixels.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    const FT_Error error = FT_Outline_Get_Bitmap(library, &outline, &bitmap);
    // Released before the error is looked at, so both ways out free the copy.
    FT_Outline_Done(library, &outline);
    if (error != 0) {
        return std::nullopt;
    }
    return pixels;
}

} // namespace vantyr
