/*
 * Housekeeping for the data folders, done in background tasks. One task deletes set-aside
 * corrupted copies once they are older than the set lifetime, and keeps those it cannot read or
 * date. The other removes leftovers of interrupted saves from the folders the app writes to. Both
 * work out their folders on the calling thread and hand the task plain copies, so the tasks use no
 * members of the service. The returned futures let a caller wait for the end.
 */
#include "persistence/PersistenceService.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace vantyr {

namespace {

constexpr qint64 kCorruptedCopyLifetimeSeconds = 2592000; // 30 days

// Tries the dates in turn: a link's own time, then modification, metadata change and birth time.
// The result can still be invalid, which the caller has to check.
QDateTime ageReference(const QFileInfo& info)
{
    // A set-aside link counts from its own date, which the quarantine set, not from that of
    // what it leads to.
    struct stat own {};
    // QFileInfo::lastModified follows links, so lstat is needed to get the date of the link
    // itself. If lstat fails, the general dates below are used.
    if (info.isSymLink() &&
        ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &own) == 0) {
        return QDateTime::fromMSecsSinceEpoch(fileops::modificationTimeMSecs(own));
    }
    if (const QDateTime modified = info.lastModified(); modified.isValid()) {
        return modified;
    }
    if (const QDateTime changed = info.metadataChangeTime(); changed.isValid()) {
        return changed;
    }
    return info.birthTime();
}

} // namespace

QFuture<void> PersistenceService::cleanUpOldCorruptedFiles()
{
    const QString folder = FileURL::path(appFolderURL());
    return tasks::run(tasks::Priority::background, [folder] {
        const QDateTime cutoff =
            QDateTime::currentDateTime().addSecs(-kCorruptedCopyLifetimeSeconds);
        // Looks at this folder only, not at those below it. Hidden has to be asked for, or names
        // starting with a dot would be passed over.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        long removed = 0;
        for (const QFileInfo& entry : entries) {
            if (!entry.fileName().contains(QStringLiteral(".corrupted-"))) {
                continue;
            }
            if (!entry.isReadable()) {
                // Nobody can tell what an unreadable copy holds; it may be the only one.
                continue;
            }
            const QDateTime reference = ageReference(entry);
            // A copy without a valid date is kept, as its age is unknown. Otherwise a 31-day-old
            // copy is removed and a 29-day-old one stays.
            if (!reference.isValid() || reference >= cutoff) {
                continue;
            }
            QString error;
            // A failed removal is logged and the loop goes on, so one stubborn file does not keep
            // the others from being cleaned up.
            if (fileops::removeFile(entry.absoluteFilePath(), &error)) {
                ++removed;
            } else {
                VLOG_ERROR(Logger::persistence(), "Failed to remove old corrupted file %s: %s",
                           qUtf8Printable(entry.fileName()), qUtf8Printable(error));
            }
        }
        if (removed > 0) {
            VLOG_INFO(Logger::persistence(), "Cleaned up %ld old .corrupted-* file(s)", removed);
        }
    });
}

QFuture<void> PersistenceService::removeAbandonedSaves()
{
    // The preferences file is asked for its folder because it need not lie in the app folder.
    const QStringList folders{FileURL::path(appFolderURL()), FileURL::path(backupsFolderURL()),
                              QFileInfo(AppPaths::preferencesFile()).absolutePath()};
    return tasks::run(tasks::Priority::background, [folders] {
        for (const QString& folder : folders) {
            if (const qsizetype removed = fileops::removeAbandonedSaves(folder); removed > 0) {
                VLOG_INFO(Logger::persistence(),
                          "Removed %ld file(s) that a killed save left in %s", long(removed),
                          qUtf8Printable(folder));
            }
        }
    });
}

} // namespace vantyr
