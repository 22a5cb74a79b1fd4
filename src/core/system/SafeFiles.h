#pragma once

#include "system/FileOperations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

// Reading and writing files whose names come from outside (archives, marker files that anyone
// with access to the folder could have replaced), so that a link, a FIFO or a device planted
// under such a name can neither redirect a write nor block or flood a read.
namespace vantyr::safefiles {

// The content of the regular file at `path` when it holds at most `maxBytes` bytes. Nothing
// when the path is a link, a folder, a FIFO, a device or a socket, is missing or unreadable, or
// holds more; a FIFO is never waited on.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// The program's own folders (the data folder and the settings folder) hold nothing but regular
// files the program wrote: anything else under one of its names (a FIFO, a device, a folder, a
// socket, a link to one of them) or a file far larger than the program writes is damage. Such a
// file is never opened in a way that could wait, and never read past its limit. A link to a
// regular file is read as that file.
struct OwnFile {
    enum class State {
        fine,       // a regular file within the limit, open or read
        missing,    // nothing there (a dangling link counts as nothing)
        damaged,    // anything but a regular file, or too large: set it aside
        unreadable, // this user may not read it: leave it as it is
    };
    State state = State::missing;
    // Why it is damaged or unreadable, for the log.
    QString reason;
};
// The largest document of the program's own (a data file, a backup, an index) that is read; a
// library of 50,000 fonts writes a few tens of megabytes at most.
inline constexpr qint64 ownDocumentSizeLimit = qint64(256) * 1024 * 1024;
// The largest font cache that is read; it is mapped, never copied whole.
inline constexpr qint64 ownCacheSizeLimit = qint64(1024) * 1024 * 1024;
// Opens the file at `path` for reading after the checks above and gives its descriptor, which the
// caller closes; -1, with `file` saying why, when it is not fine.
int openOwnFile(const QString& path, qint64 maxBytes, OwnFile* file);
// The whole content of the file at `path` when it is fine; `file` says why not otherwise.
std::optional<QByteArray> readOwnFile(const QString& path, qint64 maxBytes,
                                      OwnFile* file = nullptr);

// The user's files that the program reads by name again and again long after it first looked
// (font files in the source folders, reached through any links) are opened the same way: what
// the name leads to is looked at first, it is opened without waiting and looked at again once
// open, and anything but a regular file within `maxBytes` is refused before a byte is read. A
// FIFO or a device put under a font's name after the scan then neither blocks the thread that
// draws it nor is read as a font. `file` says why a file is refused: "damaged" is anything but
// a regular file within the limit. On success, `status` receives what the open file is.
int openRegularFile(const QString& path, qint64 maxBytes, OwnFile* file = nullptr,
                    struct ::stat* status = nullptr);

// The content of a regular file opened as openRegularFile opens it (through links), when it
// holds at most `maxBytes` bytes; nothing otherwise.
std::optional<QByteArray> readUserFile(const QString& path, qint64 maxBytes);

// The whole of a regular file opened as openRegularFile opens it, read into memory: the bytes it
// held at one moment, which nothing done to the file afterwards changes. Font files are written
// in place (a font editor's export, `cp` over the file, `rsync --inplace`, a sync client), and a
// mapping of one would show the new bytes under a reader that checked the old ones, and raise
// SIGBUS at a read past the end of a file cut short. A file that changed while it was read (it
// held more or fewer bytes than it said, or its stamp moved meanwhile) is refused as damaged, as
// is anything openRegularFile refuses: it is being written, and is read again when asked again.
//
// Snapshots are shared: whoever asks for a file that has not changed while another snapshot of it
// is still held gets those same bytes (the faces of a collection, a font at several axis values),
// and the file is not read again.
class FileSnapshot {
public:
    static std::shared_ptr<const FileSnapshot> of(const QString& path, qint64 maxBytes,
                                                  OwnFile* file = nullptr);
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    const QByteArray& bytes() const { return m_bytes; }
    // The file as it stood while it was read.
    const fileops::FileStamp& stamp() const { return m_stamp; }

private:
    FileSnapshot(QByteArray bytes, const fileops::FileStamp& stamp)
        : m_bytes(std::move(bytes))
        , m_stamp(stamp)
    {}
    const QByteArray m_bytes;
    const fileops::FileStamp m_stamp;
};

// Sets one of the program's own files that was found damaged aside beside itself, under the name
// fileops::setAsideCopyPath gives: the item itself (a link as the link, never what it leads to; a
// FIFO or a folder as it is), except a link that leads to a regular file (a set of dotfiles kept
// elsewhere): that one keeps leading there, and a copy of what it leads to goes aside. The path of
// what was set aside, or nothing, with `error` saying why.
std::optional<QString> setAsideOwnFile(const QString& path, QString* error = nullptr);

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
