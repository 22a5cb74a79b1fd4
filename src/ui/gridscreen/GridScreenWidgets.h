#pragma once

#include "ui/kit/PopoverFrame.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantyr {

// The colours and fonts that the grid screen's controls share.
namespace GridScreenLook {
// Brand lime, used by the filter badge, the drop hint and the chosen options of the popovers.
QColor lime(double opacity = 1.0);
// Text and marks of a chosen option: dark green on light, light green on dark.
QColor tint(const QWidget* w);
// The fill behind a chosen chip or row.
QColor selectedFill(const QWidget* w);
QColor selectedBorder();
// The surface of the toolbar popovers and its hairline border.
QColor popoverBackground(const QWidget* w);
QColor popoverBorder(const QWidget* w);
// The interface font at a point size and weight, optionally monospaced.
QFont font(double pointSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// Caption, callout, body, headline and title-2 text styles.
QFont caption(QFont::Weight weight = QFont::Normal);
QFont callout(QFont::Weight weight = QFont::Normal);
QFont body(QFont::Weight weight = QFont::Normal);
QFont headline();
QFont title2(QFont::Weight weight = QFont::Normal);
// Draws one of the program's template images filled with `color`, centred in `rect`.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
// A colour at a fraction of its own opacity.
QColor faded(QColor color, double opacity);
// A plain-text label in a font and colour, which follows the theme.
QLabel* makeLabel(const QString& objectName, const QFont& font, const Palette::Token& color,
                  QWidget* parent);
void setLabelColor(QLabel* label, const Palette::Token& color);
// A one-point horizontal line in the separator colour.
QWidget* makeRule(QWidget* parent);
// The rounded panel of the toolbar and the family header: the text background with a hairline.
void paintPanel(QPainter& painter, const QWidget* panel);
// Spaces and tabs taken from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text);
} // namespace GridScreenLook

class StyledButton;

// A window-modal sheet of the grid screen: a title in the headline style over a column of
// fields, and Cancel and Create at the bottom right, the last Tab stops of the sheet.
class GridSheet : public QDialog {
    Q_OBJECT
public:
    GridSheet(const QString& objectName, const QString& title, int width, QWidget* parent);
    StyledButton* createButton() const { return m_create; }
    StyledButton* cancelButton() const { return m_cancel; }

protected:
    // The column between the title and the buttons.
    QVBoxLayout* fields() const { return m_body; }

private:
    QVBoxLayout* m_body = nullptr;
    StyledButton* m_create = nullptr;
    StyledButton* m_cancel = nullptr;
};

// A context menu of the grid screen. Its destructive items ("Delete preset") are drawn in the
// program's red, their title and their symbol, and in white like any item under the pointer.
class GridContextMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
    QAction* addDestructiveAction(const QString& symbol, const QString& title);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

// A button that draws itself through a callback: the grid screen has many small controls that
// differ only in what they draw. It tracks the pointer (with an animated hover amount for the
// 0.12 s ease-out fades), takes no keyboard focus unless asked, and is pressed by a click
// anywhere in its rectangle.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const PaintedButton&)>;
    using Measure = std::function<QSize(const PaintedButton&)>;

    PaintedButton(const QString& objectName, QWidget* parent = nullptr);
    void setPainter(Painter painter) { m_painter = std::move(painter); }
    void setMeasure(Measure measure);
    bool isHovered() const { return m_hovered; }
    // 0 to 1, following the hover flag.
    double hoverAmount() const { return m_hoverAmount; }
    // Runs `action` on a click.
    void onClick(std::function<void()> action);
    // Lets Tab and the arrows reach it (a click still leaves the focus where it was) and rings
    // it in the accent while the keyboard is on it; `ringRadius` follows its shape (below zero: a
    // capsule, half the height), `ringInset` keeps the ring off its left and right edges.
    void setKeyboardFocusable(double ringRadius, double ringInset = 0);
    // After `setKeyboardFocusable`: the ring in `colour`, two pixels inside its edge, for a
    // button filled with the accent (a chip), on which the accent ring would not show.
    void setRingOnFill(const QColor& colour = QColor(255, 255, 255, 210));
    // After `setKeyboardFocusable`: no ring of its own; the widget that holds it draws one
    // beyond its edges, where there is room (the selection bar).
    void setRingDrawnByHolder() { m_ring = Ring::byHolder; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    Painter m_painter;
    Measure m_measure;
    bool m_hovered = false;
    double m_hoverAmount = 0;
    enum class Ring { none, accent, onFill, byHolder };
    Ring m_ring = Ring::none;
    QColor m_ringColour;
    double m_ringRadius = 6;
    double m_ringInset = 0;
};

// The thin vertical divider between groups of toolbar controls (1 x `height`).
class ToolbarDivider : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarDivider(int height = 24, QWidget* parent = nullptr, QColor color = {});
    QSize sizeHint() const override { return {1, m_height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
    QColor m_color;
};

// A rounded text-field frame (36 high, radius 10): the control fill while its field has no
// focus, the text background and a 1-point accent ring while it has, fading over 0.15 s.
class FieldFrame : public QWidget {
    Q_OBJECT
public:
    explicit FieldFrame(QWidget* parent = nullptr);
    void watchField(QLineEdit* field);
    bool isFieldFocused() const { return m_focused; }
    double focusAmount() const { return m_focusAmount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);

    QPointer<QLineEdit> m_field;
    bool m_focused = false;
    double m_focusAmount = 0;
};

// A popover of the grid screen under the control that opened it, in the program's popover frame.
// A click outside or Escape closes it. A click on its own opening control closes it without the
// control reopening it; a click on another control reaches that control. It takes the keyboard
// when it opens; Escape gives it back to the opening control.
class Popover : public PopoverFrame {
    Q_OBJECT
public:
    Popover(const QString& objectName, QWidget* anchor);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QWidget* anchor() const { return m_anchor; }
    // Opens above the anchor instead of below it (the selection bar sits at the bottom).
    void setOpensAbove(bool above) { m_above = above; }
    // Shows it below the anchor, centred on it, kept on the anchor's screen.
    void present();
    // Places it again after its content changed size.
    void reposition();
    // Where the keyboard starts when it opens; without one, the first control Tab reaches.
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }
    // Keeps it on screen under `sheet`, a modal window opened from it, until the sheet closes.
    void stayOpenUnder(QDialog* sheet);

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_initialFocus;
    QWidget* m_content = nullptr;
    bool m_above = false;
    bool m_retyping = false;
};

} // namespace vantyr
