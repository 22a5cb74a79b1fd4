#pragma once

#include "fonts/Font.h"
#include "text/TextShaper.h"
#include "ui/cards/BoundedCache.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;

// The preview renderer: every screen that shows a text in a font of the library draws it here,
// from the font file itself, at any size and any point of the font's variation space. See
// DEVELOPERS.md ("Drawing font previews") for how to use it.
namespace vantyr {

// The face a preview draws with.
struct PreviewFont {
    // The font file; empty means the interface's sans-serif face at `systemWeight`.
    QString path;
    // Picks the face of a collection; the first face when no face has this name.
    QString postScriptName;
    // Changes when the file is replaced under the same name (its modification date), so that
    // nothing made from the old file is drawn for the new one.
    double fileStamp = 0;
    // CSS weight of the sans-serif face drawn for an empty path.
    int systemWeight = 400;

    static PreviewFont of(const Font& font);
    static PreviewFont system(int weight = 400);
    bool isSystem() const { return path.isEmpty(); }
    bool operator==(const PreviewFont&) const = default;
};
size_t qHash(const PreviewFont& font, size_t seed = 0) noexcept;

// Axis values as they key the caches: each value cut to a whole number, so values that differ
// only in their fractions (650.2 and 650.7) share the font and the lines made first. Values are
// made finite and bounded before the cut.
struct VariationKey {
    QList<QPair<QString, qint64>> values; // sorted by tag

    static VariationKey of(const std::optional<AxisSettings>& axes);
    bool isEmpty() const { return values.isEmpty(); }
    bool operator==(const VariationKey&) const = default;
};
size_t qHash(const VariationKey& key, size_t seed = 0) noexcept;

// One text in one font at one set of axis values. Structured so that no text (a "|" in it, say)
// can ever make two different previews share a key.
struct PreviewLineKey {
    QString text;
    PreviewFont font;
    VariationKey variations;
    // A view that shows the start of a line left-aligned in a box this many ems wide (at the
    // size it draws the line) asks for no more of it: the glyphs that start beyond the box are
    // neither shaped nor kept (PreviewLine::endsEarly). 0: the whole line.
    int widthEms = 0;
    bool operator==(const PreviewLineKey&) const = default;
};
size_t qHash(const PreviewLineKey& key, size_t seed = 0) noexcept;

// A text shaped at 100 pt, ready to be drawn at any size.
struct PreviewLine {
    // What it was made of: its measurements are cached under this key.
    PreviewLineKey key;
    ShapedText shaped;
    QPainterPath outline;
    // "…" in the same face, pen at 0, for a single line cut at its tail.
    QPainterPath ellipsis;
    double ellipsisAdvance = 0;
    // The font's file was missing or damaged: the text is drawn in the interface's face.
    bool usesFallbackFont = false;
    // Glyphs past the key's widthEms were left out: the text goes on beyond the last glyph.
    bool endsEarly = false;

    // About what the line holds in bytes: its outlines, the whole line's counted twice since
    // filling it keeps a converted copy with the path.
    qsizetype bytes() const;
};

class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    // Bounds of the process-wide caches. Lines are kept up to a number and up to a size: a
    // line's outlines take from a few to a few hundred kilobytes, and the lines views show are
    // held by those views anyway. An opened font (its file's bytes, read whole, its tables and
    // shaping plans) is only needed to make lines, so few are kept, holding no more than
    // fontCacheBytes of files together (each font counting its file's size): a few large
    // collections, or dozens of ordinary files.
    static constexpr qsizetype fontCacheLimit = 64;
    static constexpr qsizetype fontCacheBytes = 128 * 1024 * 1024;
    static constexpr qsizetype lineCacheLimit = 500;
    static constexpr qsizetype lineCacheBytes = 8 * 1024 * 1024;

    // Lives on the main thread, for the life of the process.
    static PreviewRenderer& shared();

    // ---- Main thread

    // The line when it has been made; nothing otherwise (never makes it here).
    std::shared_ptr<const PreviewLine> cachedLine(const PreviewLineKey& key);

    // A cancel flag handed to requestLine: setting it says that the answer is no longer wanted,
    // so the work is skipped when nobody else waits for it and the answer is not delivered.
    using Ticket = std::shared_ptr<std::atomic<bool>>;
    static Ticket newTicket() { return std::make_shared<std::atomic<bool>>(false); }

    // Makes the line on a worker thread and hands it to `done` on the main thread, unless
    // `receiver` is gone by then or the ticket was cancelled. Requests for a line already being
    // made wait for the same work. `axes` are the exact values (the key holds whole numbers).
    // `onWorker`, when given, runs on the worker with the made line before the answer is sent
    // (while the ticket stands): a view draws its picture of the line there.
    using WorkerStep = std::function<void(const std::shared_ptr<const PreviewLine>&)>;
    void requestLine(const PreviewLineKey& key, const std::optional<AxisSettings>& axes,
                     QObject* receiver, const Ticket& ticket,
                     std::function<void(std::shared_ptr<const PreviewLine>)> done,
                     WorkerStep onWorker = {});

    // ---- Any thread

    // Makes the line now (or finds it).
    std::shared_ptr<const PreviewLine> line(const PreviewLineKey& key,
                                            const std::optional<AxisSettings>& axes);
    // The font for a preview; the interface's face when the file cannot be read (then
    // `usedFallback` is set). Nothing only when no face at all can be opened.
    std::shared_ptr<const ShapingFont> font(const PreviewFont& font,
                                            const std::optional<AxisSettings>& axes,
                                            bool* usedFallback = nullptr);

    qsizetype cachedLineCount() const { return m_lines.size(); }
    // What the cached lines take, about, in bytes (see lineBytes).
    qsizetype cachedLineBytes() const { return m_lines.cost(); }
    qsizetype cachedFontCount() const { return m_fonts.size(); }
    // Lines being made now or waiting for a worker.
    qsizetype pendingLineCount() const { return m_pending.size(); }
    // How many times a view has asked for a line (requestLine) since the start: a window at
    // rest asks for none, whatever the cache lets go of. Main thread.
    qint64 requestCount() const { return m_requestCount; }
    void clearCachesForTesting();
    // The cache's bound in bytes (lineCacheBytes), smaller in a test that shows what a view does
    // once the cache has let go of the lines it shows.
    void setLineCacheBytesForTesting(qsizetype bytes) { m_lines.setCostLimit(bytes); }

Q_SIGNALS:
    // After every delivered line (benchmarks and tests follow the arrivals).
    void lineDelivered();

private:
    PreviewRenderer();
    struct FontKey {
        PreviewFont font;
        VariationKey variations;
        bool operator==(const FontKey&) const = default;
    };
    friend size_t qHash(const FontKey& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.font, key.variations);
    }
    struct Waiter {
        QPointer<QObject> receiver;
        Ticket ticket;
        std::function<void(std::shared_ptr<const PreviewLine>)> done;
        WorkerStep onWorker;
    };
    std::shared_ptr<const PreviewLine> makeLine(const PreviewLineKey& key,
                                                const std::optional<AxisSettings>& axes);
    void deliver(const PreviewLineKey& key, std::shared_ptr<const PreviewLine> line);
    // requestLine's work, also for a waiter whose line was skipped (deliver asks again).
    void enqueue(const PreviewLineKey& key, const std::optional<AxisSettings>& axes,
                 QObject* receiver, const Ticket& ticket,
                 std::function<void(std::shared_ptr<const PreviewLine>)> done, WorkerStep onWorker);

    // After a burst of lines (a scroll, a search) the workers' heaps hold what the evicted lines
    // and fonts used: given back to the system once the burst has settled.
    QTimer m_giveBack;
    BoundedCache<FontKey, std::shared_ptr<const ShapingFont>> m_fonts{fontCacheLimit,
                                                                      fontCacheBytes};
    BoundedCache<PreviewLineKey, std::shared_ptr<const PreviewLine>> m_lines{lineCacheLimit,
                                                                             lineCacheBytes};
    struct Pending {
        std::optional<AxisSettings> axes;
        QList<Waiter> waiters; // main thread only
        std::mutex mutex;      // guards tickets and steps, which the worker reads
        std::vector<Ticket> tickets;
        std::vector<std::pair<Ticket, WorkerStep>> steps;
    };
    QHash<PreviewLineKey, std::shared_ptr<Pending>> m_pending; // main thread only
    qint64 m_requestCount = 0;                                 // main thread only
};

// The line a view draws: found in the cache or asked of a worker once per key. An answer for a
// key the view no longer shows is dropped; reset() cancels the one on its way.
class PreviewLineLoader {
public:
    ~PreviewLineLoader() { cancel(); }
    // Switches to `key`; false when it was already the key.
    bool reset(const PreviewLineKey& key);
    // The line when it is there; otherwise asks for it (once) and calls `arrived` on the main
    // thread when it comes, while `receiver` lives.
    const std::shared_ptr<const PreviewLine>& ensure(const std::optional<AxisSettings>& axes,
                                                     QObject* receiver,
                                                     std::function<void()> arrived,
                                                     PreviewRenderer::WorkerStep onWorker = {});
    const std::shared_ptr<const PreviewLine>& line() const { return m_line; }
    const PreviewLineKey& key() const { return m_key; }
    // The line was asked of a worker and has not come yet.
    bool isRequested() const { return m_requested && !m_line; }

private:
    void cancel();
    PreviewLineKey m_key;
    std::shared_ptr<const PreviewLine> m_line;
    PreviewRenderer::Ticket m_ticket;
    bool m_requested = false;
};

// Laying out and drawing a made line in a view.
namespace PreviewDrawing {
// Room kept free on each side of a single line.
constexpr double lineMargin = 14;
// A paragraph starts at least this far below the top of its view.
constexpr double paragraphTopInset = 12;

// How far a single line too wide for its view shrinks, and what becomes of it then. Each view
// chooses: the grid's cards shrink a line down to 9 pt whatever their size and let a longer one
// run out of both sides; the family cards and the other screens stop at a share of the size
// and end the line in "…".
struct LineFit {
    // The smallest size, as a share of the line's size or in points (the larger of the two, but
    // never more than the size itself).
    double minimumScale = 0;
    double minimumSize = 0;
    // A line still too wide at the smallest size ends in "…" inside the margins; otherwise it is
    // placed as a fitting line would be (centred, it overflows both sides equally).
    bool cutsAtTail = false;

    static constexpr LineFit shareOfSize(double scale) { return {scale, 0, true}; }
    static constexpr LineFit downToPoints(double points) { return {0, points, false}; }
    double floor(double baseSize) const;
    bool operator==(const LineFit&) const = default;
};
// Down to 0.4 x the size, then cut at the tail.
constexpr LineFit shareFit = LineFit::shareOfSize(0.4);
// Down to 9 pt, then overflowing both sides.
constexpr LineFit gridFit = LineFit::downToPoints(9);

// The size at which the line fits `width` (less the margins): `baseSize`, or smaller down to the
// fit's floor; never larger.
double fittedSize(const PreviewLine& line, double width, double baseSize,
                  const LineFit& fit = shareFit);
// Where a single line sits across its bounds.
enum class LineAlignment { centre, left, right };
// One line at the fitted size, its ink centred in `bounds` vertically (a font taller than the
// bounds moves down as far as its ink stays inside), and centred across them or starting at the
// left or ending at the right edge.
void drawSingleLine(QPainter& painter, const QRectF& bounds, const PreviewLine& line,
                    double baseSize, const QColor& color,
                    LineAlignment alignment = LineAlignment::centre, const LineFit& fit = shareFit);
// The same in two steps, so that the filling can happen elsewhere (on a worker, into a
// picture): where the line goes, and the outline filled there. `cut` is the shortened outline of
// a line too long for its bounds; the line's own outline is filled otherwise.
struct SingleLinePlacement {
    double x = 0;
    double y = 0;
    double scale = 1;
    std::optional<QPainterPath> cut;
};
std::optional<SingleLinePlacement> placeSingleLine(const QRectF& bounds, const PreviewLine& line,
                                                   double baseSize,
                                                   LineAlignment alignment = LineAlignment::centre,
                                                   const LineFit& fit = shareFit);
void fillSingleLine(QPainter& painter, const SingleLinePlacement& placement,
                    const QPainterPath& path, const QColor& color);
// What a paragraph keeps free around itself: above its first line, and at each side, so that
// glyphs reaching beyond the font's lines or their advances are not cut.
struct ParagraphInsets {
    double top = paragraphTopInset;
    double side = 0;
};
// The text wrapped at its break opportunities into `bounds` less the side insets, starting
// `insets.top` below the top, lines `lineHeight` apart (1.3 x size when 0); lines that do not
// fit are left out.
void drawParagraph(QPainter& painter, const QRectF& bounds, const PreviewLine& line,
                   double baseSize, double lineHeight, const QColor& color,
                   const ParagraphInsets& insets = {});
// The first text position of each wrapped line (for tests and the editor).
QList<int> paragraphLineStarts(const PreviewLine& line, double width, double baseSize,
                               const ParagraphInsets& insets = {});
} // namespace PreviewDrawing

} // namespace vantyr
