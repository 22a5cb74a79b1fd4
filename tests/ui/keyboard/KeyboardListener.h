#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// What a screen reader that listens hears: the accessibility events the program sends, each with
// what its object said as it was sent, and for each object what was last sent of it. A reader
// keeps what it was told until it is told again: the name and the description come with the
// events that change them, a state with the event that changes it, and all of them with a focus
// event, after which a reader reads the object whole.
namespace vantyr::testing::walk::ear {

// What an accessible object says: its name, description, value and the states a reader tells.
struct Said {
    QString name;
    QString description;
    QString value;
    bool checked = false;
    bool selected = false;
    bool expanded = false;
    bool expandable = false;
};
// What `node` says now.
Said sayingOf(QAccessibleInterface* node);

// One event as the program sent it.
struct Sent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Id id = 0;
    QPointer<QObject> object;
    QAccessible::Role role = QAccessible::NoRole;
    QRect rect;
    Said said;
    // The states a state change event says changed.
    QAccessible::State changed;
    // An alert as it shows: the texts of everything in it, which a reader reads out.
    QStringList alertTexts;
};

// What was last sent of one object; a part not known was never sent.
struct Heard {
    Said said;
    bool knowsName = false;
    bool knowsDescription = false;
    bool knowsChecked = false;
    bool knowsSelected = false;
    bool knowsExpanded = false;
};

// Starts listening (once); every event still goes on to the handler installed before, or to the
// bridge to the accessibility bus. Qt sends events only while its bridge is on, which it is where
// the accessibility bus runs (with_accessibility_bus.sh): whether it is.
bool listen();
// Stops listening and forgets what was heard.
void stop();
bool listening();

// The events sent since the last mark, in order.
const QList<Sent>& sinceMark();
void mark();
// Keeps every event from now on, across the marks of the keys that come meanwhile, until
// takeKept() gives them (in order) and stops keeping.
void keep();
QList<Sent> takeKept();
// The last focus event sent.
std::optional<Sent> lastFocus();
// What was last sent of the object `id`; null when nothing was.
const Heard* heardOf(QAccessible::Id id);

} // namespace vantyr::testing::walk::ear
