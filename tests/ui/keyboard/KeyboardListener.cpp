/*
 * Records the accessibility events Qt sends, so that a test can ask what a screen reader would
 * have been told. listen() installs hear() as Qt's update handler; for each event hear() calls
 * record() and then passes the event on. record() takes a snapshot of the object through
 * sayingOf(), merges it into what is known of that object, and appends it to the log. All of this
 * lives in the one Ear that theEar() returns, which stop() resets. The query functions read that
 * state, and mark() empties the log alone.
 */
#include "KeyboardListener.h"

#include "support/TestEnvironment.h"

#include <QHash>
#include <utility>

namespace vantyr::testing::walk::ear {

namespace {

struct Ear {
    bool on = false;
    // The handler hear() replaced; null means events go to the bridge instead.
    QAccessible::UpdateHandler previous = nullptr;
    QList<Sent> log;
    // Every event since keep(), whatever marks came between; none while not keeping.
    std::optional<QList<Sent>> kept;
    std::optional<Sent> lastFocus;
    QHash<QAccessible::Id, Heard> heard;
    // True while record() runs, so an event raised by reading an object is passed on but not
    // recorded.
    bool hearing = false;
};

Ear& theEar()
{
    static Ear ear;
    return ear;
}

bool isHeard(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::Focus:
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::StateChanged:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::Alert:
    case QAccessible::ObjectShow:
        return true;
    default:
        return false;
    }
}

// The texts of everything in `node`, as a reader reads out an alert.
void collectTexts(QAccessibleInterface* node, QStringList& texts, int depth = 0)
{
    // The first node has depth 0, so thirteen levels are read at most. An invisible node ends its
    // whole branch, visible children included.
    if (!node || !node->isValid() || depth > 12 || node->state().invisible) {
        return;
    }
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
        const QString text = node->text(kind).simplified();
        if (!text.isEmpty()) {
            texts << text;
        }
    }
    const int count = std::min(node->childCount(), 200);
    for (int i = 0; i < count; ++i) {
        collectTexts(node->child(i), texts, depth + 1);
    }
}

void record(QAccessibleEvent* event)
{
    Ear& ear = theEar();
    const QAccessible::Event type = event->type();
    if (!isHeard(type)) {
        return;
    }
    QAccessibleInterface* node = event->accessibleInterface();
    if (!node || !node->isValid()) {
        return;
    }
    const bool alert = type == QAccessible::Alert || (type == QAccessible::ObjectShow &&
                                                      node->role() == QAccessible::AlertMessage);
    // isHeard() lets every ObjectShow through because the role is known only here; one that shows
    // no alert message is dropped.
    if (type == QAccessible::ObjectShow && !alert) {
        return;
    }
    Sent sent;
    sent.type = type;
    sent.id = QAccessible::uniqueId(node);
    sent.object = node->object();
    sent.role = node->role();
    sent.rect = node->rect();
    sent.said = sayingOf(node);
    if (type == QAccessible::StateChanged) {
        sent.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    }
    if (alert) {
        collectTexts(node, sent.alertTexts);
    }
    // Creates the entry if there is none, so after an Alert alone heardOf() finds the object with
    // no part known.
    Heard& heard = ear.heard[sent.id];
    switch (type) {
    case QAccessible::Focus:
        heard.said = sent.said;
        heard.knowsName = heard.knowsDescription = heard.knowsChecked = heard.knowsSelected =
            heard.knowsExpanded = true;
        ear.lastFocus = sent;
        break;
    case QAccessible::NameChanged:
        heard.said.name = sent.said.name;
        heard.knowsName = true;
        break;
    case QAccessible::DescriptionChanged:
        heard.said.description = sent.said.description;
        heard.knowsDescription = true;
        break;
    case QAccessible::ValueChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        // Heard has no flag for the value, so a value never sent looks the same as an empty one.
        heard.said.value = sent.said.value;
        break;
    case QAccessible::StateChanged:
        // The event says only which states changed; their present values come from the snapshot. A
        // change of selected alone leaves knowsChecked as it was.
        if (sent.changed.checked || sent.changed.checkStateMixed) {
            heard.said.checked = sent.said.checked;
            heard.knowsChecked = true;
        }
        if (sent.changed.selected) {
            heard.said.selected = sent.said.selected;
            heard.knowsSelected = true;
        }
        if (sent.changed.expanded || sent.changed.collapsed || sent.changed.expandable) {
            heard.said.expanded = sent.said.expanded;
            heard.said.expandable = sent.said.expandable;
            heard.knowsExpanded = true;
        }
        break;
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
        heard.said.selected = sent.said.selected;
        heard.knowsSelected = true;
        break;
    default:
        break;
    }
    if (ear.kept) {
        ear.kept->append(sent);
    }
    ear.log.append(sent);
}

void hear(QAccessibleEvent* event)
{
    Ear& ear = theEar();
    if (!ear.hearing) {
        // (Reading what an object says sends no event of its own; should it, it is not heard.)
        ear.hearing = true;
        record(event);
        ear.hearing = false;
    }
    if (ear.previous) {
        ear.previous(event);
        return;
    }
    // Qt hands an event to the bridge only where no handler is installed: this one steps aside
    // for it. A table's change of its model Qt applies to the table before any handler sees the
    // event, and handing it on again would apply it twice; the bridge passes nothing on for it.
    if (event->type() == QAccessible::TableModelChanged) {
        return;
    }
    // With hear() still installed, updateAccessibility() would call it again without end.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(hear);
}

} // namespace

Said sayingOf(QAccessibleInterface* node)
{
    Said said;
    if (!node || !node->isValid()) {
        return said;
    }
    said.name = node->text(QAccessible::Name);
    said.description = node->text(QAccessible::Description);
    said.value = node->text(QAccessible::Value);
    const QAccessible::State state = node->state();
    // A partly checked box counts as checked.
    said.checked = state.checked || state.checkStateMixed;
    said.selected = state.selected;
    said.expanded = state.expanded;
    // An object that is expanded or collapsed counts as expandable even where it does not say so.
    said.expandable = state.expandable || state.expanded || state.collapsed;
    return said;
}

bool listen()
{
    Ear& ear = theEar();
    // Installing twice would store hear() as its own previous handler, and it would then call
    // itself forever.
    if (!ear.on) {
        ear.on = true;
        ear.previous = QAccessible::installUpdateHandler(hear);
    }
    // Qt sends nothing until its bridge has found the accessibility bus.
    return waitUntil([] { return QAccessible::isActive(); });
}

void stop()
{
    Ear& ear = theEar();
    if (!ear.on) {
        return;
    }
    // Must come before the reset, which clears the saved handler.
    QAccessible::installUpdateHandler(ear.previous);
    ear = Ear();
}

bool listening()
{
    return theEar().on;
}

const QList<Sent>& sinceMark()
{
    // This is the live log: later events grow it and mark() empties it, so copy it to keep it.
    return theEar().log;
}

void mark()
{
    theEar().log.clear();
}

void keep()
{
    // A second call starts again with an empty list.
    theEar().kept.emplace();
}

QList<Sent> takeKept()
{
    // Gives an empty list when keep() was not called.
    return std::exchange(theEar().kept, std::nullopt).value_or(QList<Sent>());
}

std::optional<Sent> lastFocus()
{
    return theEar().lastFocus;
}

const Heard* heardOf(QAccessible::Id id)
{
    const auto& heard = theEar().heard;
    const auto it = heard.constFind(id);
    // Points into the hash, so use it before the next event, which may add an object and move the
    // entries.
    return it == heard.constEnd() ? nullptr : &*it;
}

} // namespace vantyr::testing::walk::ear
