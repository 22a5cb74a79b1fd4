/*
 * Sorts out who gets the arrow keys by asking the focused widget in turn for a mark left on it,
 * its Qt class, its parent view and its accessible role; the first match settles it.
 */
#include "ui/kit/ArrowKeys.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace vantyr::ArrowKeys {

namespace {
// A dynamic property needs no subclass, and on a widget never marked it reads as an invalid
// QVariant, which toBool turns into false.
constexpr char kKeepsArrowKeys[] = "vantyrKeepsArrowKeys";
}

void keepFor(QWidget* widget)
{
    widget->setProperty(kKeepsArrowKeys, true);
}

bool ownedBy(const QWidget* focus)
{
    if (!focus) {
        return false;
    }
    if (focus->property(kKeepsArrowKeys).toBool()) {
        return true;
    }
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) ||
        qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QAbstractSlider*>(focus) ||
        qobject_cast<const QAbstractItemView*>(focus)) {
        return true;
    }
    // A viewport of such a view passes the keys to it.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(focus->parentWidget());
        view && view->viewport() == focus) {
        return true;
    }
    // Catches what the casts miss, such as a combo box or a self-painted editor. The query may
    // give null, and it takes a non-const object, hence the cast.
    if (QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(focus))) {
        switch (accessible->role()) {
        case QAccessible::EditableText:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::ComboBox:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace vantyr::ArrowKeys
