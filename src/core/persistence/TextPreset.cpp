/*
 * Holds the built-in sample texts and the category table, and converts presets to and from JSON.
 * One table ties each category to its stored text and its title; writing, hashing and reading go
 * through it, so a stored category comes back as the same value. The single-preset converters do
 * the member work, and the list ones repeat it for each element with one date encoding. The
 * built-in presets are made on first use and shared from then on.
 */
#include "persistence/TextPreset.h"

#include "system/Localization.h"

#include <QHashFunctions>

namespace vantyr {

namespace {

// The raw text goes into the JSON and is matched when it is read, so changing it makes presets
// stored under the old text fail to load. The title serves only for display.
struct CategoryText {
    PresetCategory category;
    const char* raw;
    const char* title;
};

// Rows must stand in the order of the enum, since entry() uses the enum value as the index:
// pangram is 1 and so takes the second row. A new category needs a row at its own position here
// and a place in allPresetCategories().
const CategoryText kCategories[] = {
    {PresetCategory::custom, "custom", LT("Custom")},
    {PresetCategory::pangram, "pangram", LT("Pangrams")},
    {PresetCategory::alphabet, "alphabet", LT("Alphabets")},
    {PresetCategory::numbersSymbols, "numbersSymbols", LT("Numbers & Symbols")},
    {PresetCategory::length, "length", LT("Length")},
};

const CategoryText& entry(PresetCategory category)
{
    return kCategories[static_cast<int>(category)];
}

} // namespace

QString rawValue(PresetCategory category)
{
    return QString::fromLatin1(entry(category).raw);
}

// Compares exactly, including case: "pangram" is found, "Pangram" is not. No match gives nothing,
// which textPresetFromJson turns into an error instead of a default.
std::optional<PresetCategory> presetCategoryFromRawValue(const QString& text)
{
    for (const CategoryText& c : kCategories) {
        if (text == QLatin1String(c.raw)) {
            return c.category;
        }
    }
    return std::nullopt;
}

const QList<PresetCategory>& allPresetCategories()
{
    static const QList<PresetCategory> all = {
        PresetCategory::custom, PresetCategory::pangram, PresetCategory::alphabet,
        PresetCategory::numbersSymbols, PresetCategory::length};
    return all;
}

QString presetCategoryTitleKey(PresetCategory category)
{
    return QString::fromUtf8(entry(category).title);
}

QString presetCategoryTitle(PresetCategory category)
{
    return L(presetCategoryTitleKey(category));
}

const QList<TextPreset>& TextPreset::defaultPresets()
{
    // The lambda runs once, on the first call, and C++ makes other threads wait for it. Callers
    // then share one list by reference, so its ids and dates stay the same for the whole process.
    static const QList<TextPreset> presets = [] {
        struct Row {
            PresetCategory category;
            const char* languageCode;
            const char* text;
        };
        const Row rows[] = {
            {PresetCategory::pangram, "EN", "The quick brown fox jumps over the lazy dog"},
            {PresetCategory::pangram, "RU",
             "Съешь ещё этих мягких французских булок, да выпей чаю"},
            {PresetCategory::pangram, "LA",
             "Lorem ipsum dolor sit amet, consectetur adipiscing elit"},
            {PresetCategory::pangram, "DE",
             "Victor jagt zwölf Boxkämpfer quer über den großen Sylter Deich"},
            {PresetCategory::pangram, "FR",
             "Le vif zéphyr jubile sur les kumquats du clown gracieux"},
            {PresetCategory::pangram, "EL",
             "Τάχιστη αλώπηξ βαφής ψημένη γη, δρασκελίζει υπέρ νωθρού κυνός"},
            {PresetCategory::alphabet, "EN", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
            {PresetCategory::alphabet, "EN", "abcdefghijklmnopqrstuvwxyz"},
            {PresetCategory::alphabet, "RU", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
            {PresetCategory::alphabet, "RU", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
            {PresetCategory::numbersSymbols, "123", "0123456789"},
            {PresetCategory::numbersSymbols, "SYM", "¿ ? ¡ ! & @ ' ' \" \" « » % * ^ # $"},
            {PresetCategory::length, "SM", "Современная типографика"},
            {PresetCategory::length, "MD",
             "Хорошая типографика — это не только эстетика, но и удобство восприятия. Шрифт "
             "должен передавать характер бренда и обеспечивать читаемость во всех контекстах."},
            {PresetCategory::length, "LG",
             "Длинный текст для проверки читаемости в параграфах. Хорошая типографика — это "
             "искусство и наука одновременно. Каждая буква, каждый интервал между словами, "
             "каждая строка — всё это влияет на восприятие текста читателем. Профессиональные "
             "шрифты разрабатываются годами, и каждая деталь продумана: от формы засечек до "
             "пропорций между прописными и строчными буквами."},
        };
        QList<TextPreset> list;
        // Counts on through all the groups without restarting: the first pangram gets 0, the first
        // length sample 12 and the last one 14.
        qint64 order = 0;
        for (const Row& row : rows) {
            TextPreset preset;
            // Random, so the same built-in sample has another id in the next process; an id saved
            // in one run does not find its sample in the list of another.
            preset.id = QUuid::createUuid();
            // Precomposed, so that "ё" is one character wherever the text is compared.
            preset.text = QString::fromUtf8(row.text).normalized(QString::NormalizationForm_C);
            preset.languageCode = QString::fromLatin1(row.languageCode);
            preset.category = row.category;
            preset.isCustom = false;
            preset.sortOrder = order++;
            preset.createdAt = Date::now();
            list.append(preset);
        }
        return list;
    }();
    return presets;
}

size_t qHash(const TextPreset& preset, size_t seed) noexcept
{
    return qHashMulti(seed, preset.id, preset.text, preset.languageCode, rawValue(preset.category),
                      preset.isCustom, preset.sortOrder,
                      preset.createdAt.secondsSinceReferenceDate);
}

Json toJson(const TextPreset& preset, DateEncoding dates)
{
    Json object = Json::object();
    object["id"] = json::toStd(coding::uuidString(preset.id));
    object["text"] = json::toStd(preset.text);
    object["languageCode"] = json::toStd(preset.languageCode);
    object["category"] = json::toStd(rawValue(preset.category));
    object["isCustom"] = preset.isCustom;
    object["sortOrder"] = preset.sortOrder;
    object["createdAt"] = coding::encodeDate(preset.createdAt, dates);
    return object;
}

Result<TextPreset> textPresetFromJson(const Json& value, DateEncoding dates, const QString& path)
{
    json::ObjectReader reader(value, path);
    TextPreset preset;
    preset.id = coding::requiredUuid(reader, "id");
    preset.text = reader.requiredString("text");
    preset.languageCode = reader.optionalString("languageCode").value_or(QStringLiteral("EN"));
    // A missing category keeps the struct's default, custom; only a text that is present but
    // unknown reaches the failure below.
    if (const std::optional<QString> raw = reader.optionalString("category")) {
        if (const std::optional<PresetCategory> category = presetCategoryFromRawValue(*raw)) {
            preset.category = *category;
        } else {
            // The remaining members are still read after this, and the reader.ok() check at the
            // end returns the error. Both texts go into one arg() call, so a "%2" inside the
            // unknown category is not taken for a placeholder.
            reader.fail(json::dataCorrupted,
                        QStringLiteral("Unknown preset category \"%1\" at \"%2\"")
                            .arg(*raw, reader.pathOf("category")));
        }
    }
    preset.isCustom = reader.boolOr("isCustom", false);
    preset.sortOrder = reader.int64Or("sortOrder", 0);
    // Without a stored date, two readings of the same JSON can give presets that compare unequal,
    // as createdAt takes part in the comparison.
    preset.createdAt = coding::optionalDate(reader, "createdAt", dates).value_or(Date::now());
    if (!reader.ok()) {
        return reader.error();
    }
    return preset;
}

Json textPresetsToJson(const QList<TextPreset>& presets, DateEncoding dates)
{
    return coding::encodeArray(presets, [dates](const TextPreset& p) { return toJson(p, dates); });
}

Result<QList<TextPreset>> textPresetsFromJson(const Json& value, DateEncoding dates)
{
    return coding::decodeArray<TextPreset>(value, [dates](const Json& v, const QString& path) {
        return textPresetFromJson(v, dates, path);
    });
}

} // namespace vantyr
