/*
 * Wraps POSIX and Qt file calls so that they answer true or false, with the reason written to
 * `error` only where the caller passed a place for it. moveItem tries a rename first and uses
 * copyFile and a removal when the destination is on another file system. copyFile and the plain
 * rename both ask exists() beforehand, so neither replaces what is already there.
 */
#include "platform/FileOperations.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr::fileops {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool moveItem(const QString& from, const QString& to, QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // renameat2(RENAME_NOREPLACE) refuses an existing destination without a window between the
    // check and the rename; file systems without it get the plain check-then-rename.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Kept at once, because later calls may overwrite errno.
    int code = errno;
    // EINVAL means that the file system doesn't support the flag, ENOSYS that the kernel lacks the
    // call.
    if (code == EINVAL || code == ENOSYS) {
        if (exists(to)) {
            code = EEXIST;
        } else if (::rename(src.constData(), dst.constData()) == 0) {
            return true;
        } else {
            code = errno;
        }
    }
    if (code == EXDEV) {
        // Another file system: copy then remove, as a file manager would.
        QString copyError;
        // Folders are not copied, so moving one to another file system fails with the text for
        // EXDEV.
        if (QFileInfo(from).isFile() && copyFile(from, to, &copyError)) {
            if (QFile::remove(from)) {
                return true;
            }
            // The source could not be removed, so the copy is taken back rather than leaving the
            // file in both places.
            QFile::remove(to);
        }
    }
    if (error) {
        *error = errnoText(code);
    }
    return false;
}

bool copyFile(const QString& from, const QString& to, QString* error)
{
    // Also catches a dangling link at the destination, which a check that follows links would
    // miss.
    if (exists(to)) {
        if (error) {
            *error = errnoText(EEXIST);
        }
        return false;
    }
    QFile source(from);
    if (!source.copy(to)) {
        if (error) {
            *error = source.errorString();
        }
        return false;
    }
    return true;
}

bool removeFile(const QString& path, QString* error)
{
    // Removes a symbolic link itself and leaves its target alone; a folder makes it fail.
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    if (error) {
        *error = errnoText(errno);
    }
    return false;
}

bool setModificationDate(const QString& path, const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Tells the kernel to leave the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ms / 1000);
    times[1].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // The bytes go to a temporary file that takes the name only at commit(), so each early return
    // below leaves the old content in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error) {
            *error = file.errorString();
        }
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

// Two calls within one second give the same text, so a caller that needs unique names must add
// something.
QString localTimestamp(const QDateTime& when)
{
    return QLocale::c().toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

} // namespace vantyr::fileops
