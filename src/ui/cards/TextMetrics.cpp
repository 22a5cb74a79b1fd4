#include "ui/cards/TextMetrics.h"

#include "ui/cards/BoundedCache.h"

namespace vantyr::TextMetrics {

namespace {
BoundedCache<PreviewFont, double>& factors()
{
    static BoundedCache<PreviewFont, double> cache(lineHeightFactorLimit);
    return cache;
}
BoundedCache<PreviewLineKey, QSizeF>& unitSizes()
{
    static BoundedCache<PreviewLineKey, QSizeF> cache(textMetricsLimit);
    return cache;
}
} // namespace

double previewLineHeight(const PreviewFont& font, double size)
{
    if (const std::optional<double> factor = factors().find(font)) {
        return size * *factor;
    }
    bool fallback = false;
    const auto shapingFont = PreviewRenderer::shared().font(font, std::nullopt, &fallback);
    double factor = 1.35;
    if (shapingFont && shapingFont->unitsPerEm() > 0) {
        const double spacing =
            (shapingFont->ascent() + shapingFont->descent() + shapingFont->lineGap()) /
            ShapingFont::referenceSize;
        factor = spacing > 1.4 ? 1.4 : std::max(1.3, spacing);
    }
    if (!fallback) {
        factors().insert(font, factor);
    }
    return size * factor;
}

QSizeF unitTextSize(const QString& text, const PreviewFont& font,
                    const std::optional<AxisSettings>& axes)
{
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

void clearForTesting()
{
    factors().clear();
    unitSizes().clear();
}

} // namespace vantyr::TextMetrics
