/*
 * Gives screen readers a truer picture of the program's widgets than Qt's stock interfaces do. The
 * public functions install a rule table and mark a widget with a dynamic property or a child
 * object; when Qt next asks for an interface, lookUp walks the table and the matching rule reads
 * that mark. Qt keeps an interface once it is made, so the order matters: mark first, and drop a
 * cached interface that was built without the mark. The interfaces hold no copies of widget state
 * and work out their answers on each query. The keyboard helpers use the same kind of mark for a
 * list's current item, while the list itself reports focus.
 */
#include "ui/kit/Accessibility.h"

#include "system/Localization.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QWidget>
#include <cmath>

namespace vantyr {

namespace AccessibleRoles {

// Qt calls a factory once for each class in the object's inheritance chain, the most derived
// first. An exact match on a class name therefore still reaches subclasses, on a later call with
// the base class's name.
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
                // This continue belongs to the for loop and moves on to the next rule, while the
                // breaks only leave the switch and go on to make.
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
        // A null from make does not end the search, so a rule for any widget can decline and leave
        // the widget to the rules below it.
        if (QAccessibleInterface* made = rule.make(widget)) {
            return made;
        }
    }
    return nullptr;
}

namespace {
constexpr char kWindow[] = "vantyrAccessibleWindow";
constexpr Rule windowRules[] = {
    forAnyWidget([](QWidget* widget) -> QAccessibleInterface* {
        // A widget that was never marked has no such property; the invalid QVariant reads as false
        // and the rule declines.
        return widget->property(kWindow).toBool() ? withRole<QAccessible::Window>(widget) : nullptr;
    }),
};
} // namespace

// Drops no interface Qt already holds, so a widget queried before this call keeps its former role.
void markAsWindow(QWidget* widget)
{
    install<windowRules>();
    widget->setProperty(kWindow, true);
}

namespace {
constexpr char kDecoration[] = "vantyrDecoration";
constexpr char kHoldsDecorations[] = "vantyrHoldsDecorations";

bool isDecoration(const QAccessibleInterface* child)
{
    // An interface need not have a QObject behind it, so object() is checked before its property
    // is read.
    return child && child->object() && child->object()->property(kDecoration).toBool();
}

// A container as Qt tells of it, less the children that only decorate it.
class DecorationHolderAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    // The count, the lookup and the index all go through heardChildren, so they agree. With three
    // children of which the second is a decoration, the count is 2, child(1) is the third widget
    // and its index is 1.
    int childCount() const override { return int(heardChildren().size()); }
    // value() gives null for an index out of range, where at() would assert.
    QAccessibleInterface* child(int index) const override { return heardChildren().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(heardChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    QList<QAccessibleInterface*> heardChildren() const
    {
        QList<QAccessibleInterface*> heard;
        // The calls are qualified with the base class on purpose: unqualified, they would reach
        // the overrides above and recurse without end.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (child && !isDecoration(child)) {
                heard.append(child);
            }
        }
        return heard;
    }
};

constexpr Rule decorationRules[] = {
    forAnyWidget([](QWidget* widget) -> QAccessibleInterface* {
        return widget->property(kHoldsDecorations).toBool()
                   ? new DecorationHolderAccessible(widget, QAccessible::Client)
                   : nullptr;
    }),
};

// A combo box named by its accessible name, with its current choice for its value, the list of
// its choices for its child and the actions of Qt's own.
class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox)
    {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // In an editable box the typed text may differ from the chosen item, so the line edit
            // is what counts as the value.
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text()
                                                            : box()->currentText();
        }
        if (t == QAccessible::Name && box()->accessibleName().isEmpty()) {
            return box()->currentText();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view())
                                           : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares the widgets behind the interfaces, not the interface pointers.
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    // Both action names do the same thing: they close the list when it shows and open it
    // otherwise.
    void doAction(const QString& name) override
    {
        if (name != showMenuAction() && name != pressAction()) {
            return;
        }
        if (box()->view() && box()->view()->isVisible()) {
            box()->hidePopup();
        } else {
            box()->showPopup();
        }
    }
};

constexpr Rule comboBoxRules[] = {
    forClass("QComboBox", make<NamedComboBoxAccessible>),
};
} // namespace

void hideFromScreenReaders(QWidget* decoration)
{
    install<decorationRules>();
    decoration->setProperty(kDecoration, true);
    QWidget* parent = decoration->parentWidget();
    // A parent that is already marked needs nothing more: its interface filters the children anew
    // on each query and so sees the new decoration's property.
    if (!parent || parent->property(kHoldsDecorations).toBool()) {
        return;
    }
    // Set before the query below, which may itself create the parent's interface: the rule then
    // already finds the mark.
    parent->setProperty(kHoldsDecorations, true);
    // A parent that a screen reader has met already keeps the interface it was given then: it
    // makes way for one that leaves the decorations out.
    if (QAccessibleInterface* told = QAccessible::queryAccessibleInterface(parent);
        told && !dynamic_cast<DecorationHolderAccessible*>(told)) {
        // Removes the interface from Qt's cache, so the next query runs through the factories
        // again and reaches decorationRules.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(told));
    }
}

void nameComboBoxesByTheirLabels()
{
    install<comboBoxRules>();
}

} // namespace AccessibleRoles

namespace {
const char* const kSliderScale = "vantyrSliderScale";

// Where a slider keeps the scale exposeSliderValue was given.
class SliderScaleHolder : public QObject {
public:
    // The slider is the parent, so the scale lives exactly as long as the slider or until
    // exposeSliderValue replaces it.
    SliderScaleHolder(SliderScale scale, QObject* parent)
        : QObject(parent)
        , scale(std::move(scale))
    {
        setObjectName(QLatin1String(kSliderScale));
    }

    SliderScale scale;
};

const SliderScale* scaleOf(const QWidget* widget)
{
    // The holder class declares no Q_OBJECT, so it is the object name that tells it from the
    // slider's other children.
    const auto* holder = widget->findChild<SliderScaleHolder*>(QLatin1String(kSliderScale),
                                                               Qt::FindDirectChildrenOnly);
    return holder ? &holder->scale : nullptr;
}

class ScaledSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ScaledSliderAccessible(QAbstractSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {}

    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            // The result travels as void*, so the cast to the value interface must come first:
            // with two base classes its address differs from that of this object.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // QString::number keeps six significant digits by default, so 12.345678 is read as
            // 12.3457.
            return QString::number(currentValue().toDouble());
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override
    {
        const SliderScale* scale = scaleOf(slider());
        if (!scale) {
            return slider()->value();
        }
        // The exact number is preferred to the one worked out from the position, which is rounded
        // to a whole step.
        return scale->current ? scale->current() : scale->valueAt(slider()->value());
    }

    // Turns the number back into a position, then prefers setPosition to a bare setValue so that
    // the change counts as a user's edit. Without a scale the request is ignored.
    void setCurrentValue(const QVariant& value) override
    {
        if (const SliderScale* scale = scaleOf(slider())) {
            const int position = scale->positionOf(value.toDouble());
            if (scale->setPosition) {
                scale->setPosition(position);
            } else {
                slider()->setValue(position);
            }
        }
    }

    QVariant maximumValue() const override { return at(slider()->maximum()); }
    QVariant minimumValue() const override { return at(slider()->minimum()); }
    QVariant minimumStepSize() const override
    {
        // The step is measured at the low end of the range. If valueAt divides by 100, a minimum
        // of 600 and a single step of 50 give 6.5 - 6 = 0.5. The absolute value covers scales that
        // fall as the position rises.
        return std::abs(at(slider()->minimum() + slider()->singleStep()) - at(slider()->minimum()));
    }

private:
    double at(int position) const
    {
        const SliderScale* scale = scaleOf(slider());
        return scale ? scale->valueAt(position) : position;
    }
};

using namespace AccessibleRoles;
constexpr Rule sliderRules[] = {
    forAnyWidget([](QWidget* widget) -> QAccessibleInterface* {
        auto* slider = qobject_cast<QAbstractSlider*>(widget);
        // Sliders without a scale, scroll bars among them, are left to Qt's own interface.
        return slider && scaleOf(slider) ? new ScaledSliderAccessible(slider) : nullptr;
    }),
};
} // namespace

void exposeSliderValue(QAbstractSlider* slider, SliderScale scale)
{
    AccessibleRoles::install<sliderRules>();
    // The old holder goes first, so that scaleOf can find only one. On the first call there is
    // none, and deleting null does nothing.
    delete slider->findChild<SliderScaleHolder*>(QLatin1String(kSliderScale),
                                                 Qt::FindDirectChildrenOnly);
    new SliderScaleHolder(std::move(scale), slider);
    // Qt makes a slider's interface as soon as its range or value is first set, and keeps it:
    // one made before the scale was known gives way to one that knows it.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(slider);
    // A ScaledSliderAccessible looks its scale up on every query, so it can stay when only the
    // scale is replaced.
    if (made && !dynamic_cast<ScaledSliderAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

QWidget* MenuOwnerAccessible::shownPopup() const
{
    // ownPopup may still return a pop-up that is closing, so visibility decides whether it is
    // listed.
    QWidget* popup = ownPopup();
    return popup && popup->isVisible() ? popup : nullptr;
}

int MenuOwnerAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + (shownPopup() ? 1 : 0);
}

QAccessibleInterface* MenuOwnerAccessible::child(int index) const
{
    QWidget* popup = shownPopup();
    // The pop-up takes the index just past Qt's own children. With two children it is child(2) and
    // the count is 3; once hidden, the count is 2 again and index 2 goes to the base class.
    if (popup && index == QAccessibleWidget::childCount()) {
        return QAccessible::queryAccessibleInterface(popup);
    }
    return QAccessibleWidget::child(index);
}

int MenuOwnerAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    QWidget* popup = shownPopup();
    if (child && popup && child->object() == popup) {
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
    // Replaces the previous observer; passing an empty function turns observing off.
    observer() = std::move(seen);
}

void setCurrent(QWidget* item, bool current)
{
    // Skips the write when nothing changes, which spares the item a property change event. The
    // item that was current before is not cleared here: the caller unmarks it.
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
    // An item that has the keyboard itself (a field in a row's place) is no list's current item
    // with the keyboard: the field shows its own border, not the list's ring.
    const QWidget* focus = QApplication::focusWidget();
    // The focus may sit on any ancestor of the item, not just its direct parent.
    return isCurrent(item) && focus && focus != item && focus->isAncestorOf(item);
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
    // Runs ahead of the isActive check, so the observer is told even when no screen reader is
    // listening.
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
    // Keeps only the four real modifiers, so that a flag such as the keypad's does not spoil the
    // match. Ctrl+Shift+F10 leaves two bits set and is refused, since Shift must be the only one.
    const Qt::KeyboardModifiers held =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (event->key() == Qt::Key_Menu && held == Qt::NoModifier) ||
           (event->key() == Qt::Key_F10 && held == Qt::ShiftModifier);
}

// Passes over separators and disabled or hidden actions; when none is left, the menu opens with no
// active item.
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

void nameScrollBar(QScrollBar* bar)
{
    static constexpr const char* named = "vantyrScrollBarNamed";
    if (!bar || bar->property(named).toBool()) {
        return;
    }
    // The mark keeps a second call from connecting to languageChanged again.
    bar->setProperty(named, true);
    const auto name = [bar] {
        bar->setAccessibleName(bar->orientation() == Qt::Vertical ? L("Vertical scroll bar")
                                                                  : L("Horizontal scroll bar"));
    };
    name();
    // The bar is the connection's context object, so the connection ends with it and the captured
    // pointer is not used after the bar is gone.
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, bar,
                     name);
}

PressableButtonAccessible::PressableButtonAccessible(QAbstractButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{
    addControllingSignal(QStringLiteral("clicked(bool)"));
}

QAbstractButton* PressableButtonAccessible::button() const
{
    return static_cast<QAbstractButton*>(widget());
}

QString PressableButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
        return button()->text();
    }
    return QAccessibleWidget::text(t);
}

QStringList PressableButtonAccessible::actionNames() const
{
    // The press action is listed first, ahead of what the base class offers.
    QStringList names{pressAction()};
    names << QAccessibleWidget::actionNames();
    return names;
}

void PressableButtonAccessible::doAction(const QString& action)
{
    if (action == pressAction()) {
        // click() emits the button's usual signals and does nothing while the button is disabled,
        // so a press from a screen reader follows the same rules as one with the mouse.
        button()->click();
        return;
    }
    QAccessibleWidget::doAction(action);
}

} // namespace vantyr
