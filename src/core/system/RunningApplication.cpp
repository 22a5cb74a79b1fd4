#include "system/RunningApplication.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr {

namespace {

QByteArray procPath(qint32 pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

// /proc files report a size of 0, so they are read until their end.
QByteArray readProcFile(qint32 pid, const char* entry, qint64 limit = 64 * 1024)
{
    QFile file(QString::fromLatin1(procPath(pid, entry)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    return file.read(limit);
}

QString executableOf(qint32 pid)
{
    char buffer[4096];
    const ssize_t n = ::readlink(procPath(pid, "exe").constData(), buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) {
        return {};
    }
    QByteArray target(buffer, n);
    static const QByteArray deleted = " (deleted)";
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    return QFile::decodeName(target);
}

// The desktop file id (its name without ".desktop") of a launcher's record for this process.
QString desktopIDFromEnvironment(qint32 pid)
{
    const QList<QByteArray> variables = readProcFile(pid, "environ").split('\0');
    QByteArray flatpak;
    QByteArray launchedFile;
    QByteArray launchedPid;
    for (const QByteArray& variable : variables) {
        if (variable.startsWith("FLATPAK_ID=")) {
            flatpak = variable.mid(11);
        } else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE=")) {
            launchedFile = variable.mid(26);
        } else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID=")) {
            launchedPid = variable.mid(30);
        }
    }
    if (!flatpak.isEmpty()) {
        return QString::fromUtf8(flatpak);
    }
    // Children inherit the variable; only the process the launcher started is that program.
    if (!launchedFile.isEmpty() && launchedPid.toLongLong() == pid) {
        QString name = QFileInfo(QFile::decodeName(launchedFile)).fileName();
        if (name.endsWith(QLatin1String(".desktop"))) {
            name.chop(8);
            return name;
        }
    }
    return {};
}

} // namespace

std::optional<RunningApplication> RunningApplication::lookUp(qint32 pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    struct stat st;
    if (::stat(procPath(pid, "").constData(), &st) != 0) {
        return std::nullopt;
    }
    RunningApplication app;
    app.pid = pid;
    app.uid = st.st_uid;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields are
    // counted from the last ")".
    const QByteArray stat = readProcFile(pid, "stat", 4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close > 0) {
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1) {
            app.parentPid = fields[1].toInt();
        }
    }
    app.executablePath = executableOf(pid);
    app.executableName =
        app.executablePath.isEmpty() ? processName(pid) : QFileInfo(app.executablePath).fileName();
    app.desktopID = desktopIDFromEnvironment(pid);
    return app;
}

QString RunningApplication::processName(qint32 pid)
{
    const QByteArray name = pid > 0 ? readProcFile(pid, "comm", 256).trimmed() : QByteArray();
    if (name.isEmpty()) {
        return QStringLiteral("pid %1").arg(pid);
    }
    return QString::fromUtf8(name);
}

} // namespace vantyr
