#pragma once

#include "ui/cards/PreviewRenderer.h"

#include <QSizeF>

// Measurements of preview texts that views need before they draw (line heights, fitting), each
// kept in a bounded process-wide cache. Any thread.
namespace vantyr::TextMetrics {

constexpr qsizetype lineHeightFactorLimit = 1000;
constexpr qsizetype textMetricsLimit = 500;

// The line height of a paragraph preview at `size`: the font's own line spacing (ascent,
// descent and gap per em) held between 1.3 and 1.4, 1.35 for a font without units per em.
// A font that cannot be read uses the interface font's factor, which is not kept for it.
double previewLineHeight(const PreviewFont& font, double size);

// Width and height of a text per point of size (for fitting a text to a width): the advance,
// and the larger of the ink height and the font's ascent plus descent.
QSizeF unitTextSize(const QString& text, const PreviewFont& font,
                    const std::optional<AxisSettings>& axes);

void clearForTesting();

} // namespace vantyr::TextMetrics
