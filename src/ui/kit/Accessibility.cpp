#include "ui/kit/Accessibility.h"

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

} // namespace vantyr
