/*
 * Text is measured from lines shaped at one reference size, kept as ratios per point, and
 * multiplied by the requested size on the way out. Lookups try a cache first; on a miss the shared
 * PreviewRenderer supplies the font or shaped line. A result taken from the fallback font is
 * returned but not stored, so the real font is measured once it can be read. Rounding and minimums
 * depend on the size, so they are applied after the cache. Line height factors can also be
 * requested asynchronously: a worker measures, and the waiting callbacks run on the renderer's
 * thread.
 */
#include "ui/cards/TextMetrics.h"

#include "basics/BackgroundTasks.h"
#include "ui/cards/BoundedCache.h"

#include <QPointer>
#include <QThread>
#include <cmath>

namespace vantyr::TextMetrics {

namespace {
// Built at the first call; C++ makes the initialisation of a local static happen once even when
// several threads arrive together. The two accessors below work the same way.
BoundedCache<PreviewFont, double>& factors()
{
    static BoundedCache<PreviewFont, double> cache(lineHeightFactorLimit);
    return cache;
}
BoundedCache<PreviewLineKey, QSizeF>& unitSizes()
{
    static BoundedCache<PreviewLineKey, QSizeF> cache(unitSizeLimit);
    return cache;
}

// How far glyphs reach beyond the font's lines (vertical) or beyond their own advances
// (horizontal), per point of size. One cache for both kinds, as they are asked for together.
struct PaddingKey {
    PreviewFont font;
    QString text;
    // Keeps the two ratios of one font and text apart, as both live in the same cache.
    bool horizontal = false;
    bool operator==(const PaddingKey&) const = default;
};
size_t qHash(const PaddingKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.font, key.text, key.horizontal);
}
BoundedCache<PaddingKey, double>& paddingRatios()
{
    static BoundedCache<PaddingKey, double> cache(inkPaddingLimit);
    return cache;
}

// Only the shaping sees the sample. Cache keys hold the text as given, so an empty text has an
// entry of its own.
QString sampleFor(const QString& text)
{
    return text.isEmpty() ? QString::fromUtf16(inkSample) : text;
}

// The lines are made at the reference size, so every length below divides by it to give ems.
constexpr double R = ShapingFont::referenceSize;

// The largest of up to four overhangs, starting from 0, so ink inside the font's lines gives 0 and
// never a negative ratio. With an ascent of 80 and an ink top of -95, the ink reaches 15 above the
// line and the result is 15 / R.
double verticalRatio(const ShapedText& shaped)
{
    double overhang = 0;
    // y grows downwards: the ink's top is minus its height above the baseline.
    if (!shaped.ink.isNull()) {
        overhang = std::max(overhang, -shaped.ink.top() - shaped.ascent);
        overhang = std::max(overhang, shaped.ink.bottom() - shaped.descent);
    }
    if (!shaped.fontBox.isNull()) {
        overhang = std::max(overhang, -shaped.fontBox.top() - shaped.ascent);
        overhang = std::max(overhang, shaped.fontBox.bottom() - shaped.descent);
    }
    return overhang / R;
}

// Nothing when no glyph of the text has an outline.
std::optional<double> horizontalRatio(const ShapedText& shaped)
{
    double overhang = 0;
    bool any = false;
    for (const ShapedText::Glyph& glyph : shaped.glyphs) {
        if (glyph.path.isEmpty()) {
            continue;
        }
        any = true;
        const QRectF box = glyph.path.boundingRect();
        // Glyph outlines are placed in the line's coordinates, so each is compared with its own
        // origin and advance. A glyph at x 50 with advance 10 and an outline from 47 to 62
        // overhangs by 3 on the left and 2 on the right; 3 is kept.
        overhang = std::max(overhang, glyph.x - box.left());
        overhang = std::max(overhang, box.right() - (glyph.x + glyph.advance));
    }
    return any ? std::optional<double>(overhang / R) : std::nullopt;
}

// The extra fifth of the size is added only when something overhangs. Ratio 0.11 at size 20 gives
// 2.2 + 4 = 6.2, rounded up to 7. Without an overhang the minimum is returned, raised to 0 if it
// is negative.
double verticalPadding(double ratio, double size, double minimum)
{
    const double overhang = ratio * size;
    return overhang > 0 ? std::max(minimum, std::ceil(overhang + 0.2 * size))
                        : std::max(minimum, 0.0);
}

double horizontalPadding(double ratio, double size)
{
    // Ratio 0.06 at size 40 is an overhang of 2.4, so 4.4 becomes 5. The cap matters at small
    // sizes: ratio 0.3 at size 5 would give 3.5 but is held to 3.
    const double overhang = ratio * size;
    return overhang > 0.5 ? std::ceil(std::min(overhang + 2, 0.6 * size)) : 0.0;
}

// Positive moves the text up. With ascent 0.8, descent 0.2 and ink from the baseline to 0.7 (all
// in ems) in a box of 1.3, the ink's middle lies 0.45 below the top and the box's middle 0.65, so
// the result is -0.2. Text without ink has no middle to centre and stays put.
double offsetOf(const PreviewLine& line, double ratio)
{
    const ShapedText& shaped = line.shaped;
    if (shaped.ink.isNull() || shaped.ink.height() <= 0) {
        return 0;
    }
    const double mid = -(shaped.ink.top() + shaped.ink.bottom()) / 2; // above the baseline
    const double box = ratio * R;
    const double extent = shaped.ascent + shaped.descent;
    // The baseline sits the ascent below the top of the box; a font taller than the box keeps
    // its descender inside instead.
    const double baseline = box >= extent ? shaped.ascent : box - shaped.descent;
    const double centre = ((baseline - mid) - box / 2) / R;
    // Applies only when the font is taller than the box: 1.5 em of font in a 1.3 em box moves down
    // by a further 0.3 em. The cap of 0.7 limits this for very tall fonts.
    const double squeeze = std::min(1.5 * std::max(0.0, extent - box) / R, 0.7);
    return centre - squeeze;
}

// Rounds the ratio for use in a key, so 1.351 and 1.354 share the entry 135. The clamp keeps the
// product within an int, and a ratio that is not finite becomes 0, because converting it would be
// undefined.
int hundredths(double ratio)
{
    return std::isfinite(ratio) ? int(std::lround(std::clamp(ratio, -1e6, 1e6) * 100)) : 0;
}
} // namespace

namespace {
// The factor of `font`, kept, or measured from its file and kept unless it cannot be read.
double lineHeightFactor(const PreviewFont& font)
{
    if (const std::optional<double> factor = factors().find(font)) {
        return *factor;
    }
    bool fallback = false;
    const auto shapingFont = PreviewRenderer::shared().font(font, std::nullopt, &fallback);
    double factor = 1.35;
    if (shapingFont && shapingFont->unitsPerEm() > 0) {
        const double spacing =
            (shapingFont->ascent() + shapingFont->descent() + shapingFont->lineGap()) /
            ShapingFont::referenceSize;
        // Spacing of 1.2 becomes 1.3, 1.37 stays as it is and 1.6 becomes 1.4.
        factor = spacing > 1.4 ? 1.4 : std::max(1.3, spacing);
    }
    if (!fallback) {
        factors().insert(font, factor);
    }
    return factor;
}

struct FactorWaiter {
    // Turns null when the receiver is destroyed, which is checked before the callback runs.
    QPointer<QObject> receiver;
    std::function<void(double)> done;
};
// Fonts being measured and who waits for each; main thread only.
QHash<PreviewFont, QList<FactorWaiter>>& pendingFactors()
{
    static QHash<PreviewFont, QList<FactorWaiter>> pending;
    return pending;
}
} // namespace

double previewLineHeight(const PreviewFont& font, double size)
{
    return size * lineHeightFactor(font);
}

std::optional<double> cachedLineHeightFactor(const PreviewFont& font)
{
    return factors().find(font);
}

void requestLineHeightFactor(const PreviewFont& font, QObject* receiver,
                             std::function<void(double)> done)
{
    PreviewRenderer& renderer = PreviewRenderer::shared();
    Q_ASSERT(QThread::currentThread() == renderer.thread());
    QList<FactorWaiter>& waiters = pendingFactors()[font];
    // A list that already has waiters means a measurement is under way, so this request only joins
    // it. This must be read before the append below, after which the list is never empty.
    const bool running = !waiters.isEmpty();
    waiters.append({receiver, std::move(done)});
    if (running) {
        return;
    }
    // It reads the font's file, on the pool a quit does not wait for long.
    tasks::run(tasks::Priority::drawing, [font, &renderer] {
        // A factor that is already kept takes this route too, so callers get their answer
        // asynchronously in both cases.
        const double factor = lineHeightFactor(font);
        QMetaObject::invokeMethod(
            &renderer,
            [font, factor] {
                // Taking the list out first ends the pending state before any callback runs. A
                // callback that asks for the same font again therefore starts new work and cannot
                // change the list being walked.
                for (const FactorWaiter& waiter : pendingFactors().take(font)) {
                    if (waiter.receiver) {
                        waiter.done(factor);
                    }
                }
            },
            Qt::QueuedConnection);
    });
}

QSizeF unitTextSize(const QString& text, const PreviewFont& font,
                    const std::optional<AxisSettings>& axes)
{
    // The axis values are part of the key, so two settings of a variable font are measured
    // separately.
    const PreviewLineKey key{text, font, VariationKey::of(axes)};
    if (const std::optional<QSizeF> size = unitSizes().find(key)) {
        return *size;
    }
    const auto line = PreviewRenderer::shared().line(key, axes);
    const double height =
        std::max(line->shaped.ink.height(), line->shaped.ascent + line->shaped.descent);
    const QSizeF size(line->shaped.advance / ShapingFont::referenceSize,
                      height / ShapingFont::referenceSize);
    if (!line->usesFallbackFont) {
        unitSizes().insert(key, size);
    }
    return size;
}

double inkCenterOffset(const PreviewLine& line, double lineHeightRatio)
{
    const InkOffsetCache::Key cacheKey{line.key, hundredths(lineHeightRatio)};
    if (const std::optional<double> offset = InkOffsetCache::shared().value(cacheKey)) {
        return *offset;
    }
    if (line.usesFallbackFont) {
        return 0;
    }
    const double offset = offsetOf(line, lineHeightRatio);
    InkOffsetCache::shared().store(offset, cacheKey);
    return offset;
}

double inkCenterOffset(const PreviewFont& font, const QString& text, double lineHeightRatio)
{
    const PreviewLineKey key{text, font, {}};
    // Looked up before the line is made, so a hit costs no shaping. On a miss the overload for
    // lines measures and stores.
    if (const std::optional<double> offset =
            InkOffsetCache::shared().value({key, hundredths(lineHeightRatio)})) {
        return *offset;
    }
    return inkCenterOffset(*PreviewRenderer::shared().line(key, std::nullopt), lineHeightRatio);
}

namespace {
// The ratio kept under `key`, or measured from `measured` (the text, or the sample for an empty
// text) and kept unless it was drawn in the interface font.
template <typename Measure>
std::optional<double> paddingRatio(const PaddingKey& key, const PreviewLine& measured,
                                   Measure measure)
{
    // A missing ratio, as for a text without outlines, is not stored and is worked out again at
    // each call.
    if (const std::optional<double> ratio = paddingRatios().find(key)) {
        return ratio;
    }
    const std::optional<double> ratio = measure(measured.shaped);
    if (ratio && !measured.usesFallbackFont) {
        paddingRatios().insert(key, *ratio);
    }
    return ratio;
}

std::shared_ptr<const PreviewLine> sampleLine(const PreviewFont& font, const QString& text)
{
    return PreviewRenderer::shared().line({sampleFor(text), font, {}}, std::nullopt);
}
} // namespace

double verticalInkPadding(const PreviewLine& line, double size, double minimum)
{
    if (size <= 0) {
        return minimum;
    }
    const std::optional<double> ratio =
        paddingRatio({line.key.font, line.key.text, false}, line, [](const ShapedText& shaped) {
            return std::optional<double>(verticalRatio(shaped));
        });
    return verticalPadding(ratio.value_or(0), size, minimum);
}

double horizontalInkPadding(const PreviewLine& line, double size)
{
    if (size <= 0) {
        return 0;
    }
    const std::optional<double> ratio =
        paddingRatio({line.key.font, line.key.text, true}, line, horizontalRatio);
    return ratio ? horizontalPadding(*ratio, size) : 0.0;
}

double verticalInkPadding(const PreviewFont& font, const QString& text, double size, double minimum)
{
    if (size <= 0) {
        return minimum;
    }
    const PaddingKey key{font, text, false};
    // This first lookup spares making the sample line, whose cost would otherwise be paid even on
    // a hit.
    std::optional<double> ratio = paddingRatios().find(key);
    if (!ratio) {
        ratio = paddingRatio(key, *sampleLine(font, text), [](const ShapedText& shaped) {
            return std::optional<double>(verticalRatio(shaped));
        });
    }
    return verticalPadding(ratio.value_or(0), size, minimum);
}

double horizontalInkPadding(const PreviewFont& font, const QString& text, double size)
{
    if (size <= 0) {
        return 0;
    }
    const PaddingKey key{font, text, true};
    std::optional<double> ratio = paddingRatios().find(key);
    if (!ratio) {
        ratio = paddingRatio(key, *sampleLine(font, text), horizontalRatio);
    }
    return ratio ? horizontalPadding(*ratio, size) : 0.0;
}

// At a size of 0 or less this gives the usual top inset and no side padding.
PreviewDrawing::ParagraphInsets paragraphInsets(const PreviewLine& line, double size)
{
    return {verticalInkPadding(line, size, PreviewDrawing::paragraphTopInset),
            horizontalInkPadding(line, size)};
}

// ---- InkOffsetCache

size_t qHash(const InkOffsetCache::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.line, key.ratioHundredths);
}

InkOffsetCache& InkOffsetCache::shared()
{
    static InkOffsetCache cache;
    return cache;
}

std::optional<double> InkOffsetCache::value(const Key& key) const
{
    std::lock_guard guard(m_mutex);
    const auto it = m_storage.constFind(key);
    // The value is copied out under the lock, so no caller holds a reference into a table another
    // thread may change.
    return it == m_storage.constEnd() ? std::nullopt : std::optional<double>(it.value());
}

void InkOffsetCache::store(double value, const Key& key)
{
    std::lock_guard guard(m_mutex);
    // The check comes before the insert: with 501 entries kept, all are dropped and the new one is
    // the only one left.
    if (m_storage.size() >= inkOffsetLimit) {
        // QHash::clear would give its room back; erasing every entry keeps it for the next ones.
        m_storage.removeIf([](const auto&) { return true; });
    }
    m_storage.insert(key, value);
}

qsizetype InkOffsetCache::size() const
{
    std::lock_guard guard(m_mutex);
    return m_storage.size();
}

void InkOffsetCache::clear()
{
    std::lock_guard guard(m_mutex);
    m_storage.clear();
}

qsizetype cachedInkPaddingCount()
{
    return paddingRatios().size();
}

qsizetype cachedUnitSizeCount()
{
    return unitSizes().size();
}

void clearForTesting()
{
    // Measurements still running are not stopped, so a worker may fill the factor cache again
    // afterwards.
    factors().clear();
    unitSizes().clear();
    paddingRatios().clear();
    InkOffsetCache::shared().clear();
}

} // namespace vantyr::TextMetrics
