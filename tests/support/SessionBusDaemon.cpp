/*
 * Runs a dbus-daemon for the lifetime of one object at the address the environment names, and
 * publishes that address only once the daemon has printed it.
 */
#include "support/SessionBusDaemon.h"

#include <QFile>

namespace vantyr::testing {

SessionBusDaemon::SessionBusDaemon()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString prefix = QStringLiteral("unix:path=");
    if (!address.startsWith(prefix)) {
        return;
    }
    // A bus of an earlier test of this process may have left its socket behind.
    QFile::remove(address.mid(prefix.size()));
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    // The printed line is the sign that the bus is up. Without one within 5 seconds address()
    // stays empty, and the destructor still ends the process.
    if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(5000)) {
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
}

SessionBusDaemon::~SessionBusDaemon()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

} // namespace vantyr::testing
