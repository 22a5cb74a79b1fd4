#include "ui/kit/ArrowKeys.h"

#include <QVariant>
#include <QWidget>

namespace vantyr::ArrowKeys {

namespace {
constexpr char kKeepsArrowKeys[] = "vantyrKeepsArrowKeys";
}

void keepFor(QWidget* widget)
{
    widget->setProperty(kKeepsArrowKeys, true);
}

bool keptBy(const QWidget* widget)
{
    return widget && widget->property(kKeepsArrowKeys).toBool();
}

} // namespace vantyr::ArrowKeys
