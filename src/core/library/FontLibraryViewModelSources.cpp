#include "library/FontLibraryViewModel.h"

#include "library/MainThread.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileURL.h"
#include "platform/Logging.h"

#include <QFileInfo>
#include <QPointer>
#include <utility>

namespace vantyr {

namespace {

bool isExistingFolder(const QUrl& url)
{
    return QFileInfo(FileURL::path(url)).isDir();
}

} // namespace

// ---- Published state

void FontLibraryViewModel::setFolders(const QList<QUrl>& folders)
{
    setFolders(folders, FolderRead::now);
}

void FontLibraryViewModel::setFolders(const QList<QUrl>& folders, FolderRead read)
{
    const QList<QUrl> previous = std::exchange(m_sources.folders, folders);
    Q_EMIT foldersChanged();
    if (!m_isLoadingState) {
        saveSources();
    }
    if (read == FolderRead::now && SourceList::changesLibrary(previous, folders)) {
        rebuildFontCache();
    }
}

void FontLibraryViewModel::setFolderDisplayNames(const QHash<QUrl, QString>& names)
{
    m_sources.displayNames = names;
    Q_EMIT folderDisplayNamesChanged();
}

void FontLibraryViewModel::setPausedSources(const QSet<QUrl>& paused)
{
    m_sources.paused = paused;
    Q_EMIT pausedSourcesChanged();
}

void FontLibraryViewModel::setSourceLastSyncedAt(const QHash<QUrl, Date>& dates)
{
    m_sources.lastSyncedAt = dates;
    Q_EMIT sourceLastSyncedAtChanged();
}

void FontLibraryViewModel::setSidebarEditingState(const SidebarEditingState& state)
{
    m_sources.editing = state;
    Q_EMIT sidebarEditingStateChanged();
}

// ---- Start-up

void FontLibraryViewModel::loadSources()
{
    PersistenceService::LoadedFolders loaded = PersistenceService::shared().loadFolders();
    setFolderDisplayNames(loaded.displayNames);
    setPausedSources(loaded.paused);
    setSourceLastSyncedAt(loaded.lastSyncedAt);
    setFolders(loaded.folders);
    // A folder moved while the program was closed is saved at once at the place it was found,
    // with a bookmark made there; its old record goes. Left for a later change of the list, the
    // bookmark would keep pointing at the old place, where a second move could no longer be
    // traced from.
    if (loaded.changedOnDisk) {
        saveSources();
    }
}

void FontLibraryViewModel::retryDeferredMounts()
{
    whenFinished(this, PersistenceService::shared().retryDeferredMounts(),
                 [this](const QList<QPair<QUrl, PersistenceService::SavedFolder>>& recovered) {
                     if (recovered.isEmpty()) {
                         return;
                     }
                     const SourceList merged = m_sources.withRecovered(recovered);
                     setFolderDisplayNames(merged.displayNames);
                     setPausedSources(merged.paused);
                     setSourceLastSyncedAt(merged.lastSyncedAt);
                     setFolders(merged.folders);
                     for (const auto& [url, record] : recovered) {
                         if (!pausedSources().contains(url)) {
                             FileWatcherService::shared().startWatching(url);
                         }
                     }
                     VLOG_INFO(Logger::persistence(),
                               "Recovered %ld source(s) after deferred mount",
                               long(recovered.size()));
                 });
}

// ---- Operations

void FontLibraryViewModel::saveSources()
{
    PersistenceService::shared().saveFolders(m_sources.folders, m_sources.displayNames,
                                             m_sources.paused, m_sources.lastSyncedAt, true);
}

void FontLibraryViewModel::addFolder(const QUrl& url)
{
    if (!isExistingFolder(url) || folders().contains(url)) {
        return;
    }
    setFolders(folders() + QList<QUrl>{url});
    FileWatcherService::shared().startWatching(url);
    setSelection(SidebarSelection::folder(url));
}

void FontLibraryViewModel::showAddFolderPanel()
{
    if (!chooseFolder) {
        return;
    }
    // The panel's texts are set as they stand, in every language.
    const std::optional<QUrl> chosen =
        chooseFolder(QStringLiteral("Select a folder with fonts"), QStringLiteral("Add Folder"));
    if (!chosen || chosen->isEmpty() || folders().contains(*chosen)) {
        return;
    }
    setFolders(folders() + QList<QUrl>{*chosen});
    FileWatcherService::shared().startWatching(*chosen);
    setSelection(SidebarSelection::folder(*chosen));
}

void FontLibraryViewModel::addSourceFolder(const QUrl& url, const QString& displayName,
                                           FolderRead read)
{
    if (m_sources.containsPath(url)) {
        return;
    }
    PersistenceService::shared().intentionallyRemovedPaths.remove(SourceList::folderPath(url));
    QHash<QUrl, QString> names = folderDisplayNames();
    names.insert(url, displayName);
    setFolderDisplayNames(names);
    setFolders(folders() + QList<QUrl>{url}, read);
    if (read == FolderRead::now) {
        FileWatcherService::shared().startWatching(url);
    }
}

void FontLibraryViewModel::removeSource(const QUrl& url)
{
    PersistenceService& persistence = PersistenceService::shared();
    FileWatcherService::shared().stopWatching(url);
    persistence.stopSecurityScopedAccess(url);
    const QString path = SourceList::folderPath(url);
    persistence.intentionallyRemovedPaths.insert(path);

    const SourceList remaining = m_sources.without(url);
    setPausedSources(remaining.paused);
    setSourceLastSyncedAt(remaining.lastSyncedAt);
    setFolders(remaining.folders);

    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    const QList<QUrl> recents = m_marks.recentsOutside(prefix);
    if (recents.size() != recentFontURLs().size()) {
        setRecentFontURLs(recents);
        saveRecentFontsNow();
    }

    if (selection().kind == SidebarSelection::Kind::folder) {
        const QUrl& shown = selection().folderURL;
        if (shown == url ||
            (FileURL::path(shown).startsWith(prefix) && !folders().contains(shown))) {
            setSelection(SidebarSelection::allFonts());
        }
    }
}

void FontLibraryViewModel::renameFolder(const QUrl& url, const QString& name)
{
    setFolderDisplayNames(m_sources.renamed(url, name));
    saveSources();
}

void FontLibraryViewModel::commitFolderRename()
{
    if (m_sources.editing.kind != SidebarEditingState::Kind::renamingFolder) {
        return;
    }
    const SidebarEditingState editing = m_sources.editing;
    renameFolder(editing.url, editing.name);
    setSidebarEditingState(SidebarEditingState::none());
}

QString FontLibraryViewModel::displayName(const QUrl& folder) const
{
    return m_sources.displayName(folder);
}

void FontLibraryViewModel::togglePausedSource(const QUrl& url)
{
    QSet<QUrl> paused = pausedSources();
    if (paused.contains(url)) {
        paused.remove(url);
        setPausedSources(paused);
        FileWatcherService::shared().startWatching(url);
    } else {
        paused.insert(url);
        setPausedSources(paused);
        FileWatcherService::shared().stopWatching(url);
    }
    saveSources();
    rebuildFontCache();
}

std::optional<QList<QUrl>> FontLibraryViewModel::reorderedURLs(const QList<QUrl>& urls,
                                                               const QUrl& dragged,
                                                               const QUrl& target, bool before)
{
    return SourceList::reorderedURLs(urls, dragged, target, before);
}

void FontLibraryViewModel::moveFolder(const QUrl& dragged, const QUrl& target, bool before)
{
    if (const std::optional<QList<QUrl>> order =
            reorderedURLs(folders(), dragged, target, before)) {
        setFolders(*order);
    }
}

void FontLibraryViewModel::checkUnavailableSources()
{
    const QList<QUrl> folders = m_sources.folders;
    // A folder that is the mount point of a volume unmounted meanwhile is still there, empty:
    // its fonts are not, as on a volume that is not mounted.
    QSet<QUrl> onMissingVolumes;
    for (const QUrl& folder : folders) {
        if (FileWatcherService::shared().isOnMissingVolume(folder)) {
            onMissingVolumes.insert(folder);
        }
    }
    const qint64 generation = ++m_sources.unavailableCheckGeneration;
    // Only a look at each folder, on the pool a quit does not wait for long: a folder on a mount
    // that stopped answering holds up no quit.
    whenFinished(this,
                 tasks::run(tasks::Priority::drawing,
                            [folders, onMissingVolumes] {
                                QSet<QUrl> unavailable;
                                for (const QUrl& folder : folders) {
                                    if (onMissingVolumes.contains(folder) ||
                                        !isExistingFolder(folder)) {
                                        unavailable.insert(folder);
                                    }
                                }
                                return unavailable;
                            }),
                 [this, generation](const QSet<QUrl>& unavailable) {
                     if (generation != m_sources.unavailableCheckGeneration) {
                         return;
                     }
                     m_sources.unavailable = unavailable;
                     Q_EMIT unavailableSourcesChanged();
                 });
}

} // namespace vantyr
