/*
 * Reads environment variables and lets tests replace them without changing the process's real
 * environment. The readers ask overrideOf first and fall back to Qt's environment functions when
 * it finds nothing. The setters change one shared table under a mutex, then publish whether it
 * holds anything, which tells readers if they need the lock.
 */
#include "basics/Environment.h"

#include <QFile>
#include <QMutex>
#include <atomic>

namespace vantyr::Environment {

namespace {

QMutex& mutex()
{
    static QMutex value;
    return value;
}

Overrides& overrides()
{
    static Overrides value;
    return value;
}

// Whether any override is set: the program itself never sets one, and its reads then go to the
// process's environment without a lock (Motion::reduceMotion is asked on every frame of a scroll).
std::atomic<bool> g_overridden{false};

// The override of `name`, when a test gave one.
std::optional<std::optional<QByteArray>> overrideOf(const char* name)
{
    if (!g_overridden.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    QMutexLocker lock(&mutex());
    const auto it = overrides().constFind(QByteArray(name));
    if (it == overrides().constEnd()) {
        return std::nullopt;
    }
    // The outer optional says that an override exists, the inner one whether it has a value: an
    // empty inner one makes the variable read as unset, whatever the real environment holds.
    return *it;
}

// Call with the mutex held and after changing the table, so that the flag matches it.
void publish()
{
    g_overridden.store(!overrides().isEmpty(), std::memory_order_release);
}

} // namespace

QByteArray bytes(const char* name)
{
    if (const auto given = overrideOf(name)) {
        return given->value_or(QByteArray());
    }
    return qgetenv(name);
}

QString variable(const char* name)
{
    if (const auto given = overrideOf(name)) {
        return QFile::decodeName(given->value_or(QByteArray()));
    }
    return qEnvironmentVariable(name);
}

bool isEmpty(const char* name)
{
    if (const auto given = overrideOf(name)) {
        return !*given || (*given)->isEmpty();
    }
    return qEnvironmentVariableIsEmpty(name);
}

int intValue(const char* name, bool* ok)
{
    if (const auto given = overrideOf(name)) {
        bool isNumber = false;
        // Base 0 goes by the prefix: "0x10" gives 16 and "010" gives 8.
        const int value = given->value_or(QByteArray()).toInt(&isNumber, 0);
        if (ok) {
            *ok = isNumber;
        }
        return isNumber ? value : 0;
    }
    return qEnvironmentVariableIntValue(name, ok);
}

void setForTesting(const char* name, std::optional<QByteArray> value)
{
    QMutexLocker lock(&mutex());
    overrides().insert(QByteArray(name), std::move(value));
    publish();
}

Overrides overridesForTesting()
{
    QMutexLocker lock(&mutex());
    return overrides();
}

void setOverridesForTesting(const Overrides& value)
{
    QMutexLocker lock(&mutex());
    overrides() = value;
    publish();
}

void resetForTesting(const char* name)
{
    QMutexLocker lock(&mutex());
    overrides().remove(QByteArray(name));
    publish();
}

void resetForTesting()
{
    // No lock is taken here: the setter locks the mutex itself, and as it is not recursive,
    // holding it already would deadlock.
    setOverridesForTesting({});
}

} // namespace vantyr::Environment
