#include "system/Trash.h"

#include "system/AppPaths.h"
#include "system/FileOperations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

namespace {

bool makeFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

// Writes all of `bytes` to a new file at `path` and flushes it to the disk; fails when the file
// exists (the name is someone else's) and leaves no file after any other failure.
int writeNewFileDurably(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int failure = 0;
    for (qsizetype done = 0; done < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR) {
            failure = errno;
        } else if (n > 0) {
            done += n;
        }
    }
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(path.constData());
    }
    return failure;
}

void syncFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

bool moveToTrash(const QString& path, QString* inTrash, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!fileops::exists(absolute)) {
        return fail(errnoText(ENOENT));
    }
    const QString trash = trashFolderFor(absolute);
    const QString filesFolder = trash + QStringLiteral("/files");
    const QString infoFolder = trash + QStringLiteral("/info");
    if (!QDir().mkpath(trash) || !makeFolder(filesFolder) || !makeFolder(infoFolder)) {
        return fail(errnoText(errno));
    }
    removeOrphanedInformation(trash);

    // The Trash of another mount names its items relative to the mount's root.
    QString recordedPath = absolute;
    if (trash != homeTrashPath()) {
        const QString top = QStorageInfo(absolute).rootPath();
        recordedPath = QDir(top).relativeFilePath(absolute);
    }
    const QByteArray information =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
        '\n';

    const QString name = QFileInfo(absolute).fileName();
    const QString base = QFileInfo(name).completeBaseName();
    const QString suffix = QFileInfo(name).suffix();
    for (int number = 1; number < 10000; ++number) {
        QString candidate = name;
        if (number > 1) {
            candidate = base + QLatin1Char('.') + QString::number(number);
            if (!suffix.isEmpty() && !base.isEmpty()) {
                candidate += QLatin1Char('.') + suffix;
            }
        }
        const QString item = filesFolder + QLatin1Char('/') + candidate;
        const QByteArray info = QFile::encodeName(infoFolder + QLatin1Char('/') + candidate +
                                                  QStringLiteral(".trashinfo"));
        if (fileops::exists(item)) {
            continue;
        }
        // The information first, whole and on the disk: it reserves the name, and a file
        // manager that finds the item later always finds how to put it back.
        const int written = writeNewFileDurably(info, information);
        if (written == EEXIST) {
            continue;
        }
        if (written != 0) {
            return fail(errnoText(written));
        }
        syncFolder(infoFolder);
        QString moveError;
        if (fileops::moveItem(absolute, item, &moveError)) {
            if (inTrash) {
                *inTrash = item;
            }
            return true;
        }
        ::unlink(info.constData());
        if (!fileops::exists(item)) {
            return fail(moveError);
        }
        // The name was taken while we wrote: try the next.
    }
    return fail(errnoText(EEXIST));
}

int removeOrphanedInformation(const QString& trashFolder, qint64 minimumAgeSeconds)
{
    const QString infoFolder = trashFolder + QStringLiteral("/info");
    const QString filesFolder = trashFolder + QStringLiteral("/files");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString& entry : QDir(infoFolder)
                                    .entryList({QStringLiteral("*.trashinfo")},
                                               QDir::Files | QDir::Hidden | QDir::System)) {
        const QString item = filesFolder + QLatin1Char('/') + entry.chopped(10);
        if (fileops::exists(item)) {
            continue;
        }
        const QString info = infoFolder + QLatin1Char('/') + entry;
        const std::optional<qint64> modified = fileops::modificationTimeMSecs(info);
        if (!modified || now - *modified / 1000 < minimumAgeSeconds) {
            continue;
        }
        removed += fileops::removeFile(info) ? 1 : 0;
    }
    return removed;
}

QString homeTrashPath()
{
    return QDir(AppPaths::dataHome()).filePath(QStringLiteral("Trash"));
}

} // namespace vantyr::Trash
