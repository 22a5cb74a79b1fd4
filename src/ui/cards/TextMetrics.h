#pragma once

#include "ui/cards/PreviewRenderer.h"

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <functional>
#include <mutex>

// Measurements of preview texts that views need before they draw (line heights, fitting, where
// the ink sits and how far glyphs overhang the font's lines), each kept in a bounded
// process-wide cache, so that the many previews of a grid measure each font and text once.
// Any thread.
namespace vantyr::TextMetrics {

constexpr qsizetype lineHeightFactorLimit = 1000;
constexpr qsizetype unitSizeLimit = 4000;
constexpr qsizetype inkPaddingLimit = 4000;
// The ink-centring offsets are few per screen and cheap to make again: their cache is emptied
// whole once it holds this many.
constexpr qsizetype inkOffsetLimit = 501;
// Stands in for an empty text when overhangs are measured.
inline constexpr char16_t inkSample[] = u"AaBbDdGgHhPpQqYy";

// The line height of a paragraph preview at `size`: the font's own line spacing (ascent,
// descent and gap per em) held between 1.3 and 1.4, 1.35 for a font without units per em.
// A font that cannot be read uses the interface font's factor, which is not kept for it. It
// opens the font when the factor is not kept: workers, tests and benchmarks only (views set
// `PreviewInputs::spacingFont` instead).
double previewLineHeight(const PreviewFont& font, double size);
// The factor previewLineHeight multiplies the size by, when it is kept; never opens the font.
std::optional<double> cachedLineHeightFactor(const PreviewFont& font);
// Measures the factor on a drawing worker and hands it to `done` on the main thread while
// `receiver` lives, never inside the call. Requests for a font being measured wait for the same
// work. Main thread.
void requestLineHeightFactor(const PreviewFont& font, QObject* receiver,
                             std::function<void(double)> done);

// Width and height of a text per point of size (for fitting a text to a width): the advance,
// and the larger of the ink height and the font's ascent plus descent.
QSizeF unitTextSize(const QString& text, const PreviewFont& font,
                    const std::optional<AxisSettings>& axes);

// How far (in ems, positive up) a text's baseline moves so that the middle of its ink sits in
// the middle of a line box `lineHeightRatio` ems high. A font taller than the box keeps its
// descender inside and moves down by up to 0.7 em. 0 for a text without ink; 0, not kept, for a
// font that cannot be read.
double inkCenterOffset(const PreviewFont& font, const QString& text, double lineHeightRatio);
// The same for a line already made (at its own axis values), measured from it when not cached,
// so that a view painting a line never shapes it again.
double inkCenterOffset(const PreviewLine& line, double lineHeightRatio);

// Room above and below a paragraph at `size` for the glyphs of `text` (the sample when empty)
// that reach beyond the font's ascent or descent, or its box beyond them: the overhang plus a
// fifth of the size, rounded up, never less than `minimum`.
double verticalInkPadding(const PreviewFont& font, const QString& text, double size,
                          double minimum);
// Room left and right of a paragraph for glyphs that reach before their origin or past their
// advance: the overhang plus 2, rounded up and at most 0.6 x size; 0 for 0.5 pt or less.
double horizontalInkPadding(const PreviewFont& font, const QString& text, double size);
// The same two for a line already made, measured from it when not cached.
double verticalInkPadding(const PreviewLine& line, double size, double minimum);
double horizontalInkPadding(const PreviewLine& line, double size);

// What a paragraph of `line` at `size` keeps free around itself: the vertical padding (at
// least the usual top inset) above and the horizontal padding at each side.
PreviewDrawing::ParagraphInsets paragraphInsets(const PreviewLine& line, double size);

// The ink-centring offsets by font, text and line height ratio (in hundredths). Emptied whole
// (keeping its room) when a store finds inkOffsetLimit entries, so it never holds more.
class InkOffsetCache {
public:
    struct Key {
        PreviewLineKey line;
        int ratioHundredths = 0;
        bool operator==(const Key&) const = default;
    };
    static InkOffsetCache& shared();
    std::optional<double> value(const Key& key) const;
    void store(double value, const Key& key);
    qsizetype size() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QHash<Key, double> m_storage;
};
size_t qHash(const InkOffsetCache::Key& key, size_t seed = 0) noexcept;

// Entries of the overhang cache (both kinds) and of the per-point size cache (for tests).
qsizetype cachedInkPaddingCount();
qsizetype cachedUnitSizeCount();
void clearForTesting();

} // namespace vantyr::TextMetrics
