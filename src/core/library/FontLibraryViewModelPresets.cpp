#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"

#include <algorithm>

namespace vantyr {

void FontLibraryViewModel::applyPreset(const TextPreset& preset)
{
    setPreviewText(preset.text);
    setActivePresetID(preset.id);
}

void FontLibraryViewModel::syncActivePreset()
{
    if (m_activePresetID &&
        !vantyr::activePresetAfterEdit(m_textPresets, m_activePresetID, m_previewText)) {
        setActivePresetID(std::nullopt);
    }
}

QList<PresetGroup> FontLibraryViewModel::presetGroups() const
{
    return vantyr::presetGroups(m_textPresets);
}

bool FontLibraryViewModel::isParagraphPreviewText() const
{
    return vantyr::isParagraphPreviewText(m_textPresets, m_activePresetID, m_previewText);
}

bool FontLibraryViewModel::usesParagraphPreview() const
{
    return isParagraphPreviewText() || m_viewMode == ViewMode::paragraph;
}

std::optional<TextPreset> FontLibraryViewModel::addCustomPreset(const QString& text,
                                                                const QString& languageCode)
{
    std::optional<TextPreset> preset = newCustomPreset(m_textPresets, text, languageCode);
    if (!preset) {
        return std::nullopt;
    }
    setTextPresets(m_textPresets + QList<TextPreset>{*preset});
    PersistenceService::shared().saveTextPresets(m_textPresets);
    return preset;
}

void FontLibraryViewModel::deletePreset(const QUuid& id)
{
    const auto it = std::find_if(m_textPresets.cbegin(), m_textPresets.cend(),
                                 [&id](const TextPreset& p) { return p.id == id; });
    if (it == m_textPresets.cend() || !it->isCustom) {
        return;
    }
    const qsizetype index = it - m_textPresets.cbegin();
    if (m_activePresetID == id) {
        setActivePresetID(std::nullopt);
        setPreviewText(QString());
    }
    QList<TextPreset> presets = m_textPresets;
    presets.removeAt(index);
    setTextPresets(presets);
    PersistenceService::shared().saveTextPresets(m_textPresets);
}

} // namespace vantyr
