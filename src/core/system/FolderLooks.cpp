/*
 * Answers whether a path leads to a folder with a blocking stat, run after a replaceable hook that
 * all threads share behind one mutex.
 */
#include "system/FolderLooks.h"

#include <QFile>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace vantyr::FolderLooks {

namespace {

std::mutex hookMutex;
std::function<void(const QString&)>& hook()
{
    static std::function<void(const QString&)> function;
    return function;
}

} // namespace

bool isFolder(const QString& path)
{
    beforeLook(path);
    struct ::stat status {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

void beforeLook(const QString& path)
{
    std::function<void(const QString&)> run;
    {
        // The hook is copied under the lock and run after its release, so one that blocks holds up
        // neither other looks nor setBeforeLookForTesting.
        const std::lock_guard lock(hookMutex);
        run = hook();
    }
    if (run) {
        run(path);
    }
}

void setBeforeLookForTesting(std::function<void(const QString& path)> function)
{
    const std::lock_guard lock(hookMutex);
    hook() = std::move(function);
}

} // namespace vantyr::FolderLooks
