#include "fonts/FontFamily.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantyr {

namespace {

// Truncates toward zero; nothing when the value is not finite or does not fit 64 bits. Axis
// values read from fonts always fit, but a damaged cache file can hold anything.
std::optional<qint64> toInt64(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(value);
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return qint64(truncated);
}

// How far a face's width lies from the normal width; a face that gives none counts as normal.
int distanceFromNormalWidth(const Font& font)
{
    return font.widthClass == 0 ? 0 : std::abs(int(font.widthClass) - 5);
}

// The first member that `accepts` of the width nearest to normal; nullptr when none accepts.
template <typename Accepts>
const Font* nearestToNormalWidth(const QList<Font>& members, Accepts accepts)
{
    const Font* best = nullptr;
    for (const Font& font : members) {
        if (accepts(font) &&
            (!best || distanceFromNormalWidth(font) < distanceFromNormalWidth(*best))) {
            best = &font;
        }
    }
    return best;
}

} // namespace

const Font* FontFamily::representativeMember() const
{
    // A family of many widths (Noto Sans has its condensed faces beside the normal ones) is shown
    // by its normal width, wherever its files put that in the member order.
    if (const Font* upright = nearestToNormalWidth(members, [](const Font& font) {
            return font.weight == FontWeight::regular && !font.isItalic;
        })) {
        return upright;
    }
    if (const Font* regular = nearestToNormalWidth(
            members, [](const Font& font) { return font.weight == FontWeight::regular; })) {
        return regular;
    }
    if (!members.isEmpty()) {
        return &members.at(members.size() / 2);
    }
    return nullptr;
}

Font FontFamily::representativeFont() const
{
    const Font* member = representativeMember();
    return member ? *member : Font::placeholder(name);
}

std::optional<Font> FontFamily::variableMember() const
{
    std::optional<Font> firstCandidate;
    for (const Font& font : members) {
        if (font.sortedVariationAxes().isEmpty()) {
            continue;
        }
        if (!font.isItalic) {
            return font;
        }
        if (!firstCandidate) {
            firstCandidate = font;
        }
    }
    return firstCandidate;
}

FontFamily::WeightControl FontFamily::weightControl() const
{
    if (const auto variable = variableMember()) {
        const VariationAxis axis = variable->sortedVariationAxes().first();
        const auto min = toInt64(axis.minValue);
        const auto max = toInt64(axis.maxValue);
        std::optional<qint64> step = 50;
        if (axis.tag != QLatin1String("wght")) {
            // std::round rounds halves away from zero.
            step = toInt64(std::round((axis.maxValue - axis.minValue) / 20.0));
            if (step && *step < 1) {
                step = 1;
            }
        }
        if (!min || !max || !step) {
            return WeightControl::none();
        }
        return WeightControl::continuous(*min, *max, *step, axis);
    }

    QList<FontWeight> weights;
    for (const Font& font : members) {
        if (!font.isItalic && !weights.contains(font.weight)) {
            weights.append(font.weight);
        }
    }
    std::sort(weights.begin(), weights.end());
    if (weights.size() >= 2) {
        return WeightControl::discrete(weights);
    }
    return WeightControl::none();
}

} // namespace vantyr
