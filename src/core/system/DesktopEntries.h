#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vantyr {

// The programs installed for the desktop, as their desktop files describe them (the freedesktop
// menu): the stand-in for looking an application up by its identifier.
struct DesktopEntry {
    // The desktop-file id: the file name without ".desktop".
    QString id;
    QString path;
    // Name in `language` when the file has it, else the plain Name.
    QString name;
    // A theme icon name or an absolute image path; may be empty.
    QString icon;

    bool operator==(const DesktopEntry&) const = default;
};

namespace DesktopEntries {

// The folders searched, most important first: $XDG_DATA_HOME/applications, then the
// applications folder of each $XDG_DATA_DIRS entry (default /usr/local/share:/usr/share).
QStringList applicationFolders();
// The first desktop file of that id, when it is an application that is not removed (Hidden).
// Programs kept out of menus (NoDisplay) count as installed all the same.
std::optional<DesktopEntry> find(const QString& desktopID, const QString& language = QString());

} // namespace DesktopEntries

} // namespace vantyr
