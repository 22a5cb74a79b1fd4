#include "system/SafeFiles.h"

#include "system/FileOperations.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr::safefiles {

namespace {

void setError(QString* error, int code)
{
    if (error) {
        *error = fileops::errorText(code);
    }
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Reads the open regular file `fd` whole, never more than `maxBytes` (the size may change while
// it is read), and closes it; `after`, when given, receives what the file was once read. Room is
// made for what the file holds now and grows only when it grows, so that a large limit costs
// nothing for a small file.
std::optional<QByteArray> readBounded(int fd, qint64 maxBytes, struct stat* after = nullptr)
{
    struct stat info;
    const qint64 expected = ::fstat(fd, &info) == 0 ? qint64(info.st_size) : 0;
    QByteArray bytes;
    // One byte more than the size tells that the file grew; one more than the limit, that it
    // grew past it.
    bytes.resize(qsizetype(std::min(expected, maxBytes) + 1));
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                break;
            }
            bytes.resize(qsizetype(std::min<qint64>(qint64(filled) * 2, maxBytes + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    if (after && ::fstat(fd, after) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    if (filled > maxBytes) {
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    return QStringLiteral("something else");
}

// Whether the regular file `info` describes may be read as one of the program's own; `file`
// says why not.
bool fitsOwnFile(const struct stat& info, qint64 maxBytes, OwnFile* file)
{
    if (!S_ISREG(info.st_mode)) {
        *file = {OwnFile::State::damaged,
                 QStringLiteral("not a regular file but %1").arg(kindOf(info.st_mode))};
        return false;
    }
    if (info.st_size > maxBytes) {
        *file = {OwnFile::State::damaged,
                 QStringLiteral("%1 bytes, more than such a file holds").arg(info.st_size)};
        return false;
    }
    return true;
}

// Anything but a name that leads nowhere or a file this user may not read is damage, also a
// folder on the way that is no folder (ENOTDIR: a file or a link to one where a folder was): the
// file cannot be known to be missing, so what it held must not be written over.
OwnFile failedOwnFile(int code)
{
    if (code == ENOENT) {
        return {OwnFile::State::missing, fileops::errorText(code)};
    }
    return {fileops::isPermissionDenied(code) ? OwnFile::State::unreadable
                                              : OwnFile::State::damaged,
            fileops::errorText(code)};
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    return readBounded(fd, maxBytes);
}

int openRegularFile(const QString& path, qint64 maxBytes, OwnFile* file, struct ::stat* status)
{
    OwnFile verdict;
    OwnFile& out = file ? *file : verdict;
    // A name that holds a NUL names no file: opened, it would be another one, cut short there.
    if (path.contains(QChar(0))) {
        out = failedOwnFile(ENOENT);
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    // What the name leads to is looked at before anything is opened: a device is never opened
    // at all, whatever opening it would do.
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        out = failedOwnFile(errno);
        return -1;
    }
    if (!fitsOwnFile(info, maxBytes, &out)) {
        return -1;
    }
    // Non-blocking, and looked at again once open: what was checked may have been swapped for a
    // FIFO in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out = failedOwnFile(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        out = failedOwnFile(errno);
        ::close(fd);
        return -1;
    }
    if (!fitsOwnFile(info, maxBytes, &out)) {
        ::close(fd);
        return -1;
    }
    out = {OwnFile::State::fine, QString()};
    if (status) {
        *status = info;
    }
    return fd;
}

int openOwnFile(const QString& path, qint64 maxBytes, OwnFile* file)
{
    return openRegularFile(path, maxBytes, file);
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 maxBytes, OwnFile* file)
{
    OwnFile verdict;
    OwnFile& out = file ? *file : verdict;
    const int fd = openOwnFile(path, maxBytes, &out);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readBounded(fd, maxBytes);
    if (!bytes) {
        out = {OwnFile::State::damaged, QStringLiteral("it could not be read whole")};
    }
    return bytes;
}

std::optional<QByteArray> readUserFile(const QString& path, qint64 maxBytes)
{
    const int fd = openRegularFile(path, maxBytes);
    if (fd < 0) {
        return std::nullopt;
    }
    return readBounded(fd, maxBytes);
}

namespace {
// The snapshots still held, by path: the lookup of a file costs a lock and a hash, and entries
// whose snapshot is gone are swept out as the table grows.
struct SnapshotIndex {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<const FileSnapshot>> snapshots;
    qsizetype sweepAt = 64;
};

SnapshotIndex& snapshotIndex()
{
    // Never destroyed: a preview's worker left behind at a quit may still ask for a file.
    static SnapshotIndex* index = new SnapshotIndex();
    return *index;
}
} // namespace

std::shared_ptr<const FileSnapshot> FileSnapshot::of(const QString& path, qint64 maxBytes,
                                                     OwnFile* file)
{
    OwnFile verdict;
    OwnFile& out = file ? *file : verdict;
    struct stat before;
    const int fd = openRegularFile(path, maxBytes, &out, &before);
    if (fd < 0) {
        return nullptr;
    }
    const fileops::FileStamp stamp = fileops::stampOf(before);
    SnapshotIndex& index = snapshotIndex();
    {
        std::lock_guard lock(index.mutex);
        if (std::shared_ptr<const FileSnapshot> held = index.snapshots.value(path).lock();
            held && held->m_stamp == stamp && held->m_bytes.size() <= maxBytes) {
            ::close(fd);
            return held;
        }
    }
    struct stat after;
    std::optional<QByteArray> bytes = readBounded(fd, maxBytes, &after);
    if (!bytes) {
        out = {OwnFile::State::damaged, QStringLiteral("it could not be read whole")};
        return nullptr;
    }
    if (qint64(bytes->size()) != qint64(before.st_size) || fileops::stampOf(after) != stamp) {
        out = {OwnFile::State::damaged, QStringLiteral("it changed while it was read")};
        return nullptr;
    }
    std::shared_ptr<const FileSnapshot> snapshot(new FileSnapshot(std::move(*bytes), stamp));
    std::lock_guard lock(index.mutex);
    std::weak_ptr<const FileSnapshot>& slot = index.snapshots[path];
    // Another thread may have read the same file meanwhile: its bytes are kept, once.
    if (std::shared_ptr<const FileSnapshot> held = slot.lock(); held && held->m_stamp == stamp) {
        return held;
    }
    slot = snapshot;
    if (index.snapshots.size() >= index.sweepAt) {
        index.snapshots.removeIf([](const auto& entry) { return entry.value().expired(); });
        index.sweepAt = std::max<qsizetype>(64, 2 * index.snapshots.size());
    }
    return snapshot;
}

std::optional<QString> setAsideOwnFile(const QString& path, QString* error)
{
    const QString copyPath = fileops::setAsideCopyPath(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat own;
    struct stat reached;
    const bool linkToFile = ::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode) &&
                            ::stat(name.constData(), &reached) == 0 && S_ISREG(reached.st_mode);
    const bool done = linkToFile ? fileops::copyFile(path, copyPath, error)
                                 : fileops::moveItem(path, copyPath, error);
    if (!done) {
        return std::nullopt;
    }
    return copyPath;
}

ConfinedFolder::ConfinedFolder(int fd)
    : m_fd(fd)
{}

ConfinedFolder::~ConfinedFolder()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::unique_ptr<ConfinedFolder> ConfinedFolder::open(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return nullptr;
    }
    return std::unique_ptr<ConfinedFolder>(new ConfinedFolder(fd));
}

void ConfinedFolder::fail(int code, QString* error)
{
    m_lastError = code;
    setError(error, code);
}

int ConfinedFolder::enter(const QStringList& parts, QString* error)
{
    int current = ::dup(m_fd);
    if (current < 0) {
        fail(errno, error);
        return -1;
    }
    for (const QString& part : parts) {
        if (!isPlainName(part)) {
            ::close(current);
            fail(EINVAL, error);
            return -1;
        }
        const QByteArray name = QFile::encodeName(part);
        if (::mkdirat(current, name.constData(), 0755) != 0 && errno != EEXIST) {
            const int code = errno;
            ::close(current);
            fail(code, error);
            return -1;
        }
        // A link standing where a folder should be is refused here, not followed.
        const int next =
            ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int code = errno;
        ::close(current);
        if (next < 0) {
            fail(code, error);
            return -1;
        }
        current = next;
    }
    return current;
}

bool ConfinedFolder::makeFolders(const QStringList& parts, QString* error)
{
    const int fd = enter(parts, error);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int ConfinedFolder::createFile(const QStringList& folderParts, const QString& name, QString* error)
{
    if (!isPlainName(name)) {
        fail(EINVAL, error);
        return -1;
    }
    const int folder = enter(folderParts, error);
    if (folder < 0) {
        return -1;
    }
    const int fd = ::openat(folder, QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int code = errno;
    ::close(folder);
    if (fd < 0) {
        fail(code, error);
    }
    return fd;
}

} // namespace vantyr::safefiles
