#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/gridscreen/GridScreenWidgets.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace vantyr {

class PaintedButton;
class Popover;
class StyledButton;

// What the selection bar's buttons do: the grid screen's operations on the selection.
struct SelectionActions {
    std::function<void(bool)> setActivation;
    std::function<void(bool)> setFavorite;
    std::function<void()> exportSelection;
    std::function<void()> clearSelection;
};

// The floating bar over the bottom of the grid while two or more fonts are selected: how many,
// then Activate / Deactivate, Favorite / Unfavorite as they apply to the selection, Tag, Export
// and a button that clears the selection, white on an accent capsule. Its buttons are Tab stops
// after the font area; the Tag popover takes the keyboard as the toolbar's popovers do.
class SelectionActionBar : public QWidget {
    Q_OBJECT
public:
    SelectionActionBar(FontLibraryViewModel& model, SelectionActions actions,
                       QWidget* parent = nullptr);
    void refresh();
    QString countText() const;
    PaintedButton* button(const QString& name) const;
    // The buttons shown now, by object name, in order.
    QStringList shownButtons() const;
    PaintedButton* tagButton() const { return m_tagButton; }
    Popover* tagPopover() const { return m_tagPopover; }
    // Opens the tag popover (the Tag button's click).
    void openTagMenu();
    // The popover's "+ Create new tag…": closes it and opens the sheet a moment later.
    void requestNewTagSheet();
    QDialog* newTagSheet() const { return m_sheet; }

    // Where the ring of the keyboard's button is drawn, in the bar's coordinates.
    static QRectF ringRect(const QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeKeyboard(PaintedButton* button);
    PaintedButton* addActionButton(const QString& name, const QString& icon,
                                   const QString& iconOutline, std::function<void()> action);

    QPointer<FontLibraryViewModel> m_model;
    SelectionActions m_actions;
    QHBoxLayout* m_row = nullptr;
    QLabel* m_count = nullptr;
    QList<PaintedButton*> m_buttons;
    PaintedButton* m_tagButton = nullptr;
    QPointer<Popover> m_tagPopover;
    QPointer<QDialog> m_sheet;
};

// The sheet "New tag": a name for a tag that the selected fonts are put into.
class NewTagSheet : public GridSheet {
    Q_OBJECT
public:
    NewTagSheet(int selectedCount, std::function<void(const QString&)> onCreate, QWidget* parent);
    QLineEdit* nameField() const { return m_name; }
    QString hintText() const;
    void create();

private:
    std::function<void(const QString&)> m_onCreate;
    QLineEdit* m_name = nullptr;
    QLabel* m_hint = nullptr;
    bool m_done = false;
};

} // namespace vantyr
