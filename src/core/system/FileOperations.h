#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/stat.h>

// Small file operations with the exact semantics the data files rely on. Each reports failure
// through its result and, where given, an error text for the log or the user.
namespace vantyr::fileops {

// Something exists at the path (a dangling symbolic link counts as something).
bool exists(const QString& path);

// What the file system says about the item at a path itself, without following a final
// symbolic link: whether something is there, whether it is a link, and the item's own size.
struct ItemStatus {
    bool exists = false;
    bool isSymLink = false;
    qint64 size = 0;
};
ItemStatus itemStatus(const QString& path);
// Whether the path leads to something, following symbolic links (a dangling link does not).
bool existsFollowingLinks(const QString& path);
// The path with every symbolic link resolved and "." and ".." removed; the cleaned path itself
// when it cannot be resolved (it does not exist, or a link on the way is dangling).
QString resolvedPath(const QString& path);
// The names of the files of a folder (regular files and links to them, hidden ones included), in
// no particular order; empty when the folder cannot be read.
QStringList folderFileNames(const QString& folder);
// Moves a file or folder; fails, without touching anything, when the destination exists.
bool moveItem(const QString& from, const QString& to, QString* error = nullptr);
// Copies a regular file (or what a link leads to) and keeps the source; fails when the
// destination exists, and for a named pipe, a device or a folder without waiting on it. The copy
// appears whole or not at all, keeps the source's holes and gets the permissions of a new file
// (0644 less the umask), never the source's. `errorNumber` receives the errno of a failure (a full
// disk is told apart by isOutOfSpace; a source that is no regular file gives EINVAL).
bool copyFile(const QString& from, const QString& to, QString* error = nullptr,
              int* errorNumber = nullptr);
// Waits until the contents of the files at `paths`, and their names in their folders, are on the
// disk: one batch, the files side by side and then each of their folders once. A record that
// names such a file is written only after it, so that after a power cut it never names a file
// whose bytes were lost. False when any of it failed; `error` receives the first failure.
bool makeDurable(const QStringList& paths, QString* error = nullptr);
// Hears, on its thread, the paths of each batch makeDurable has finished: for tests, which tell
// with it when the copies were on the disk against what was recorded by then.
void setDurabilityObserverForTesting(std::function<void(const QStringList& paths)> observer);
bool removeFile(const QString& path, QString* error = nullptr);
// Renames a file over whatever is at the destination, in one step.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);
// Sets the modification date of the item at `path` itself (a link's own, not its target's).
bool setModificationDate(const QString& path, const QDateTime& date);
// The last modification of the file at a path (a link: of its target) in milliseconds since
// 1970-01-01 UTC, cut to the millisecond as QFileInfo::lastModified gives it; nothing when the
// path leads nowhere. One stat call, without the local time zone that QFileInfo consults.
std::optional<qint64> modificationTimeMSecs(const QString& path);
// The same from a stat the caller made already.
qint64 modificationTimeMSecs(const struct stat& info);
// The file a path leads to as it stands (links followed), to tell later whether it is still that
// file: two stamps of one unchanged file are equal, and so are two of a missing one. The change
// time is part of it: a write in place that keeps the size and sets the modification time back
// (an editor, a sync tool) still moves it, and no one can set it back.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const QString& path);
// The same from a stat the caller made already (of a path or of a descriptor).
FileStamp stampOf(const struct stat& info);
// Replaces `path` with `bytes` in one rename, so readers see the old or the whole new content.
// The new content is written to a temporary file beside it, flushed to the disk and checked
// (every byte written, the size on disk) before the rename; on any failure the old file stays as
// it was and no temporary file is left. The folder must exist. A link that leads to a regular file
// (or to nothing yet) keeps leading there and its target is replaced; a link to anything else is
// replaced itself. A FIFO, a device or a folder under the name itself is never replaced: the
// write fails. The new file keeps the permission bits of the one it replaces, and its owner may
// always read and write it. `errorNumber` receives the errno of the failure, for callers that
// tell a full disk from other causes. `stamp` receives the stamp of the file written, taken
// from its descriptor, so that a file another program put under the name after the rename is
// not taken for it.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                     int* errorNumber = nullptr, FileStamp* stamp = nullptr);
// Makes the folder and every missing folder above it. `errorNumber` receives the errno of a
// failure (a file in the way gives ENOTDIR), `error` its text.
bool makeFolders(const QString& path, QString* error = nullptr, int* errorNumber = nullptr);
// The name writeAtomically's temporary files begin with: one that stays behind is what a killed
// write left.
inline constexpr const char* atomicWritePrefix = ".vantyr-save-";
// Removes the temporary file of writeAtomically at `path` when no write holds it any more (its
// process was killed during the save), in this process or another; a write that runs keeps its
// file. True when it went.
bool removeAbandonedSave(const QString& path);
// The same for every such file right inside `folder`; how many went.
qsizetype removeAbandonedSaves(const QString& folder);
// The system's text for an errno value.
QString errorText(int errorNumber);
// The write failed because the disk, the user's quota or the file-size limit has no room.
bool isOutOfSpace(int errorNumber);
// The file or its folder may not be read or written by this user.
bool isPermissionDenied(int errorNumber);
// Whether this process may open the file at `path` for reading, given the stat of it that the
// caller made: its permission bits are looked at first, and the system is asked only when they
// say no (access control lists and privileges may still allow it).
bool mayRead(const QByteArray& path, const struct stat& info);

// Where a damaged file is set aside, beside it: its name, ".corrupted-" and eight random
// hexadecimal digits (upper case), so that every copy keeps a name of its own.
QString setAsideCopyPath(const QString& path);

// The local time as "yyyy-MM-dd_HH-mm-ss" in the fixed POSIX locale (Western digits whatever the
// user's locale), for file names.
QString localTimestamp(const QDateTime& when = QDateTime::currentDateTime());

} // namespace vantyr::fileops
