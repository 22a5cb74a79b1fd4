#pragma once

#include <QString>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

// Running part of a test in a forked child, for what must not touch the test process itself: a
// private mount namespace, a lowered resource limit, dropped privileges. And a limit on the size
// of the files this process writes, lifted again when the test is done with it.
namespace vantyr::testing {

// Runs `body` in a child process and returns what it returned: empty for success, else a
// description of what went wrong. A child that dies instead gives a description of how.
QString runInChild(const std::function<QString()>& body);

// In a child run as root: drops the capabilities that let root read and write any file, so that
// permission bits apply as they do to a user. True when permissions now apply.
bool dropFileAccessPrivileges();

// In a child: gives the child its own mount namespace and mounts a tmpfs of `bytes` at `folder`.
// False (and nothing changed outside the child) where mounting is not allowed.
bool mountSmallTmpfs(const QString& folder, qint64 bytes);

// Mounts a tmpfs of `bytes` at `folder`, in the mounts this process already has (its own, in a
// fresh process started withPrivateMounts). False where mounting is not allowed.
bool mountTmpfs(const QString& folder, qint64 bytes);

// While it lives (or until lift()), no file this process writes grows past `bytes`: a write
// beyond fails as it does on a full disk, with the signal that would end the process ignored.
// The limit and the signal's handling go back as they were, also when an assertion ends the test.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(qint64 bytes);
    ~ScopedFileSizeLimit() { lift(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // Whether the limit holds (the system may refuse it).
    bool isSet() const { return m_set; }
    void lift();

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_set = false;
    bool m_lifted = false;
};

// The whole of a test run again in a new process of the test program, started the way `kind`
// says: for tests whose every thread must run so (the library's background work included),
// which a fork of the test process cannot give.
enum class FreshProcess {
    // As root, without the capabilities that let root read and write any file.
    withoutFileAccessPrivileges,
    // In a mount namespace of its own, whose mounts go with it.
    withPrivateMounts,
};
struct FreshProcessOutcome {
    // True in the new process: the test's body runs there.
    bool runHere = false;
    // In the test that started it: the new process skipped the test, or could not be started
    // the way asked (and why).
    bool skipped = false;
    QString reason;
};
// In the test that starts it, a new process that failed the test fails it here too, with its
// output. Use it through VANTYR_RUN_IN_FRESH_PROCESS.
FreshProcessOutcome runInFreshProcess(FreshProcess kind);

} // namespace vantyr::testing

// At the top of a test: runs the test's body in a fresh process (see FreshProcess) and only
// there; the test that started it passes, fails or skips as that process did.
#define VANTYR_RUN_IN_FRESH_PROCESS(kind)                                                          \
    do {                                                                                           \
        const vantyr::testing::FreshProcessOutcome freshOutcome =                                  \
            vantyr::testing::runInFreshProcess(kind);                                              \
        if (freshOutcome.skipped) {                                                                \
            GTEST_SKIP() << freshOutcome.reason.toStdString();                                     \
        }                                                                                          \
        if (!freshOutcome.runHere) {                                                               \
            return;                                                                                \
        }                                                                                          \
    } while (false)
