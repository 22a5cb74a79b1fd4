#pragma once

#include <QProcess>
#include <QString>

// A session bus of the test's own: a dbus-daemon started for it at the address the process's
// DBUS_SESSION_BUS_ADDRESS names (a path of the test's machine, where no bus listens until then:
// support/TestEnvironment.h), so that the program's session bus is this one, and stopped when it
// goes.
namespace vantyr::testing {

class SessionBusDaemon {
public:
    SessionBusDaemon();
    ~SessionBusDaemon();
    SessionBusDaemon(const SessionBusDaemon&) = delete;
    SessionBusDaemon& operator=(const SessionBusDaemon&) = delete;

    // Empty where no dbus-daemon could be started (the test skips).
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace vantyr::testing
