#include "ui/cards/PreviewRenderer.h"

#include "ui/cards/TextMetrics.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "systemfonts/FontFallback.h"
#include "text/Graphemes.h"

#include <QPainter>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace vantyr {

PreviewFont PreviewFont::of(const Font& font)
{
    PreviewFont result;
    result.path = FileURL::path(font.fileURL);
    result.postScriptName = font.postScriptName;
    result.fileStamp =
        font.fileModificationDate ? font.fileModificationDate->secondsSinceReferenceDate : 0.0;
    return result;
}

PreviewFont PreviewFont::system(int weight)
{
    PreviewFont result;
    result.systemWeight = weight;
    return result;
}

size_t qHash(const PreviewFont& font, size_t seed) noexcept
{
    return qHashMulti(seed, font.path, font.postScriptName, font.fileStamp, font.systemWeight);
}

VariationKey VariationKey::of(const std::optional<AxisSettings>& axes)
{
    VariationKey key;
    if (!axes) {
        return key;
    }
    // Bounded well inside a 64-bit integer, so that the cut below is always defined; a value
    // that is not a number keys like the axis default would (it is drawn at the default).
    constexpr double bound = 1e12;
    for (auto it = axes->constBegin(); it != axes->constEnd(); ++it) {
        const double value = it.value();
        const qint64 whole = std::isnan(value)
                                 ? std::numeric_limits<qint64>::min()
                                 : qint64(std::trunc(std::clamp(value, -bound, bound)));
        key.values.append({it.key(), whole});
    }
    return key;
}

size_t qHash(const VariationKey& key, size_t seed) noexcept
{
    return qHashRange(key.values.cbegin(), key.values.cend(), seed);
}

size_t qHash(const PreviewLineKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.text, key.font, key.variations, key.widthEms);
}

PreviewRenderer& PreviewRenderer::shared()
{
    static PreviewRenderer* renderer = new PreviewRenderer();
    return *renderer;
}

PreviewRenderer::PreviewRenderer()
{
    m_giveBack.setSingleShot(true);
    m_giveBack.setInterval(1500);
    connect(&m_giveBack, &QTimer::timeout, this, [] { tasks::releaseFreeMemory(); });
}

void PreviewRenderer::clearCachesForTesting()
{
    m_fonts.clear();
    m_lines.clear();
}

namespace {
// A damaged or missing file is reported once per run, however often it is drawn.
void logUnreadableOnce(const QString& path)
{
    static std::mutex mutex;
    static QSet<QString> logged;
    std::lock_guard guard(mutex);
    if (logged.contains(path)) {
        return;
    }
    logged.insert(path);
    VLOG_ERROR(Logger::ui(),
               "Cannot read the font file for a preview, drawing it in the "
               "interface font: %s",
               qUtf8Printable(path));
}

std::optional<FaceLocation> fallbackFace(char32_t character)
{
    return FontFallback::faceForCharacter(character);
}
} // namespace

std::shared_ptr<const ShapingFont> PreviewRenderer::font(const PreviewFont& font,
                                                         const std::optional<AxisSettings>& axes,
                                                         bool* usedFallback)
{
    if (usedFallback) {
        *usedFallback = false;
    }
    const FontKey key{font, VariationKey::of(axes)};
    if (std::optional<std::shared_ptr<const ShapingFont>> cached = m_fonts.find(key)) {
        return *cached;
    }
    if (!font.isSystem()) {
        if (auto opened =
                ShapingFont::open(font.path, font.postScriptName, axes.value_or(AxisSettings{}))) {
            return m_fonts.insert(key, opened, opened->fileBytes());
        }
        logUnreadableOnce(font.path);
        if (usedFallback) {
            *usedFallback = true;
        }
    }
    // The interface's face stands in; a stand-in is never kept under the real font's key, so a
    // file that comes back is drawn as soon as it is asked for again.
    const PreviewFont system = PreviewFont::system(font.systemWeight);
    const FontKey systemKey{system, {}};
    if (std::optional<std::shared_ptr<const ShapingFont>> cached = m_fonts.find(systemKey)) {
        return *cached;
    }
    if (const std::optional<FaceLocation> face = FontFallback::systemFace(font.systemWeight)) {
        if (auto opened = ShapingFont::open(*face)) {
            return m_fonts.insert(systemKey, opened, opened->fileBytes());
        }
    }
    return nullptr;
}

namespace {
// What a path holds on the heap: its shared data (about 128 bytes with the allocator's own) and
// the room for its elements, used or not.
qsizetype pathBytes(const QPainterPath& path)
{
    constexpr qsizetype sharedData = 128;
    const qsizetype room = std::max<qsizetype>(path.capacity(), path.elementCount());
    return room == 0 ? 0 : sharedData + room * qsizetype(sizeof(QPainterPath::Element));
}
} // namespace

qsizetype PreviewLine::bytes() const
{
    // The outline is counted twice: a path drawn is converted once more and kept with it.
    qsizetype total =
        qsizetype(sizeof(PreviewLine)) + 2 * pathBytes(outline) + pathBytes(ellipsis) +
        qsizetype(shaped.glyphs.capacity() * sizeof(ShapedText::Glyph)) +
        qsizetype(shaped.breaks.capacity() * sizeof(ShapedText::Break)) + 2 * key.text.size();
    for (const ShapedText::Glyph& glyph : shaped.glyphs) {
        total += pathBytes(glyph.path);
    }
    return total;
}

namespace {
bool hasRightToLeft(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    });
}

// What a box `room` wide (at the reference size) shows of the text from its left end. The text
// is shaped in growing pieces that end between two characters, until a piece reaches a few ems
// past the box, so that each glyph in the box is shaped with what follows it; the glyphs that
// start beyond the box are left out. A text with right-to-left letters does not start at its
// left end: it is shaped whole.
ShapedText shapeStart(const ShapingFont& font, const QString& text, double room, bool& endsEarly)
{
    constexpr double beyond = 4 * ShapingFont::referenceSize;
    ShapedText shaped;
    if (hasRightToLeft(text)) {
        shaped = shapeText(font, text, fallbackFace);
    } else {
        qsizetype length =
            std::max<qsizetype>(16, qsizetype(2 * room / ShapingFont::referenceSize));
        for (;;) {
            const QStringView piece = graphemePrefix(text, length, length);
            shaped = shapeText(font, piece.toString(), fallbackFace);
            if (piece.size() == text.size() || shaped.advance >= room + beyond) {
                endsEarly = piece.size() < text.size();
                break;
            }
            length *= 2;
        }
    }
    std::vector<ShapedText::Glyph>& glyphs = shaped.glyphs;
    const auto past = std::find_if(glyphs.begin(), glyphs.end(),
                                   [room](const ShapedText::Glyph& g) { return g.x >= room; });
    if (past != glyphs.end()) {
        endsEarly = true;
        glyphs.erase(past, glyphs.end());
        glyphs.shrink_to_fit();
        shaped.advance = glyphs.empty() ? 0 : glyphs.back().x + glyphs.back().advance;
        shaped.ink = QRectF();
        for (const ShapedText::Glyph& glyph : glyphs) {
            if (!glyph.path.isEmpty()) {
                shaped.ink = shaped.ink.isNull() ? glyph.path.boundingRect()
                                                 : shaped.ink.united(glyph.path.boundingRect());
            }
        }
    }
    return shaped;
}
} // namespace

std::shared_ptr<const PreviewLine>
PreviewRenderer::makeLine(const PreviewLineKey& key, const std::optional<AxisSettings>& axes)
{
    bool fallback = false;
    const std::shared_ptr<const ShapingFont> shapingFont = font(key.font, axes, &fallback);
    auto line = std::make_shared<PreviewLine>();
    line->key = key;
    line->usesFallbackFont = fallback;
    if (shapingFont) {
        line->shaped = key.widthEms > 0
                           ? shapeStart(*shapingFont, key.text,
                                        key.widthEms * ShapingFont::referenceSize, line->endsEarly)
                           : shapeText(*shapingFont, key.text, fallbackFace);
        line->outline = line->shaped.outline();
        const ShapedText ellipsis = shapeText(*shapingFont, QStringLiteral("\u2026"), fallbackFace);
        line->ellipsis = ellipsis.outline();
        line->ellipsisAdvance = ellipsis.advance;
    } else {
        line->shaped.text = key.text;
    }
    return line;
}

std::shared_ptr<const PreviewLine> PreviewRenderer::line(const PreviewLineKey& key,
                                                         const std::optional<AxisSettings>& axes)
{
    if (std::optional<std::shared_ptr<const PreviewLine>> cached = m_lines.find(key)) {
        return *cached;
    }
    std::shared_ptr<const PreviewLine> made = makeLine(key, axes);
    return made->usesFallbackFont ? made : m_lines.insert(key, made, made->bytes());
}

std::shared_ptr<const PreviewLine> PreviewRenderer::cachedLine(const PreviewLineKey& key)
{
    return m_lines.find(key).value_or(nullptr);
}

void PreviewRenderer::requestLine(const PreviewLineKey& key,
                                  const std::optional<AxisSettings>& axes, QObject* receiver,
                                  const Ticket& ticket,
                                  std::function<void(std::shared_ptr<const PreviewLine>)> done,
                                  WorkerStep onWorker)
{
    Q_ASSERT(QThread::currentThread() == thread());
    ++m_requestCount;
    enqueue(key, axes, receiver, ticket, std::move(done), std::move(onWorker));
}

void PreviewRenderer::enqueue(const PreviewLineKey& key, const std::optional<AxisSettings>& axes,
                              QObject* receiver, const Ticket& ticket,
                              std::function<void(std::shared_ptr<const PreviewLine>)> done,
                              WorkerStep onWorker)
{
    std::shared_ptr<Pending>& pending = m_pending[key];
    const bool running = bool(pending);
    if (!running) {
        pending = std::make_shared<Pending>();
        pending->axes = axes;
    }
    pending->waiters.append(Waiter{receiver, ticket, std::move(done), onWorker});
    {
        std::lock_guard guard(pending->mutex);
        pending->tickets.push_back(ticket);
        if (onWorker) {
            pending->steps.emplace_back(ticket, std::move(onWorker));
        }
    }
    if (running) {
        return;
    }
    // The work looks at its waiters' tickets when it starts: a card that scrolled away before
    // a worker got to its line costs nothing. It reads the font's file, on the pool a quit does
    // not wait for long: a file on a mount that stopped answering holds up no quit.
    tasks::run(tasks::Priority::drawing, [this, key, state = pending] {
        bool wanted = false;
        {
            std::lock_guard guard(state->mutex);
            for (const Ticket& t : state->tickets) {
                wanted = wanted || !t || !t->load();
            }
        }
        std::shared_ptr<const PreviewLine> made = wanted ? line(key, state->axes) : nullptr;
        if (made) {
            std::vector<std::pair<Ticket, WorkerStep>> steps;
            {
                std::lock_guard guard(state->mutex);
                steps = state->steps;
            }
            for (const auto& [ticket, step] : steps) {
                if (!ticket || !ticket->load()) {
                    step(made);
                }
            }
        }
        QMetaObject::invokeMethod(
            this, [this, key, made] { deliver(key, made); }, Qt::QueuedConnection);
    });
}

void PreviewRenderer::deliver(const PreviewLineKey& key, std::shared_ptr<const PreviewLine> made)
{
    const std::shared_ptr<Pending> pending = m_pending.take(key);
    if (!pending) {
        return;
    }
    for (const Waiter& waiter : pending->waiters) {
        if (!waiter.receiver || (waiter.ticket && waiter.ticket->load())) {
            continue;
        }
        if (!made) {
            // Skipped because nobody wanted it when the work started, but this waiter came
            // later and still does: ask again.
            enqueue(key, pending->axes, waiter.receiver, waiter.ticket, waiter.done,
                    waiter.onWorker);
            continue;
        }
        waiter.done(made);
    }
    if (made) {
        m_giveBack.start();
        Q_EMIT lineDelivered();
    }
}

// ---- A view's line

void PreviewLineLoader::cancel()
{
    if (m_ticket) {
        m_ticket->store(true);
        m_ticket.reset();
    }
}

bool PreviewLineLoader::reset(const PreviewLineKey& key)
{
    if (key == m_key) {
        return false;
    }
    m_key = key;
    m_line.reset();
    cancel();
    m_requested = false;
    return true;
}

const std::shared_ptr<const PreviewLine>&
PreviewLineLoader::ensure(const std::optional<AxisSettings>& axes, QObject* receiver,
                          std::function<void()> arrived, PreviewRenderer::WorkerStep onWorker)
{
    if (m_line || m_key.text.isEmpty()) {
        return m_line;
    }
    PreviewRenderer& renderer = PreviewRenderer::shared();
    if (auto cached = renderer.cachedLine(m_key)) {
        m_line = std::move(cached);
        return m_line;
    }
    if (m_requested) {
        return m_line;
    }
    m_requested = true;
    m_ticket = PreviewRenderer::newTicket();
    renderer.requestLine(
        m_key, axes, receiver, m_ticket,
        [this, key = m_key, arrived](std::shared_ptr<const PreviewLine> line) {
            if (!(key == m_key)) {
                return;
            }
            m_line = std::move(line);
            m_ticket.reset();
            arrived();
        },
        std::move(onWorker));
    return m_line;
}

// ---- Drawing

namespace PreviewDrawing {

double LineFit::floor(double baseSize) const
{
    return std::min(baseSize, std::max(minimumScale * baseSize, minimumSize));
}

double fittedSize(const PreviewLine& line, double width, double baseSize, const LineFit& fit)
{
    const double available = std::max(1.0, width - 2 * lineMargin);
    const double natural = baseSize / ShapingFont::referenceSize * line.shaped.ink.width();
    if (natural > available && natural > 0) {
        return std::max(fit.floor(baseSize), baseSize * available / natural);
    }
    return baseSize;
}

std::optional<SingleLinePlacement> placeSingleLine(const QRectF& bounds, const PreviewLine& line,
                                                   double baseSize, LineAlignment alignment,
                                                   const LineFit& fit)
{
    if (line.outline.isEmpty() || bounds.width() <= 0 || bounds.height() <= 0) {
        return std::nullopt;
    }
    const double size = fittedSize(line, bounds.width(), baseSize, fit);
    const double s = size / ShapingFont::referenceSize;
    const QRectF& ink = line.shaped.ink;
    double tx = bounds.center().x() - (ink.left() + ink.width() / 2) * s;
    if (alignment == LineAlignment::left) {
        tx = bounds.left() - ink.left() * s;
    } else if (alignment == LineAlignment::right) {
        tx = bounds.right() - ink.right() * s;
    }
    // Too long even at the smallest size, with a fit that cuts: the glyphs that fit, then "…",
    // from the leading edge.
    const QPainterPath* fill = &line.outline;
    QPainterPath cut;
    const double room = (bounds.width() - 2 * lineMargin) / s;
    const std::vector<ShapedText::Glyph>& glyphs = line.shaped.glyphs;
    const bool leftToRight = std::none_of(glyphs.begin(), glyphs.end(),
                                          [](const ShapedText::Glyph& g) { return g.rightToLeft; });
    // (Half a pixel over is a line fitted exactly, up to rounding.)
    if (fit.cutsAtTail && (ink.width() - room) * s > 0.5 && leftToRight &&
        !line.ellipsis.isEmpty()) {
        size_t kept = 0;
        while (kept < glyphs.size() &&
               glyphs[kept].x + glyphs[kept].advance - ink.left() + line.ellipsisAdvance <= room) {
            ++kept;
        }
        cut.setFillRule(Qt::WindingFill);
        for (size_t i = 0; i < kept; ++i) {
            cut.addPath(glyphs[i].path);
        }
        const double pen = kept < glyphs.size() ? glyphs[kept].x : line.shaped.advance;
        cut.addPath(line.ellipsis.translated(pen, 0));
        fill = &cut;
        tx = alignment == LineAlignment::left ? bounds.left() - ink.left() * s
             : alignment == LineAlignment::right
                 ? bounds.right() - lineMargin - (pen + line.ellipsisAdvance - ink.left()) * s
                 : bounds.left() + lineMargin - ink.left() * s;
    }
    // The bounds are the line box: the baseline sits the font's ascent below its top (or its
    // descent above the bottom when the font is taller), then moves by the ink offset, which
    // brings the middle of the ink to the middle of the box.
    const double box = bounds.height();
    const double ascent = line.shaped.ascent * s;
    const double descent = line.shaped.descent * s;
    const double natural = box >= ascent + descent ? ascent : box - descent;
    const double offset = line.usesFallbackFont
                              ? (ink.top() + ink.bottom()) / 2 * s + box / 2 - natural
                              : TextMetrics::inkCenterOffset(line, box / size) * size;
    double ty = bounds.top() + natural - std::clamp(offset, -box, box);
    // Moved down for a tall font, the ink still stays inside the bounds where it fits.
    if (ink.height() * s <= box) {
        ty = std::clamp(ty, bounds.top() - ink.top() * s, bounds.bottom() - ink.bottom() * s);
    }
    SingleLinePlacement placement;
    placement.x = tx;
    placement.y = ty;
    placement.scale = s;
    if (fill == &cut) {
        placement.cut = std::move(cut);
    }
    return placement;
}

void fillSingleLine(QPainter& painter, const SingleLinePlacement& placement,
                    const QPainterPath& path, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(placement.x, placement.y);
    painter.scale(placement.scale, placement.scale);
    painter.fillPath(path, color);
    painter.restore();
}

void drawSingleLine(QPainter& painter, const QRectF& bounds, const PreviewLine& line,
                    double baseSize, const QColor& color, LineAlignment alignment,
                    const LineFit& fit)
{
    const std::optional<SingleLinePlacement> placement =
        placeSingleLine(bounds, line, baseSize, alignment, fit);
    if (placement) {
        fillSingleLine(painter, *placement, placement->cut ? *placement->cut : line.outline, color);
    }
}

namespace {
struct WrappedLine {
    size_t firstGlyph = 0;
    size_t endGlyph = 0;
    int textStart = 0;
};

// Wraps at the break opportunities; a piece wider than the line is cut between glyphs.
std::vector<WrappedLine> wrap(const PreviewLine& line, double width, double baseSize)
{
    std::vector<WrappedLine> lines;
    const std::vector<ShapedText::Glyph>& glyphs = line.shaped.glyphs;
    const size_t count = glyphs.size();
    if (count == 0) {
        return lines;
    }
    const double limit =
        std::max(1.0, width) / std::max(baseSize / ShapingFont::referenceSize, 1e-6);
    // Where a line may end, as glyph indices, and whether it must.
    std::vector<std::pair<size_t, bool>> ends;
    size_t g = 0;
    for (const ShapedText::Break& b : line.shaped.breaks) {
        while (g < count && glyphs[g].cluster < b.position) {
            ++g;
        }
        if (g > 0 && g < count && (ends.empty() || ends.back().first < g)) {
            ends.emplace_back(g, b.mandatory);
        }
    }
    ends.emplace_back(count, false);
    // Width of glyphs [from, to) without the blank ones at its end, which hang outside.
    auto inkWidth = [&](size_t from, size_t to) {
        while (to > from + 1 && glyphs[to - 1].path.isEmpty()) {
            --to;
        }
        return glyphs[to - 1].x + glyphs[to - 1].advance - glyphs[from].x;
    };

    size_t start = 0;
    size_t next = 0;
    while (start < count) {
        while (next < ends.size() && ends[next].first <= start) {
            ++next;
        }
        size_t end = 0;
        for (size_t e = next; e < ends.size(); ++e) {
            if (inkWidth(start, ends[e].first) > limit) {
                break;
            }
            end = ends[e].first;
            if (ends[e].second) {
                break;
            }
        }
        if (end == 0) {
            const size_t piece = ends[next].first;
            end = start + 1;
            while (end < piece && inkWidth(start, end + 1) <= limit) {
                ++end;
            }
        }
        lines.push_back({start, end, glyphs[start].cluster});
        start = end;
    }
    return lines;
}
} // namespace

QList<int> paragraphLineStarts(const PreviewLine& line, double width, double baseSize,
                               const ParagraphInsets& insets)
{
    QList<int> starts;
    for (const WrappedLine& wrapped : wrap(line, width - 2 * insets.side, baseSize)) {
        starts.append(wrapped.textStart);
    }
    return starts;
}

void drawParagraph(QPainter& painter, const QRectF& bounds, const PreviewLine& line,
                   double baseSize, double lineHeight, const QColor& color,
                   const ParagraphInsets& insets)
{
    if (bounds.width() <= 0 || bounds.height() <= 0 || line.shaped.glyphs.empty()) {
        return;
    }
    const double height = lineHeight > 0 ? lineHeight : 1.3 * baseSize;
    const double s = baseSize / ShapingFont::referenceSize;
    const double ascent = line.shaped.ascent * s;
    const double descent = line.shaped.descent * s;
    const double bottom = bounds.bottom();
    double top = bounds.top() + insets.top;
    const double left = bounds.left() + insets.side;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const WrappedLine& wrapped : wrap(line, bounds.width() - 2 * insets.side, baseSize)) {
        if (top + height > bottom + 0.5) {
            break;
        }
        // The font's ascent and descent share the line box's spare room equally.
        const double baseline = top + (height - ascent - descent) / 2 + ascent;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (size_t i = wrapped.firstGlyph; i < wrapped.endGlyph; ++i) {
            path.addPath(line.shaped.glyphs[i].path);
        }
        painter.save();
        painter.translate(left - line.shaped.glyphs[wrapped.firstGlyph].x * s, baseline);
        painter.scale(s, s);
        painter.fillPath(path, color);
        painter.restore();
        top += height;
    }
    painter.restore();
}

} // namespace PreviewDrawing

} // namespace vantyr
