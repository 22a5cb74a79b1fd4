#pragma once

#include "fonts/CoverFiles.h"
#include "fonts/Font.h"
#include "system/Localization.h"
#include "text/TextShaper.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vantyr {

class CoverCarousel;
class EditableFontPreview;
class FontAxesSection;
class FontCoversSection;
class DetailLinkButton;
class NativeFontPreview;

// What the main window hands the detail panel on every change of its library model.
struct DetailPanelInputs {
    std::optional<Font> font;
    QString previewText;
    int coversVersion = 0;
    std::optional<CoverLookup> coverLookup;
    // The cover gallery shows the covers already: the carousel stays hidden.
    bool hidesCoversSection = false;
};

// The sample of the preview area: the text drawn in the font, up to four lines; a click (or
// Return for keyboard and screen-reader users) starts editing it.
class SampleTextButton : public QAbstractButton {
    Q_OBJECT
public:
    // How far outside the button its focus ring lies: the text starts at the button's left
    // edge, where a ring inside would cross the first letters.
    static constexpr int ringOutset = 5;

    explicit SampleTextButton(QWidget* parent = nullptr);
    NativeFontPreview* preview() const { return m_preview; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // `host`, an ancestor with room around the button, draws the ring while the button has the
    // keyboard.
    void setRingHost(QWidget* host);
    // Where the ring lies, in the host's coordinates.
    QRect ringRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRing();

    NativeFontPreview* m_preview = nullptr;
    QPointer<QWidget> m_ringHost;
    QRect m_ringShown;
};

// The right-hand pane: everything about the selected font. From the top: the family's covers,
// the family and style names with an editable sample drawn in the font, sliders for its
// variation axes, its languages, glyph rows, naming-table texts and file facts. Without a font
// it shows an empty state. It reads no model: the window hands it DetailPanelInputs and the
// callback that opens the cover viewer. Slow work (the file size, the cover look-up, shaping
// the texts) runs off the main thread; an answer for a font no longer shown is dropped.
class DetailPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr double sampleSize = 28;
    static constexpr int sampleMaxLines = 4;
    static constexpr double glyphSize = 24;

    explicit DetailPanelView(QWidget* parent = nullptr);
    ~DetailPanelView() override;

    void setInputs(const DetailPanelInputs& inputs);
    const DetailPanelInputs& inputs() const { return m_inputs; }
    std::function<void(const QList<QUrl>&, int)> onOpenCovers;

    // ---- The rules, for the panel and its tests
    static QString sampleText(const QString& localText, const QString& previewText,
                              const Font& font, AppLanguage language);
    // Every usable axis at its value: the stored one as it is, else its reference value.
    static std::optional<AxisSettings> previewVariations(const Font& font,
                                                         const AxisSettings& axisValues);
    static bool hasMetadataTexts(const Font& font);
    static QString formatName(const QUrl& fileURL);
    // The size text of a file ("245 KB"), or "Unknown"; blocking.
    static QString fileSizeText(const QUrl& fileURL);
    // The five glyph rows, title and characters.
    static const QList<QPair<QString, QString>>& glyphRows();

    // ---- State, for tests
    const QList<QUrl>& coverURLs() const { return m_coverURLs; }
    const AxisSettings& axisValues() const { return m_axisValues; }
    const QString& localPreviewText() const { return m_localPreviewText; }
    bool isEditingPreview() const { return m_isEditing; }
    QString fileSizeLabel(const QUrl& fileURL) const;
    bool isShowingEmptyState() const;
    bool isCoversSectionShown() const;
    void beginSampleEditing();
    void endSampleEditing();
    void resetSampleText();

    FontCoversSection* coversSection() const { return m_covers; }
    CoverCarousel* carousel() const;
    FontAxesSection* axesSection() const { return m_axes; }
    SampleTextButton* sampleButton() const { return m_sample; }
    EditableFontPreview* sampleEditor() const { return m_editor; }
    DetailLinkButton* resetTextButton() const { return m_resetText; }
    QWidget* languagesSection() const { return m_languages; }
    QWidget* glyphsSection() const { return m_glyphs; }
    QWidget* metadataSection() const { return m_metadata; }
    QWidget* infoSection() const { return m_info; }
    QList<NativeFontPreview*> glyphPreviews() const { return m_glyphPreviews; }
    QScrollArea* scrollArea() const { return m_scroll; }

Q_SIGNALS:
    // The cover look-up answered and the list was applied (tests wait for it).
    void coverURLsLoaded();
    void fileSizeLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildEmptyState();
    void buildContent();
    void showFont(const Font& font, bool fontFileChanged);
    void updateSample();
    // Shows the sample in place of the field, the focus on it when the field had it.
    void closeSampleEditor();
    void updateCoversVisibility();
    void rebuildLanguages(const Font& font);
    void rebuildMetadata(const Font& font);
    void rebuildInfo(const Font& font);
    void loadFileSize(const QUrl& url);
    void loadCoverURLs();
    QString coversKey() const;

    DetailPanelInputs m_inputs;
    std::optional<QUrl> m_shownFileURL;

    // View state
    std::optional<std::pair<QUrl, QString>> m_fileSize;
    QList<QUrl> m_coverURLs;
    AxisSettings m_axisValues;
    QString m_localPreviewText;
    bool m_isEditing = false;
    QString m_coversTaskKey;
    quint64 m_fileSizeGeneration = 0;
    quint64 m_coversGeneration = 0;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    FontCoversSection* m_covers = nullptr;
    QWidget* m_coversDivider = nullptr;
    QLabel* m_familyLabel = nullptr;
    QLabel* m_styleLabel = nullptr;
    DetailLinkButton* m_resetText = nullptr;
    SampleTextButton* m_sample = nullptr;
    EditableFontPreview* m_editor = nullptr;
    QWidget* m_axesDivider = nullptr;
    FontAxesSection* m_axes = nullptr;
    QWidget* m_languages = nullptr;
    QWidget* m_chips = nullptr;
    QWidget* m_glyphs = nullptr;
    QList<NativeFontPreview*> m_glyphPreviews;
    QWidget* m_metadata = nullptr;
    QWidget* m_metadataDivider = nullptr;
    QWidget* m_info = nullptr;
    QList<QLabel*> m_infoValues;
    DetailLinkButton* m_reveal = nullptr;
};

} // namespace vantyr
