#pragma once

#include "library/TextPresetList.h"
#include "library/ViewMode.h"
#include "persistence/TextPreset.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace vantyr {

// How a window's cards draw: the preview size (and the size the grid lays its cells out by, which
// follows it after a drag), the layout, the preview text and the text samples with the one whose
// text the preview text is. The library model publishes every field and keeps the applied sample
// in step with the text; what is stored between runs is read and written here.
struct PreviewSettings {
    // The ends of the preview size: the size slider's, and where the shortcuts that step it stop.
    static constexpr double smallestFontSize = 22;
    static constexpr double largestFontSize = 160;

    double fontSize = 28.0;
    double gridMetricsFontSize = 28.0;
    // The size slider's position while it is dragged; committed to fontSize when the drag ends.
    std::optional<double> liveFontSize;
    ViewMode viewMode = ViewMode::grid;
    QString previewText;
    QList<TextPreset> textPresets; // in stored order
    std::optional<QUuid> activePresetID;

    bool operator==(const PreviewSettings&) const = default;

    // The layout kept in "defaultViewMode"; the grid when none or an unknown one is stored.
    static ViewMode storedViewMode();
    static void storeViewMode(ViewMode mode);
    static const QString& viewModeKey();
    // The text kept in "previewText"; nothing when none is stored. The sample text of earlier
    // versions means "no text of your own": it is forgotten and read as an empty text.
    static std::optional<QString> restoredPreviewText();
    // Keeps the first 1024 characters of the text in "previewText".
    static void storePreviewText(const QString& text);

    // The first sample whose text is `text`, whatever Unicode form either is in.
    std::optional<QUuid> presetWithText(const QString& text) const;
    // The applied sample once the preview text was edited: kept while the text is still the
    // sample's, none once it differs.
    std::optional<QUuid> activePresetAfterEdit() const;
    // The position of the custom sample `id`; nothing for a built-in or unknown sample.
    std::optional<qsizetype> customPresetIndex(const QUuid& id) const;
    QList<PresetGroup> presetGroups() const;
    bool isParagraphPreviewText() const;
    // Cards draw several lines: paragraph text, or the paragraph layout.
    bool usesParagraphPreview() const;
};

} // namespace vantyr
