/*
 * Ties the card grid's widgets to the accessible objects that a screen reader talks to. install()
 * hands a constant rule table to the shared AccessibleRoles helper, and each rule pairs a class
 * name, or an object name for the viewport, with an adapter class or a plain role. The adapters
 * keep no state of their own: a query reads the live widget, and an action goes through the
 * widget's own methods. They also rely on the table for their casts, because an adapter assumes it
 * was made for the widget class named in its rule.
 */
#include "ui/cardgrid/GridAccessibility.h"

#include "ui/cardgrid/CardFooterSliders.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/PreviewView.h"
#include "ui/kit/Accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMenu>

namespace vantyr::GridAccessibility {

namespace {
// A footer slider as a screen reader sees it: a slider with a value it can read and set. A value
// set this way is one edit, begun and committed at once.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Slider)
    {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt looks for a value through this call, so without this branch the widget would have the
        // slider role but no value to read or set.
        if (type == QAccessible::ValueInterface) {
            // The cast to the second base is needed: with two base classes its address can differ
            // from this, and the caller gets a bare void pointer that it cannot correct.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override
    {
        // The rule table gives this adapter to two slider classes, so a widget that is not the
        // continuous one is the discrete one. The other methods choose in the same way.
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            return s->value;
        }
        return qobject_cast<CardDiscreteSlider*>(widget())->index;
    }
    void setCurrentValue(const QVariant& value) override
    {
        auto* base = static_cast<CardSliderBase*>(widget());
        // begin() has to come before the value changes and commit() after it, so that the change
        // lies inside the edit and is marked as coming from accessibility.
        base->edit.begin(SliderEdit::Input::accessibility);
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            s->setUserValue(value.toDouble());
        } else {
            qobject_cast<CardDiscreteSlider*>(widget())->setUserIndex(value.toInt());
        }
        base->edit.commit();
    }
    QVariant maximumValue() const override
    {
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            return s->rangeMax;
        }
        // Positions count from 0, so 5 stops give a maximum of 4. A slider without stops reports
        // 0, not -1, which would lie below its minimum.
        return std::max(0, qobject_cast<CardDiscreteSlider*>(widget())->count - 1);
    }
    QVariant minimumValue() const override
    {
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            return s->rangeMin;
        }
        return 0;
    }
    QVariant minimumStepSize() const override
    {
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            // A slider without a step of its own offers a twentieth of its range: 100 to 900 gives
            // 40.
            return s->step > 0 ? s->step : (s->rangeMax - s->rangeMin) / 20;
        }
        return 1;
    }
};

// A chip is one choice among several: a radio button that says whether it is the chosen one.
class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::RadioButton)
    {
        // Qt reports objects connected to a controlling signal as controlled by this chip.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            return static_cast<ChipButton*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<ChipButton*>(widget())->isActive;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Only the name listed by actionNames() is acted on; another name does nothing.
        if (name == pressAction()) {
            static_cast<ChipButton*>(widget())->click();
        }
    }
};

// The editor over a card's preview: an editable text whose value is what was typed.
class EditorAccessible : public QAccessibleWidget {
public:
    explicit EditorAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::EditableText)
    {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // Only the value is the typed text; the name and description still come from the base
            // class.
            return static_cast<CardInlineEditor*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value) {
            static_cast<CardInlineEditor*>(widget())->setText(text);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        return s;
    }
};

// A card offers its context menu to screen readers as an action, and the open menu as its last
// child. It says whether it is selected, and focused while the grid has the keyboard on it.
class CardAccessible : public MenuOwnerAccessible {
public:
    explicit CardAccessible(QWidget* widget)
        : MenuOwnerAccessible(widget, QAccessible::ListItem)
    {}
    QWidget* ownPopup() const override
    {
        return static_cast<NativeCardItem*>(widget())->openMenu();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        KeyboardCurrentItem::addStates(s, widget(),
                                       static_cast<NativeCardItem*>(widget())->isDrawnSelected());
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction()) {
            // The menu wants a screen position, and with no pointer involved it opens at the
            // card's centre.
            static_cast<NativeCardItem*>(widget())->showContextMenu(
                widget()->mapToGlobal(widget()->rect().center()));
        }
    }
};

using namespace AccessibleRoles;
// The class names are plain text with their namespace, so the compiler does not notice when a
// class is renamed: its row must be changed by hand.
constexpr Rule rules[] = {
    forClass("vantyr::NativeCardItem", make<CardAccessible>),
    forClass("vantyr::PreviewView", withRole<QAccessible::StaticText>),
    forClass("vantyr::CardContinuousSlider", make<SliderAccessible>),
    forClass("vantyr::CardDiscreteSlider", make<SliderAccessible>),
    forClass("vantyr::ChipButton", make<ChipAccessible>),
    forClass("vantyr::CardInlineEditor", make<EditorAccessible>),
    forClass("vantyr::FooterLabel", withRole<QAccessible::StaticText>),
    forObjectName("gridViewport", withRole<QAccessible::List>),
};
} // namespace

void install()
{
    // The table is a template argument, which needs static storage, so rules cannot become an
    // ordinary local variable.
    AccessibleRoles::install<rules>();
}

} // namespace vantyr::GridAccessibility
