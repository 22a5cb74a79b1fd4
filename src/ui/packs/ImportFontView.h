#pragma once

#include "fonts/Font.h"
#include "ui/packs/ImportSheetParts.h"

#include <QDialog>
#include <optional>

namespace vantyr {

class ElidedLabel;
class FlowLayout;
class PreviewView;

// One loose font file: its name and size, its family drawn in the font itself with the face's
// main facts, and the tags for the import. The file is looked at and read in the background;
// until then (and for a file that is no font) the preview shows the file's name, and the line
// under the title its name without its size.
class SingleImportView : public ImportContent {
    Q_OBJECT
public:
    SingleImportView(const QUrl& url, FontLibraryViewModel& viewModel, QWidget* parent = nullptr);

    static constexpr int sheetWidth = 480;

    const std::optional<Font>& parsedFont() const { return m_parsedFont; }
    qint64 fileSize() const { return m_fileSize; }
    // "<file name> · <size>", or the bare name when the size is unknown or 0.
    QString fileLine() const;
    PreviewView* preview() const { return m_preview; }
    // The pills shown for the face, in order.
    QStringList pillTexts() const;
    // Sets the face as the background read does.
    void setParsedFont(const std::optional<Font>& font);

Q_SIGNALS:
    void fontRead();

private:
    void updatePreview();

    QUrl m_url;
    std::optional<Font> m_parsedFont;
    qint64 m_fileSize = 0;
    ElidedLabel* m_fileLine = nullptr;
    PreviewView* m_preview = nullptr;
    QWidget* m_meta = nullptr;
    FlowLayout* m_pills = nullptr;
    ElidedLabel* m_style = nullptr;
};

// Several loose font files: their names and the tags for one import of all of them.
class MultiImportView : public ImportContent {
    Q_OBJECT
public:
    MultiImportView(const QList<QUrl>& urls, FontLibraryViewModel& viewModel,
                    QWidget* parent = nullptr);

    static constexpr int sheetWidth = 380;
    ElidedLabel* namesLabel() const { return m_names; }

private:
    ElidedLabel* m_names = nullptr;
};

// The import sheet of a window for font files handed to the program: the one-file content for
// exactly one file, the several-files content otherwise.
class ImportFontView : public QDialog {
    Q_OBJECT
public:
    ImportFontView(const QList<QUrl>& urls, FontLibraryViewModel& viewModel,
                   QWidget* parent = nullptr);
    ImportContent* content() const { return m_content; }

private:
    ImportContent* m_content;
};

} // namespace vantyr
