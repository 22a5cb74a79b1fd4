#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Lasting references to source folders. The bytes are our own record of the folder: its absolute
// path, its device, inode and creation time, and the mount point of the volume it lives on.
// Resolving tries the path first and then looks for the same inode near where the folder was, so a
// folder renamed or moved while the program was closed is found again. Access is tracked by the
// caller; starting it grants nothing beyond the plain file permissions and only tells whether the
// folder is readable.
namespace vantyr::Bookmarks {

struct Resolution {
    QUrl url;
    // The folder is no longer where the bookmark says: the caller should make a new one.
    bool isStale = false;
};

enum class Mounting {
    // Never touches a path on a volume that is not mounted now (no automount is triggered, and
    // a volume whose mount point is an automount point with nothing on it counts as not mounted).
    never,
    // May touch such paths, which lets an automounter bring the volume in.
    allowed,
};

Result<QByteArray> make(const QUrl& folder);
Result<Resolution> resolve(const QByteArray& data, Mounting mounting);

// True when the folder exists and can be listed now.
bool startAccess(const QUrl& folder);
void stopAccess(const QUrl& folder);

// The mount points of this process's view of the file systems, from /proc/self/mountinfo.
QStringList mountPoints();
// The mount point of the volume that holds `path` ("/" when nothing more specific is mounted).
QString volumeRoot(const QString& path);
QString volumeRoot(const QString& path, const QStringList& mountPoints);
QByteArray readMountInfo();
// A path field of mountinfo, which writes blanks, tabs, newlines and backslashes in paths as
// octal escapes ("\040").
QString unescapeMountPath(const QByteArray& field);
// The file-system type on top at each mount point of a mountinfo text ("autofs" where an
// automount point has nothing mounted on it yet).
QHash<QString, QString> mountTypes(const QByteArray& mountInfo);

// Builds bookmark bytes from their parts, for tests that need a folder on a volume that is not
// there.
QByteArray makeRecord(const QString& path, quint64 device, quint64 inode, const QString& volume,
                      std::optional<qint64> birth = std::nullopt);

} // namespace vantyr::Bookmarks
