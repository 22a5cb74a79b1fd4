#pragma once

#include <QString>
#include <optional>

namespace vantyr {

// How a main window lays out its fonts. Stored by raw value under "defaultViewMode".
enum class ViewMode { grid, list, paragraph, gallery };

inline QString rawValue(ViewMode mode)
{
    switch (mode) {
    case ViewMode::grid:
        return QStringLiteral("grid");
    case ViewMode::list:
        return QStringLiteral("list");
    case ViewMode::paragraph:
        return QStringLiteral("paragraph");
    case ViewMode::gallery:
        return QStringLiteral("gallery");
    }
    return QStringLiteral("grid");
}

inline std::optional<ViewMode> viewModeFromRawValue(const QString& raw)
{
    for (ViewMode mode : {ViewMode::grid, ViewMode::list, ViewMode::paragraph, ViewMode::gallery}) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

} // namespace vantyr
