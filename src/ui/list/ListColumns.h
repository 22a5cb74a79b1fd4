#pragma once

#include "filtering/FontSortMode.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The list's seven columns, their stored widths and the rules that size and hide them. Pure
// values and functions: the table applies them.
namespace vantyr {

// The widths of the resizable columns, in pixels, as kept under "listColumnWidths". A record
// made with the defaults stands for "nothing readable is stored".
struct ListColumnWidths {
    double name = 220;
    double preview = 300;
    double styles = 120;
    double format = 76;
    double category = 90;
    double dateAdded = 160;

    static constexpr const char* preferenceKey = "listColumnWidths";

    // The stored form: one compact JSON object with the six members.
    QString rawValue() const;
    // Absent or null members take their fallbacks (55 for "format", the defaults otherwise); a
    // member that is no number, or text that is no such object, makes the whole text unreadable.
    static std::optional<ListColumnWidths> fromRawValue(const QString& raw);
    // What the preference holds now, or the defaults.
    static ListColumnWidths stored();
    void store() const;

    // The stored width of a column id; nothing for "lead" and unknown ids.
    std::optional<double> width(const QString& columnID) const;
    void setWidth(const QString& columnID, double width);

    bool operator==(const ListColumnWidths& other) const { return rawValue() == other.rawValue(); }
};

struct ListColumnDefinition {
    QString id;
    // The English header text, also its lookup key; empty for no title.
    const char* titleKey;
    double minWidth;
    bool resizable;
    std::function<double(const ListColumnWidths&)> width;
};

namespace ListColumns {
// "lead", "name", "preview", "styles", "format", "category", "date", in table order.
const QList<ListColumnDefinition>& all();
int indexOf(const QString& id);
// Given up in this order when the table is too narrow; the others always stay.
const QStringList& hideOrder();
// The sortable columns and the order each stands for; popularity has no column.
const QHash<QString, FontSortMode>& sortModeByColumn();
std::optional<QString> columnForSortMode(FontSortMode mode);
// The width a column opens at: its stored width, never below its minimum.
double openingWidth(const ListColumnDefinition& definition, const ListColumnWidths& widths);
// The columns to hide so that the rest fit `width`: the preview counts at its minimum, the
// others at their opening widths; at most the four of hideOrder go.
QSet<QString> hiddenColumns(const ListColumnWidths& widths, double width);
// Row height for a preview size: half the size plus 20, kept within 38...68.
double rowHeight(double previewSize);
// The size previews are drawn at in the rows: half the preview size, within 11...48.
double previewPointSize(double previewSize);
} // namespace ListColumns

} // namespace vantyr
