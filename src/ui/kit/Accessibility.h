#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <functional>
#include <span>

class QAbstractButton;
class QAbstractSlider;
class QKeyEvent;
class QMenu;
class QScrollBar;

namespace vantyr {

// How a screen gives its own widgets the roles a screen reader expects: a table of rules that
// Qt's accessibility asks, in order, for every widget it meets.
namespace AccessibleRoles {

// One rule: the widgets it names get the interface `make` returns. A rule that names no class
// and no object is asked for every widget; its `make` returns null for those it leaves to the
// rules after it.
struct Rule {
    enum class Match { className, objectName, anyWidget };
    Match match;
    // The class name with its namespace ("vantyr::NativeCardItem"), or the object name.
    const char* name;
    QAccessibleInterface* (*make)(QWidget* widget);
};

constexpr Rule forClass(const char* className, QAccessibleInterface* (*make)(QWidget*))
{
    return {Rule::Match::className, className, make};
}
constexpr Rule forObjectName(const char* objectName, QAccessibleInterface* (*make)(QWidget*))
{
    return {Rule::Match::objectName, objectName, make};
}
constexpr Rule forAnyWidget(QAccessibleInterface* (*make)(QWidget*))
{
    return {Rule::Match::anyWidget, nullptr, make};
}

// The interface the first rule that names `object` makes; null for what no rule names, so that
// Qt and the other tables answer for it.
QAccessibleInterface* lookUp(std::span<const Rule> rules, const QString& className,
                             QObject* object);

template <class Interface> QAccessibleInterface* make(QWidget* widget)
{
    return new Interface(widget);
}

// A plain widget that only takes another role.
template <QAccessible::Role role> QAccessibleInterface* withRole(QWidget* widget)
{
    return new QAccessibleWidget(widget, role);
}

// Installs the table `rules` (an array with static storage); safe to call more than once.
template <const auto& rules> void install()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) {
            return lookUp(rules, className, object);
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// Gives `widget`, a top-level widget of its own, the role of a window: screen readers take a
// plain top-level widget for a pane of some window. Call it before the widget is first shown.
void markAsWindow(QWidget* widget);

// Leaves `decoration` (a hairline between sections, a ring drawn over a control) out of what
// screen readers read: its parent, a plain container widget, no longer lists it among its
// children. Call it before the parent is first shown, when Qt first tells of it.
void hideFromScreenReaders(QWidget* decoration);

// Names every combo box by its accessible name, its label's text, as every other control is
// named; its current choice stays its value. (Qt on Linux names a combo box by its current
// choice, "English", and leaves the label to a relation that screen readers read apart.) A
// screen with a combo box calls it before it makes the box; calling it again adds nothing.
void nameComboBoxesByTheirLabels();

} // namespace AccessibleRoles

// A button the program gives an interface of its own (for a state or children Qt's own does not
// tell): heard by its text where it has no accessible name, pressed by its press action.
class PressableButtonAccessible : public QAccessibleWidget {
public:
    explicit PressableButtonAccessible(QAbstractButton* button);

    QAbstractButton* button() const;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
};

// A widget that opens a pop-up of its own: its context menu, or a popover. Qt lists no pop-up
// window among the application's children, so while it is open a screen reader reaches it as
// the widget's last child.
class MenuOwnerAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

protected:
    // The widget's menu or popover, open or closing; null when there is none.
    virtual QWidget* ownPopup() const = 0;
    // The pop-up while it shows.
    QWidget* shownPopup() const;
};

// An item of a list that the keyboard walks while the list itself holds Qt's focus, as Qt's item
// views do: the cards of the grid, the rows of the list. The list marks its current item; the
// item's interface then reports itself focused while the list has the focus, and screen readers
// hear of each new current item as a focus change (and a selection, when it is selected).
namespace KeyboardCurrentItem {
void setCurrent(QWidget* item, bool current);
bool isCurrent(const QWidget* item);
// The current item of a list that has the focus (the list, not the item itself).
bool hasFocus(const QWidget* item);
// Adds the focus and selection states to what an item's interface reports.
void addStates(QAccessible::State& state, const QWidget* item, bool selected);
// Tells screen readers that `item` now has the focus (and was selected, when `selected`).
void announce(QWidget* item, bool selected);
// Sees every announcement, whether or not a screen reader listens (tests).
void setObserverForTesting(std::function<void(QWidget* item, bool selected)> observer);

// The keyboard moved into the list (Tab, Shift+Tab, a shortcut).
bool isKeyboardEntry(Qt::FocusReason reason);
// The focus only went to a menu or another window for a while: the keyboard is still in use.
bool isLentAway(Qt::FocusReason reason);
// Shift+F10 or the menu key.
bool asksForMenu(const QKeyEvent* event);
// A menu opened from the keyboard starts at its first item, for the arrows to go on from.
void activateFirstItem(QMenu* menu);
} // namespace KeyboardCurrentItem
// A slider whose positions stand for other numbers (hundredths of a point, steps across a
// variation axis) tells screen readers the numbers the user sees, and takes a number set by
// them. `valueAt` gives the number of a position, `positionOf` the position of a number, and
// `current` (when given) the number shown now, which a position may only come near, and
// `setPosition` (when given) moves the slider as one edit of the user's would.
struct SliderScale {
    std::function<double(int)> valueAt;
    std::function<int(double)> positionOf;
    std::function<double()> current = {};
    std::function<void(int)> setPosition = {};
};
void exposeSliderValue(QAbstractSlider* slider, SliderScale scale);

// Names a scroll bar for screen readers by the way it scrolls, in the current language and
// again whenever the language changes. Calling it again adds nothing.
void nameScrollBar(QScrollBar* bar);

} // namespace vantyr
