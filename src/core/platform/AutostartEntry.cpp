/*
 * Manages the app's start at login through a desktop entry in the user's autostart folder.
 * Registering writes the whole file, with the program's path quoted for the Exec line. The status
 * is read from that file on each call and nothing is kept in memory, so edits by other programs
 * count too.
 */
#include "platform/AutostartEntry.h"

#include "platform/AppPaths.h"
#include "platform/FileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantyr {

namespace {

// Exec takes a quoted path: '"', '`', '$' and '\' get a backslash inside the quotes, the entry's
// own string escaping then doubles every backslash, and '%' (a field code) is written '%%'.
QString execValue(const QString& program)
{
    // The order matters: the doubling must also catch the backslashes added in the loop. For a$b
    // the loop gives a\$b and the doubling a\\$b; a single backslash in the path ends up as four.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString AutostartEntry::path()
{
    return AppPaths::configHome() + QStringLiteral("/autostart/vantyr.desktop");
}

AutostartEntry::Status AutostartEntry::status()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return Status::notRegistered;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // An entry can be switched off by such a line while its file stays in place, so finding
        // the file is not enough.
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return Status::notRegistered;
        }
    }
    return Status::enabled;
}

Result<void> AutostartEntry::registerEntry(const QString& program)
{
    const QString executable =
        program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    // A line break would end the Exec line, and the rest of the path would be read as a new line
    // of the entry.
    if (executable.contains(QLatin1Char('\n')) || executable.contains(QLatin1Char('\r'))) {
        return Error{EINVAL,
                     QStringLiteral("The program's path holds a line break: %1").arg(executable)};
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Vantyr\n"
                                        "Exec=%1\n"
                                        "Icon=vantyr\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execValue(executable));
    const QString file = path();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return Error{
            EACCES,
            QStringLiteral("Can't create the folder %1").arg(QFileInfo(file).absolutePath())};
    }
    QString error;
    // Replaces an earlier entry as a whole, including a line that switched it off, so status()
    // then gives enabled.
    if (!fileops::writeAtomically(file, text.toUtf8(), &error)) {
        return Error{EIO, QStringLiteral("Can't write %1: %2").arg(file, error)};
    }
    return {};
}

} // namespace vantyr
