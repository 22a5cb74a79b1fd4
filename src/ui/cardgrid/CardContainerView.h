#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;
class QMimeData;

namespace vantyr {

// The item view of every card: turns presses into a click, a drag or a context menu and reports
// palette changes. It knows nothing about fonts; the card installs the callbacks.
class CardContainerView : public QWidget {
    Q_OBJECT
public:
    // A press becomes a drag once the pointer moved more than this many pixels.
    static constexpr int dragThreshold = 4;

    explicit CardContainerView(QWidget* parent = nullptr);

    // A press ended without a drag; every release counts (a double click is two clicks).
    std::function<void(Qt::KeyboardModifiers modifiers, QPoint position)> onClick;
    // The menu for a secondary click; nothing shows none.
    std::function<QMenu*()> menuProvider;
    // The payload of a drag; nothing starts no drag (and the press may still become a click).
    std::function<QMimeData*()> dragItemProvider;
    // The picture dragged along.
    std::function<QPixmap()> dragImageProvider;
    std::function<void()> onAppearanceChange;
    // Enter on the card while the grid's keyboard is on it: what a double click does.
    std::function<void()> onKeyboardActivate;

    // Opens the menu the provider builds at a point of the screen (a secondary click, the
    // menu key, or a screen reader's request). False when there is none.
    bool showContextMenu(const QPoint& globalPosition);
    // The menu asked for from the keyboard (Shift+F10, the menu key): it opens over the card
    // with its first item active, for the arrows to go on from.
    bool showContextMenuFromKeyboard();
    // A click on the card ends typing elsewhere; the grid that holds the keyboard keeps it.
    void dropFocusOfOthers();
    // The menu open now, if any.
    QMenu* openMenu() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPoint m_downPoint;
    bool m_didDrag = false;
    bool m_pressed = false;
    QPointer<QMenu> m_openMenu;
};

} // namespace vantyr
