#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vantyr {

// What a font list is ordered by. The raw values are the case names, as stored in the
// preferences.
enum class FontSortMode { name, dateAdded, category, styleCount, popularity };

QString rawValue(FontSortMode mode);
std::optional<FontSortMode> fontSortModeFromRawValue(const QString& text);
const QList<FontSortMode>& allFontSortModes();

} // namespace vantyr
