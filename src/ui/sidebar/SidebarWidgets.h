#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vantyr {

class SidebarView;

// A symbol that takes clicks in a 28 x 28 frame, without a pressed look (the hide and add
// buttons). It takes no focus unless made a Tab stop, and a click never gives it the focus.
// Screen readers hear a button; one that opens a popover says so, and lists the open popover as
// its last child (a pop-up window is no child of the application on the accessibility bus).
class SidebarIconButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarIconButton(const QString& symbol, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }
    // Tab reaches it and Space presses it; the focus ring shows while the keyboard is on it.
    void setTabStop();
    // The button opens pop-ups of its own (made with the button as their parent).
    void setOpensPopover() { m_opensPopover = true; }
    bool opensPopover() const { return m_opensPopover; }
    // The pop-up it opens next (call before it shows), and the one it opened, while that shows.
    void setOpenPopover(QWidget* popover);
    QWidget* shownPopover() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tellPopoverState();

    QString m_symbol;
    int m_size;
    bool m_opensPopover = false;
    QPointer<QWidget> m_popover;
};

// The thin line between the blocks of the list, 8 in from the sides with 16 above and below.
class SidebarDivider : public QWidget {
    Q_OBJECT
public:
    explicit SidebarDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 33}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The sources block: folders dropped on it become sources and files go to the import. Drops over
// a folder row go to the row instead.
class SourcesBlock : public QWidget {
    Q_OBJECT
public:
    SourcesBlock(SidebarView& sidebar, QWidget* parent = nullptr);
    bool isDropTargeted() const { return m_targeted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    SidebarView& m_sidebar;
    bool m_targeted = false;
    double m_outline = 0;
};

// A one-line field without a frame that reports Return, Escape and a loss of focus that the user
// caused inside the window.
class SidebarLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void escapePressed();
    void focusMovedAway();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A row that holds an inline field: a leading glyph or icon, then the field.
QWidget* makeFieldRow(QWidget* parent, QWidget* leading, SidebarLineEdit* field, int spacing);

// Puts the widgets of `layout` in its order among their parent's children, the order screen
// readers read them in: a row made later (an inline field) is read in its place, not last.
void stackInLayoutOrder(const QLayout* layout);

// Spaces and tabs trimmed from both ends (line breaks kept), as the tag fields hand names on.
QString trimSpacesAndTabs(const QString& text);

} // namespace vantyr
