/*
 * Looks up an installed application by its desktop-file id. The search walks the application
 * folders in order of precedence, and the first file found under the id settles the answer, even
 * when that answer is "none". That file is read line by line into a ParsedEntry, which is then
 * checked and turned into the public DesktopEntry. Nothing is cached, so each lookup reads the
 * environment and the disk again.
 */
#include "system/DesktopEntries.h"

#include "basics/Environment.h"
#include "system/AppPaths.h"

#include <QFile>
#include <QFileInfo>

namespace vantyr {

namespace {

// What parse() gathers before find() judges it; a key the file lacks leaves its field empty. When
// a key is repeated, the last value wins, but hidden stays set once true.
struct ParsedEntry {
    QString type;
    QString name;
    QString localizedName;
    QString icon;
    bool hidden = false;
};

// Only the main group matters; values are used as written (no escapes occur in these keys).
std::optional<ParsedEntry> parse(const QString& path, const QString& language)
{
    QFile file(path);
    // Files above 1 MiB are refused, which bounds the work spent on one entry.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024) {
        return std::nullopt;
    }
    ParsedEntry entry;
    bool inMain = false;
    // Matched exactly: "pt_BR" does not fall back to "Name[pt]", only to the plain Name.
    const QByteArray localizedKey = "Name[" + language.toUtf8() + "]";
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // A group header switches reading on or off, so the Name of an action group such as
            // "[Desktop Action new]" cannot replace the program's own.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // An index of -1 means there is no '=', and 0 means an empty key; both lines are skipped.
        if (!inMain || line.startsWith('#') || equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (key == "Type") {
            entry.type = value;
        } else if (key == "Name") {
            entry.name = value;
        } else if (!language.isEmpty() && key == localizedKey) {
            entry.localizedName = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Hidden" && value == QLatin1String("true")) {
            entry.hidden = true;
        }
    }
    return entry;
}

} // namespace

QStringList DesktopEntries::applicationFolders()
{
    QStringList folders{AppPaths::dataHome() + QStringLiteral("/applications")};
    QString dirs = Environment::variable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        QString folder = dir;
        // Trailing slashes go so that "/usr/share/" and "/usr/share" count as one folder below; a
        // lone "/" is kept.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
            folder.chop(1);
        }
        folder += QStringLiteral("/applications");
        // A repeated folder keeps its first, more important place.
        if (!folders.contains(folder)) {
            folders << folder;
        }
    }
    return folders;
}

std::optional<DesktopEntry> DesktopEntries::find(const QString& desktopID, const QString& language)
{
    // An id is one file name: anything that could reach another folder is no id.
    if (desktopID.isEmpty() || desktopID.contains(QLatin1Char('/')) ||
        desktopID.startsWith(QLatin1Char('.'))) {
        return std::nullopt;
    }
    for (const QString& folder : applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + desktopID + QStringLiteral(".desktop");
        // A link whose target is gone counts as absent, so the search moves on to the next folder.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        const std::optional<ParsedEntry> parsed = parse(path, language);
        // The first file of an id hides the later ones, also when it hides the program.
        if (!parsed || parsed->hidden || parsed->type != QLatin1String("Application") ||
            parsed->name.isEmpty()) {
            return std::nullopt;
        }
        return DesktopEntry{desktopID, path,
                            parsed->localizedName.isEmpty() ? parsed->name : parsed->localizedName,
                            parsed->icon};
    }
    return std::nullopt;
}

} // namespace vantyr
