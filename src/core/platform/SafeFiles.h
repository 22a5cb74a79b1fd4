#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Reading and writing files whose names come from outside (archives, marker files that anyone
// with access to the folder could have replaced), so that a link, a FIFO or a device planted
// under such a name can neither redirect a write nor block or flood a read.
namespace vantyr::safefiles {

// The content of the regular file at `path` when it holds at most `maxBytes` bytes. Nothing
// when the path is a link, a folder, a FIFO, a device or a socket, is missing or unreadable, or
// holds more; a FIFO is never waited on.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// A folder that new files and subfolders are made in by relative names, without ever following
// a symbolic link on the way: every folder on the path is entered through its descriptor, and a
// file is only ever created new, never opened when something is already there.
class ConfinedFolder {
public:
    // Nothing when `path` is not a folder (a link to one does not count).
    static std::unique_ptr<ConfinedFolder> open(const QString& path, QString* error = nullptr);
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    // Makes each folder of `parts` below the last one, keeping those that are there already.
    // Fails when one of them is anything but a real folder. Each part must be a plain name.
    bool makeFolders(const QStringList& parts, QString* error = nullptr);
    // Creates the file `name` in the folder `folderParts` (made first), readable by the user and
    // others, and returns its open descriptor for writing, which the caller closes. -1 when
    // anything (a file, a link) is there already or it cannot be made.
    int createFile(const QStringList& folderParts, const QString& name, QString* error = nullptr);
    // The errno of the last failure, so that callers tell a name that is taken (EEXIST, ENOTDIR,
    // ELOOP) from a disk that is full.
    int lastError() const { return m_lastError; }

private:
    explicit ConfinedFolder(int fd);
    // The descriptor of the folder `parts` below this one, made when missing; -1 on failure.
    int enter(const QStringList& parts, QString* error);
    void fail(int code, QString* error);

    int m_fd = -1;
    int m_lastError = 0;
};

} // namespace vantyr::safefiles
