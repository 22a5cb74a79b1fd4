#include "support/ThreadWaits.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantyr::testing {

namespace {

struct ThreadWait {
    QString name;
    QString tid;
    // The system call it is blocked in and its arguments, as the kernel gives them: "running"
    // (or "-1 ..." outside a system call) when it is not blocked.
    QList<QByteArray> call;
};

QList<ThreadWait> otherThreads()
{
    const QString self = QString::number(::syscall(SYS_gettid));
    QList<ThreadWait> threads;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == self) {
            continue;
        }
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        QFile syscall(tasks + QLatin1Char('/') + tid + QStringLiteral("/syscall"));
        // A thread that ended since the listing has nothing to say.
        if (!comm.open(QIODevice::ReadOnly) || !syscall.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray call = syscall.readAll().trimmed();
        if (call.isEmpty()) {
            continue;
        }
        threads.append({QString::fromUtf8(comm.readAll().trimmed()), tid, call.split(' ')});
    }
    return threads;
}

bool asleep(const ThreadWait& thread)
{
    bool number = false;
    return thread.call.size() >= 7 && thread.call[0].toInt(&number) >= 0 && number;
}

// Argument `index` (0 to 5) of the call, as the register holds it.
quint64 argument(const ThreadWait& thread, int index)
{
    return thread.call[index + 1].toULongLong(nullptr, 16);
}

// Whether the wait ends by itself: the calls a thread sleeps in, and where each takes its timeout.
bool endsByItself(const ThreadWait& thread)
{
    constexpr int futexWait = 0;
    constexpr int futexWaitBitset = 9;
    constexpr int futexCommand = 0x7f; // without the private and realtime clock flags
    const auto asInt = [&](int index) { return static_cast<qint32>(argument(thread, index)); };
    switch (thread.call[0].toInt()) {
    case SYS_futex: {
        const int command = asInt(1) & futexCommand;
        return (command == futexWait || command == futexWaitBitset) && argument(thread, 3) != 0;
    }
    case SYS_poll:
        return asInt(2) >= 0;
    case SYS_ppoll:
        return argument(thread, 2) != 0;
    case SYS_epoll_wait:
    case SYS_epoll_pwait:
        return asInt(3) >= 0;
    case SYS_select:
    case SYS_pselect6:
        return argument(thread, 4) != 0;
    case SYS_nanosleep:
    case SYS_clock_nanosleep:
    // A wait with a timeout that a signal interrupted goes on here (a wait without one is made
    // again as it was).
    case SYS_restart_syscall:
        return true;
    default:
        return false;
    }
}

} // namespace

bool everyOtherThreadAsleep()
{
    const QList<ThreadWait> threads = otherThreads();
    return std::all_of(threads.begin(), threads.end(), asleep);
}

QStringList threadsDueToWake()
{
    QStringList due;
    for (const ThreadWait& thread : otherThreads()) {
        if (asleep(thread) && endsByItself(thread)) {
            due << QStringLiteral("%1 (%2): %3")
                       .arg(thread.name, thread.tid,
                            QString::fromLatin1(thread.call.mid(0, 7).join(' ')));
        }
    }
    return due;
}

} // namespace vantyr::testing
