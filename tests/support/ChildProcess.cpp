/*
 * Gives tests a process whose privileges, mounts or file size limit differ from the normal ones.
 * There are two routes: a plain fork that runs a function and sends its text back through a pipe,
 * and a new run of the test program filtered to the current test. The privilege and mount helpers
 * change the calling process for good, so they belong in a child, whereas the file size limit can
 * be lifted again. The second route sets itself up between fork and exec, and tells its parent
 * through an exit code when that fails.
 */
#include "support/ChildProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantyr::testing {

// The body works on a copy of the parent's memory, so only the returned text comes back; anything
// else it changes is lost with the child.
QString runInChild(const std::function<QString()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return QStringLiteral("pipe failed");
    }
    // Text still buffered at the fork would be copied into the child and printed twice, since the
    // child flushes as well.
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
        // _exit() runs no exit handlers or static destructors, which belong to the parent, and
        // flushes no stdio either, hence the flush by hand.
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    // Read to the end before waiting: a child whose report overfills the pipe blocks in write()
    // until someone reads, so waiting first would hang both.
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
    // Version 3 splits the capabilities over two 32-bit words, hence two data elements; pid 0
    // means the caller.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // access() measures root by its permitted set, so both go.
        data[capability / 32].effective &= ~(1u << (capability % 32));
        // CAP_FOWNER is 3, for example: word 3 / 32 = 0, bit 3 % 32 = 3.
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
    return mountTmpfs(folder, bytes);
}

bool mountTmpfs(const QString& folder, qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                   options.constData()) == 0;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(qint64 bytes)
{
    // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
    // process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    // Only the soft limit is lowered. A lowered hard limit could not be raised again without
    // privileges.
    const rlimit limit{rlim_t(bytes), m_previous.rlim_max};
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

void ScopedFileSizeLimit::lift()
{
    if (m_lifted) {
        return;
    }
    m_lifted = true;
    if (m_set) {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
    }
    std::signal(SIGXFSZ, m_previousHandler);
}

namespace {

const char* const kFreshProcessVariable = "VANTYR_TEST_FRESH_PROCESS";
// What the new process ends with when it could not be set up as asked.
constexpr int kCannotSetUp = 77;

} // namespace

// The caller runs the test body itself when runHere is set, and otherwise only passes on a skip; a
// failure is already recorded here.
FreshProcessOutcome runInFreshProcess(FreshProcess kind)
{
    FreshProcessOutcome outcome;
    // Already the new process: without this check it would start another of itself without end.
    if (qEnvironmentVariableIsSet(kFreshProcessVariable)) {
        outcome.runHere = true;
        return outcome;
    }
    if (kind == FreshProcess::withoutFileAccessPrivileges && ::geteuid() != 0) {
        outcome.runHere = true; // permissions apply to this user as they are
        return outcome;
    }
    // Null outside a running test, so this must be called from a test's body or fixture.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFreshProcessVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the new process between fork and exec, where only system calls are safe.
    process.setChildProcessModifier([kind] {
        if (kind == FreshProcess::withoutFileAccessPrivileges) {
            // Root's program gets every capability of the bounding set at exec: these leave it.
            for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
                if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                    ::_exit(kCannotSetUp);
                }
            }
        } else if (::unshare(CLONE_NEWNS) != 0 ||
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(kCannotSetUp);
        }
    });
    process.start();
    const bool finished = process.waitForStarted(-1) && process.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(process.readAll());
    if (finished && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == kCannotSetUp) {
        outcome.skipped = true;
        outcome.reason = kind == FreshProcess::withoutFileAccessPrivileges
                             ? QStringLiteral("root's file access privileges cannot be dropped")
                             : QStringLiteral("this machine allows no mount namespace of our own");
        return outcome;
    }
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "The test failed in its own process:\n" << output.toStdString();
        return outcome;
    }
    // A skipped test also exits with 0, so only its printed output tells it from a passed one.
    if (output.contains(QLatin1String("[  SKIPPED ]"))) {
        outcome.skipped = true;
        outcome.reason = QStringLiteral("skipped in its own process:\n") + output;
    }
    return outcome;
}

} // namespace vantyr::testing
