#include "ui/grid/GridAccessibility.h"

#include "ui/cards/PreviewView.h"
#include "ui/grid/NativeCardItem.h"

#include <QAccessibleWidget>

namespace vantyr::GridAccessibility {

namespace {
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("vantyr::NativeCardItem")) {
        return new QAccessibleWidget(widget, QAccessible::ListItem);
    }
    if (className == QLatin1String("vantyr::PreviewView")) {
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    }
    if (widget->objectName() == QLatin1String("gridViewport")) {
        return new QAccessibleWidget(widget, QAccessible::List);
    }
    return nullptr;
}
} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vantyr::GridAccessibility
