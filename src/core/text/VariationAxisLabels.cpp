/*
 * Turns an axis tag and the font's own axis name into interface text, and an axis value into
 * digits. Both label functions ask one table of registered tags first, so a font's own name for
 * such an axis is not shown.
 */
#include "text/VariationAxisLabels.h"

#include "system/Localization.h"
#include "text/Graphemes.h"

#include <cmath>

namespace vantyr::VariationAxisLabels {

namespace {

struct Registered {
    const char* tag;
    const char* full;
    const char* shortLabel;
};

constexpr Registered kRegistered[] = {
    {"wght", LT("Weight"), LT("Weight")},        {"wdth", LT("Width"), LT("Width")},
    {"opsz", LT("Optical Size"), LT("Optical")}, {"slnt", LT("Slant"), LT("Slant")},
    {"ital", LT("Italic"), LT("Italic")},
};

const Registered* registered(const QString& tag)
{
    for (const Registered& r : kRegistered) {
        if (tag == QLatin1String(r.tag)) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace

QString displayName(const QString& tag, const QString& name)
{
    if (const Registered* r = registered(tag)) {
        return L(r->full);
    }
    return name.isEmpty() ? tag : name;
}

QString shortDisplayName(const QString& tag, const QString& name)
{
    if (const Registered* r = registered(tag)) {
        return L(r->shortLabel);
    }
    // Counted in graphemes, and exactly 10 still fit; an empty name goes on to the tag.
    if (!name.isEmpty() && graphemeCount(name) <= 10) {
        return name;
    }
    return tag;
}

QString formattedValue(double value, double minValue, double maxValue)
{
    const double range = maxValue - minValue;
    // A span of exactly 5 still gets decimals: on 0 to 5 the value 2.5 reads 2.50, on 100 to 900
    // the value 400 reads 400.
    const int decimals = (!std::isnan(range) && range <= 5.0) ? 2 : 0;
    // Not printf: Qt sets the process locale, which could turn the point into a comma.
    return QString::number(value, 'f', decimals);
}

} // namespace vantyr::VariationAxisLabels
