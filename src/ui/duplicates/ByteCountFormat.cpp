#include "ui/duplicates/ByteCountFormat.h"

#include "system/Localization.h"

#include <QLocale>
#include <cmath>

namespace vantyr {

namespace {

// The number with at most `decimals` digits after the separator, trailing zeros dropped.
QString decimal(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    QString text = interfaceLocale().toString(rounded, 'f', decimals);
    if (decimals > 0) {
        const QChar separator = interfaceLocale().decimalPoint().at(0);
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(separator)) {
            text.chop(1);
        }
    }
    return text;
}

} // namespace

ByteCountText fileByteCount(qint64 bytes)
{
    if (bytes == 0) {
        return {L("Zero"), L("KB")};
    }
    if (std::llabs(bytes) < 1000) {
        return {interfaceLocale().toString(bytes), Lplural(bytes, "byte_unit")};
    }
    struct Unit {
        const char* name;
        double size;
        int decimals;
    };
    static const Unit units[] = {
        {LT("KB"), 1e3, 0}, {LT("MB"), 1e6, 1}, {LT("GB"), 1e9, 2}, {LT("TB"), 1e12, 2}};
    const double value = double(bytes);
    for (size_t i = 0; i < std::size(units); ++i) {
        const Unit& unit = units[i];
        const double scaled = value / unit.size;
        const double scale = std::pow(10.0, unit.decimals);
        // A value that rounds up to the next unit's first step is shown in that unit.
        const bool last = i + 1 == std::size(units);
        if (last || std::abs(std::round(scaled * scale) / scale) < 1000) {
            return {decimal(scaled, unit.decimals), L(unit.name)};
        }
    }
    return {};
}

} // namespace vantyr
