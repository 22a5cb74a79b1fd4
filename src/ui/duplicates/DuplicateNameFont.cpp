/*
 * Chooses the font a group's name is drawn in, then measures and paints the name from shaped
 * outlines instead of through QFont. makeNameFont inspects the file and returns a PreviewFont,
 * which NameLines::ensure turns into two requested lines, the name and an ellipsis. nameWidth and
 * drawName only read the lines that have arrived, so ensure has to be called first. Both scale
 * from ShapingFont::referenceSize to the wanted pixel size.
 */
#include "ui/duplicates/DuplicateNameFont.h"

#include "basics/FileURL.h"
#include "text/FontEngine.h"

#include <QPainter>

namespace vantyr::DuplicateNames {

namespace {

// The symbol fonts' family class (the high byte of OS/2 sFamilyClass): their glyphs are not
// letters, so a name drawn in them says nothing.
constexpr quint32 symbolicClass = 12;
constexpr double loaderPointSize = 20.0;
// Shaped as a line of its own, so that a shortened name ends in dots from the same face.
const QString ellipsis = QStringLiteral("…");

PreviewLineKey keyOf(const PreviewFont& font, const QString& text)
{
    return PreviewLineKey{text, font, {}};
}

} // namespace

std::optional<PreviewFont> makeNameFont(const QUrl& url, const QString& postScriptName,
                                        const QString& text, std::optional<Date> modified)
{
    const QString path = FileURL::path(url);
    const int count = FontFace::faceCount(path);
    std::unique_ptr<FontFace> chosen;
    for (int index = 0; index < count; ++index) {
        std::unique_ptr<FontFace> face = FontFace::open(path, index, loaderPointSize);
        if (!face) {
            continue;
        }
        if (face->postScriptName() == postScriptName) {
            chosen = std::move(face);
            break;
        }
        if (!chosen) {
            chosen = std::move(face);
        }
    }
    // Only the chosen face is judged: if it lacks a glyph, the file's other faces are not tried.
    if (!chosen || chosen->traits().familyClass() == symbolicClass ||
        !chosen->glyphsForCharacters(text)) {
        return std::nullopt;
    }
    PreviewFont font;
    font.path = path;
    font.postScriptName = postScriptName;
    // A file without a known date gets the stamp 0.0.
    font.fileStamp = modified ? modified->secondsSinceReferenceDate : 0.0;
    return font;
}

QHash<QString, PreviewFont> buildNameFonts(const QList<DuplicateNameRequest>& requests,
                                           const std::atomic<bool>& cancelled)
{
    QHash<QString, PreviewFont> fonts;
    for (const DuplicateNameRequest& request : requests) {
        if (cancelled.load()) {
            break;
        }
        if (std::optional<PreviewFont> font =
                makeNameFont(request.url, request.postScriptName, request.text, request.modified)) {
            fonts.insert(request.id, *font);
        } else {
            fonts.remove(request.id);
        }
    }
    return fonts;
}

bool NameLines::ensure(const PreviewFont& font, const QString& text, QObject* receiver,
                       const std::function<void()>& ready)
{
    // Holds its own copy of ready, since answers may come after this call returns. Both loaders
    // share it, so ready can run once for each line.
    auto arrived = [ready] {
        if (ready) {
            ready();
        }
    };
    name.reset(keyOf(font, text));
    dots.reset(keyOf(font, ellipsis));
    // Both results are stored before they are combined. Joined directly with &&, a missing name
    // would short-circuit and the dots would not be requested yet.
    const bool hasName = bool(name.ensure(std::nullopt, receiver, arrived));
    const bool hasDots = bool(dots.ensure(std::nullopt, receiver, arrived));
    return hasName && hasDots;
}

void NameLines::clear()
{
    name.reset({});
    dots.reset({});
}

std::optional<double> nameWidth(const NameLines& lines, double pixelSize)
{
    // No line yet and a line in a fallback font both give no width; the caller then has to measure
    // another way.
    const std::shared_ptr<const PreviewLine>& line = lines.name.line();
    if (!line || line->usesFallbackFont) {
        return std::nullopt;
    }
    return line->shaped.advance * pixelSize / ShapingFont::referenceSize;
}

NameDrawing drawName(QPainter& painter, const QRectF& rect, const NameLines& lines,
                     double pixelSize, const QColor& color)
{
    const std::shared_ptr<const PreviewLine>& line = lines.name.line();
    const std::shared_ptr<const PreviewLine>& dots = lines.dots.line();
    // Tested before the missing lines, so that a name known to be undrawable gets its fallback at
    // once, even while the dots are still being made.
    if (line && line->usesFallbackFont) {
        return NameDrawing::impossible;
    }
    // The dots are awaited even for a name that would fit.
    if (!line || !dots) {
        return NameDrawing::pending;
    }

    // With ascent 80, descent 20 and scale 0.2, the baseline lies 6 px below the centre; the line
    // then reaches 10 px above the centre and 10 px below it.
    const double scale = pixelSize / ShapingFont::referenceSize;
    const ShapedText& shaped = line->shaped;
    // The font's own line, ascent over descent, sits in the middle of the height.
    const double baseline = rect.center().y() + (shaped.ascent - shaped.descent) / 2 * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(rect, Qt::IntersectClip);
    // Moved before scaling, so the offset is in pixels. From here on, lengths are in reference
    // units: at scale 0.2 a width of 100 px is a room of 500.
    painter.translate(rect.left(), baseline);
    painter.scale(scale, scale);
    const double room = rect.width() / scale;
    if (shaped.advance <= room) {
        painter.fillPath(line->outline, color);
    } else {
        // Whole glyphs while they leave room for the ellipsis, then the ellipsis.
        const double budget = room - dots->shaped.advance;
        // With room 500 and dots 60 wide the budget is 440: glyphs ending at 200 and 430 are
        // drawn, one ending at 520 is not, and the dots start at 430. If not even the first glyph
        // fits, pen stays 0 and only the dots are drawn, cut by the clip.
        double pen = 0;
        for (const ShapedText::Glyph& glyph : shaped.glyphs) {
            if (glyph.x + glyph.advance > budget) {
                break;
            }
            // Glyph paths already lie at their place in the line, so the painter moves only for
            // the dots.
            painter.fillPath(glyph.path, color);
            pen = glyph.x + glyph.advance;
        }
        painter.translate(pen, 0);
        painter.fillPath(dots->outline, color);
    }
    painter.restore();
    return NameDrawing::drawn;
}

} // namespace vantyr::DuplicateNames
