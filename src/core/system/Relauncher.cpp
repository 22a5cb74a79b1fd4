/*
 * Keeps a relaunch request in the one shared instance until launchIfRequested consumes it, checks
 * the executable and starts it detached. Errors 1 to 3 come from the check and 4 from the start
 * itself; launchIfRequested logs each before returning it.
 */
#include "system/Relauncher.h"

#include "basics/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace vantyr {

Relauncher& Relauncher::shared()
{
    static Relauncher instance;
    return instance;
}

QString Relauncher::program() const
{
    // An empty m_program selects the running executable, so setting an empty one restores that
    // default.
    if (!m_program.isEmpty()) {
        return m_program;
    }
    return QCoreApplication::applicationFilePath();
}

void Relauncher::setProgramForTesting(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
}

Result<void> Relauncher::checkProgram() const
{
    const QString path = program();
    if (path.isEmpty()) {
        return Error{1, QStringLiteral("the program's own path is unknown")};
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return Error{2, QStringLiteral("%1 no longer exists").arg(path)};
    }
    // Folders usually carry execute permission too, so isExecutable alone would let one through.
    if (!info.isFile() || !info.isExecutable()) {
        return Error{3, QStringLiteral("%1 is not an executable file").arg(path)};
    }
    return {};
}

Result<void> Relauncher::launchIfRequested()
{
    if (!m_requested) {
        return {};
    }
    // Cleared before the check, so after a failed start a second call does nothing and succeeds.
    m_requested = false;
    if (auto usable = checkProgram(); !usable) {
        VLOG_ERROR(Logger::app(), "Restart helper failed to start: %s",
                   qUtf8Printable(usable.error().message));
        return usable;
    }
    // The arguments go to the program as they are: no shell reads them.
    if (!QProcess::startDetached(program(), m_arguments)) {
        const QString message = QStringLiteral("could not start %1").arg(program());
        VLOG_ERROR(Logger::app(), "Restart helper failed to start: %s", qUtf8Printable(message));
        return Error{4, message};
    }
    VLOG_INFO(Logger::app(), "Started the program again after quitting");
    return {};
}

} // namespace vantyr
