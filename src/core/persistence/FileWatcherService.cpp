/*
 * Keeps one shared watcher and passes its change batches to a single callback. A folder's
 * normalized path is the key throughout: startWatching files the URL under it and hands it to the
 * watcher, whose signals carry a root path for deliver to look up. The maps and the callback have
 * no lock, so calls belong on the thread that the signals are delivered on. The shared instance is
 * made on first use and can be taken down and made again.
 */
#include "persistence/FileWatcherService.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/InotifyWatcher.h"

#include <QCoreApplication>
#include <QThread>

namespace vantyr {

namespace {

std::unique_ptr<FileWatcherService>& sharedInstance()
{
    static std::unique_ptr<FileWatcherService> instance;
    return instance;
}

void releaseSharedInstance()
{
    sharedInstance().reset();
}

} // namespace

void FileWatcherService::createSharedInstance()
{
    // The watcher's thread must end while the application object still exists.
    static bool releaseRegistered = false;
    // Registered once however often the instance is replaced; a call made before the application
    // exists leaves the flag false, so a later call can still register.
    if (!releaseRegistered && QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(releaseSharedInstance);
        releaseRegistered = true;
    }
    // The constructor is private, which rules out std::make_unique here.
    sharedInstance().reset(new FileWatcherService());
}

FileWatcherService& FileWatcherService::shared()
{
    if (!sharedInstance()) {
        createSharedInstance();
    }
    return *sharedInstance();
}

void FileWatcherService::resetSharedForTesting()
{
    // Emptied first, since reset(new ...) builds the new service before it destroys the old one.
    sharedInstance().reset();
    createSharedInstance();
}

bool FileWatcherService::shutDownShared(std::chrono::milliseconds wait)
{
    std::unique_ptr<FileWatcherService>& instance = sharedInstance();
    if (!instance) {
        return true;
    }
    if (!instance->m_watcher->stop(wait)) {
        VLOG_ERROR(Logger::fileWatcher(),
                   "The folder watcher still waits on a folder that does not answer");
        return false;
    }
    instance.reset();
    return true;
}

FileWatcherService::FileWatcherService()
    : m_watcher(std::make_unique<InotifyWatcher>())
{
    // Changes are delivered on the thread the watcher lives on, which must be the main thread
    // even when the service is first used elsewhere.
    if (QCoreApplication::instance() != nullptr &&
        m_watcher->thread() != QCoreApplication::instance()->thread()) {
        m_watcher->moveToThread(QCoreApplication::instance()->thread());
    }
    // With the watcher as context object, both lambdas run on the thread it lives on, and their
    // connections end when it is destroyed.
    QObject::connect(
        m_watcher.get(), &InotifyWatcher::changed, m_watcher.get(),
        [this](const QString& rootPath, const QStringList& paths) { deliver(rootPath, paths); });
    QObject::connect(m_watcher.get(), &InotifyWatcher::volumeChanged, m_watcher.get(),
                     [this](const QString& rootPath, bool missing) {
                         if (missing) {
                             m_missingVolumes.insert(rootPath);
                         } else {
                             m_missingVolumes.remove(rootPath);
                         }
                     });
}

FileWatcherService::~FileWatcherService() = default;

void FileWatcherService::startWatching(const QUrl& folderURL)
{
    const QString path = InotifyWatcher::normalizedPath(FileURL::path(folderURL));
    if (!folderURL.isLocalFile() || path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        VLOG_ERROR(Logger::fileWatcher(), "Cannot watch %s: not a local folder",
                   qPrintable(FileURL::absoluteString(folderURL)));
        return;
    }
    // Paths that normalize alike count as one folder; the URL given first stays.
    if (m_folders.contains(path)) {
        return;
    }
    m_folders.insert(path, folderURL);
    m_watcher->addRoot(path);
}

void FileWatcherService::stopWatching(const QUrl& folderURL)
{
    const QString path = InotifyWatcher::normalizedPath(FileURL::path(folderURL));
    // Removing the entry also silences batches already on their way, since deliver drops any path
    // it cannot find here.
    if (m_folders.remove(path) == 0) {
        return;
    }
    m_missingVolumes.remove(path);
    m_watcher->removeRoot(path);
}

bool FileWatcherService::isWatching(const QUrl& folderURL) const
{
    return m_folders.contains(InotifyWatcher::normalizedPath(FileURL::path(folderURL)));
}

bool FileWatcherService::isOnMissingVolume(const QUrl& folderURL) const
{
    return m_missingVolumes.contains(InotifyWatcher::normalizedPath(FileURL::path(folderURL)));
}

QList<QUrl> FileWatcherService::watchedFolders() const
{
    return m_folders.values();
}

void FileWatcherService::setOnFolderChanged(QObject* owner, FolderChangeHandler handler)
{
    m_handler = std::move(handler);
    m_owner = owner;
    // m_owner reads null both when no owner was given and when the owner was destroyed; this flag
    // tells the two apart, so a callback set without an owner is kept.
    m_hasOwner = owner != nullptr;
}

void FileWatcherService::waitForPendingWorkForTesting()
{
    m_watcher->waitForPendingWork();
}

void FileWatcherService::setDeliveryObserverForTesting(FolderChangeHandler observer)
{
    m_deliveryObserver = std::move(observer);
}

void FileWatcherService::setWatchLimitForTesting(int limit)
{
    m_watcher->setWatchLimitForTesting(limit);
}

void FileWatcherService::deliver(const QString& rootPath, const QStringList& paths)
{
    const auto folder = m_folders.constFind(rootPath);
    if (folder == m_folders.cend()) {
        return;
    }
    if (m_hasOwner && m_owner.isNull()) {
        // The window that owned the callback is gone; its callback must not run any more.
        m_handler = nullptr;
        m_hasOwner = false;
    }
    // Without a callback the batch is dropped, and the observer does not see it either.
    if (!m_handler) {
        return;
    }
    QList<QUrl> changed;
    changed.reserve(paths.size());
    for (const QString& path : paths) {
        changed.append(FileURL::fromPath(path));
    }
    // A copy, so that the callback may replace itself while it runs.
    const FolderChangeHandler handler = m_handler;
    // Copied as well, because the observer or the callback may call stopWatching, which would
    // erase the map entry that the iterator points to.
    const QUrl folderURL = *folder;
    if (m_deliveryObserver) {
        m_deliveryObserver(folderURL, changed);
    }
    handler(folderURL, changed);
}

} // namespace vantyr
