#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace vantyr::testing {

// What screen readers are told while this lives: every accessibility event the program sends,
// with what the interface it names said at that moment. A reader that listens knows only these:
// a name changed on screen without its event is still heard with the old one.
//
// Qt sends events only while its accessibility is active, which it is once a screen reader
// listens; this makes it active as Qt's own tests do, and hands every event on to the handler
// that was there before (the one of the accessibility bus, or another recorder).
class HeardEvents {
public:
    struct Heard {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        // The child the event names, -1 for the object itself.
        int child = -1;
        // The interface it names (a part that is no object of its own: a column title).
        QAccessible::Id id = 0;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QString description;
        QString value;
        QAccessible::State state;
        // For a state change: the states that changed.
        QAccessible::State changed;
    };

    HeardEvents();
    ~HeardEvents();
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;

    const QList<Heard>& events() const { return m_events; }
    void clear() { m_events.clear(); }

    // The last event of `type` (of any type for InvalidEvent), about `object` when it is given.
    std::optional<Heard> last(QAccessible::Event type, const QObject* object = nullptr) const;
    // The last focus event: what a reader takes for the place of the keyboard.
    std::optional<Heard> lastFocus() const { return last(QAccessible::Focus); }
    // What a reader that listens takes `object` to be called now: the name its last focus or
    // name event carried.
    std::optional<QString> heardName(const QObject* object) const;
    // The same for its description.
    std::optional<QString> heardDescription(const QObject* object) const;
    // Every event of `type` about `object`.
    qsizetype count(QAccessible::Event type, const QObject* object = nullptr) const;
    // The events, one a line, for a failure's message.
    QString describe() const;

private:
    static void record(QAccessibleEvent* event);
    // The text its last focus event or its last event of `changed` carried.
    std::optional<QString> heardText(const QObject* object, QAccessible::Event changed,
                                     QString Heard::*text) const;

    QList<Heard> m_events;
    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
};

} // namespace vantyr::testing
