/*
 * Reads and writes the view mode and preview text in the shared preferences, and answers questions
 * about the text samples from the current fields. The static methods touch only the preferences,
 * so a caller has to copy what they return into the fields. The const methods work on the fields
 * alone and change nothing.
 */
#include "library/PreviewSettings.h"

#include "filtering/Collation.h"
#include "system/Preferences.h"
#include "text/Graphemes.h"

#include <algorithm>

namespace vantyr {

namespace {

const QString previewTextKey = QStringLiteral("previewText");
const QString storedViewModeKey = QStringLiteral("defaultViewMode");
const QString formerDefaultPreviewText =
    QStringLiteral("The quick brown fox jumps over the lazy dog");
constexpr qsizetype previewTextSaveLimit = 1024;

} // namespace

ViewMode PreviewSettings::storedViewMode()
{
    return viewModeFromRawValue(Preferences::shared().stringValue(storedViewModeKey))
        .value_or(ViewMode::grid);
}

void PreviewSettings::storeViewMode(ViewMode mode)
{
    Preferences::shared().setValue(storedViewModeKey, rawValue(mode));
}

const QString& PreviewSettings::viewModeKey()
{
    return storedViewModeKey;
}

std::optional<QString> PreviewSettings::restoredPreviewText()
{
    Preferences& preferences = Preferences::shared();
    if (!preferences.contains(previewTextKey)) {
        return std::nullopt;
    }
    const QString stored = preferences.stringValue(previewTextKey);
    // Once the key is removed, the next call returns nothing instead of an empty text, unless a
    // text was stored in between.
    if (stored == formerDefaultPreviewText) {
        preferences.remove(previewTextKey);
        return QString();
    }
    return stored;
}

void PreviewSettings::storePreviewText(const QString& text)
{
    // Cut between two characters, so that the stored text never ends in half a surrogate pair
    // or a letter without its accents.
    Preferences::shared().setValue(
        previewTextKey,
        graphemePrefix(text, previewTextSaveLimit, previewTextSaveLimit).toString());
}

std::optional<QUuid> PreviewSettings::presetWithText(const QString& text) const
{
    for (const TextPreset& preset : textPresets) {
        // Canonical equality matches "é" stored as one code point with "e" plus a combining
        // accent, which QString's == would treat as different.
        if (Collation::canonicallyEqual(preset.text, text)) {
            return preset.id;
        }
    }
    return std::nullopt;
}

std::optional<QUuid> PreviewSettings::activePresetAfterEdit() const
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // arguments and hides the free function.
    return vantyr::activePresetAfterEdit(textPresets, activePresetID, previewText);
}

std::optional<qsizetype> PreviewSettings::customPresetIndex(const QUuid& id) const
{
    const auto it = std::find_if(textPresets.cbegin(), textPresets.cend(),
                                 [&id](const TextPreset& p) { return p.id == id; });
    // The end test must come first, since the end iterator may not be dereferenced.
    if (it == textPresets.cend() || !it->isCustom) {
        return std::nullopt;
    }
    // Distance from the start, so the third sample gives 2; it holds only until textPresets is
    // reordered or loses an earlier entry.
    return it - textPresets.cbegin();
}

QList<PresetGroup> PreviewSettings::presetGroups() const
{
    return vantyr::presetGroups(textPresets);
}

bool PreviewSettings::isParagraphPreviewText() const
{
    return vantyr::isParagraphPreviewText(textPresets, activePresetID, previewText);
}

bool PreviewSettings::usesParagraphPreview() const
{
    return isParagraphPreviewText() || viewMode == ViewMode::paragraph;
}

} // namespace vantyr
