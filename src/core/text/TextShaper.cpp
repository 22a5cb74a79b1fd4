#include "text/TextShaper.h"

#include "system/SafeFiles.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <hb-ot.h>
#include <hb.h>
#include <limits>
#include <mutex>

namespace vantyr {

namespace {
// Positions come from HarfBuzz in 26.6 fixed point at the reference size.
constexpr int kSubpixel = 64;
constexpr int kScale = int(ShapingFont::referenceSize) * kSubpixel;

struct PathSink {
    QPainterPath* path;
    QPointF origin;
    static QPointF at(void* data, float x, float y)
    {
        auto* sink = static_cast<PathSink*>(data);
        // Font space has y upwards; the outline is kept with y downwards like the painter's.
        return sink->origin + QPointF(double(x) / kSubpixel, -double(y) / kSubpixel);
    }
};

void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    static_cast<PathSink*>(data)->path->moveTo(PathSink::at(data, x, y));
}
void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    static_cast<PathSink*>(data)->path->lineTo(PathSink::at(data, x, y));
}
void quadTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
            void*)
{
    static_cast<PathSink*>(data)->path->quadTo(PathSink::at(data, cx, cy),
                                               PathSink::at(data, x, y));
}
void cubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
             float c2y, float x, float y, void*)
{
    static_cast<PathSink*>(data)->path->cubicTo(
        PathSink::at(data, c1x, c1y), PathSink::at(data, c2x, c2y), PathSink::at(data, x, y));
}
void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*)
{
    static_cast<PathSink*>(data)->path->closeSubpath();
}

hb_draw_funcs_t* drawFuncs()
{
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quadTo, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

QString postScriptNameOf(hb_face_t* face)
{
    unsigned int length = 0;
    length = hb_ot_name_get_utf16(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, nullptr,
                                  nullptr);
    if (length == 0) {
        return {};
    }
    std::vector<uint16_t> buffer(length + 1);
    unsigned int size = length + 1;
    hb_ot_name_get_utf16(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                         buffer.data());
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(size));
}

// The largest font file a blob holds.
constexpr qint64 largestBlob = (qint64(1) << 31) - 1;

// A font file's bytes for HarfBuzz: a snapshot read as every font file is opened (safefiles),
// since HarfBuzz's own opening by name waits for ever on a FIFO put under the font's name and
// would read a device, and never a mapping of the file: HarfBuzz checks a table once and trusts
// it from then on, while a file written in place changes under a mapping, and one cut short
// raises SIGBUS at a read past its new end. The blob holds the snapshot.
hb_blob_t* fontFileBlob(const std::shared_ptr<const safefiles::FileSnapshot>& file)
{
    const QByteArray& bytes = file->bytes();
    return hb_blob_create_or_fail(
        bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY,
        new std::shared_ptr<const safefiles::FileSnapshot>(file), [](void* held) {
            delete static_cast<std::shared_ptr<const safefiles::FileSnapshot>*>(held);
        });
}

quint32 bigEndian(const char* at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | quint8(at[i]);
    }
    return value;
}

// Whether every table that face `index` of an OpenType file lists lies inside the file's bytes.
// A file cut short (one being written again in place) lists tables past its end, whose glyphs
// HarfBuzz would draw as nothing: such a face is no font until the file is whole. A file that is
// no OpenType file is left to HarfBuzz.
bool tablesInsideFile(const QByteArray& bytes, int index)
{
    const char* data = bytes.constData();
    const auto size = quint64(bytes.size());
    quint64 directory = 0;
    if (size >= 12 && std::memcmp(data, "ttcf", 4) == 0) {
        const quint64 entry = 12 + 4 * quint64(index);
        if (index < 0 || quint64(index) >= bigEndian(data + 8, 4) || entry + 4 > size) {
            return false;
        }
        directory = bigEndian(data + entry, 4);
    }
    if (directory + 12 > size) {
        return false;
    }
    const quint32 version = bigEndian(data + directory, 4);
    if (version != 0x00010000 && version != HB_TAG('O', 'T', 'T', 'O') &&
        version != HB_TAG('t', 'r', 'u', 'e')) {
        return true;
    }
    const quint64 tables = bigEndian(data + directory + 4, 2);
    if (directory + 12 + 16 * tables > size) {
        return false;
    }
    for (quint64 i = 0; i < tables; ++i) {
        const char* record = data + directory + 12 + 16 * i;
        if (quint64(bigEndian(record + 8, 4)) + bigEndian(record + 12, 4) > size) {
            return false;
        }
    }
    return true;
}

QString tagText(hb_tag_t tag)
{
    char text[5] = {};
    hb_tag_to_string(tag, text);
    return QString::fromLatin1(text, 4).trimmed();
}
} // namespace

struct ShapingFont::Handle {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    ~Handle()
    {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

ShapingFont::~ShapingFont() = default;

std::shared_ptr<const ShapingFont>
ShapingFont::open(const QString& path, const QString& postScriptName, const AxisSettings& axes)
{
    const std::shared_ptr<const safefiles::FileSnapshot> file =
        safefiles::FileSnapshot::of(path, largestBlob);
    if (!file) {
        return nullptr;
    }
    hb_blob_t* blob = fontFileBlob(file);
    if (!blob) {
        return nullptr;
    }
    const unsigned int count = hb_face_count(blob);
    int index = 0;
    if (count > 1 && !postScriptName.isEmpty()) {
        for (unsigned int i = 0; i < count; ++i) {
            hb_face_t* face = hb_face_create(blob, i);
            const bool match = postScriptNameOf(face) == postScriptName;
            hb_face_destroy(face);
            if (match) {
                index = int(i);
                break;
            }
        }
    }
    hb_blob_destroy(blob);
    return open(file, FaceLocation{path, index}, axes);
}

std::shared_ptr<const ShapingFont> ShapingFont::open(const FaceLocation& location,
                                                     const AxisSettings& axes)
{
    const std::shared_ptr<const safefiles::FileSnapshot> file =
        safefiles::FileSnapshot::of(location.path, largestBlob);
    return file ? open(file, location, axes) : nullptr;
}

std::shared_ptr<const ShapingFont>
ShapingFont::open(const std::shared_ptr<const safefiles::FileSnapshot>& file,
                  const FaceLocation& location, const AxisSettings& axes)
{
    auto handle = std::make_unique<Handle>();
    handle->blob = fontFileBlob(file);
    if (!handle->blob || location.index < 0 ||
        unsigned(location.index) >= hb_face_count(handle->blob) ||
        !tablesInsideFile(file->bytes(), location.index)) {
        return nullptr;
    }
    handle->face = hb_face_create(handle->blob, unsigned(location.index));
    if (hb_face_get_glyph_count(handle->face) == 0) {
        return nullptr;
    }
    hb_face_make_immutable(handle->face);
    handle->font = hb_font_create(handle->face);
    hb_font_set_scale(handle->font, kScale, kScale);

    std::shared_ptr<ShapingFont> font(new ShapingFont());
    font->m_face = location;
    font->m_fileBytes = qint64(file->bytes().size());
    font->m_unitsPerEm = int(hb_face_get_upem(handle->face));

    // Values are clamped here, before anything turns them into integers: a NaN or an infinite
    // value would make every later conversion undefined.
    unsigned int axisCount = hb_ot_var_get_axis_count(handle->face);
    if (axisCount > 0) {
        std::vector<hb_ot_var_axis_info_t> infos(axisCount);
        hb_ot_var_get_axis_infos(handle->face, 0, &axisCount, infos.data());
        std::vector<hb_variation_t> variations;
        for (unsigned int i = 0; i < axisCount; ++i) {
            const hb_ot_var_axis_info_t& info = infos[i];
            double value = info.default_value;
            const QString tag = tagText(info.tag);
            if (const auto it = axes.constFind(tag); it != axes.constEnd()) {
                value = std::isfinite(it.value())
                            ? std::clamp(it.value(), double(info.min_value), double(info.max_value))
                            : double(info.default_value);
            }
            variations.push_back({info.tag, float(value)});
            if (axes.contains(tag) || info.min_value < info.max_value) {
                font->m_axes.insert(tag, value);
            }
        }
        hb_font_set_variations(handle->font, variations.data(), unsigned(variations.size()));
    }
    hb_font_make_immutable(handle->font);

    hb_font_extents_t extents{};
    hb_font_get_h_extents(handle->font, &extents);
    font->m_ascent = double(extents.ascender) / kSubpixel;
    font->m_descent = std::abs(double(extents.descender)) / kSubpixel;
    font->m_lineGap = double(extents.line_gap) / kSubpixel;
    if (font->m_ascent + font->m_descent <= 0) {
        font->m_ascent = 0.8 * referenceSize;
        font->m_descent = 0.2 * referenceSize;
    }
    // The header's xMin, yMin, xMax and yMax (signed 16-bit, big-endian, font units).
    hb_blob_t* head = hb_face_reference_table(handle->face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned int headLength = 0;
    const char* headData = hb_blob_get_data(head, &headLength);
    if (headData && headLength >= 44 && font->m_unitsPerEm > 0) {
        auto at = [headData](int offset) {
            return double(qint16((quint8(headData[offset]) << 8) | quint8(headData[offset + 1])));
        };
        const double scale = referenceSize / font->m_unitsPerEm;
        const double xMin = at(36), yMin = at(38), xMax = at(40), yMax = at(42);
        if (xMax > xMin && yMax > yMin) {
            font->m_fontBox =
                QRectF(QPointF(xMin * scale, -yMax * scale), QPointF(xMax * scale, -yMin * scale));
        }
    }
    hb_blob_destroy(head);
    font->m_handle = std::move(handle);
    return font;
}

bool ShapingFont::hasGlyph(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(m_handle->font, character, &glyph) && glyph != 0;
}

QPainterPath ShapedText::outline() const
{
    // Sized once: previews keep hundreds of these, and a path grown element by element holds up
    // to twice the room it needs.
    int elements = 1;
    for (const Glyph& glyph : glyphs) {
        elements += glyph.path.elementCount();
    }
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    all.reserve(elements);
    for (const Glyph& glyph : glyphs) {
        all.addPath(glyph.path);
    }
    return all;
}

namespace {
// Fallback faces are opened once per process, default instance.
std::shared_ptr<const ShapingFont> fallbackFont(const FaceLocation& location)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const ShapingFont>> fonts;
    const QString key = location.path + QLatin1Char('\n') + QString::number(location.index);
    std::lock_guard lock(mutex);
    if (const auto it = fonts.constFind(key); it != fonts.constEnd()) {
        return it.value();
    }
    auto font = ShapingFont::open(location);
    // A process meets a few dozen fallback faces at most; the bound only guards a runaway.
    if (fonts.size() > 256) {
        fonts.clear();
    }
    fonts.insert(key, font);
    return font;
}

// Characters that take the face of the text around them rather than a face of their own.
bool followsNeighbour(char32_t c)
{
    const auto category = QChar::category(c);
    return c == U'\n' || c == U'\r' || c == U'\t' || c == 0x200D || c == 0x200C ||
           (c >= 0xFE00 && c <= 0xFE0F) || category == QChar::Mark_NonSpacing ||
           category == QChar::Mark_Enclosing || category == QChar::Mark_SpacingCombining;
}

struct Run {
    int start = 0;
    int end = 0;
    const ShapingFont* font = nullptr;
    int level = 0; // bidirectional embedding level: odd runs right to left
};

// Embedding levels per UTF-16 unit, by a simplified bidirectional algorithm: the paragraph's
// direction comes from its first strong character; letters of the other direction form runs
// one level up, numbers in right-to-left text two; neutrals between two runs of one direction
// take it, others the paragraph's; marks follow their base. No explicit embeddings.
std::vector<int> bidiLevels(const QString& text)
{
    const int n = int(text.size());
    std::vector<QChar::Direction> dirs(size_t(n), QChar::DirON);
    for (int i = 0; i < n;) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < n
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : char32_t(text.at(i).unicode());
        const int width = c > 0xFFFF ? 2 : 1;
        for (int k = 0; k < width; ++k) {
            dirs[size_t(i + k)] = QChar::direction(c);
        }
        i += width;
    }
    auto isRtl = [](QChar::Direction d) { return d == QChar::DirR || d == QChar::DirAL; };
    int base = 0;
    for (QChar::Direction d : dirs) {
        if (d == QChar::DirL) {
            break;
        }
        if (isRtl(d)) {
            base = 1;
            break;
        }
    }
    // Strong direction for neutrals: 0 left to right, 1 right to left, -1 none.
    std::vector<int> strong(size_t(n), -1);
    int lastStrong = base;
    for (int i = 0; i < n; ++i) {
        const QChar::Direction d = dirs[size_t(i)];
        if (d == QChar::DirL) {
            lastStrong = 0;
        } else if (isRtl(d) || d == QChar::DirAN) {
            lastStrong = 1;
        } else if (d != QChar::DirEN) {
            continue;
        }
        // European digits take the direction of the letters before them.
        strong[size_t(i)] = lastStrong;
    }
    std::vector<int> levels(size_t(n), base);
    for (int i = 0; i < n; ++i) {
        const QChar::Direction d = dirs[size_t(i)];
        if (d == QChar::DirNSM || d == QChar::DirBN) {
            levels[size_t(i)] = i > 0 ? levels[size_t(i - 1)] : base;
            continue;
        }
        int direction = strong[size_t(i)];
        const bool number = d == QChar::DirEN || d == QChar::DirAN;
        if (direction < 0) {
            // A neutral: the strong directions on both sides, if they agree.
            int before = base;
            for (int j = i - 1; j >= 0; --j) {
                if (strong[size_t(j)] >= 0) {
                    before = strong[size_t(j)];
                    break;
                }
            }
            int after = base;
            for (int j = i + 1; j < n; ++j) {
                if (strong[size_t(j)] >= 0) {
                    after = strong[size_t(j)];
                    break;
                }
            }
            direction = before == after ? before : base;
        }
        if (number && direction == 1) {
            // Numbers in right-to-left text still read left to right.
            levels[size_t(i)] = 2;
        } else if (direction == base) {
            levels[size_t(i)] = base;
        } else {
            levels[size_t(i)] = base + 1;
        }
    }
    return levels;
}

// The runs in the order they stand on the line: from the highest level down to the lowest odd
// one, every sequence of runs at that level or above is reversed.
std::vector<Run> visualOrder(std::vector<Run> runs)
{
    int highest = 0;
    int lowestOdd = std::numeric_limits<int>::max();
    for (const Run& run : runs) {
        highest = std::max(highest, run.level);
        if (run.level % 2 == 1) {
            lowestOdd = std::min(lowestOdd, run.level);
        }
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        size_t i = 0;
        while (i < runs.size()) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) {
                ++j;
            }
            std::reverse(runs.begin() + qsizetype(i), runs.begin() + qsizetype(j));
            i = j;
        }
    }
    return runs;
}

// What is shaped in place of the text: a line break drawn within a line is the space between
// two words, whatever glyph (or none, a gap as wide as the missing-glyph box) the face has for
// it; the carriage return of a CR LF pair takes no room of its own. Every character keeps its
// place, so clusters still index the text, where the lines of a paragraph end at its breaks.
QString textToShape(const QString& text)
{
    QString shaped = text;
    for (qsizetype i = 0; i < shaped.size(); ++i) {
        switch (shaped.at(i).unicode()) {
        case u'\r':
            shaped[i] =
                i + 1 < shaped.size() && shaped.at(i + 1) == u'\n' ? QChar(0x200B) : QChar(u' ');
            break;
        case u'\n':
        case 0x000B:
        case 0x000C:
        case 0x0085:
        case 0x2028:
        case 0x2029:
            shaped[i] = QChar(u' ');
            break;
        default:
            break;
        }
    }
    return shaped;
}

void appendRun(ShapedText& out, const QString& text, const Run& run, double& pen)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()),
                        unsigned(run.start), run.end - run.start);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_font_t* font = run.font->handle().font;
    hb_shape(font, buffer, nullptr, 0);
    const bool rightToLeft = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer));
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned int i = 0; i < count; ++i) {
        ShapedText::Glyph glyph;
        glyph.x = pen;
        glyph.advance = double(positions[i].x_advance) / kSubpixel;
        glyph.cluster = int(infos[i].cluster);
        glyph.rightToLeft = rightToLeft;
        glyph.path.setFillRule(Qt::WindingFill);
        PathSink sink{&glyph.path, QPointF(pen + double(positions[i].x_offset) / kSubpixel,
                                           -double(positions[i].y_offset) / kSubpixel)};
        // A character no face has keeps its place but draws no box.
        if (infos[i].codepoint != 0) {
            hb_font_get_glyph_shape(font, infos[i].codepoint, drawFuncs(), &sink);
            // Kept without the room its growth left over (see outline()).
            if (glyph.path.capacity() > glyph.path.elementCount() + 1) {
                QPainterPath tight;
                tight.setFillRule(Qt::WindingFill);
                tight.reserve(glyph.path.elementCount() + 1);
                tight.addPath(glyph.path);
                glyph.path = tight;
            }
        }
        pen += glyph.advance;
        out.glyphs.push_back(std::move(glyph));
    }
    hb_buffer_destroy(buffer);
}
} // namespace

ShapedText shapeText(const ShapingFont& font, const QString& text, FallbackFinder fallback)
{
    ShapedText out;
    out.text = text;
    out.ascent = font.ascent();
    out.descent = font.descent();
    out.lineGap = font.lineGap();
    out.fontBox = font.fontBox();
    if (text.isEmpty()) {
        return out;
    }

    // Split the text into runs of one face each: the main face wherever it has the character.
    std::vector<Run> runs;
    std::vector<std::shared_ptr<const ShapingFont>> keepAlive;
    const std::vector<int> levels = bidiLevels(text);
    int i = 0;
    while (i < text.size()) {
        const int start = i;
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : char32_t(text.at(i).unicode());
        i += c > 0xFFFF ? 2 : 1;
        const ShapingFont* face = &font;
        if (!runs.empty() && followsNeighbour(c)) {
            face = runs.back().font;
        } else if (fallback && !QChar::isSpace(c) && !font.hasGlyph(c)) {
            if (const std::optional<FaceLocation> location = fallback(c)) {
                if (auto other = fallbackFont(*location); other && other->hasGlyph(c)) {
                    face = other.get();
                    keepAlive.push_back(std::move(other));
                    out.usedFallback = true;
                }
            }
        }
        const int level = levels[size_t(start)];
        if (!runs.empty() && runs.back().font == face && runs.back().end == start &&
            runs.back().level == level) {
            runs.back().end = i;
        } else {
            runs.push_back({start, i, face, level});
        }
    }

    double pen = 0;
    const QString shaped = textToShape(text);
    for (const Run& run : visualOrder(runs)) {
        appendRun(out, shaped, run, pen);
    }
    out.advance = pen;
    for (const ShapedText::Glyph& glyph : out.glyphs) {
        if (!glyph.path.isEmpty()) {
            out.ink = out.ink.isNull() ? glyph.path.boundingRect()
                                       : out.ink.united(glyph.path.boundingRect());
        }
    }

    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0 && p < text.size();
         p = finder.toNextBoundary()) {
        const bool mandatory =
            finder.boundaryReasons().testFlag(QTextBoundaryFinder::MandatoryBreak);
        out.breaks.push_back({int(p), mandatory});
    }
    return out;
}

} // namespace vantyr
