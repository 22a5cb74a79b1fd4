/*
 * Builds font files that are expensive to read out of one ordinary font. The base font is split
 * into its tagged tables, and these are written back with a fresh directory, checksums and
 * offsets. One builder swaps the variation tables for a generated one with many axes; the other
 * puts a collection header in front that claims more faces than the file holds. Numbers are
 * big-endian throughout, as the font format requires. The base must be a well-formed single font,
 * since its header and directory are read as they stand.
 */
#include "support/HostileFonts.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <algorithm>

namespace vantyr::testing::HostileFonts {

namespace {

// Four bytes must exist from `at` on; the caller sees to that.
quint32 read32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 read16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16((p[0] << 8) | p[1]);
}

void put32(QByteArray& b, quint32 v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v));
}

struct Sfnt {
    quint32 version = 0;
    QList<QPair<quint32, QByteArray>> tables; // sorted by tag
};

Sfnt readSfnt(const QByteArray& file)
{
    Sfnt font;
    font.version = read32(file, 0);
    const int count = read16(file, 4);
    for (int i = 0; i < count; ++i) {
        // The header takes 12 bytes and each record 16, so the third record starts at 12 + 32 =
        // 44. The record's stored checksum, at +4, is not read because writeSfnt computes it anew.
        const qsizetype record = 12 + 16 * i;
        const quint32 tag = read32(file, record);
        const quint32 offset = read32(file, record + 8);
        const quint32 length = read32(file, record + 12);
        font.tables.append({tag, file.mid(offset, length)});
    }
    return font;
}

quint32 checksum(const QByteArray& table)
{
    QByteArray padded = table;
    // The sum runs over whole 32-bit words, so a 5-byte table is summed as 8 bytes with zeros at
    // the end. Overflow wraps, as the format's checksum expects.
    while (padded.size() % 4 != 0) {
        padded.append('\0');
    }
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4) {
        sum += read32(padded, i);
    }
    return sum;
}

// The table directory of `font` followed by its tables, with offsets counted from the start of
// a file in which the directory begins at `base`.
QByteArray writeSfnt(const Sfnt& font, quint32 base = 0)
{
    const int count = int(font.tables.size());
    int power = 1;
    int log2 = 0;
    // Finds the largest power of two not above the table count, for the directory's binary-search
    // fields. With 11 tables it is 8, so the fields are 128, 3 and 176 - 128 = 48.
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    put32(out, font.version);
    put16(out, quint16(count));
    put16(out, quint16(power * 16));
    put16(out, quint16(log2));
    put16(out, quint16(count * 16 - power * 16));
    // Table data starts right after the directory: with two tables and base 0, at 44. If the first
    // table has 5 bytes, its record says 5, but padding puts the second at 52.
    quint32 offset = base + 12 + 16 * quint32(count);
    QByteArray data;
    for (const auto& [tag, bytes] : font.tables) {
        put32(out, tag);
        put32(out, checksum(bytes));
        put32(out, offset + quint32(data.size()));
        put32(out, quint32(bytes.size()));
        data.append(bytes);
        while (data.size() % 4 != 0) {
            data.append('\0');
        }
    }
    return out + data;
}

constexpr quint32 tagOf(const char (&t)[5])
{
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) |
           (quint32(quint8(t[2])) << 8) | quint32(quint8(t[3]));
}

} // namespace

QByteArray withManyAxes(const QByteArray& baseFont, int axisCount)
{
    Sfnt font = readSfnt(baseFont);
    // The old variation tables describe the base font's own axes and would disagree with the new
    // 'fvar'.
    font.tables.erase(std::remove_if(font.tables.begin(), font.tables.end(),
                                     [](const auto& t) {
                                         return t.first == tagOf("fvar") ||
                                                t.first == tagOf("gvar") ||
                                                t.first == tagOf("avar") ||
                                                t.first == tagOf("STAT");
                                     }),
                      font.tables.end());
    QByteArray fvar;
    put16(fvar, 1); // version 1.0
    put16(fvar, 0);
    put16(fvar, 16); // axes follow the header
    put16(fvar, 2);
    put16(fvar, quint16(axisCount));
    put16(fvar, 20);
    put16(fvar, 0); // no named instances
    // This 16-bit field sets the limit on axes: 16,382 gives 65,532, while 16,383 would give
    // 65,536 and wrap to 0.
    put16(fvar, quint16(4 + 4 * axisCount));
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < axisCount; ++i) {
        const int n = int(sizeof alphabet) - 1;
        // Counts in base 52 to give each axis its own tag: axis 0 is XAAA, axis 52 is XABA and
        // axis 53 is XABB. Three letters allow 140,608 tags, far more than the axes that fit.
        const quint32 tag = (quint32('X') << 24) | (quint32(alphabet[(i / (n * n)) % n]) << 16) |
                            (quint32(alphabet[(i / n) % n]) << 8) | quint32(alphabet[i % n]);
        put32(fvar, tag);
        put32(fvar, 0);          // minimum 0
        put32(fvar, 0);          // default 0
        // Axis values are 16.16 fixed-point numbers, hence the shift.
        put32(fvar, 1000 << 16); // maximum 1000
        put16(fvar, 0);
        put16(fvar, 256);
    }
    font.tables.append({tagOf("fvar"), fvar});
    // Directory records must be in tag order for readers that search by halves, and 'fvar' was
    // just added at the end.
    std::sort(font.tables.begin(), font.tables.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return writeSfnt(font);
}

QByteArray collection(const QByteArray& baseFont, int realFaces, int claimedFaces)
{
    // The single directory follows the 12-byte header and one 4-byte offset per claimed face: for
    // 1000 faces it begins at 4012.
    const quint32 directoryAt = 12 + 4 * quint32(claimedFaces);
    QByteArray out;
    out.append("ttcf");
    put32(out, 0x00010000);
    put32(out, quint32(claimedFaces));
    for (int i = 0; i < claimedFaces; ++i) {
        put32(out, i < realFaces ? directoryAt : 0xFFFFFF00u);
    }
    // Offsets in a collection count from the start of the whole file, so the directory's position
    // is passed as the base.
    out.append(writeSfnt(readSfnt(baseFont), directoryAt));
    // FreeType turns away a collection smaller than 32 bytes per claimed face.
    const qsizetype minimum = qsizetype(claimedFaces) * 32 + 64;
    if (out.size() < minimum) {
        out.append(QByteArray(minimum - out.size(), '\0'));
    }
    return out;
}

bool save(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A write that stores only part of the bytes also counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace vantyr::testing::HostileFonts
