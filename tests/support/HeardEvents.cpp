/*
 * Records accessibility events as they are sent, so tests can ask what a listening screen reader
 * would have been told. A single static handler serves every living recorder: it takes one
 * snapshot of the event, appends it to each recorder's list, then calls the handler that was
 * installed earlier. The first recorder installs that static handler and the last one to go
 * restores the earlier one. Queries read the stored snapshots and not the live widgets, so a later
 * change without an event does not show in them.
 */
#include "support/HeardEvents.h"

#include <QAccessibleInterface>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace vantyr::testing {

namespace {

// The recorders that live, the newest last: the newest hears each event and hands it on.
QList<HeardEvents*>& recorders()
{
    static QList<HeardEvents*> list;
    return list;
}

QPlatformAccessibility* platformAccessibility()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

HeardEvents::HeardEvents()
{
    if (recorders().isEmpty()) {
        m_previous = QAccessible::installUpdateHandler(&HeardEvents::record);
    } else {
        // The static handler is already installed, so installing again would return it as the
        // previous one and record() would call itself. Copying the original handler also lets
        // whichever recorder ends last restore it.
        m_previous = recorders().first()->m_previous;
    }
    recorders().append(this);
    if (QPlatformAccessibility* accessibility = platformAccessibility()) {
        // With a recorder nested in another, the inner one finds accessibility already active and
        // notes true, so it leaves it on; the outer one, ending last, puts back the state from
        // before both.
        m_wasActive = accessibility->isActive();
        accessibility->setActive(true);
    }
}

HeardEvents::~HeardEvents()
{
    // Removal comes first, since both checks below ask whether any other recorder remains.
    recorders().removeOne(this);
    if (recorders().isEmpty()) {
        QAccessible::installUpdateHandler(m_previous);
    }
    if (QPlatformAccessibility* accessibility = platformAccessibility();
        accessibility && !m_wasActive && recorders().isEmpty()) {
        accessibility->setActive(false);
    }
}

void HeardEvents::record(QAccessibleEvent* event)
{
    if (recorders().isEmpty()) {
        return;
    }
    // Texts and state are copied now because the interface may say something else, or be gone, by
    // the time a test looks.
    Heard heard;
    heard.type = event->type();
    heard.object = event->object();
    heard.child = event->child();
    if (QAccessibleInterface* node = event->accessibleInterface(); node && node->isValid()) {
        heard.id = QAccessible::uniqueId(node);
        heard.role = node->role();
        heard.name = node->text(QAccessible::Name);
        heard.description = node->text(QAccessible::Description);
        heard.value = node->text(QAccessible::Value);
        heard.state = node->state();
        // An event can carry an interface without an object; the interface's own object, if it has
        // one, is used then.
        if (!heard.object) {
            heard.object = node->object();
        }
    }
    if (event->type() == QAccessible::StateChanged) {
        heard.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    }
    for (HeardEvents* recorder : recorders()) {
        recorder->m_events.append(heard);
    }
    // The handler that was there before the recorders.
    if (QAccessible::UpdateHandler previous = recorders().first()->m_previous) {
        // Called once per event, however many recorders live, as they all hold the same earlier
        // handler.
        previous(event);
    }
}

std::optional<HeardEvents::Heard> HeardEvents::last(QAccessible::Event type,
                                                    const QObject* object) const
{
    for (qsizetype i = m_events.size() - 1; i >= 0; --i) {
        const Heard& heard = m_events.at(i);
        if ((type == QAccessible::InvalidEvent || heard.type == type) &&
            (!object || heard.object == object)) {
            return heard;
        }
    }
    return std::nullopt;
}

std::optional<QString> HeardEvents::heardText(const QObject* object, QAccessible::Event changed,
                                              QString Heard::*text) const
{
    // Searches from the newest event back. If a button got focus as "Open" and its text then
    // became "Close" without an event, the answer is still "Open". Events that name a child part
    // are passed over, as their text belongs to the part and not to the object.
    for (qsizetype i = m_events.size() - 1; i >= 0; --i) {
        const Heard& heard = m_events.at(i);
        if (heard.object == object && heard.child < 0 &&
            (heard.type == QAccessible::Focus || heard.type == changed)) {
            return heard.*text;
        }
    }
    return std::nullopt;
}

std::optional<QString> HeardEvents::heardName(const QObject* object) const
{
    return heardText(object, QAccessible::NameChanged, &Heard::name);
}

std::optional<QString> HeardEvents::heardDescription(const QObject* object) const
{
    return heardText(object, QAccessible::DescriptionChanged, &Heard::description);
}

qsizetype HeardEvents::count(QAccessible::Event type, const QObject* object) const
{
    // InvalidEvent is no wildcard here as it is in last(): the type must match exactly.
    return std::count_if(m_events.begin(), m_events.end(), [&](const Heard& heard) {
        return heard.type == type && (!object || heard.object == object);
    });
}

QString HeardEvents::describe() const
{
    QStringList lines;
    for (const Heard& heard : m_events) {
        // A focus event on a named button reads: 0x8005 QPushButton okButton “OK” (). The object
        // is held by a QPointer, so one deleted since the event shows as "(gone)".
        lines << QStringLiteral("0x%1 %2%3 “%4” (%5)")
                     .arg(int(heard.type), 0, 16)
                     .arg(heard.object
                              ? QString::fromLatin1(heard.object->metaObject()->className())
                              : QStringLiteral("(gone)"))
                     .arg(heard.object && !heard.object->objectName().isEmpty()
                              ? QLatin1Char(' ') + heard.object->objectName()
                              : QString())
                     .arg(heard.name, heard.description);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace vantyr::testing
