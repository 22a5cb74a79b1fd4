#pragma once

#include <QMap>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Text shaping for previews: HarfBuzz shapes a text with one face of a font file, at any point
// of its variation space, into glyph outlines that QPainter fills. Qt's own text drawing cannot
// set a font's axes, and it draws only fonts that are registered; this draws any file directly.
//
// Everything here may run on any thread: an opened ShapingFont is immutable and can be shared.
namespace vantyr {

namespace safefiles {
class FileSnapshot;
}

// Axis tag ("wght") to value. Sorted by tag, so equal settings compare equal.
using AxisSettings = QMap<QString, double>;

// One face of a font file.
struct FaceLocation {
    QString path;
    int index = 0;
    bool operator==(const FaceLocation&) const = default;
};

// An opened face of a font file at one set of axis values.
class ShapingFont {
public:
    // Size at which shapes are made: every length of a ShapedText is in points at this size.
    static constexpr double referenceSize = 100.0;

    // The face of the file whose PostScript name is `postScriptName`: the first face when no
    // face has that name (names the parser had to make up) or the name is empty. Axis values are
    // clamped into their axes' ranges; values that are not finite take the axis default. Nothing
    // when the file is missing, is no regular file (a FIFO or a device is neither waited on nor
    // read), changed while it was read or lists tables past its end (it is being written), is
    // no font HarfBuzz can read, or has no glyphs. The font shapes from the bytes the file held
    // when it was opened, whatever is done to the file afterwards; fonts opened from a file that
    // has not changed share those bytes.
    static std::shared_ptr<const ShapingFont>
    open(const QString& path, const QString& postScriptName, const AxisSettings& axes = {});
    static std::shared_ptr<const ShapingFont> open(const FaceLocation& face,
                                                   const AxisSettings& axes = {});
    ~ShapingFont();
    ShapingFont(const ShapingFont&) = delete;
    ShapingFont& operator=(const ShapingFont&) = delete;

    const FaceLocation& face() const { return m_face; }
    // The axis values in effect after clamping (empty for a font without axes).
    const AxisSettings& axes() const { return m_axes; }
    bool hasGlyph(char32_t character) const;
    int unitsPerEm() const { return m_unitsPerEm; }
    // The size of the file's bytes the font holds (shared with the other fonts of that file).
    qint64 fileBytes() const { return m_fileBytes; }
    // Line metrics at the reference size: ascent above the baseline, descent below it (both
    // positive) and the line gap.
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double lineGap() const { return m_lineGap; }
    // The box that holds every glyph of the face (its header's), at the reference size, y
    // growing downwards; null when the header gives none.
    const QRectF& fontBox() const { return m_fontBox; }

    struct Handle;
    const Handle& handle() const { return *m_handle; }

private:
    ShapingFont() = default;
    static std::shared_ptr<const ShapingFont>
    open(const std::shared_ptr<const safefiles::FileSnapshot>& file, const FaceLocation& face,
         const AxisSettings& axes);
    std::unique_ptr<Handle> m_handle;
    FaceLocation m_face;
    qint64 m_fileBytes = 0;
    AxisSettings m_axes;
    int m_unitsPerEm = 1000;
    double m_ascent = 0;
    double m_descent = 0;
    double m_lineGap = 0;
    QRectF m_fontBox;
};

// A text shaped into outlines at ShapingFont::referenceSize, y growing downwards, the pen
// starting at (0, 0) on the baseline.
struct ShapedText {
    struct Glyph {
        QPainterPath path; // already placed at its pen position
        double x = 0;      // pen position
        double advance = 0;
        int cluster = 0;          // index in the text of the first UTF-16 unit it draws
        bool rightToLeft = false; // shaped in a right-to-left run
    };
    QString text;
    std::vector<Glyph> glyphs;
    double advance = 0;
    // The box of the outlines (null for a text without ink).
    QRectF ink;
    // Line metrics of the main face at the reference size (descent positive).
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
    // The main face's box of all glyphs (ShapingFont::fontBox).
    QRectF fontBox;
    // Text positions where a new line may begin, in order, and whether the break there is
    // forced (a line separator in the text).
    struct Break {
        int position = 0;
        bool mandatory = false;
    };
    std::vector<Break> breaks;
    // Characters the main face lacks were drawn from other faces.
    bool usedFallback = false;

    // All outlines as one path.
    QPainterPath outline() const;
};

// Finds a face for a character that the main face lacks; nothing leaves it undrawn.
using FallbackFinder = std::optional<FaceLocation> (*)(char32_t character);

// Shapes `text` with `font`; runs of characters the font lacks are shaped with the face that
// `fallback` names for their first character (default instances, opened once per process).
ShapedText shapeText(const ShapingFont& font, const QString& text,
                     FallbackFinder fallback = nullptr);

} // namespace vantyr
