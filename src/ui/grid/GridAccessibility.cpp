/*
 * Gives the grid's custom widgets a role, a value and actions that screen readers can use.
 * install() registers factory() with Qt, which calls it with a class name and an object when it
 * needs an accessible interface. The factory picks a wrapper by class name, or by object name for
 * the grid's viewport, and returns null for everything else. The wrappers keep no state of their
 * own: they cast widget() back to its concrete type on each query, so the factory's pairing of
 * class and wrapper is what makes those casts valid.
 */
#include "ui/grid/GridAccessibility.h"

#include "ui/cards/PreviewView.h"
#include "ui/grid/CardFooterSliders.h"
#include "ui/grid/NativeCardItem.h"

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

    // QAccessibleValueInterface is a second base, so its address inside the object differs from
    // that of the first base. The cast must name it before the pointer turns into void*, or the
    // caller would read the wrong part of the object.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // A slider is either continuous, with a real value, or discrete, with an index. The second
    // cast is used without a check because factory() makes this wrapper for these two classes
    // only; a third slider kind would need its own branch here and in the methods below.
    QVariant currentValue() const override
    {
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            return s->value;
        }
        return qobject_cast<CardDiscreteSlider*>(widget())->index;
    }
    // begin() and commit() belong to the base both slider kinds share, so they enclose either
    // branch. The value must be set between them to count as part of this edit. A variant that
    // cannot be converted arrives as 0.
    void setCurrentValue(const QVariant& value) override
    {
        auto* base = static_cast<CardSliderBase*>(widget());
        base->edit.begin(SliderEdit::Input::accessibility);
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            s->setUserValue(value.toDouble());
        } else {
            qobject_cast<CardDiscreteSlider*>(widget())->setUserIndex(value.toInt());
        }
        base->edit.commit();
    }
    // The discrete maximum is the last index: 5 choices give 4. An empty slider gives 0 instead of
    // -1, so the maximum does not fall below the minimum.
    QVariant maximumValue() const override
    {
        if (auto* s = qobject_cast<CardContinuousSlider*>(widget())) {
            return s->rangeMax;
        }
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
            // A step of 0 or less sets no fixed step, so a twentieth of the range is reported: a
            // range of 100 to 900 gives 40.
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
        // Qt reports the objects connected to this signal as controlled by the chip. The signature
        // is matched as text, so it must be written as Qt normalises it.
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
        // Read from the chip at each query, so there is no copy to keep in step when the choice
        // changes.
        s.checked = static_cast<ChipButton*>(widget())->isActive;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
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
            return static_cast<CardInlineEditor*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
    // Only the value can be written; other kinds of text are ignored, not passed to the base
    // class.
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

// A card offers its context menu to screen readers as an action. Qt lists no pop-up window
// among the application's children, so the open menu is also reachable as the card's last child.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ListItem)
    {}
    QMenu* menu() const { return static_cast<NativeCardItem*>(widget())->openMenu(); }
    int childCount() const override
    {
        return QAccessibleWidget::childCount() + (menu() && menu()->isVisible() ? 1 : 0);
    }
    // The widget's own children keep their indexes and the open menu comes right after them: with
    // 3 children they are 0 to 2 and the menu is 3. This has to agree with childCount(), which
    // adds one under the same condition.
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own && menu() && menu()->isVisible()) {
            return QAccessible::queryAccessibleInterface(menu());
        }
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child && menu() && child->object() == menu()) {
            return QAccessibleWidget::childCount();
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction()) {
            // An action carries no pointer position, so the menu opens at the card's centre, in
            // screen coordinates.
            static_cast<NativeCardItem*>(widget())->showContextMenu(
                widget()->mapToGlobal(widget()->rect().center()));
        }
    }
};

// Qt tries the class name of the object first and then those of its base classes, until a factory
// returns an interface. Null therefore means "not ours" and leaves the widget to Qt's own
// handling. The names are compared as text with their namespace, so renaming a class breaks its
// match without a compile error.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("vantyr::NativeCardItem")) {
        return new CardAccessible(widget);
    }
    if (className == QLatin1String("vantyr::PreviewView")) {
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    }
    if (className == QLatin1String("vantyr::CardContinuousSlider") ||
        className == QLatin1String("vantyr::CardDiscreteSlider")) {
        return new SliderAccessible(widget);
    }
    if (className == QLatin1String("vantyr::ChipButton")) {
        return new ChipAccessible(widget);
    }
    if (className == QLatin1String("vantyr::CardInlineEditor")) {
        return new EditorAccessible(widget);
    }
    if (className == QLatin1String("vantyr::FooterLabel")) {
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    }
    // The viewport is known by its object name, whatever its class, so that name must stay the
    // same where the widget is created.
    if (widget->objectName() == QLatin1String("gridViewport")) {
        return new QAccessibleWidget(widget, QAccessible::List);
    }
    return nullptr;
}
} // namespace

void install()
{
    // The initialiser of a static local runs once, so further calls of install() do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vantyr::GridAccessibility
