#include "system/FileOperations.h"

#include "basics/BackgroundTasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUtf8StringView>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantyr::fileops {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString setAsideCopyPath(const QString& path)
{
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    return path + QStringLiteral(".corrupted-") + suffix;
}

QString errorText(int errorNumber)
{
    return errnoText(errorNumber);
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

ItemStatus itemStatus(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return {true, S_ISLNK(st.st_mode), qint64(st.st_size)};
}

bool existsFollowingLinks(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

QString resolvedPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer)) {
        return QFile::decodeName(buffer);
    }
    return QDir::cleanPath(path);
}

QStringList folderFileNames(const QString& folder)
{
    QStringList names;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Only a link's target, or an entry the folder does not type, says what it is.
            struct stat st;
            isFile = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile) {
            names.append(QFile::decodeName(entry->d_name));
        }
    }
    ::closedir(dir);
    return names;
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
    int code = errno;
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
        if (QFileInfo(from).isFile() && copyFile(from, to, &copyError)) {
            if (QFile::remove(from)) {
                return true;
            }
            QFile::remove(to);
        }
    }
    if (error) {
        *error = errnoText(code);
    }
    return false;
}

namespace {

// Writes all of `bytes` at `offset`, across short writes and interruptions; the errno of a
// failure, else 0.
int writeFully(int fd, const char* bytes, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += n;
        size -= size_t(n);
        offset += n;
    }
    return 0;
}

// Copies the bytes of `in` (a regular file of `size` bytes) into the empty file `out`. Only the
// stretches that hold data are read and written: a hole stays a hole, so a sparse file takes no
// more room as a copy than as the original. The errno of a failure, else 0.
int copyContents(int in, int out, off_t size)
{
    // The kernel copies a stretch itself where it can (without the bytes passing through here,
    // or by sharing the blocks where the file system allows); else it goes through a buffer.
    bool inKernel = true;
    std::vector<char> buffer;
    off_t position = 0;
    while (position < size) {
        off_t dataStart = ::lseek(in, position, SEEK_DATA);
        if (dataStart < 0) {
            if (errno == ENXIO) {
                break; // only a hole is left
            }
            if (errno != EINVAL && errno != EOPNOTSUPP) {
                return errno;
            }
            dataStart = position; // the file system cannot tell: copy everything
        }
        off_t dataEnd = ::lseek(in, dataStart, SEEK_HOLE);
        if (dataEnd < 0 || dataEnd > size) {
            dataEnd = size;
        }
        for (off_t at = dataStart; at < dataEnd && inKernel;) {
            off_t from = at;
            off_t to = at;
            const ssize_t n = ::copy_file_range(in, &from, out, &to, size_t(dataEnd - at), 0);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Not between these two files (other file systems, an older kernel, a file
                // system that cannot): the rest goes through the buffer.
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                    errno == ETXTBSY) {
                    inKernel = false;
                    break;
                }
                return errno;
            }
            if (n == 0) {
                // The file shrank while it was copied, or a file system copies nothing this
                // way: the buffer below tells the two apart.
                inKernel = false;
                break;
            }
            at += n;
            dataStart = at;
        }
        if (buffer.empty() && !inKernel) {
            buffer.resize(size_t(1) << 20);
        }
        for (off_t at = dataStart; at < dataEnd && !inKernel;) {
            const size_t want = size_t(std::min<off_t>(off_t(buffer.size()), dataEnd - at));
            const ssize_t n = ::pread(in, buffer.data(), want, at);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (n == 0) {
                return EIO; // the file shrank while it was copied
            }
            if (const int failure = writeFully(out, buffer.data(), size_t(n), at)) {
                return failure;
            }
            at += n;
        }
        position = dataEnd;
    }
    // The size of the original, holes at the end included.
    if (::ftruncate(out, size) != 0) {
        return errno;
    }
    return 0;
}

// Gives the unnamed file `fd` the name `to`; fails with EEXIST when the name is taken.
int linkUnnamedFile(int fd, const QByteArray& to)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    // Without /proc; this form needs a privilege most users lack.
    return ::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace

bool copyFile(const QString& from, const QString& to, QString* error, int* errorNumber)
{
    const auto fail = [&](int code, const QString& text = QString()) {
        if (error) {
            *error = text.isEmpty() ? errnoText(code) : text;
        }
        if (errorNumber) {
            *errorNumber = code;
        }
        return false;
    };
    if (exists(to)) {
        return fail(EEXIST);
    }
    // Opening never waits: a named pipe or a device would block here, or never end.
    const int in =
        ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        return fail(errno);
    }
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const int code = errno;
        ::close(in);
        return fail(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        return fail(EINVAL, QStringLiteral("not a regular file"));
    }

    // The copy is written as a file without a name (or, where the file system has no such
    // files, under a hidden temporary name) and named only once it is whole, so that no reader
    // ever meets a half-written file and a killed copy leaves nothing. Its permissions are the
    // user's default for a new file, never the source's: a world-writable font stays one's own.
    const QByteArray target = QFile::encodeName(to);
    const QByteArray folder = QFile::encodeName(QFileInfo(to).absolutePath());
    QByteArray temporary;
    int out = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        temporary = folder + "/." + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + ".part";
        out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(code);
    }
    int code = copyContents(in, out, info.st_size);
    ::close(in);
    if (code == 0) {
        if (temporary.isEmpty()) {
            code = linkUnnamedFile(out, target);
        } else if (::link(temporary.constData(), target.constData()) != 0) {
            code = errno;
        }
    }
    if (::close(out) != 0 && code == 0) {
        code = errno;
        ::unlink(target.constData());
    }
    if (!temporary.isEmpty()) {
        ::unlink(temporary.constData());
    }
    return code == 0 ? true : fail(code);
}

namespace {

std::mutex& durabilityObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QStringList&)>& durabilityObserver()
{
    static std::function<void(const QStringList&)> observer;
    return observer;
}

// Flushes what was written to the item at `path` (a file's data, a folder's names); 0 or the errno.
int flushItem(const QByteArray& path, bool folder)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                                                (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return errno;
    }
    const int code = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 ? 0 : errno;
    ::close(fd);
    return code;
}

} // namespace

bool makeDurable(const QStringList& paths, QString* error)
{
    std::vector<QByteArray> files;
    files.reserve(size_t(paths.size()));
    QSet<QByteArray> folders;
    for (const QString& path : paths) {
        files.push_back(QFile::encodeName(path));
        folders.insert(QFile::encodeName(QFileInfo(path).absolutePath()));
    }
    // Each flush waits for the device: side by side the waits overlap, and the file system
    // commits them together.
    std::vector<int> codes(files.size(), 0);
    tasks::parallelFor(qsizetype(files.size()), 16, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            codes[size_t(i)] = flushItem(files[size_t(i)], false);
        }
    });
    for (const QByteArray& folder : std::as_const(folders)) {
        codes.push_back(flushItem(folder, true));
    }
    const auto failed =
        std::find_if(codes.begin(), codes.end(), [](int code) { return code != 0; });
    if (failed != codes.end() && error) {
        *error = errnoText(*failed);
    }
    {
        std::lock_guard lock(durabilityObserverMutex());
        if (durabilityObserver()) {
            durabilityObserver()(paths);
        }
    }
    return failed == codes.end();
}

void setDurabilityObserverForTesting(std::function<void(const QStringList& paths)> observer)
{
    std::lock_guard lock(durabilityObserverMutex());
    durabilityObserver() = std::move(observer);
}

bool removeFile(const QString& path, QString* error)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    if (error) {
        *error = errnoText(errno);
    }
    return false;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return true;
    }
    if (error) {
        *error = errnoText(errno);
    }
    return false;
}

FileStamp stampOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return stampOf(info);
}

FileStamp stampOf(const struct stat& info)
{
    return {true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

bool makeFolders(const QString& path, QString* error, int* errorNumber)
{
    auto fail = [&](int code) {
        if (error) {
            *error = errnoText(code);
        }
        if (errorNumber) {
            *errorNumber = code;
        }
        return false;
    };
    const QString target = QDir::cleanPath(path);
    QStringList missing;
    struct stat info;
    for (QString folder = target;
         ::stat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOENT;) {
        missing.prepend(folder);
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            break;
        }
        folder.truncate(slash);
    }
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST) {
            return fail(errno);
        }
    }
    if (::stat(QFile::encodeName(target).constData(), &info) != 0) {
        return fail(errno);
    }
    return S_ISDIR(info.st_mode) || fail(ENOTDIR);
}

std::optional<qint64> modificationTimeMSecs(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return modificationTimeMSecs(info);
}

qint64 modificationTimeMSecs(const struct stat& info)
{
    return qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec) / 1000000;
}

bool setModificationDate(const QString& path, const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ms / 1000);
    times[1].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    // A link's own date: what it leads to is never touched (a set-aside link to a device).
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error, int* errorNumber,
                     FileStamp* stamp)
{
    // QSaveFile is not used: it reports a commit as done when its last flush failed on a full
    // disk, which left empty data files behind. Every step here is checked instead.
    // A data file that is a link (into a synced folder, say) stays a link: its target is what
    // gets replaced, as long as that is a regular file or nothing yet. A link to a device, a FIFO
    // or a folder is replaced itself: the rename would otherwise put the new file in place of
    // whatever node it leads to, a device of the system's included.
    QString resolved = path;
    for (int depth = 0; depth < 16 && QFileInfo(resolved).isSymLink(); ++depth) {
        resolved = QFileInfo(resolved).symLinkTarget();
    }
    struct stat reached {};
    const bool reachesSomething = ::stat(QFile::encodeName(resolved).constData(), &reached) == 0;
    const bool reachesNothing = !reachesSomething && errno == ENOENT;
    const bool reachesFile = reachesSomething && S_ISREG(reached.st_mode);
    if (resolved != path && !reachesFile && !reachesNothing) {
        resolved = path;
    } else if (resolved == path && reachesSomething && !reachesFile) {
        // Never in place of a FIFO, a device or a folder that stands under the name itself.
        if (error) {
            *error = QStringLiteral("not a regular file");
        }
        if (errorNumber) {
            *errorNumber = S_ISDIR(reached.st_mode) ? EISDIR : EINVAL;
        }
        return false;
    }
    const QByteArray target = QFile::encodeName(resolved);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
    // Short and hidden, so that it fits beside a file with the longest name the folder allows.
    QByteArray temporary;
    int code = 0;
    auto fail = [&](int failure) {
        if (error) {
            *error = errnoText(failure);
        }
        if (errorNumber) {
            *errorNumber = failure;
        }
        return false;
    };

    // The temporary file is locked from its making until it stands under the name (or is gone):
    // a later start's clean-up removes only temporary files that no write holds, in this process
    // or another, as a killed write leaves them. One that the clean-up took between its making
    // and its lock is no longer in the folder: the write makes another.
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + '/' + atomicWritePrefix + "XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            return fail(errno);
        }
        struct stat made {};
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &made) == 0 && made.st_nlink == 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        return fail(EAGAIN);
    }
    // Holds the lock past the close of `fd` that the write checks, up to the rename. The file is
    // looked at again through it once it stands under the name: a look by name could meet a file
    // someone else put there since.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // The new file keeps the mode of the one it replaces; a new one gets the usual 0666 less
    // the umask, as any other file the user makes. Either way its owner may read and write it:
    // a file kept at mode 000 would be written again and never read back.
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode | S_IRUSR | S_IWUSR);

    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
    }
    struct stat info {};
    if (code == 0 && ::fstat(fd, &info) != 0) {
        code = errno;
    } else if (code == 0 && info.st_size != off_t(bytes.size())) {
        code = EIO;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    if (code == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.constData());
        if (held >= 0) {
            ::close(held);
        }
        return fail(code);
    }
    if (stamp) {
        *stamp = stampOf(info);
        struct stat renamed {};
        if (held >= 0 && ::fstat(held, &renamed) == 0) {
            // The rename moves the change time (ext4 and tmpfs do); anything else that moved
            // was another program writing the file in the meantime, and the stamp from before
            // the rename tells the next look that it changed.
            FileStamp expected = *stamp;
            expected.changedNanoseconds = stampOf(renamed).changedNanoseconds;
            if (stampOf(renamed) == expected) {
                *stamp = expected;
            }
        }
    }
    if (held >= 0) {
        ::close(held);
    }
    // The rename itself lives in the folder: flush it too, so that a crash right after a save
    // cannot bring the old file back. A folder that cannot be opened or flushed changes nothing
    // about the content, which is already safe.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool removeAbandonedSave(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A write that runs holds the lock until its file stands under its name; one that was killed
    // holds none. Where locks are not to be had, nothing is removed.
    bool removed = false;
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode) && ::lstat(name.constData(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        // Still locked here: a write that made this file and waits for its lock finds it gone and
        // makes another.
        removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

qsizetype removeAbandonedSaves(const QString& folder)
{
    qsizetype removed = 0;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        return 0;
    }
    const qsizetype prefixLength = qsizetype(std::strlen(atomicWritePrefix));
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, atomicWritePrefix, size_t(prefixLength)) != 0) {
            continue;
        }
        if (removeAbandonedSave(folder + QLatin1Char('/') + QFile::decodeName(entry->d_name))) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

bool isOutOfSpace(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

bool mayRead(const QByteArray& path, const struct stat& info)
{
    bool allowed = false;
    if (info.st_uid == ::geteuid()) {
        allowed = info.st_mode & S_IRUSR;
    } else if ((info.st_mode & (S_IRGRP | S_IROTH)) == (S_IRGRP | S_IROTH)) {
        allowed = true; // readable for the group and for everyone else: no need to know which
    } else {
        bool inGroup = info.st_gid == ::getegid();
        if (!inGroup) {
            gid_t groups[256];
            const int count = std::max(::getgroups(int(std::size(groups)), groups), 0);
            inGroup = std::find(groups, groups + count, info.st_gid) != groups + count;
        }
        allowed = info.st_mode & (inGroup ? S_IRGRP : S_IROTH);
    }
    return allowed || ::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) == 0;
}

bool isPermissionDenied(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
}

QString localTimestamp(const QDateTime& when)
{
    return QLocale::c().toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

} // namespace vantyr::fileops
