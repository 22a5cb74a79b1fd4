#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

namespace vantyr {

class InotifyWorker;

// Watches folder trees for changes with inotify: one watch per folder, new subfolders watched as
// they appear (with whatever was already created in them reported), removed ones dropped. All
// inotify work (adding watches, walking trees, reading events) runs in order on the watcher's own
// thread, so a tree of thousands of folders never blocks the caller. Changes are collected for a
// short moment and then handed, per watched tree, to the thread this object lives on.
//
// The mount table is watched too: a volume that is unmounted under a watched tree, or mounted in
// it, changes the tree, even while files on it are still open and inotify says nothing.
//
// When the system's watch limit is reached the watcher logs it once per tree and goes on with the
// watches it has: folders beyond the limit are not seen until watches are freed.
class InotifyWatcher : public QObject {
    Q_OBJECT
public:
    // How long changes are collected before they are handed on.
    static constexpr int kLatencyMs = 200;

    explicit InotifyWatcher(QObject* parent = nullptr);
    ~InotifyWatcher() override;
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Starts watching the tree under `rootPath` (an absolute folder path). Returns at once; a
    // folder that cannot be watched is logged. Does nothing when the tree is already watched.
    void addRoot(const QString& rootPath);
    // Stops watching the tree under `rootPath`; no change of it is delivered after this returns.
    void removeRoot(const QString& rootPath);
    bool hasRoot(const QString& rootPath) const;
    QStringList roots() const;

    // Ends the watcher's thread at a quit: every watch goes, nothing more is delivered and later
    // requests do nothing. Waits at most `wait` for the thread; false when it is still inside a
    // call on a folder that does not answer (a tree on a mount that stopped answering), which
    // nothing can end: then the process must leave without destroying this watcher.
    bool stop(std::chrono::milliseconds wait);

    // Blocks until every request made so far has been carried out by the watcher's thread.
    void waitForPendingWork();
    // Number of folders that currently hold a watch.
    int watchCount() const { return m_watchCount.load(); }
    // Makes adding a watch fail as at the system limit once `limit` folders are watched
    // (a negative value removes the cap).
    void setWatchLimitForTesting(int limit);
    // Runs `work` on the watcher's thread after the requests made so far (a test can hold the
    // thread up, to make events pile up in the kernel).
    void runOnWatcherThreadForTesting(std::function<void()> work);

    // The cleaned absolute form of a folder path, as the watcher keys its trees.
    static QString normalizedPath(const QString& path);

Q_SIGNALS:
    // The paths under `rootPath` that changed (created, deleted, renamed from or to, written), each
    // once per batch, in the order first seen. `rootPath` itself is listed when the watched folder
    // itself went away or when events were lost and the whole tree must be considered changed.
    void changed(const QString& rootPath, const QStringList& paths);
    // The volume that held the watched folder at `rootPath` was unmounted (`missing`), so that
    // the path now leads into the volume below, or a volume is mounted there again. Comes
    // before the `changed` that lists the folder.
    void volumeChanged(const QString& rootPath, bool missing);

private:
    friend class InotifyWorker;
    void deliver(const QString& rootPath, quint64 generation, const QStringList& paths);
    void deliverVolume(const QString& rootPath, quint64 generation, bool missing);

    QThread m_thread;
    InotifyWorker* m_worker = nullptr;
    // Trees being watched, each with the generation of its latest start, so that a batch read
    // before a stop (or before a stop and a new start) is not delivered.
    QHash<QString, quint64> m_generations;
    quint64 m_nextGeneration = 0;
    std::atomic<int> m_watchCount{0};
    bool m_stopped = false;
};

} // namespace vantyr
