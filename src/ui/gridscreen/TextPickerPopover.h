#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/gridscreen/GridScreenWidgets.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace vantyr {

class PaintedButton;
class StyledButton;

// The text sample picker: every sample of the window grouped by kind, the applied one marked,
// with "+ add" / "+ Add custom" for a sample of one's own and "Delete preset" on custom ones.
// Choosing a row applies it and closes the picker (through `close`).
class TextPickerPopover : public QWidget {
    Q_OBJECT
public:
    TextPickerPopover(FontLibraryViewModel& model, std::function<void()> close,
                      QWidget* parent = nullptr);
    // The rows of the list in order, for tests: one per sample.
    QList<PaintedButton*> rows() const { return m_rows; }
    PaintedButton* addButton() const { return m_addButton; }
    PaintedButton* footerAddButton() const { return m_footerAdd; }
    QString countText() const;
    // The row of the applied sample (the first row without one): the keyboard starts there.
    PaintedButton* activeRow() const;
    // Opens the custom preset sheet over the window.
    QDialog* openAddPresetSheet();
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "Delete preset" for the custom sample `id` of `row`, at `at` on the screen.
    void showPresetMenu(PaintedButton* row, const QUuid& id, const QPoint& at, bool fromKeyboard);

    QPointer<FontLibraryViewModel> m_model;
    std::function<void()> m_close;
    QVBoxLayout* m_list = nullptr;
    QList<PaintedButton*> m_rows;
    PaintedButton* m_addButton = nullptr;
    PaintedButton* m_footerAdd = nullptr;
    QLabel* m_countLabel = nullptr;
};

// The sheet in which the user writes a sample of their own and picks its language code. Create
// hands the text to the model (which trims it and refuses duplicates) and reports the added
// sample or none; Cancel reports none. Either closes the sheet.
class AddCustomPresetSheet : public GridSheet {
    Q_OBJECT
public:
    static const QStringList& languageCodes();

    AddCustomPresetSheet(FontLibraryViewModel& model,
                         std::function<void(const std::optional<TextPreset>&)> onCreated,
                         QWidget* parent);
    QPlainTextEdit* textField() const { return m_text; }
    QComboBox* languageMenu() const { return m_language; }
    // Spaces and tabs, not line breaks, decide whether Create is enabled.
    static bool canCreate(const QString& text);

    void create();
    void cancel();

private:
    void report(const std::optional<TextPreset>& preset);

    QPointer<FontLibraryViewModel> m_model;
    std::function<void(const std::optional<TextPreset>&)> m_onCreated;
    QPlainTextEdit* m_text = nullptr;
    QComboBox* m_language = nullptr;
    bool m_reported = false;
};

} // namespace vantyr
