#pragma once

#include <QString>

// Labels and value texts of variation axes, shared by the card footers and the detail panel.
// They take the axis fields so that the axis record can forward to them.
namespace vantyr::VariationAxisLabels {

// The looked-up label of a registered tag (wght, wdth, opsz, slnt, ital), else the font's own
// axis name, else the tag.
QString displayName(const QString& tag, const QString& name);
// Like displayName, but a font's own name longer than 10 characters gives way to the tag.
QString shortDisplayName(const QString& tag, const QString& name);
// Two decimals for axes spanning at most 5 units, none otherwise; "." and no grouping.
QString formattedValue(double value, double minValue, double maxValue);

} // namespace vantyr::VariationAxisLabels
