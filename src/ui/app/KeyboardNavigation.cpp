/*
 * Routes arrow keys to the library model when no control claims them, and notes with each left or
 * right click whether the sidebar or the grid should receive them. An application-wide event
 * filter picks out presses, drops repeats of the same event on its way up the widget tree, and
 * passes the rest to the mouse or key handler. The two handlers share state only through the
 * target, which keeps the zone and the sidebar width.
 */
#include "ui/app/KeyboardNavigation.h"

#include "ui/kit/ArrowKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <optional>

namespace vantyr {

namespace {

std::optional<ArrowDirection> arrowDirection(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return ArrowDirection::left;
    case Qt::Key_Right:
        return ArrowDirection::right;
    case Qt::Key_Down:
        return ArrowDirection::down;
    case Qt::Key_Up:
        return ArrowDirection::up;
    default:
        return std::nullopt;
    }
}

} // namespace

KeyboardNavigationMonitor::KeyboardNavigationMonitor(QObject* parent)
    : QObject(parent)
{}

KeyboardNavigationMonitor::~KeyboardNavigationMonitor()
{
    removeMonitors();
}

// The last known width is passed on at once, so the width and the target may be set in either
// order. Null detaches the monitor; the target is not owned.
void KeyboardNavigationMonitor::setTarget(KeyboardNavigationTarget* target)
{
    m_target = target;
    if (m_target) {
        m_target->setKeyboardSidebarWidth(m_sidebarWidth);
    }
}

void KeyboardNavigationMonitor::setSidebarWidth(double width)
{
    m_sidebarWidth = width;
    if (m_target) {
        m_target->setKeyboardSidebarWidth(width);
    }
}

void KeyboardNavigationMonitor::installMonitors()
{
    if (m_installed || !qApp) {
        return;
    }
    qApp->installEventFilter(this);
    m_installed = true;
}

// The destructor comes through here too, possibly after the application object is gone, hence the
// check of qApp.
void KeyboardNavigationMonitor::removeMonitors()
{
    if (!m_installed) {
        return;
    }
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    m_installed = false;
}

bool KeyboardNavigationMonitor::isNavigableWindow(const QWidget* window)
{
    if (!window) {
        return false;
    }
    if (qobject_cast<const QDialog*>(window) || window->windowType() == Qt::Popup ||
        window->windowType() == Qt::Tool || window->windowType() == Qt::ToolTip) {
        return false;
    }
    // Lower case makes the match independent of spelling: "AboutWindow" and "appSettings" are both
    // excluded. A new main window must not have an object name that matches these patterns, or its
    // arrow keys stop working.
    const QString id = window->objectName().toLower();
    return !(id.startsWith(QLatin1String("about")) || id.contains(QLatin1String("settings")) ||
             id.contains(QLatin1String("preferences")));
}

void KeyboardNavigationMonitor::handleMousePress(const QMouseEvent* event, QWidget* receiver)
{
    if (!m_target || !receiver) {
        return;
    }
    QWidget* window = receiver->window();
    if (!isNavigableWindow(window)) {
        return;
    }
    // The receiver may be a child at any depth, so the position is taken in window coordinates.
    // With a sidebar width of 240, a press at x 239 selects the sidebar and one at 240 the grid.
    const double x = window->mapFromGlobal(event->globalPosition()).x();
    m_target->setKeyboardZone(x < m_target->keyboardSidebarWidth() ? KeyboardZone::sidebar
                                                                   : KeyboardZone::grid);
}

bool KeyboardNavigationMonitor::handleKeyPress(const QKeyEvent* event, const QWidget* receiver)
{
    // The keypad modifier is left out of the mask on purpose of matching bare arrows: some
    // platforms set it on ordinary arrow keys, which must still pass.
    if (event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const auto direction = arrowDirection(event->key());
    if (!direction) {
        return false;
    }
    // An open pop-up (a popover, a menu) takes every key, though the window under it stays the
    // active one.
    QWidget* keyWindow = QApplication::activePopupWidget();
    if (!keyWindow) {
        keyWindow = QApplication::activeWindow();
    }
    if (!keyWindow || !isNavigableWindow(keyWindow)) {
        return false;
    }
    // The widget the key came to, or the one with the keyboard, walks its own arrows.
    if (ArrowKeys::ownedBy(receiver) || ArrowKeys::ownedBy(keyWindow->focusWidget())) {
        return false;
    }
    // A sheet over the window keeps the keys.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != keyWindow) {
        return false;
    }
    if (!m_target || m_target->isCoverLightboxOpen() || m_target->hasExpandedFamily()) {
        return false;
    }
    bool handled = false;
    // A zone left over from an earlier click does not count once the sidebar is narrower than 110:
    // at width 80 the arrows move the grid even if the sidebar was clicked last.
    if (m_target->keyboardSidebarWidth() >= sidebarZoneMinimumWidth &&
        m_target->keyboardZone() == KeyboardZone::sidebar) {
        handled = m_target->moveSidebarSelection(*direction);
    } else {
        // The list keeps its arrows: returning false lets the key travel on to the widgets.
        if (m_target->isListViewMode()) {
            return false;
        }
        handled = m_target->moveGridSelection(*direction);
    }
    return handled;
}

bool KeyboardNavigationMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        return false;
    }
    // An event that is passed on travels up the widget tree and comes by again at a parent.
    const auto* input = static_cast<const QInputEvent*>(event);
    // The address alone proves nothing, since a later event can reuse it, so the timestamp and the
    // ancestry are compared too. The stored pointer is never dereferenced. For a key going from a
    // field to its frame to the window, only the field's turn is handled, and the receiver moves
    // up each time so that the next parent is still recognised.
    if (event == m_lastEvent && input->timestamp() == m_lastTimestamp && m_lastReceiver &&
        widget != m_lastReceiver && widget->isAncestorOf(m_lastReceiver)) {
        m_lastReceiver = widget;
        return false;
    }
    m_lastEvent = event;
    m_lastTimestamp = input->timestamp();
    m_lastReceiver = widget;
    if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            handleMousePress(mouse, widget);
        }
        // Presses are only observed, so the click still does its normal work.
        return false;
    }
    return handleKeyPress(static_cast<QKeyEvent*>(event), widget);
}

} // namespace vantyr
