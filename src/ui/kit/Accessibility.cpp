#include "ui/kit/Accessibility.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace vantyr {

namespace AccessibleRoles {

QAccessibleInterface* lookUp(std::span<const Rule> rules, const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    for (const Rule& rule : rules) {
        switch (rule.match) {
        case Rule::Match::className:
            if (className != QLatin1String(rule.name)) {
                continue;
            }
            break;
        case Rule::Match::objectName:
            if (widget->objectName() != QLatin1String(rule.name)) {
                continue;
            }
            break;
        case Rule::Match::anyWidget:
            break;
        }
        if (QAccessibleInterface* made = rule.make(widget)) {
            return made;
        }
    }
    return nullptr;
}

} // namespace AccessibleRoles

QMenu* MenuOwnerAccessible::shownMenu() const
{
    QMenu* menu = ownMenu();
    return menu && menu->isVisible() ? menu : nullptr;
}

int MenuOwnerAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + (shownMenu() ? 1 : 0);
}

QAccessibleInterface* MenuOwnerAccessible::child(int index) const
{
    QMenu* menu = shownMenu();
    if (menu && index == QAccessibleWidget::childCount()) {
        return QAccessible::queryAccessibleInterface(menu);
    }
    return QAccessibleWidget::child(index);
}

int MenuOwnerAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    QMenu* menu = shownMenu();
    if (child && menu && child->object() == menu) {
        return QAccessibleWidget::childCount();
    }
    return QAccessibleWidget::indexOfChild(child);
}

namespace KeyboardCurrentItem {

namespace {
constexpr const char* currentProperty = "keyboardCurrentItem";

std::function<void(QWidget*, bool)>& observer()
{
    static std::function<void(QWidget*, bool)> seen;
    return seen;
}
} // namespace

void setObserverForTesting(std::function<void(QWidget* item, bool selected)> seen)
{
    observer() = std::move(seen);
}

void setCurrent(QWidget* item, bool current)
{
    if (item && isCurrent(item) != current) {
        item->setProperty(currentProperty, current);
    }
}

bool isCurrent(const QWidget* item)
{
    return item && item->property(currentProperty).toBool();
}

bool hasFocus(const QWidget* item)
{
    const QWidget* focus = QApplication::focusWidget();
    return isCurrent(item) && focus && focus->isAncestorOf(item);
}

void addStates(QAccessible::State& state, const QWidget* item, bool selected)
{
    state.focusable = true;
    state.focused = hasFocus(item);
    state.selectable = true;
    state.selected = selected;
}

void announce(QWidget* item, bool selected)
{
    if (item && observer()) {
        observer()(item, selected);
    }
    if (!item || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    if (selected) {
        QAccessibleEvent selection(item, QAccessible::SelectionAdd);
        QAccessible::updateAccessibility(&selection);
    }
}

bool isKeyboardEntry(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

bool isLentAway(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

bool asksForMenu(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers held =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (event->key() == Qt::Key_Menu && held == Qt::NoModifier) ||
           (event->key() == Qt::Key_F10 && held == Qt::ShiftModifier);
}

void activateFirstItem(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator() && action->isVisible()) {
            menu->setActiveAction(action);
            return;
        }
    }
}

} // namespace KeyboardCurrentItem

} // namespace vantyr
