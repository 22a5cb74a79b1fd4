/*
 * Applies, adds and deletes text presets, keeping the preview text and the active preset's ID in
 * step. Adding and deleting replace the whole list through setTextPresets and then save what
 * textPresets() returns, so the setter has to run before the save.
 */
#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"

namespace vantyr {

void FontLibraryViewModel::applyPreset(const TextPreset& preset)
{
    setPreviewText(preset.text);
    setActivePresetID(preset.id);
}

void FontLibraryViewModel::syncActivePreset()
{
    // This only clears the ID, once the preview state no longer yields an active preset; it does
    // not pick another.
    if (activePresetID() && !m_preview.activePresetAfterEdit()) {
        setActivePresetID(std::nullopt);
    }
}

QList<PresetGroup> FontLibraryViewModel::presetGroups() const
{
    return m_preview.presetGroups();
}

bool FontLibraryViewModel::isParagraphPreviewText() const
{
    return m_preview.isParagraphPreviewText();
}

bool FontLibraryViewModel::usesParagraphPreview() const
{
    return m_preview.usesParagraphPreview();
}

std::optional<TextPreset> FontLibraryViewModel::addCustomPreset(const QString& text,
                                                                const QString& languageCode)
{
    std::optional<TextPreset> preset = newCustomPreset(textPresets(), text, languageCode);
    if (!preset) {
        return std::nullopt;
    }
    setTextPresets(textPresets() + QList<TextPreset>{*preset});
    PersistenceService::shared().saveTextPresets(textPresets());
    return preset;
}

void FontLibraryViewModel::deletePreset(const QUuid& id)
{
    // The position is looked up before the setters below run and used after them, so they must not
    // reorder the presets.
    const std::optional<qsizetype> index = m_preview.customPresetIndex(id);
    if (!index) {
        return;
    }
    if (activePresetID() == id) {
        setActivePresetID(std::nullopt);
        setPreviewText(QString());
    }
    QList<TextPreset> presets = textPresets();
    presets.removeAt(*index);
    setTextPresets(presets);
    PersistenceService::shared().saveTextPresets(textPresets());
}

} // namespace vantyr
