#pragma once

#include "persistence/TextPreset.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The text samples as the picker and the cards use them. The library model's sample operations
// are built on these.
namespace vantyr {

struct PresetGroup {
    PresetCategory category;
    QList<TextPreset> presets;
    bool operator==(const PresetGroup&) const = default;
};

// The picker's groups: categories in case order (custom first), each sorted by sortOrder with
// ties in list order; empty categories left out.
QList<PresetGroup> presetGroups(const QList<TextPreset>& presets);

// Whether the cards should draw the preview text over several lines: always for an applied
// pangram, alphabet or length sample, otherwise when the text has at least 80 user-perceived
// characters.
bool isParagraphPreviewText(const QList<TextPreset>& presets,
                            const std::optional<QUuid>& activePresetID, const QString& previewText);
constexpr qsizetype paragraphPreviewCharacters = 80;

// A new custom sample for `text` trimmed of spaces and line breaks at both ends, sorted after
// the other custom samples; nothing when the text is empty or a custom sample already has it.
std::optional<TextPreset> newCustomPreset(const QList<TextPreset>& presets, const QString& text,
                                          const QString& languageCode);

// The applied sample after the preview text was edited: still `activePresetID` while the text
// is that sample's text (or the sample is gone), none once it differs.
std::optional<QUuid> activePresetAfterEdit(const QList<TextPreset>& presets,
                                           const std::optional<QUuid>& activePresetID,
                                           const QString& previewText);

} // namespace vantyr
