#include "platform/Trash.h"

#include "platform/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr::Trash {

namespace {

bool statPath(const QString& path, struct stat& st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool lstatPath(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isWritableDirectory(const QString& path)
{
    return isDirectory(path) && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// A Trash folder that is there or that the move could make (its parent is ours to write).
bool usableTrashFolder(const QString& folder)
{
    if (isDirectory(folder)) {
        return true;
    }
    struct stat st;
    return !lstatPath(folder, st) && isWritableDirectory(QFileInfo(folder).absolutePath());
}

// The device of the folder, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOf(QString folder)
{
    struct stat st;
    while (!folder.isEmpty()) {
        if (statPath(folder, st)) {
            return st.st_dev;
        }
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return std::nullopt;
}

// The Trash folder a move of `path` would use, following the same steps as QFile::moveToTrash:
// on another mount than the home's, the mount's administrator-made ".Trash" (a sticky folder,
// not a link) with a folder per user, else the mount's ".Trash-<uid>"; otherwise, and when
// neither can be had, the home's Trash.
QString trashFolderFor(const QString& path)
{
    const QStorageInfo source(path);
    const QStorageInfo home(QDir::home());
    if (source.isValid() && source != home) {
        const QString top = source.rootPath();
        const QString uid = QString::number(::getuid());
        const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
        struct stat st;
        if (lstatPath(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
            const QString own = QDir(shared).filePath(uid);
            if (usableTrashFolder(own)) {
                return own;
            }
        }
        const QString own = QDir(top).filePath(QStringLiteral(".Trash-") + uid);
        if (usableTrashFolder(own)) {
            return own;
        }
    }
    return homeTrashPath();
}

} // namespace

bool canTake(const QString& path)
{
    const fileops::ItemStatus status = fileops::itemStatus(path);
    if (!status.exists) {
        return true;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(absolute).absolutePath();
    if (!isWritableDirectory(folder)) {
        return false;
    }
    const std::optional<dev_t> itemDevice = deviceOf(folder);
    const std::optional<dev_t> trashDevice = deviceOf(trashFolderFor(absolute));
    return itemDevice && trashDevice && *itemDevice == *trashDevice;
}

bool moveToTrash(const QString& path)
{
    return QFile::moveToTrash(path);
}

QString homeTrashPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Trash"));
}

} // namespace vantyr::Trash
