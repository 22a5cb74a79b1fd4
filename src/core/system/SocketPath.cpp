#include "system/SocketPath.h"

#include "system/FileOperations.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantyr::socketpath {

namespace {

// Whether what stands at `path` (described by `st`) is plainly the program's to move aside: it
// is this user's, and so is the folder it lies in, which nobody else may write to.
bool oursToSetAside(const QString& path, const struct stat& st, QString* why)
{
    if (st.st_uid != ::getuid()) {
        *why = QStringLiteral("it belongs to user %1").arg(st.st_uid);
        return false;
    }
    struct stat folder;
    const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::lstat(parent.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != ::getuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("its folder is not this user's alone");
        return false;
    }
    return true;
}

} // namespace

bool answers(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Never waits: callers hold the runtime folder's lock, and a blocking connect to a server
    // whose queue is full (a process that stopped, or stopped accepting) waits until it accepts,
    // which may be never, and every later start would wait for the lock behind it. A full queue
    // still has a process listening on it: it answers, and its socket stays.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return false;
    }
    const bool answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN;
    ::close(probe);
    return answered;
}

Result<QString> makeRoom(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0) {
        return QString();
    }
    if (S_ISSOCK(st.st_mode)) {
        if (answers(encoded)) {
            return Error{EADDRINUSE, QStringLiteral("Another process serves %1").arg(path)};
        }
        // Nobody answers: the socket of a run that is gone.
        ::unlink(encoded.constData());
        return QString();
    }
    // A file, a folder or a link in the socket's place: moved aside whole, as it is, as a damaged
    // data file is.
    QString why;
    if (!oursToSetAside(path, st, &why)) {
        return Error{EEXIST, QStringLiteral("Not a socket, left alone as %1: %2").arg(why, path)};
    }
    const QString copy = fileops::setAsideCopyPath(path);
    if (!fileops::moveItem(path, copy, &why)) {
        return Error{
            EEXIST,
            QStringLiteral("Not a socket, and it could not be set aside (%1): %2").arg(why, path)};
    }
    return copy;
}

} // namespace vantyr::socketpath
