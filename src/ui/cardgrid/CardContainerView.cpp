/*
 * Turns a card's mouse and menu events into clicks, drags and context menus, carried out through
 * callbacks that may be unset. A press records where it began, a move past the threshold may start
 * a drag, and a release counts as a click only if no drag started. Menus asked for by pointer or
 * keyboard open through the same method.
 */
#include "ui/cardgrid/CardContainerView.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/PointerHover.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace vantyr {

CardContainerView::CardContainerView(QWidget* parent)
    : QWidget(parent)
{
    // A card lifts while the pointer is over it, also once a menu or dialog has closed.
    PointerHover::install();
}

void CardContainerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_downPoint = event->globalPosition().toPoint();
    m_didDrag = false;
    m_pressed = true;
    event->accept();
}

void CardContainerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || m_didDrag || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_downPoint;
    // Compares squared lengths, which needs no square root; a move of exactly the threshold is not
    // yet a drag.
    if (QPoint::dotProduct(delta, delta) <= dragThreshold * dragThreshold) {
        return;
    }
    // Nothing to drag: try again at the next move, and a release is still a click.
    QMimeData* data = dragItemProvider ? dragItemProvider() : nullptr;
    if (!data) {
        return;
    }
    // Set before `exec`, which runs its own event loop until the drop: later moves start no second
    // drag, and the release is no click.
    m_didDrag = true;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (dragImageProvider) {
        const QPixmap image = dragImageProvider();
        if (!image.isNull()) {
            drag->setPixmap(image);
            // The pointer's place on the card becomes its place on the image, so an image of the
            // card's size does not jump.
            drag->setHotSpot(event->position().toPoint());
        }
    }
    drag->exec(Qt::CopyAction);
}

void CardContainerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (!m_didDrag && onClick) {
        onClick(event->modifiers(), event->position().toPoint());
    }
}

void CardContainerView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!showContextMenu(event->globalPos())) {
        QWidget::contextMenuEvent(event);
    }
}

QMenu* CardContainerView::openMenu() const
{
    return m_openMenu.data();
}

bool CardContainerView::showContextMenu(const QPoint& globalPosition)
{
    QMenu* menu = menuProvider ? menuProvider() : nullptr;
    if (!menu) {
        return false;
    }
    // The menu deletes itself once closed, so `menuProvider` has to supply a fresh one for each
    // call.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = menu;
    menu->popup(globalPosition);
    return true;
}

bool CardContainerView::showContextMenuFromKeyboard()
{
    // The menu key may come as a key and as a menu request: one menu.
    if (m_openMenu && m_openMenu->isVisible()) {
        return true;
    }
    // There is no pointer position to use, so the menu opens inside the card: at (50, 50) for one
    // of 200 by 150.
    if (!showContextMenu(mapToGlobal(QPoint(width() / 4, height() / 3)))) {
        return false;
    }
    KeyboardCurrentItem::activateFirstItem(m_openMenu);
    return true;
}

void CardContainerView::dropFocusOfOthers()
{
    QWidget* focused = window() ? window()->focusWidget() : nullptr;
    // A focused widget that contains this card keeps the focus.
    if (focused && !focused->isAncestorOf(this)) {
        focused->clearFocus();
    }
}

void CardContainerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Either event can change the colours or metrics that the card's look was built from.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        onAppearanceChange) {
        onAppearanceChange();
    }
}

} // namespace vantyr
