/*
 * Describes popover buttons, open popovers and multi-line text fields to screen readers. The rules
 * choose an accessible class for a widget; markAnchor flags a button for them, and setOpenPopover
 * links button and popover in both directions through dynamic properties. The accessible objects
 * read those links at each query and keep no copy, while tellPopoverState only announces that the
 * state has changed.
 */
#include "ui/gridscreen/GridScreenAccessibility.h"

#include "ui/kit/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>

namespace vantyr::GridScreenAccessibility {

namespace {
const char* const kAnchor = "vantyrPopoverAnchor";
const char* const kOpen = "vantyrOpenPopover";

QWidget* openPopoverOf(const QWidget* button)
{
    // An unset property gives null here, and a linked popover that is hidden counts as closed.
    auto* popover = button->property(kOpen).value<QObject*>();
    auto* widget = qobject_cast<QWidget*>(popover);
    return widget && widget->isVisible() ? widget : nullptr;
}

// A button that opens a popover: pressable by its action, with the open popover as its last
// child.
class AnchorButton : public PressableButtonAccessible {
public:
    using PressableButtonAccessible::PressableButtonAccessible;

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expanded = openPopoverOf(button()) != nullptr;
        s.collapsed = !s.expanded;
        return s;
    }

    int childCount() const override
    {
        // This count, child and indexOfChild must agree: with two children of its own, a button
        // with an open popover reports three, and the popover has index 2 in both directions.
        return QAccessibleWidget::childCount() + (openPopoverOf(button()) ? 1 : 0);
    }

    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own) {
            if (QWidget* popover = openPopoverOf(button())) {
                return QAccessible::queryAccessibleInterface(popover);
            }
        }
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The object is tested for null first; otherwise a child without an object would equal the
        // null of a closed popover.
        if (child && child->object() && child->object() == openPopoverOf(button())) {
            return QAccessibleWidget::childCount();
        }
        return QAccessibleWidget::indexOfChild(child);
    }
};

// An open popover: a window whose parent is the button that opened it.
class PopoverWindow : public QAccessibleWidget {
public:
    explicit PopoverWindow(QWidget* popover)
        : QAccessibleWidget(popover, QAccessible::Window)
    {}

    QAccessibleInterface* parent() const override
    {
        // Without an anchor the popover keeps the parent that Qt gives it.
        if (QWidget* anchor = widget()->property("vantyrAnchor").value<QWidget*>()) {
            return QAccessible::queryAccessibleInterface(anchor);
        }
        return QAccessibleWidget::parent();
    }
};

// The part of a multi-line text field that shows its text (Qt's viewport of it): by the
// pointer, or as the innermost part with the focus, a screen reader reaches it and would hear
// an unnamed filler. It speaks as the field: its name, role, state and text.
class TextFieldViewport : public QAccessibleWidget {
public:
    explicit TextFieldViewport(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::EditableText)
    {}

    static bool isOne(const QWidget* widget)
    {
        // A scroll area has other children, such as its scroll bars, so only the widget it names
        // as its viewport matches. A widget without a parent fails the cast.
        const auto* field = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        return field && field->viewport() == widget &&
               (qobject_cast<const QPlainTextEdit*>(field) ||
                qobject_cast<const QTextEdit*>(field));
    }

    QString text(QAccessible::Text t) const override
    {
        QAccessibleInterface* f = field();
        return f ? f->text(t) : QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessibleInterface* f = field();
        return f ? f->state() : QAccessibleWidget::state();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Both text interfaces come from the field, so caret, selection and editing requests act
        // on the real text.
        if (type == QAccessible::TextInterface || type == QAccessible::EditableTextInterface) {
            if (QAccessibleInterface* f = field()) {
                return f->interface_cast(type);
            }
        }
        return QAccessibleWidget::interface_cast(type);
    }

private:
    QAccessibleInterface* field() const
    {
        // The parent is the field, because isOne checked that before this object was made.
        return QAccessible::queryAccessibleInterface(widget()->parentWidget());
    }
};

using namespace AccessibleRoles;
// The first two rules return null for widgets they do not handle. The popover is matched by its
// class name, so its type need not be known here.
constexpr Rule rules[] = {
    forAnyWidget([](QWidget* widget) -> QAccessibleInterface* {
        return TextFieldViewport::isOne(widget) ? new TextFieldViewport(widget) : nullptr;
    }),
    forAnyWidget([](QWidget* widget) -> QAccessibleInterface* {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        return button && widget->property(kAnchor).toBool() ? new AnchorButton(button) : nullptr;
    }),
    forClass("vantyr::Popover", make<PopoverWindow>),
};
} // namespace

void install()
{
    AccessibleRoles::install<rules>();
}

void markAnchor(QWidget* button)
{
    // Qt keeps an accessible object once it is made, so a button has to be marked before it is
    // first queried.
    install();
    button->setProperty(kAnchor, true);
}

void setOpenPopover(QWidget* button, QWidget* popover)
{
    // Passing null clears the button's link. The properties hold plain pointers and do not own the
    // widgets, so the link must be cleared before a linked popover is destroyed.
    button->setProperty(kOpen, QVariant::fromValue<QObject*>(popover));
    if (popover) {
        popover->setProperty("vantyrAnchor", QVariant::fromValue<QWidget*>(button));
    }
}

void tellPopoverState(QWidget* button)
{
    if (!button || !QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    // In this event the set bits name the states that changed, not their new values. Opening and
    // closing each flip both, and the reader gets the values from state(), so the popover must
    // already be shown or hidden.
    changed.expanded = changed.collapsed = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace vantyr::GridScreenAccessibility
