/*
 * Groups text samples for the picker, creates custom ones, and decides how the applied sample
 * affects the preview. The functions keep no state: they read the list they are given, and the
 * caller stores a new sample or a new active id. An active id may name a sample that is no longer
 * in the list; findPreset() then gives null and each caller handles that case. Texts are compared
 * by canonical equality, so a composed and a decomposed "é" match.
 */
#include "library/TextPresetList.h"

#include "filtering/Collation.h"
#include "text/Graphemes.h"

#include <algorithm>

namespace vantyr {

namespace {

// The pointer leads into the caller's list and holds only while that list lives unchanged.
const TextPreset* findPreset(const QList<TextPreset>& presets, const QUuid& id)
{
    const auto it = std::find_if(presets.begin(), presets.end(),
                                 [&](const TextPreset& p) { return p.id == id; });
    return it == presets.end() ? nullptr : &*it;
}

} // namespace

QList<PresetGroup> presetGroups(const QList<TextPreset>& presets)
{
    QList<PresetGroup> groups;
    // This outer loop sets the order of the groups, whatever the order of the samples.
    for (PresetCategory category : allPresetCategories()) {
        QList<TextPreset> group;
        for (const TextPreset& preset : presets) {
            if (preset.category == category) {
                group.append(preset);
            }
        }
        if (group.isEmpty()) {
            continue;
        }
        std::stable_sort(group.begin(), group.end(), [](const TextPreset& a, const TextPreset& b) {
            return a.sortOrder < b.sortOrder;
        });
        groups.append(PresetGroup{category, group});
    }
    return groups;
}

bool isParagraphPreviewText(const QList<TextPreset>& presets,
                            const std::optional<QUuid>& activePresetID, const QString& previewText)
{
    if (activePresetID) {
        if (const TextPreset* active = findPreset(presets, *activePresetID)) {
            // Custom and numbersSymbols samples leave the switch and are judged by length, as is
            // text without an applied sample.
            switch (active->category) {
            case PresetCategory::pangram:
            case PresetCategory::alphabet:
            case PresetCategory::length:
                return true;
            case PresetCategory::custom:
            case PresetCategory::numbersSymbols:
                break;
            }
        }
    }
    // Most texts are far shorter or far longer than the threshold: skip the count for them.
    if (previewText.size() < paragraphPreviewCharacters) {
        // No count is needed here: a character takes at least one UTF-16 unit, so fewer than 80
        // units cannot hold 80 characters.
        return false;
    }
    // Enough units need not mean enough characters: 40 emoji of two units each reach the count and
    // give false.
    return graphemeCount(previewText) >= paragraphPreviewCharacters;
}

std::optional<TextPreset> newCustomPreset(const QList<TextPreset>& presets, const QString& text,
                                          const QString& languageCode)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    std::optional<qint64> highest;
    for (const TextPreset& preset : presets) {
        if (preset.category != PresetCategory::custom) {
            continue;
        }
        // Only custom samples get this far, so a built-in category holding the same text does not
        // block the new one.
        if (Collation::canonicallyEqual(preset.text, trimmed)) {
            return std::nullopt;
        }
        // Seeded with the first custom sample's order, so the result is right for negative orders
        // too; without custom samples the new one gets 0.
        highest = std::max(highest.value_or(preset.sortOrder), preset.sortOrder);
    }
    TextPreset preset;
    preset.id = QUuid::createUuid();
    preset.text = trimmed;
    preset.languageCode = languageCode;
    preset.category = PresetCategory::custom;
    preset.isCustom = true;
    preset.sortOrder = highest ? *highest + 1 : 0;
    preset.createdAt = Date::now();
    return preset;
}

std::optional<QUuid> activePresetAfterEdit(const QList<TextPreset>& presets,
                                           const std::optional<QUuid>& activePresetID,
                                           const QString& previewText)
{
    if (!activePresetID) {
        return std::nullopt;
    }
    const TextPreset* active = findPreset(presets, *activePresetID);
    // A missing sample has no text to differ from, so its id is kept. Once an edit has cleared the
    // id, typing the old text again does not bring it back, as the test above returns first.
    if (active == nullptr || Collation::canonicallyEqual(active->text, previewText)) {
        return activePresetID;
    }
    return std::nullopt;
}

} // namespace vantyr
