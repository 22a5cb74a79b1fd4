#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// The font engine: reading font files, their names, tables, traits, axes, character coverage,
// outlines and rasterized glyphs. It is built on FreeType; nothing else in the program calls
// FreeType for these.
namespace vantyr {

// A table tag or axis identifier from its four letters: fontTag("wght").
constexpr quint32 fontTag(const char (&t)[5])
{
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) |
           (quint32(quint8(t[2])) << 8) | quint32(quint8(t[3]));
}

// One element of a glyph outline. Coordinates are in points at the face's size, y upwards, origin
// on the baseline at the glyph origin.
struct GlyphPathElement {
    enum Kind : quint8 { move = 0, line = 1, quadratic = 2, cubic = 3, close = 4 };

    Kind kind = move;
    // move, line: the end point. quadratic: control, end. cubic: control, control, end.
    std::array<QPointF, 3> points{};

    int pointCount() const;
    QPointF endPoint() const { return pointCount() > 0 ? points[pointCount() - 1] : QPointF(); }
    bool operator==(const GlyphPathElement& other) const;
};

// Every contour is a move, its segments and a close. The straight segment that closes a contour
// is the close element itself (a triangle is move, line, line, close); a curve that ends a
// contour stays a curve, followed by close.
using GlyphPath = std::vector<GlyphPathElement>;

// The exact box of a path: curve extremes, not control points. Empty path: a null rectangle.
QRectF exactBounds(const GlyphPath& path);

struct FontVariationAxisInfo {
    quint32 identifier = 0; // the tag's four bytes, most significant first
    QString name;
    double minValue = 0.0;
    double maxValue = 0.0;
    double defaultValue = 0.0;
};

struct FontFaceTraits {
    static constexpr quint32 italicTrait = 1u << 0;
    static constexpr quint32 boldTrait = 1u << 1;
    static constexpr quint32 monoSpaceTrait = 1u << 10;

    // Normalised weight, -1.0 (thinnest) to 1.0 (heaviest), 0 for regular.
    double weight = 0.0;
    // Normalised slant: 1.0 is 30 degrees leaning right, from the face's italic angle.
    double slant = 0.0;
    // Italic, bold and monospace bits as above; the top four bits hold the face's family class
    // (the high byte of OS/2 sFamilyClass: 1 old-style serif ... 8 sans serif ... 12 symbolic).
    quint32 symbolic = 0;

    quint32 familyClass() const { return symbolic >> 28; }
};

// Name IDs of the 'name' table that the program reads.
namespace FontNameID {
constexpr quint16 copyright = 0;
constexpr quint16 family = 1;
constexpr quint16 subfamily = 2;
constexpr quint16 fullName = 4;
constexpr quint16 postScript = 6;
constexpr quint16 trademark = 7;
constexpr quint16 manufacturer = 8;
constexpr quint16 designer = 9;
constexpr quint16 license = 13;
constexpr quint16 typographicFamily = 16;
constexpr quint16 typographicSubfamily = 17;
} // namespace FontNameID

// One face of a font file at a point size, optionally at a point of its variation space.
//
// A face and every copy made of it belong to the thread that opened it: FreeType objects are
// not thread-safe, so each thread has its own FreeType library and its own faces. Copies share
// the parsed file, so making a copy at another size or axis value is cheap.
class FontFace {
public:
    // The number of faces in a file (several for a collection); 0 when it is no font file this
    // engine can read (missing, empty, damaged, another format). A collection counts up to its
    // last face whose table directory lies inside the file, whatever its header claims.
    static int faceCount(const QString& path);
    // Nothing when the face cannot be opened, or declares more than maxVariationAxes axes.
    static std::unique_ptr<FontFace> open(const QString& path, int faceIndex, double pointSize);
    // The number of axes a face's 'fvar' table declares (0 without one), read from the file
    // without opening the face.
    static int declaredAxisCount(const QString& path, int faceIndex);

    // Real variable fonts have a dozen axes. Every copy of a face at another axis value costs
    // time in proportion to the axes, and reading the axes tries each in turn, so a face that
    // declares thousands would cost minutes: such a face is not opened at all.
    static constexpr int maxVariationAxes = 64;

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    std::unique_ptr<FontFace> copyWithSize(double pointSize) const;
    // The same face with one axis set (the others at their current values), at `pointSize`.
    std::unique_ptr<FontFace> copyWithVariation(quint32 axisIdentifier, double value,
                                                double pointSize) const;

    QString filePath() const;
    int faceIndex() const;
    // How many faces the file holds (1 for a single font).
    int faceCountInFile() const;
    // The file's last modification when the face was opened, in milliseconds since 1970-01-01
    // UTC, as fileops::modificationTimeMSecs gives it for the file's path.
    qint64 fileModificationMSecs() const;
    double pointSize() const { return m_pointSize; }
    int unitsPerEm() const;

    // --- Names, tables and traits

    // The PostScript name of the face as stored (the default instance's for a variable font), or
    // for a face that stores none, one made from its full or family name as fontconfig makes it.
    QString postScriptName() const;
    // The family as the desktop groups faces: the typographic family (name 16) when the face has
    // one, else the legacy family (name 1). Nothing when the face has neither.
    std::optional<QString> familyName() const;
    // The typographic subfamily (17), else the legacy subfamily (2).
    std::optional<QString> styleName() const;
    // An entry of the 'name' table, English preferred; nothing when the face has no such name.
    std::optional<QString> name(quint16 nameID) const;
    std::optional<QByteArray> table(quint32 tag) const;
    QList<quint32> tableTags() const;
    FontFaceTraits traits() const;
    // The 'post' table's italic angle in degrees, negative for faces leaning right.
    double italicAngle() const;
    // Declared variation axes in the face's order; empty for a face without variations. Read
    // once per opened file and shared by its copies.
    QList<FontVariationAxisInfo> variationAxes() const;

    // --- Glyphs

    int glyphCount() const;
    // 0 for a character the face does not map.
    quint32 glyphForCharacter(char32_t character) const;
    // One glyph per UTF-16 unit (the low half of a surrogate pair gets 0); nothing when any
    // character has no glyph.
    std::optional<std::vector<quint32>> glyphsForCharacters(QStringView text) const;
    // The unhinted outline; nothing for a glyph that does not exist, has no outline (bitmap-only
    // faces) or has no contours.
    std::optional<GlyphPath> glyphPath(quint32 glyph) const;
    // The same outline without a copy (null where glyphPath gives nothing), for measures that only
    // read it; it lives as long as this face.
    const GlyphPath* glyphPathView(quint32 glyph) const;
    // The exact box of the outline; a null rectangle for a glyph without outline.
    QRectF glyphBounds(quint32 glyph) const;
    // The horizontal advance in points (0 when the glyph cannot be loaded).
    double glyphAdvance(quint32 glyph) const;
    double xHeight() const;
    double capHeight() const;

    // Fills the glyph's outline, moved by (dx, dy) points, with white (255) into a black
    // width x height grey image, anti-aliased with the non-zero winding rule. One byte per pixel,
    // rows of exactly `width` bytes, top row first. Nothing when the glyph has no outline or the
    // size is not positive.
    std::optional<std::vector<quint8>> rasterizeGlyph(quint32 glyph, double dx, double dy,
                                                      int width, int height) const;

private:
    struct Shared;
    struct GlyphData;
    struct RawGlyph;
    FontFace(std::shared_ptr<Shared> shared, double pointSize, std::vector<long> coords);
    const GlyphData& glyphData(quint32 glyph) const;
    // The unscaled glyph at this copy's axis values, loaded once for all copies; nothing when it
    // cannot be loaded.
    RawGlyph* rawGlyph(quint32 glyph) const;
    // The PostScript name of a face whose file stores none, made from its other names; empty
    // when it has none of them either.
    QString madePostScriptName() const;
    std::optional<QString> preferredName(quint16 typographicID, quint16 legacyID,
                                         const char* fallback) const;
    bool applyVariation() const;
    QList<FontVariationAxisInfo> readVariationAxes() const;

    std::shared_ptr<Shared> m_shared;
    double m_pointSize;
    double m_scale;
    std::vector<long> m_coords; // 16.16 design coordinates; empty for the default instance
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace vantyr
