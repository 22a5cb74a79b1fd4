#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace vantyr {

class InotifyWatcher;

// Watches the library's source folders, each with everything below it, and reports their changes
// on the main thread to one folder-change callback. Changes are collected on the watcher's own
// thread for a moment and handed on together; whoever receives them decides when to rescan.
class FileWatcherService {
public:
    // `folderURL` is the watched folder as it was given to startWatching; `changedURLs` are the
    // files and folders below it that were created, deleted, renamed (old and new name) or
    // rewritten, each once. The folder itself is listed when it went away or when changes were
    // lost, meaning anything in it may have changed.
    using FolderChangeHandler =
        std::function<void(const QUrl& folderURL, const QList<QUrl>& changedURLs)>;

    static FileWatcherService& shared();
    // Replaces the shared service by a fresh one (no folders, no callback).
    static void resetSharedForTesting();
    // Ends the shared service at a quit: every watch goes and no change is delivered any more.
    // Waits at most `wait` for the watcher's thread; false when that is still inside a call on a
    // folder that does not answer (a source on a mount that stopped answering), which nothing
    // can end: the service is then left as it is, and the process must leave without tearing it
    // down (std::_Exit). A later shared() makes a fresh service.
    static bool shutDownShared(std::chrono::milliseconds wait);

    ~FileWatcherService();
    FileWatcherService(const FileWatcherService&) = delete;
    FileWatcherService& operator=(const FileWatcherService&) = delete;

    // Starts watching a folder and everything below it. Does nothing when the folder is already
    // watched; a folder that cannot be watched is only logged. Returns at once: the folders are
    // set up on the watcher's thread.
    void startWatching(const QUrl& folderURL);
    // Stops watching a folder at once: none of its changes reaches the callback afterwards. Does
    // nothing when the folder is not watched.
    void stopWatching(const QUrl& folderURL);
    bool isWatching(const QUrl& folderURL) const;
    // Whether the volume that held a watched folder has been unmounted since the folder was
    // watched, so that its path (if it is still there) leads into the volume it was mounted on:
    // the folder's own files are not there.
    bool isOnMissingVolume(const QUrl& folderURL) const;
    QList<QUrl> watchedFolders() const;

    // Sets the one folder-change callback, replacing any earlier one: each library model sets it
    // when it starts watching, so the one set last receives the changes. The callback is dropped
    // when `owner` is destroyed.
    void setOnFolderChanged(QObject* owner, FolderChangeHandler handler);

    // Blocks until the watcher's thread has carried out every start and stop made so far.
    void waitForPendingWorkForTesting();
    // Called with every batch just before the folder-change callback gets it, so that a test
    // knows when a change has reached the callback's owner. Empty to stop.
    void setDeliveryObserverForTesting(FolderChangeHandler observer);
    void setWatchLimitForTesting(int limit);

private:
    FileWatcherService();
    static void createSharedInstance();
    void deliver(const QString& rootPath, const QStringList& paths);

    std::unique_ptr<InotifyWatcher> m_watcher;
    QMap<QString, QUrl> m_folders;  // watched folder path -> URL as given
    QSet<QString> m_missingVolumes; // watched folder paths whose volume went away
    FolderChangeHandler m_handler;
    FolderChangeHandler m_deliveryObserver;
    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
};

} // namespace vantyr
