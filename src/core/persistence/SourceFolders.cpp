// Source folders in folders.json: the start-up load that never mounts a volume, the save that
// keeps unavailable folders, and the retry of folders whose volume was away. The bookkeeping of
// folder access is SourceFolderAccess.
#include "persistence/PersistenceService.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/MainThread.h"
#include "system/Bookmarks.h"
#include "system/FileOperations.h"
#include "system/FolderLooks.h"

#include <QFileInfo>
#include <QObject>
#include <QPromise>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantyr {

namespace {

// What the file system says of one stored folder, asked on a worker.
struct FolderLook {
    // The bookmark's resolution, when the record has a bookmark.
    std::optional<Result<Bookmarks::Resolution>> resolved;
    // Whether the resolved folder can be listed.
    bool accessible = false;
    // Whether the stored path is a folder; asked wherever the load may fall back to it.
    bool pathIsFolder = false;
};

FolderLook lookAt(const SavedFolder& record)
{
    FolderLooks::beforeLook(record.path);
    FolderLook look;
    if (record.bookmarkData) {
        look.resolved = Bookmarks::resolve(*record.bookmarkData, Bookmarks::Mounting::never);
        if (*look.resolved) {
            look.accessible = Bookmarks::startAccess((*look.resolved)->url);
            if (look.accessible) {
                return look;
            }
        }
    }
    look.pathIsFolder = QFileInfo(record.path).isDir();
    return look;
}

// The looks of a load, answered by their workers.
struct FolderLooksOfLoad {
    std::mutex mutex;
    std::condition_variable answered;
    QList<std::optional<FolderLook>> answers;
    qsizetype waiting = 0;
};

std::optional<QUrl> existingFolder(const QString& path, bool isFolder)
{
    if (isFolder) {
        return FileURL::fromFolderPath(path);
    }
    VLOG_ERROR(Logger::persistence(), "Folder not found: %s", qUtf8Printable(path));
    return std::nullopt;
}

} // namespace

PersistenceService::LoadedFolders PersistenceService::loadFolders()
{
    stopAllSecurityScopedAccess();
    deferredMountFolders.clear();
    foldersNotAnswering.clear();

    LoadedFolders result;
    const std::optional<QList<SavedFolder>> records =
        loadJSONSavedFolders(dataFileURL(foldersFile));
    if (!records) {
        return result;
    }
    QSet<QUrl> taken;
    auto accept = [&](const QUrl& url, const SavedFolder& record) {
        if (taken.contains(url)) {
            VLOG_INFO(Logger::persistence(), "Skipping duplicate folder record: %s",
                      qUtf8Printable(record.path));
            return false;
        }
        taken.insert(url);
        result.folders.append(url);
        if (record.displayName) {
            result.displayNames.insert(url, *record.displayName);
        }
        if (record.isPaused) {
            result.paused.insert(url);
        }
        if (record.lastSyncedAt) {
            result.lastSyncedAt.insert(url, *record.lastSyncedAt);
        }
        return true;
    };

    // Each folder is looked at on a worker of the scanning pool, which a quit does not wait for
    // long: a look at a folder on a mount that stopped answering never comes back.
    auto looks = std::make_shared<FolderLooksOfLoad>();
    looks->answers.resize(records->size());
    looks->waiting = records->size();
    QList<QFuture<bool>> lookings;
    lookings.reserve(records->size());
    for (qsizetype i = 0; i < records->size(); ++i) {
        lookings.append(tasks::run(tasks::Priority::scanning, [looks, i, record = records->at(i)] {
            const FolderLook look = lookAt(record);
            {
                const std::lock_guard lock(looks->mutex);
                looks->answers[i] = look;
                --looks->waiting;
            }
            looks->answered.notify_all();
            return look.accessible || look.pathIsFolder;
        }));
    }
    QList<std::optional<FolderLook>> answers;
    {
        std::unique_lock lock(looks->mutex);
        looks->answered.wait_for(lock, FolderLooks::answerWait,
                                 [&looks] { return looks->waiting == 0; });
        answers = looks->answers;
    }

    for (qsizetype i = 0; i < records->size(); ++i) {
        const SavedFolder& record = records->at(i);
        if (!answers[i]) {
            // Taken as its record names it, bookmark and all, until it answers.
            const QUrl url = FileURL::fromFolderPath(record.path);
            VLOG_ERROR(Logger::persistence(), "Source folder does not answer: %s",
                       qUtf8Printable(record.path));
            if (accept(url, record)) {
                foldersNotAnswering.insert(url);
                result.notAnswering.append({url, lookings[i]});
            }
            continue;
        }
        const FolderLook& look = *answers[i];
        if (!look.resolved) {
            if (const std::optional<QUrl> url = existingFolder(record.path, look.pathIsFolder)) {
                accept(*url, record);
            }
            continue;
        }
        const Result<Bookmarks::Resolution>& resolved = *look.resolved;
        if (!resolved) {
            VLOG_ERROR(Logger::persistence(), "Failed to resolve bookmark: %s",
                       qUtf8Printable(resolved.error().message));
            if (const std::optional<QUrl> url = existingFolder(record.path, look.pathIsFolder)) {
                accept(*url, record);
            } else {
                // Most likely on a volume that is not mounted now: kept for the retry.
                deferredMountFolders.append(record);
            }
            continue;
        }
        const QUrl url = resolved->url;
        if (taken.contains(url)) {
            VLOG_INFO(Logger::persistence(), "Skipping duplicate folder record: %s",
                      qUtf8Printable(record.path));
            continue;
        }
        if (look.accessible && !activeSecurityScopedURLs.contains(url)) {
            activeSecurityScopedURLs.insert(url);
            VLOG_DEBUG(Logger::persistence(), "Restored access via bookmark: %s",
                       qUtf8Printable(FileURL::lastPathComponent(url)));
            accept(url, record);
            if (resolved->isStale) {
                // The next save makes a fresh bookmark: the cache was emptied above.
                VLOG_ERROR(Logger::persistence(), "Bookmark is stale for: %s",
                           qUtf8Printable(FileURL::lastPathComponent(url)));
            }
            if (resolved->isStale || FileURL::path(url) != record.path) {
                result.changedOnDisk = true;
            }
            continue;
        }
        VLOG_ERROR(Logger::persistence(), "Failed to start security-scoped access: %s",
                   qUtf8Printable(FileURL::lastPathComponent(url)));
        if (const std::optional<QUrl> fallback = existingFolder(record.path, look.pathIsFolder)) {
            accept(*fallback, record);
        }
    }
    VLOG_INFO(Logger::persistence(), "Loaded %ld of %ld folders", long(result.folders.size()),
              long(records->size()));
    return result;
}

void PersistenceService::saveFolders(const QList<QUrl>& folders,
                                     const QHash<QUrl, QString>& displayNames,
                                     const QSet<QUrl>& paused,
                                     const QHash<QUrl, Date>& lastSyncedAt,
                                     bool preserveUnavailable)
{
    const QUrl fileURL = dataFileURL(foldersFile);
    const QList<SavedFolder> stored = loadJSONSavedFolders(fileURL).value_or(QList<SavedFolder>());
    QHash<QString, QByteArray> storedBookmarks;
    for (const SavedFolder& s : stored) {
        if (s.bookmarkData && !storedBookmarks.contains(s.path)) {
            storedBookmarks.insert(s.path, *s.bookmarkData);
        }
    }

    QList<SavedFolder> records;
    QSet<QString> savedPaths;
    for (const QUrl& url : folders) {
        SavedFolder record;
        record.path = FileURL::path(url);
        record.bookmarkData = makeBookmark(url);
        if (!record.bookmarkData && storedBookmarks.contains(record.path)) {
            record.bookmarkData = storedBookmarks.value(record.path);
        }
        if (displayNames.contains(url)) {
            record.displayName = displayNames.value(url);
        }
        record.isPaused = paused.contains(url);
        if (lastSyncedAt.contains(url)) {
            record.lastSyncedAt = lastSyncedAt.value(url);
        }
        savedPaths.insert(record.path);
        records.append(record);
    }

    if (preserveUnavailable) {
        // Read again: the first read may have set a damaged file aside, and then there is
        // nothing to merge.
        const std::optional<QList<SavedFolder>> again = loadJSONSavedFolders(fileURL);
        for (const SavedFolder& s : again.value_or(QList<SavedFolder>())) {
            if (savedPaths.contains(s.path) || intentionallyRemovedPaths.contains(s.path) ||
                fileops::exists(s.path)) {
                continue;
            }
            if (s.bookmarkData) {
                const Result<Bookmarks::Resolution> resolved =
                    Bookmarks::resolve(*s.bookmarkData, Bookmarks::Mounting::never);
                if (resolved) {
                    const QString movedTo = FileURL::path(resolved->url);
                    if (savedPaths.contains(movedTo)) {
                        VLOG_INFO(Logger::persistence(), "Dropping stale moved-folder record: %s",
                                  qUtf8Printable(s.path));
                        continue;
                    }
                    if (intentionallyRemovedPaths.contains(movedTo)) {
                        VLOG_INFO(Logger::persistence(),
                                  "Dropping tombstoned moved-folder record: %s",
                                  qUtf8Printable(s.path));
                        continue;
                    }
                }
            }
            records.append(s);
            VLOG_INFO(Logger::persistence(), "Preserving unavailable source in folders.json: %s",
                      qUtf8Printable(s.path));
        }
    }

    saveJSONSavedFolders(records, fileURL);
    VLOG_DEBUG(Logger::persistence(), "Saved %ld folders with bookmarks", long(records.size()));
}

QFuture<QList<std::pair<QUrl, SavedFolder>>> PersistenceService::retryDeferredMounts()
{
    using Found = QList<std::pair<QUrl, SavedFolder>>;
    const QList<SavedFolder> taken = takeDeferredMountFolders();
    QList<std::pair<qsizetype, QByteArray>> bookmarks;
    for (qsizetype i = 0; i < taken.size(); ++i) {
        if (taken[i].bookmarkData) {
            bookmarks.append({i, *taken[i].bookmarkData});
        }
    }
    if (bookmarks.isEmpty()) {
        return QtFuture::makeReadyFuture(Found());
    }
    // Only the resolution, which may wait for a volume to mount, leaves the main thread; the
    // bookkeeping comes back to it. Handed back by a watcher rather than a continuation: Qt 6.4
    // runs a continuation twice when it is attached just as its future finishes. It only looks
    // at folders, on the scanning pool: a volume that never answers holds up no quit.
    QFuture<QList<std::pair<qsizetype, QUrl>>> resolution =
        tasks::run(tasks::Priority::scanning, [bookmarks] {
            QList<std::pair<qsizetype, QUrl>> resolved;
            for (const auto& [index, data] : bookmarks) {
                const Result<Bookmarks::Resolution> r =
                    Bookmarks::resolve(data, Bookmarks::Mounting::allowed);
                if (r) {
                    resolved.append({index, r->url});
                }
            }
            return resolved;
        });
    // Dropped unfinished if the service goes first, which cancels the future.
    auto promise = std::make_shared<QPromise<Found>>();
    QFuture<Found> result = promise->future();
    promise->start();
    whenFinished(m_mainThreadContext.get(), resolution,
                 [this, taken, promise](const QList<std::pair<qsizetype, QUrl>>& resolved) {
                     Found found;
                     for (const auto& [index, url] : resolved) {
                         if (!startSecurityScopedAccess(url)) {
                             continue;
                         }
                         found.append({url, taken[index]});
                         VLOG_INFO(Logger::persistence(), "Deferred mount succeeded: %s",
                                   qUtf8Printable(FileURL::lastPathComponent(url)));
                     }
                     promise->addResult(found);
                     promise->finish();
                 });
    return result;
}

} // namespace vantyr
