/*
 * Converts sort modes to and from their stored text; parsing searches the mode list through the
 * forward mapping, so the two directions cannot disagree.
 */
#include "filtering/FontSortMode.h"

namespace vantyr {

QString rawValue(FontSortMode mode)
{
    switch (mode) {
    case FontSortMode::name:
        return QStringLiteral("name");
    case FontSortMode::dateAdded:
        return QStringLiteral("dateAdded");
    case FontSortMode::category:
        return QStringLiteral("category");
    case FontSortMode::styleCount:
        return QStringLiteral("styleCount");
    case FontSortMode::popularity:
        return QStringLiteral("popularity");
    }
    // Reached only by a value outside the enumeration, which then reads as the name order.
    return QStringLiteral("name");
}

std::optional<FontSortMode> fontSortModeFromRawValue(const QString& text)
{
    for (FontSortMode mode : allFontSortModes()) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

const QList<FontSortMode>& allFontSortModes()
{
    // A mode left out of this list could be written by rawValue() but never parsed back.
    static const QList<FontSortMode> modes{FontSortMode::name, FontSortMode::dateAdded,
                                           FontSortMode::category, FontSortMode::styleCount,
                                           FontSortMode::popularity};
    return modes;
}

} // namespace vantyr
