#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Style.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>

class QLineEdit;

namespace vantyr {

class Tooltip;

// The sidebar and inspector toggles: a symbol in a 32 x 32 rounded square, in the label colour
// on a faint fill while its panel is open, secondary and bare (a faint fill on hover) while it
// is closed.
PaintedButton* makePanelToggle(const QString& objectName, const QString& symbol,
                               std::function<bool()> isOpen, QWidget* parent);

// The view-mode switch: grid, list and (outside Google Fonts) gallery segments on the control
// fill. The segment of the view in use is raised on the text background: the model's mode, or
// the grid where Google Fonts shows its catalogue in the gallery mode. The paragraph mode has
// no segment: none is raised then, and each says which view is shown. It is one Tab stop, on
// the chosen segment, whose arrows choose the others.
class ViewModeToggle : public QWidget {
    Q_OBJECT
public:
    ViewModeToggle(FontLibraryViewModel& model, std::function<void(ViewMode)> choose,
                   QWidget* parent = nullptr);
    void refresh();
    PaintedButton* segment(ViewMode mode) const { return m_segments.value(int(mode)); }
    // The mode whose segment shows the view in use; none in the paragraph mode.
    std::optional<ViewMode> shownSegment() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FontLibraryViewModel> m_model;
    QHash<int, PaintedButton*> m_segments;
    // Grid, list and gallery, in the order they stand.
    QList<QAbstractButton*> m_order;
    std::optional<ViewMode> m_shownMode;
};

// The Sort and Filters buttons: the secondary action look at medium size with an icon before
// the title and, for Filters, a lime badge with the number of active filters.
class ToolbarActionButton : public StyledButton {
    Q_OBJECT
public:
    ToolbarActionButton(const QString& objectName, const QString& icon, QWidget* parent = nullptr);
    void setBadge(int count);
    int badge() const { return m_badge; }
    QSize sizeHint() const override;
    // Its natural width less what the toolbar cuts of its title, at least the icon and padding.
    QSize minimumSizeHint() const override;
    // The toolbar lets its fields shrink first and then drops whole titles where it still lacks
    // room: `pixels` is the width taken from this one's title (0 keeps it whole).
    void setTitleCut(int pixels);
    // How much narrower than its natural width the button can become by cutting its title.
    int titleRoom() const;
    int iconOnlyWidth() const { return iconOnlySize().width(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The icon's inset at either side while the title is cut.
    static constexpr int iconOnlyInset = 11;
    QString badgeText() const;
    // The icon and the badge, if any, without the title.
    QSize iconOnlySize() const;
    int badgeWidth() const;

    QString m_icon;
    int m_badge = 0;
    int m_titleCut = 0;
};

// The least width of the preview text control and of the search field: room to type a word.
constexpr int textFieldMinimum = 120;

// What the preview text control asks of the grid screen.
struct PreviewTextActions {
    std::function<void(const QString&)> write;
    std::function<void()> clear;
    std::function<void()> toggleTextPicker;
    std::function<bool()> isPickerShown;
};

// The preview text control: the text sample button (opens the picker), the field that edits the
// model's preview text, and a clear button while there is text, on a field frame.
class PreviewTextControl : public FieldFrame {
    Q_OBJECT
public:
    PreviewTextControl(FontLibraryViewModel& model, PreviewTextActions actions,
                       QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    PaintedButton* sampleButton() const { return m_sampleButton; }
    PaintedButton* clearButton() const { return m_clearButton; }
    void refresh();
    void retranslate();
    // The width at which the field shows its whole placeholder in the current language (the
    // placeholder only shows without text, so without the clear button): the toolbar keeps the
    // control this wide while anything else in its row can still give way.
    int placeholderRoom() const;

private:
    QPointer<FontLibraryViewModel> m_model;
    PreviewTextActions m_actions;
    PaintedButton* m_sampleButton = nullptr;
    QLineEdit* m_field = nullptr;
    PaintedButton* m_clearButton = nullptr;
    Tooltip* m_sampleTooltip = nullptr;
    Tooltip* m_clearTooltip = nullptr;
};

// The search field: a magnifier, the field that edits the model's search text (every keystroke
// goes to the model, which filters after its debounce), and a clear button while there is text.
class SearchField : public FieldFrame {
    Q_OBJECT
public:
    SearchField(FontLibraryViewModel& model, std::function<void()> clear,
                QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    PaintedButton* clearButton() const { return m_clearButton; }
    void refresh();
    void retranslate();
    static constexpr int greatestWidth = 200;
    QSize sizeHint() const override { return {greatestWidth, 36}; }
    // At its least it shows its magnifier alone.
    QSize minimumSizeHint() const override { return {leastWidth(), 36}; }
    // The width at which the field shows its whole placeholder in the current language, at most
    // its greatest width: the toolbar keeps the field this wide while anything else in its row
    // can still give way.
    int placeholderRoom() const;
    // The least the toolbar may narrow it to: its magnifier alone, or, while it has the keyboard
    // or a text, room to type in (textFieldMinimum).
    int leastWidth() const;
    static constexpr int collapsedWidth = 12 + 14 + 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void askForRoom();

    QPointer<FontLibraryViewModel> m_model;
    QLineEdit* m_field = nullptr;
    PaintedButton* m_clearButton = nullptr;
};

// A clear button: "xmark.circle.fill" in the tertiary colour, centred in `side` x `side`.
PaintedButton* makeClearButton(const QString& objectName, int side, double symbol, QWidget* parent);
// A one-line field without frame or background of its own, in the 14-point interface font.
QLineEdit* makeBareField(const QString& objectName, QWidget* parent);
// Its placeholder, shown while the field has room for the first letters of it.
void setBareFieldPlaceholder(QLineEdit* field, const QString& text);
// The least width at which a bare field shows its whole placeholder: the text, the field's text
// margins and the line edit's own inner margin.
int bareFieldPlaceholderWidth(const QLineEdit* field);

} // namespace vantyr
