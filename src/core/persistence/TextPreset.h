#pragma once

#include "basics/Date.h"
#include "basics/Json.h"
#include "basics/Result.h"
#include "persistence/RecordCoding.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace vantyr {

// The picker group of a text preset; the case order is the order of the groups.
enum class PresetCategory { custom, pangram, alphabet, numbersSymbols, length };

// The stored text: "custom", "pangram", "alphabet", "numbersSymbols", "length".
QString rawValue(PresetCategory category);
std::optional<PresetCategory> presetCategoryFromRawValue(const QString& text);
const QList<PresetCategory>& allPresetCategories();
// The English group title, which is also its key in the string tables ("Pangrams", ...).
QString presetCategoryTitleKey(PresetCategory category);
// The title in the interface language.
QString presetCategoryTitle(PresetCategory category);

// A stored sample text that becomes the preview text with one click.
struct TextPreset {
    QUuid id;
    QString text;
    QString languageCode; // "EN", "RU", "SYM", ...: shown with the sample, never checked
    PresetCategory category = PresetCategory::custom;
    bool isCustom = false; // made by the user; only these can be deleted
    qint64 sortOrder = 0;
    Date createdAt;

    bool operator==(const TextPreset&) const = default;

    // The fifteen built-in samples, made once per process.
    static const QList<TextPreset>& defaultPresets();
};
size_t qHash(const TextPreset& preset, size_t seed = 0) noexcept;

// All seven members are written. The reader needs "id" and "text"; a missing or null member
// takes its default ("EN", custom, not custom, 0, the time of reading), while a member of the
// wrong type or an unknown category fails the preset.
Json toJson(const TextPreset& preset, DateEncoding dates = DateEncoding::referenceSeconds);
Result<TextPreset> textPresetFromJson(const Json& value,
                                      DateEncoding dates = DateEncoding::referenceSeconds,
                                      const QString& path = QString());
Json textPresetsToJson(const QList<TextPreset>& presets,
                       DateEncoding dates = DateEncoding::referenceSeconds);
Result<QList<TextPreset>> textPresetsFromJson(const Json& value,
                                              DateEncoding dates = DateEncoding::referenceSeconds);

} // namespace vantyr
