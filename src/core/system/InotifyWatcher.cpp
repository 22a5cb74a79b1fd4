#include "system/InotifyWatcher.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/Bookmarks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantyr {

namespace {

// Content changes are seen when a writer closes the file, not on every write, so copying a large
// font file gives one event rather than thousands. Attribute changes (xattrs, times) are left out:
// they do not change what a font file holds.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                IN_DONT_FOLLOW | IN_EXCL_UNLINK;

long systemWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool ok = false;
    const long limit = file.readAll().trimmed().toLong(&ok);
    return ok ? limit : -1;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString childPath(const QString& dir, const QString& name)
{
    return dir == QLatin1String("/") ? dir + name : dir + QLatin1Char('/') + name;
}

bool isDirectoryEntry(const QString& path, unsigned char type)
{
    if (type == DT_DIR) {
        return true;
    }
    if (type != DT_UNKNOWN) {
        return false;
    }
    // Some file systems do not fill in the entry type. Symbolic links are not followed, so that a
    // link back up the tree cannot make the walk endless.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One line of /proc/self/mountinfo: the mount's id and where it is mounted.
struct Mount {
    int id = -1;
    QString point;
};

// The mounts of this process's mount namespace, in the table's order (a mount stacked on
// another comes after it); read from the start of the open table, which also tells the kernel
// that this change has been seen.
QList<Mount> readMounts(int fd)
{
    QList<Mount> mounts;
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        return mounts;
    }
    QByteArray table;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        table.append(buffer, n);
    }
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) {
            continue;
        }
        bool ok = false;
        const int id = fields[0].toInt(&ok);
        if (ok) {
            mounts.append({id, Bookmarks::unescapeMountPath(fields[4])});
        }
    }
    return mounts;
}

// The mount that holds `path`: the deepest mount point on its way, the topmost of a stack.
Mount holdingMount(const QList<Mount>& mounts, const QString& path)
{
    Mount holding;
    for (const Mount& mount : mounts) {
        if (FileURL::isPath(path, mount.point) &&
            (holding.id < 0 || mount.point.size() >= holding.point.size())) {
            holding = mount;
        }
    }
    return holding;
}

QString canonicalPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), resolved) == nullptr) {
        return path;
    }
    return QFile::decodeName(resolved);
}

} // namespace

// Lives on the watcher's thread; every member is touched only there.
class InotifyWorker : public QObject {
public:
    explicit InotifyWorker(InotifyWatcher* owner)
        : m_owner(owner)
    {}

    void start();
    void shutdown();
    void addRoot(const QString& root, quint64 generation);
    void removeRoot(const QString& root);
    void setWatchLimit(int limit) { m_watchLimit = limit; }

private:
    struct Root {
        quint64 generation = 0;
        bool limitReported = false;
        // The folder with every link resolved, and the mount that held it when last looked at.
        QString canonical;
        Mount mount;
        // The volume that held the folder went away, and the path now leads into the one below.
        bool volumeMissing = false;
    };
    struct Batch {
        QStringList paths;
        QSet<QString> seen;
    };
    // How a walk treats what it finds: a tree being set up reports nothing; a folder that appeared
    // reports everything in it; a resynchronisation reports only folders that had no watch.
    enum class Walk { setUp, appeared, resync };

    void readEvents();
    // The mount table changed: a volume that held or lay inside a watched tree came or went.
    void mountsChanged();
    void handleEvent(int wd, uint32_t mask, const QString& name);
    void resynchronize();
    // Watches `top` and every folder below it; returns the number of folders that got a watch.
    int watchTree(const QString& top, Walk walk);
    int addWatch(const QString& dir);
    void forgetWatch(int wd);
    // Drops the watches of `dir` and below; with `keepCovered`, those of folders another watched
    // tree still holds are kept.
    void unwatchTree(const QString& dir, bool keepCovered);
    // Everything at `dir` and below may differ (another volume answers for it): it is changed,
    // and watched afresh when it is a folder.
    void watchAgain(const QString& dir, Walk walk);
    void reportWatchLimit(const QString& dir);
    bool isCovered(const QString& path) const;
    void note(const QString& path);
    void flush();
    void updateCount() { m_owner->m_watchCount.store(int(m_wdToPath.size())); }

    InotifyWatcher* m_owner;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // /proc/self/mountinfo, which the kernel marks with an exceptional condition (POLLPRI) on
    // every change of the mount table.
    int m_mountsFd = -1;
    QSocketNotifier* m_mountsNotifier = nullptr;
    QList<Mount> m_mounts;
    QTimer* m_flushTimer = nullptr;
    QHash<int, QString> m_wdToPath;
    QMap<QString, int> m_pathToWd; // sorted, so a tree's folders are one range
    QMap<QString, Root> m_roots;
    QHash<QString, Batch> m_pending;
    int m_watchLimit = -1;
};

void InotifyWorker::start()
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        VLOG_ERROR(Logger::fileWatcher(), "Cannot start the folder watcher: %s",
                   qPrintable(errorText(errno)));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(InotifyWatcher::kLatencyMs);
    QObject::connect(m_flushTimer, &QTimer::timeout, this, [this] { flush(); });

    // A volume unmounted while a file on it is still open (a font being drawn, say) sends no
    // inotify event until its last file closes, and a lazy unmount may never: the mount table is
    // watched as well.
    m_mountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountsFd >= 0) {
        m_mounts = readMounts(m_mountsFd);
        m_mountsNotifier = new QSocketNotifier(m_mountsFd, QSocketNotifier::Exception, this);
        QObject::connect(m_mountsNotifier, &QSocketNotifier::activated, this,
                         [this] { mountsChanged(); });
    } else {
        VLOG_ERROR(Logger::fileWatcher(), "Cannot watch the mount table: %s",
                   qPrintable(errorText(errno)));
    }
}

void InotifyWorker::shutdown()
{
    delete m_notifier;
    m_notifier = nullptr;
    delete m_flushTimer;
    m_flushTimer = nullptr;
    delete m_mountsNotifier;
    m_mountsNotifier = nullptr;
    if (m_mountsFd >= 0) {
        ::close(m_mountsFd);
        m_mountsFd = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd); // releases every watch at once
        m_fd = -1;
    }
    m_wdToPath.clear();
    m_pathToWd.clear();
    m_roots.clear();
    m_pending.clear();
    updateCount();
}

void InotifyWorker::addRoot(const QString& root, quint64 generation)
{
    if (m_fd < 0) {
        VLOG_ERROR(Logger::fileWatcher(), "Cannot watch %s: the folder watcher is not running",
                   qPrintable(root));
        return;
    }
    const QString canonical = canonicalPath(root);
    m_roots.insert(root, Root{generation, false, canonical, holdingMount(m_mounts, canonical)});
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(root).constData(), &st) == 0;
    if (!exists || !S_ISDIR(st.st_mode)) {
        const int error = exists ? ENOTDIR : errno;
        VLOG_ERROR(Logger::fileWatcher(), "Cannot watch %s: %s", qPrintable(root),
                   qPrintable(errorText(error)));
        return;
    }
    const int folders = watchTree(root, Walk::setUp);
    if (folders > 0) {
        VLOG_INFO(Logger::fileWatcher(), "Watching %s (%ld folders)", qPrintable(root),
                  long(folders));
    }
}

void InotifyWorker::removeRoot(const QString& root)
{
    if (m_roots.remove(root) == 0) {
        return;
    }
    m_pending.remove(root);
    unwatchTree(root, true);
    VLOG_INFO(Logger::fileWatcher(), "Stopped watching %s", qPrintable(root));
}

int InotifyWorker::addWatch(const QString& dir)
{
    if (m_watchLimit >= 0 && m_wdToPath.size() >= m_watchLimit) {
        errno = ENOSPC;
        return -1;
    }
    errno = 0;
    return ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), kWatchMask);
}

int InotifyWorker::watchTree(const QString& top, Walk walk)
{
    int added = 0;
    // Folders still to visit, each with whether its entries are reported.
    std::vector<std::pair<QString, bool>> stack;
    stack.emplace_back(top, walk == Walk::appeared);
    while (!stack.empty()) {
        auto [dir, reportEntries] = std::move(stack.back());
        stack.pop_back();

        const int wd = addWatch(dir);
        if (wd < 0) {
            const int error = errno;
            if (error == ENOSPC) {
                reportWatchLimit(dir);
                break; // later folders would fail the same way
            }
            if (error != ENOENT && error != ENOTDIR) { // gone again before we got to it
                VLOG_ERROR(Logger::fileWatcher(), "Cannot watch folder %s: %s", qPrintable(dir),
                           qPrintable(errorText(error)));
            }
            continue;
        }
        const auto known = m_wdToPath.constFind(wd);
        if (known != m_wdToPath.cend()) {
            // The same folder reached under a second name (a bind mount, possibly of a folder
            // above): walking it again could go on forever.
            if (*known != dir) {
                continue;
            }
        } else {
            m_wdToPath.insert(wd, dir);
            m_pathToWd.insert(dir, wd);
            ++added;
            if (walk == Walk::resync && dir != top) {
                note(dir); // appeared while events were lost
                reportEntries = true;
            }
        }

        // The watch is in place before the listing, so an entry made meanwhile is either listed
        // here or reported by its own event (or both: batches drop repeats).
        DIR* handle = ::opendir(QFile::encodeName(dir).constData());
        if (handle == nullptr) {
            continue;
        }
        while (const dirent* entry = ::readdir(handle)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            const QString path = childPath(dir, QFile::decodeName(name));
            if (reportEntries) {
                note(path);
            }
            if (isDirectoryEntry(path, entry->d_type)) {
                stack.emplace_back(path, reportEntries);
            }
        }
        ::closedir(handle);
    }
    updateCount();
    return added;
}

void InotifyWorker::forgetWatch(int wd)
{
    const auto it = m_wdToPath.find(wd);
    if (it == m_wdToPath.end()) {
        return;
    }
    const auto pathIt = m_pathToWd.find(*it);
    if (pathIt != m_pathToWd.end() && *pathIt == wd) {
        m_pathToWd.erase(pathIt);
    }
    m_wdToPath.erase(it);
}

void InotifyWorker::unwatchTree(const QString& dir, bool keepCovered)
{
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    QList<int> drop;
    const auto self = m_pathToWd.constFind(dir);
    if (self != m_pathToWd.cend() && !(keepCovered && isCovered(dir))) {
        drop.append(*self);
    }
    for (auto it = m_pathToWd.lowerBound(prefix);
         it != m_pathToWd.end() && it.key().startsWith(prefix); ++it) {
        if (!(keepCovered && isCovered(it.key()))) {
            drop.append(it.value());
        }
    }
    for (const int wd : drop) {
        // Fails harmlessly for a folder that is already gone; its removal event is then ignored.
        ::inotify_rm_watch(m_fd, wd);
        forgetWatch(wd);
    }
    updateCount();
}

bool InotifyWorker::isCovered(const QString& path) const
{
    for (auto it = m_roots.cbegin(); it != m_roots.cend(); ++it) {
        if (FileURL::isPath(path, it.key())) {
            return true;
        }
    }
    return false;
}

void InotifyWorker::reportWatchLimit(const QString& dir)
{
    for (auto it = m_roots.begin(); it != m_roots.end(); ++it) {
        if (!FileURL::isPath(dir, it.key()) || it->limitReported) {
            continue;
        }
        it->limitReported = true;
        const long limit = m_watchLimit >= 0 ? long(m_watchLimit) : systemWatchLimit();
        VLOG_ERROR(Logger::fileWatcher(),
                   "Reached the system limit of folder watches (%ld in use by Vantyr, limit %ld) "
                   "while watching %s: changes in its folders from %s on are not seen. Raise "
                   "fs.inotify.max_user_watches to watch them all.",
                   long(m_wdToPath.size()), limit, qPrintable(it.key()), qPrintable(dir));
    }
}

void InotifyWorker::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR) {
                continue;
            }
            break; // EAGAIN: everything queued has been read
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            handleEvent(event->wd, event->mask, name);
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (!m_pending.isEmpty() && !m_flushTimer->isActive()) {
        m_flushTimer->start();
    }
}

void InotifyWorker::handleEvent(int wd, uint32_t mask, const QString& name)
{
    if (mask & IN_Q_OVERFLOW) {
        VLOG_ERROR(Logger::fileWatcher(),
                   "Folder change events were lost; treating every watched folder as changed");
        resynchronize();
        return;
    }
    const auto it = m_wdToPath.constFind(wd);
    if (it == m_wdToPath.cend()) {
        return; // a watch already dropped (stopped tree, moved-away folder)
    }
    const QString dir = *it;
    if (mask & IN_IGNORED) {
        forgetWatch(wd);
        updateCount();
        return;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // Other folders are handled through their parent's entry events; only a watched tree's
        // own folder has no parent here.
        if (m_roots.contains(dir)) {
            VLOG_INFO(Logger::fileWatcher(), "Watched folder %s was moved or deleted",
                      qPrintable(dir));
            note(dir);
            unwatchTree(dir, false);
        } else if (mask & IN_UNMOUNT) {
            note(dir);
        }
        return;
    }
    const QString path = childPath(dir, name);
    note(path);
    if (!(mask & IN_ISDIR)) {
        return;
    }
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        watchTree(path, Walk::appeared);
    } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        // A folder moved elsewhere keeps its watches under its old names; drop them so that its
        // later changes are not reported under paths that no longer exist. A folder moved within
        // the tree comes back through its IN_MOVED_TO.
        unwatchTree(path, false);
    }
}

void InotifyWorker::mountsChanged()
{
    const QList<Mount> before = std::exchange(m_mounts, readMounts(m_mountsFd));
    const auto listed = [](const QList<Mount>& mounts, const Mount& mount) {
        return std::any_of(mounts.cbegin(), mounts.cend(),
                           [&](const Mount& m) { return m.id == mount.id; });
    };
    // Mount points that came or went, for the volumes inside a watched tree.
    QSet<QString> changedPoints;
    for (const Mount& mount : before) {
        if (!listed(m_mounts, mount)) {
            changedPoints.insert(mount.point);
        }
    }
    for (const Mount& mount : std::as_const(m_mounts)) {
        if (!listed(before, mount)) {
            changedPoints.insert(mount.point);
        }
    }
    for (auto it = m_roots.begin(); it != m_roots.end(); ++it) {
        const QString root = it.key();
        const Mount now = holdingMount(m_mounts, it->canonical);
        if (now.id != it->mount.id) {
            // Another volume answers for the folder now: everything in it may differ. A volume
            // that went away leaves the path leading into the one it was mounted on.
            const bool missing = now.point.size() < it->mount.point.size();
            VLOG_INFO(Logger::fileWatcher(), "The volume of watched folder %s %s", qPrintable(root),
                      missing ? "was unmounted" : "changed");
            it->mount = now;
            if (missing != it->volumeMissing) {
                it->volumeMissing = missing;
                InotifyWatcher* owner = m_owner;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, root, generation = it->generation, missing] {
                        owner->deliverVolume(root, generation, missing);
                    },
                    Qt::QueuedConnection);
            }
            watchAgain(root, Walk::setUp);
            continue;
        }
        for (const QString& point : std::as_const(changedPoints)) {
            // A volume mounted or unmounted inside the tree (the canonical path is the one the
            // table names).
            if (!FileURL::isInside(point, it->canonical)) {
                continue;
            }
            watchAgain(root + point.mid(it->canonical.size()), Walk::appeared);
        }
    }
    if (!m_pending.isEmpty() && !m_flushTimer->isActive()) {
        m_flushTimer->start();
    }
}

void InotifyWorker::watchAgain(const QString& dir, Walk walk)
{
    note(dir);
    unwatchTree(dir, false);
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        watchTree(dir, walk);
    }
}

void InotifyWorker::resynchronize()
{
    // Forget folders that disappeared unseen, then pick up the ones that appeared unseen.
    QList<int> stale;
    for (auto it = m_pathToWd.cbegin(); it != m_pathToWd.cend(); ++it) {
        struct stat st {};
        if (::lstat(QFile::encodeName(it.key()).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            stale.append(it.value());
        }
    }
    for (const int wd : stale) {
        ::inotify_rm_watch(m_fd, wd);
        forgetWatch(wd);
    }
    const QStringList roots = m_roots.keys();
    for (const QString& root : roots) {
        note(root);
        watchTree(root, Walk::resync);
    }
    updateCount();
}

void InotifyWorker::note(const QString& path)
{
    for (auto it = m_roots.cbegin(); it != m_roots.cend(); ++it) {
        if (!FileURL::isPath(path, it.key())) {
            continue;
        }
        Batch& batch = m_pending[it.key()];
        if (!batch.seen.contains(path)) {
            batch.seen.insert(path);
            batch.paths.append(path);
        }
    }
}

void InotifyWorker::flush()
{
    const QHash<QString, Batch> pending = std::exchange(m_pending, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto root = m_roots.constFind(it.key());
        if (root == m_roots.cend() || it->paths.isEmpty()) {
            continue;
        }
        InotifyWatcher* owner = m_owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, rootPath = it.key(), generation = root->generation, paths = it->paths] {
                owner->deliver(rootPath, generation, paths);
            },
            Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------

InotifyWatcher::InotifyWatcher(QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("Vantyr File Watcher"));
    m_worker = new InotifyWorker(this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->start(); }, Qt::QueuedConnection);
}

InotifyWatcher::~InotifyWatcher()
{
    if (!m_stopped) {
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker] { w->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
    }
    m_thread.wait();
}

bool InotifyWatcher::stop(std::chrono::milliseconds wait)
{
    if (!m_stopped) {
        m_stopped = true;
        // Batches already on their way are dropped as those of stopped trees are.
        m_generations.clear();
        // The thread ends itself once it gets here: it may be inside a walk that never returns,
        // and nothing may wait for it then.
        QMetaObject::invokeMethod(
            m_worker,
            [w = m_worker] {
                w->shutdown();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    }
    return m_thread.wait(QDeadlineTimer(wait));
}

QString InotifyWatcher::normalizedPath(const QString& path)
{
    return QDir::cleanPath(path);
}

void InotifyWatcher::addRoot(const QString& rootPath)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString root = normalizedPath(rootPath);
    if (m_stopped || root.isEmpty() || m_generations.contains(root)) {
        return;
    }
    const quint64 generation = ++m_nextGeneration;
    m_generations.insert(root, generation);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, root, generation] { w->addRoot(root, generation); },
        Qt::QueuedConnection);
}

void InotifyWatcher::removeRoot(const QString& rootPath)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString root = normalizedPath(rootPath);
    if (m_generations.remove(root) == 0 || m_stopped) {
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, root] { w->removeRoot(root); }, Qt::QueuedConnection);
}

bool InotifyWatcher::hasRoot(const QString& rootPath) const
{
    return m_generations.contains(normalizedPath(rootPath));
}

QStringList InotifyWatcher::roots() const
{
    QStringList list = m_generations.keys();
    list.sort();
    return list;
}

void InotifyWatcher::waitForPendingWork()
{
    if (m_stopped) {
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}

void InotifyWatcher::setWatchLimitForTesting(int limit)
{
    if (m_stopped) {
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, limit] { w->setWatchLimit(limit); }, Qt::QueuedConnection);
}

void InotifyWatcher::runOnWatcherThreadForTesting(std::function<void()> work)
{
    if (m_stopped) {
        return;
    }
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
}

void InotifyWatcher::deliverVolume(const QString& rootPath, quint64 generation, bool missing)
{
    const auto it = m_generations.constFind(rootPath);
    if (it == m_generations.cend() || *it != generation) {
        return;
    }
    Q_EMIT volumeChanged(rootPath, missing);
}

void InotifyWatcher::deliver(const QString& rootPath, quint64 generation, const QStringList& paths)
{
    const auto it = m_generations.constFind(rootPath);
    if (it == m_generations.cend() || *it != generation) {
        return; // stopped (and maybe started again) since the batch was read
    }
    Q_EMIT changed(rootPath, paths);
}

} // namespace vantyr
