#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vantyr {

// Starting the program when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/vantyr.desktop, that names our own executable.
namespace LoginItem {

enum ErrorCode { unusableProgramPath = 1, writeFailed, removeFailed };

// The autostart entry's path under the current XDG folders.
QString autostartFilePath();
// The program the entry starts: this process's executable unless a test set another.
QString programPath();
void setProgramPathForTesting(const QString& path);

// The Exec value for `program`: the path quoted, with '"', '`', '$' and '\' escaped inside the
// quotes, then every backslash doubled by the entry's string escaping and '%' written '%%' so
// that no field code is read; a path with '%' is started through "/usr/bin/env", because desktops
// that read entries with GLib look for the first word before expanding "%%". Nothing for a path
// that an entry cannot name (empty, relative, or holding a line break or another control
// character).
std::optional<QString> execValue(const QString& program);
// The whole entry for `program`, or nothing when `execValue` gives nothing.
std::optional<QByteArray> desktopEntry(const QString& program);

// Writes the entry atomically (a reader never sees half a file); replaces an older one. What
// stands there and is no file (a FIFO, a folder, a link to a device) is set aside first.
Result<void> registerItem();
// Removes the entry; a missing entry is no error.
Result<void> unregisterItem();
// Whether a readable entry is there: a regular file, or a link to one. A FIFO is never waited on.
bool isRegistered();

} // namespace LoginItem

} // namespace vantyr
