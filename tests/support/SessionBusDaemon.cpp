#include "support/SessionBusDaemon.h"

namespace vantyr::testing {

SessionBusDaemon::SessionBusDaemon()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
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
