#include "system/LoginItem.h"

#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "system/SafeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantyr {

namespace {

QString& programOverride()
{
    static QString path;
    return path;
}

// Far more than any entry holds; ours is a few hundred bytes.
constexpr qint64 entrySizeLimit = 64 * 1024;

} // namespace

QString LoginItem::autostartFilePath()
{
    return AppPaths::configHome() + QStringLiteral("/autostart/vantyr.desktop");
}

QString LoginItem::programPath()
{
    if (!programOverride().isEmpty()) {
        return programOverride();
    }
    return QCoreApplication::applicationFilePath();
}

void LoginItem::setProgramPathForTesting(const QString& path)
{
    programOverride() = path;
}

std::optional<QString> LoginItem::execValue(const QString& program)
{
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
        return std::nullopt;
    }
    QString quoted;
    quoted.reserve(program.size() + 8);
    for (const QChar c : program) {
        // A line break cannot stand in an Exec argument, and other control characters would
        // reach the desktop's parser unescaped.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return std::nullopt;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    // The value is a string first: its own escaping doubles each backslash, after the quoting.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    const QString argument = QLatin1Char('"') + quoted + QLatin1Char('"');
    if (!program.contains(QLatin1Char('%'))) {
        return argument;
    }
    // GLib looks for the program named first in Exec before it expands "%%" and refuses the
    // entry when no such file exists, so GNOME never starts a program whose path holds "%".
    // Such a program comes second, after env, where the expansion reaches it.
    return QStringLiteral("/usr/bin/env ") + argument;
}

std::optional<QByteArray> LoginItem::desktopEntry(const QString& program)
{
    const auto exec = execValue(program);
    if (!exec) {
        return std::nullopt;
    }
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=Vantyr\n");
    text += QStringLiteral("Comment=Preview, organise and activate font files\n");
    text += QStringLiteral("Exec=") + *exec + QLatin1Char('\n');
    text += QStringLiteral("Icon=vantyr\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

Result<void> LoginItem::registerItem()
{
    const QString program = programPath();
    const auto entry = desktopEntry(program);
    if (!entry) {
        return Error{unusableProgramPath,
                     QStringLiteral("the program path cannot be named in an autostart entry: ") +
                         program};
    }
    const QString path = autostartFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    // What no desktop can read as an entry (a FIFO, a folder, a link to a device) is no entry of
    // ours: it goes aside, the link itself when it is one, and the entry takes its place.
    safefiles::OwnFile existing;
    safefiles::readOwnFile(path, entrySizeLimit, &existing);
    if (existing.state == safefiles::OwnFile::State::damaged) {
        if (!safefiles::setAsideOwnFile(path, &error)) {
            return Error{writeFailed, error};
        }
        VLOG_ERROR(Logger::app(), "Set aside the autostart entry, which was %s",
                   qUtf8Printable(existing.reason));
    }
    if (!fileops::writeAtomically(path, *entry, &error)) {
        return Error{writeFailed, error};
    }
    return {};
}

Result<void> LoginItem::unregisterItem()
{
    const QString path = autostartFilePath();
    if (!fileops::exists(path)) {
        return {};
    }
    QString error;
    if (!fileops::removeFile(path, &error)) {
        return Error{removeFailed, error};
    }
    return {};
}

bool LoginItem::isRegistered()
{
    // Read as a desktop reads it, without waiting on a FIFO or reading a device: only an entry
    // that a session could start the program from counts.
    return safefiles::readOwnFile(autostartFilePath(), entrySizeLimit).has_value();
}

} // namespace vantyr
