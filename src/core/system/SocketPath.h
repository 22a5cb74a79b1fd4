#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QString>

// The path of a Unix socket that one of the program's servers listens on in the user's runtime
// folder (the single-instance socket, the font-request socket).
namespace vantyr::socketpath {

// Whether a process listens on the socket at `path`, also one whose queue of connections is full.
// Never waits.
bool answers(const QByteArray& path);

// Makes `path` free for a new socket of this program. A socket nobody answers on is left from a
// run that is gone and goes. Anything else there (a file, a folder, a link, as it is: a link as
// the link, never what it leads to) is set aside beside it as a damaged data file is
// ("<name>.corrupted-XXXXXXXX"), when it is plainly ours: this user's, in a folder of this user's
// that nobody else may write to. Gives where it went, empty when nothing was set aside. Fails
// with EADDRINUSE when a process answers on the path (a running instance: its socket is never
// touched), and with EEXIST when what is in the way is not ours to move or could not be moved.
Result<QString> makeRoom(const QString& path);

} // namespace vantyr::socketpath
