#pragma once

#include "library/FontLibraryViewModel.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace vantyr {

class FlowLayout;
class StyledButton;

// The new-tag text field: Return submits the name and stays in the sheet (it never reaches the
// sheet's Import button).
class NewTagLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NewTagLineEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The framed row of "#" and the new-tag field; its border shows the keyboard focus.
class NewTagField : public QWidget {
    Q_OBJECT
public:
    explicit NewTagField(QWidget* parent = nullptr);
    NewTagLineEdit* edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NewTagLineEdit* m_edit;
};

// What both import sheets share: the tags chosen for the import, the tag chooser that follows
// the library's tags, the new-tag field, the button row and the one import call. The content
// above them (one file's preview, or the names of several) is the subclass's.
class ImportContent : public QWidget {
    Q_OBJECT
public:
    ImportContent(const QList<QUrl>& urls, FontLibraryViewModel& viewModel, QWidget* parent);

    const QList<QUrl>& urls() const { return m_urls; }
    const QSet<QUuid>& selectedTagIds() const { return m_selectedTagIds; }
    void toggleTag(const QUuid& tagID);
    NewTagLineEdit* newTagEdit() const { return m_field->edit(); }
    QWidget* tagChooser() const { return m_chooser; }
    StyledButton* importButton() const { return m_import; }
    StyledButton* cancelButton() const { return m_cancel; }

    // The field's name becomes a tag of the library (at once) and is chosen; a name that
    // normalises to nothing or to more than 30 characters is left in the field.
    void addTagFromField();
    // Adds a typed but unsubmitted tag, hands every file and the chosen tags to the library's
    // import, and closes the sheet without waiting for it.
    void runImport();

    int sheetWidth() const { return m_width; }

Q_SIGNALS:
    // The sheet is done: true after the import call, false for Cancel.
    void finished(bool imported);
    // Its height may have changed (chips, the face's facts).
    void contentChanged();

protected:
    // Lays out `top` (the content's own blocks), the tags block and the button row in one
    // column with 16 pixels between the blocks and 24 around.
    void buildLayout(QWidget* top, int width);

private:
    void rebuildChips();
    void updateChips();

    QList<QUrl> m_urls;
    QPointer<FontLibraryViewModel> m_viewModel;
    QSet<QUuid> m_selectedTagIds;
    QWidget* m_chooser = nullptr;
    FlowLayout* m_chips = nullptr;
    NewTagField* m_field = nullptr;
    StyledButton* m_cancel = nullptr;
    StyledButton* m_import = nullptr;
    int m_width = 0;
};

} // namespace vantyr
