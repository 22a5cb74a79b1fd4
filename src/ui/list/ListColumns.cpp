/*
 * Turns the list's column widths into stored text and back, and works out from them which columns
 * fit and how tall the rows are. A record is read through stored(), changed by column id with
 * setWidth() and written with store(); setWidth() alone saves nothing. The tables of columns,
 * hiding order and sort modes are built at first use and shared from then on. Sizing works on raw
 * stored widths, so minimums are applied when a column opens and not when a record is read.
 */
#include "ui/list/ListColumns.h"

#include "basics/Json.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <cmath>

namespace vantyr {

namespace {
// Ties a JSON key to the field it fills. Writing and reading both walk this table, so a width
// without an entry here is neither saved nor restored.
struct Member {
    const char* key;
    double ListColumnWidths::*field;
    double fallback;
};

// "format" falls back to 55 when it alone is missing, not to the 76 of a fresh record: stored
// records written by older builds relied on it.
const Member members[] = {
    {"name", &ListColumnWidths::name, 220},        {"preview", &ListColumnWidths::preview, 300},
    {"styles", &ListColumnWidths::styles, 120},    {"format", &ListColumnWidths::format, 55},
    {"category", &ListColumnWidths::category, 90}, {"dateAdded", &ListColumnWidths::dateAdded, 160},
};

// Looks a width up by column id, which is not always its JSON key: the column "date" is stored as
// "dateAdded". "lead" and unknown ids give a null member pointer, which callers must test before
// using.
double ListColumnWidths::*fieldOf(const QString& columnID)
{
    static const QHash<QString, double ListColumnWidths::*> fields = {
        {QStringLiteral("name"), &ListColumnWidths::name},
        {QStringLiteral("preview"), &ListColumnWidths::preview},
        {QStringLiteral("styles"), &ListColumnWidths::styles},
        {QStringLiteral("format"), &ListColumnWidths::format},
        {QStringLiteral("category"), &ListColumnWidths::category},
        {QStringLiteral("date"), &ListColumnWidths::dateAdded},
    };
    return fields.value(columnID, nullptr);
}
} // namespace

QString ListColumnWidths::rawValue() const
{
    Json object = Json::object();
    for (const Member& m : members) {
        const double value = this->*m.field;
        // JSON has no NaN or infinity: such a width is not written, so it reads back as its
        // fallback instead of making the whole record unreadable.
        if (std::isfinite(value)) {
            object[m.key] = value;
        }
    }
    return QString::fromStdString(object.dump());
}

// Fills a record member by member. For example {"name": 250} gives a name width of 250, a format
// width of 55 and the defaults elsewhere, while {"name": "250"} gives nothing at all. Unknown
// members are ignored, and no range is checked here.
std::optional<ListColumnWidths> ListColumnWidths::fromRawValue(const QString& raw)
{
    const std::optional<Json> stored = json::parse(raw.toUtf8());
    if (!stored || !stored->is_object()) {
        return std::nullopt;
    }
    const Json& parsed = *stored;
    ListColumnWidths widths;
    for (const Member& m : members) {
        const auto it = parsed.find(m.key);
        if (it == parsed.end() || it->is_null()) {
            widths.*m.field = m.fallback;
        } else if (it->is_number()) {
            widths.*m.field = it->get<double>();
        } else {
            return std::nullopt;
        }
    }
    return widths;
}

ListColumnWidths ListColumnWidths::stored()
{
    Preferences& prefs = Preferences::shared();
    const QString key = QString::fromLatin1(preferenceKey);
    // With no preference the format width is the 76 of a fresh record, not the 55 a stored record
    // lacking that member gets.
    if (!prefs.contains(key)) {
        return {};
    }
    return fromRawValue(prefs.stringValue(key)).value_or(ListColumnWidths());
}

void ListColumnWidths::store() const
{
    Preferences::shared().setValue(QString::fromLatin1(preferenceKey), rawValue());
}

std::optional<double> ListColumnWidths::width(const QString& columnID) const
{
    if (double ListColumnWidths::*field = fieldOf(columnID)) {
        return this->*field;
    }
    return std::nullopt;
}

// An id without a width is ignored, and the value is taken as given, even below the column's
// minimum.
void ListColumnWidths::setWidth(const QString& columnID, double width)
{
    if (double ListColumnWidths::*field = fieldOf(columnID)) {
        this->*field = width;
    }
}

const QList<ListColumnDefinition>& ListColumns::all()
{
    static const QList<ListColumnDefinition> definitions = {
        {QStringLiteral("lead"), "", 74, false, [](const ListColumnWidths&) { return 74.0; }},
        {QStringLiteral("name"), LT("Name"), 100, true,
         [](const ListColumnWidths& w) { return w.name; }},
        {QStringLiteral("preview"), LT("Preview"), 120, true,
         [](const ListColumnWidths& w) { return w.preview; }},
        {QStringLiteral("styles"), LT("Styles"), 100, true,
         [](const ListColumnWidths& w) { return w.styles; }},
        {QStringLiteral("format"), LT("Format"), 68, true,
         [](const ListColumnWidths& w) { return w.format; }},
        {QStringLiteral("category"), LT("Category"), 70, true,
         [](const ListColumnWidths& w) { return w.category; }},
        {QStringLiteral("date"), LT("Date Added"), 120, true,
         [](const ListColumnWidths& w) { return w.dateAdded; }},
    };
    return definitions;
}

int ListColumns::indexOf(const QString& id)
{
    const QList<ListColumnDefinition>& definitions = all();
    for (int i = 0; i < definitions.size(); ++i) {
        if (definitions.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

const QStringList& ListColumns::hideOrder()
{
    static const QStringList order = {QStringLiteral("date"), QStringLiteral("category"),
                                      QStringLiteral("format"), QStringLiteral("styles")};
    return order;
}

// Columns missing here, such as "preview" and "format", cannot be sorted by: the coordinator
// ignores clicks on their headers.
const QHash<QString, FontSortMode>& ListColumns::sortModeByColumn()
{
    static const QHash<QString, FontSortMode> modes = {
        {QStringLiteral("name"), FontSortMode::name},
        {QStringLiteral("date"), FontSortMode::dateAdded},
        {QStringLiteral("category"), FontSortMode::category},
        {QStringLiteral("styles"), FontSortMode::styleCount},
    };
    return modes;
}

std::optional<QString> ListColumns::columnForSortMode(FontSortMode mode)
{
    const QHash<QString, FontSortMode>& modes = sortModeByColumn();
    // Hash order is arbitrary, which does no harm while no two columns share a mode.
    for (auto it = modes.constBegin(); it != modes.constEnd(); ++it) {
        if (it.value() == mode) {
            return it.key();
        }
    }
    return std::nullopt;
}

double ListColumns::openingWidth(const ListColumnDefinition& definition,
                                 const ListColumnWidths& widths)
{
    // A stored format width of 55, for example, opens at that column's minimum of 68.
    const double stored = definition.width(widths);
    // A number too large for a double (1e999 in a hand-edited file) opens at the minimum like
    // any width below it.
    return std::isfinite(stored) ? std::max(stored, definition.minWidth) : definition.minWidth;
}

QSet<QString> ListColumns::hiddenColumns(const ListColumnWidths& widths, double width)
{
    QSet<QString> hidden;
    // Summed afresh before each step, since every column hidden lowers the total.
    auto total = [&] {
        double sum = 0;
        for (const ListColumnDefinition& definition : all()) {
            if (hidden.contains(definition.id)) {
                continue;
            }
            // The preview takes up what the others leave: it counts at its minimum.
            sum += definition.id == QLatin1String("preview") ? definition.minWidth
                                                             : openingWidth(definition, widths);
        }
        return sum;
    };
    // With the default widths the total is 74 + 220 + 120 + 120 + 76 + 90 + 160 = 860. A table 700
    // wide loses "date" and then fits exactly; one 650 wide also loses "category", leaving 610.
    // Once the order is used up the rest stay, even if they are still too wide.
    for (int k = 0; k < hideOrder().size() && total() > width; ++k) {
        hidden.insert(hideOrder().at(k));
    }
    return hidden;
}

double ListColumns::rowHeight(double previewSize)
{
    const double s = previewSize * 0.5;
    // Written as a negation so that NaN, which fails every comparison, also ends up at the
    // smallest height.
    if (!(s >= 11)) {
        return 38;
    }
    if (s > 48) {
        return 68;
    }
    // A preview size of 28 gives 14 + 20 = 34, raised to 38; a size of 60 gives 30 + 20 = 50.
    return std::max(s + 20, 38.0);
}

double ListColumns::previewPointSize(double previewSize)
{
    // A size of 28 is drawn at 14 points, 10 is raised to 11 and 120 is cut to 48.
    const double s = previewSize * 0.5;
    return std::isnan(s) ? 11 : std::min(48.0, std::max(11.0, s));
}

} // namespace vantyr
