/*
 * Reads a regular file under a size limit, and creates folders and files beneath one held folder
 * descriptor. ConfinedFolder walks down from that descriptor one name at a time with mkdirat and
 * openat, refusing symbolic links, so a new file lands in the very folder the walk reached. Its
 * failures give null, false or -1, with the errno text when the caller passed a string.
 */
#include "platform/SafeFiles.h"

#include "platform/FileOperations.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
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

// Refuses names that could lead out of the current folder, such as .. or a/b, or be cut short at a
// null character.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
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
    // Checked on the open descriptor, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    // One spare byte reveals growth past the limit: with maxBytes 10 the buffer holds 11, and
    // filling it means refusal.
    bytes.resize(qsizetype(maxBytes) + 1);
    qsizetype filled = 0;
    // The size may change while it is read: never take more than the limit.
    while (filled < bytes.size()) {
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
    ::close(fd);
    if (filled > maxBytes) {
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

// Takes ownership of fd; the destructor closes it.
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

// Creates missing folders on the way and returns a descriptor the caller must close, or -1. An
// empty list gives the root itself; folders made before a failure stay.
int ConfinedFolder::enter(const QStringList& parts, QString* error)
{
    // A duplicate lets the loop close each level it leaves while m_fd stays open.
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
        // Saved before close, which may overwrite errno.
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
    // O_EXCL makes an existing name fail with EEXIST, so nothing is overwritten. The caller owns
    // the returned descriptor.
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
