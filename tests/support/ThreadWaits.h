#pragma once

#include <QStringList>

namespace vantyr::testing {

// What the threads of this process other than the calling one are waiting for, read from
// /proc/self/task/*/syscall: a test can see, without waiting for it, that a thread will wake by
// itself. A resting program has no such thread (beside the main thread, whose event loop
// the test runs): every thread waits for something to be asked of it.

// Whether every other thread is blocked in a system call (none runs or is about to).
bool everyOtherThreadAsleep();
// The other threads blocked in a wait that ends by itself after a while (a futex or poll with a
// timeout, a sleep, or one of these resumed after a signal), each as "NAME (TID): CALL".
QStringList threadsDueToWake();

} // namespace vantyr::testing
