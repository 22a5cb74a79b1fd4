#include "support/ChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantyr::testing {

QString runInChild(const std::function<QString()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return QStringLiteral("pipe failed");
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return QStringLiteral("fork failed");
    }
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray report = body().toUtf8();
        qsizetype written = 0;
        while (written < report.size()) {
            const ssize_t n =
                ::write(channel[1], report.constData() + written, size_t(report.size() - written));
            if (n <= 0) {
                break;
            }
            written += n;
        }
        ::close(channel[1]);
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        report.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return QStringLiteral("the child process ended abnormally (status %1)").arg(status);
    }
    return QString::fromUtf8(report);
}

bool dropFileAccessPrivileges()
{
    if (::geteuid() != 0) {
        return true;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // access() measures root by its permitted set, so both go.
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool mountSmallTmpfs(const QString& folder, qint64 bytes)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Mounts made from here on stay inside this child.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                   options.constData()) == 0;
}

} // namespace vantyr::testing
