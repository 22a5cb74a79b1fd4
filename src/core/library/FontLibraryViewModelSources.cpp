#include "library/FontLibraryViewModel.h"

#include "library/MainThread.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileURL.h"
#include "platform/Logging.h"

#include <QFileInfo>
#include <QPointer>

namespace vantyr {

namespace {

// The path of a folder URL without a trailing "/".
QString folderPath(const QUrl& url)
{
    QString path = FileURL::path(url);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

bool isExistingFolder(const QUrl& url)
{
    return QFileInfo(FileURL::path(url)).isDir();
}

} // namespace

// ---- Published state

void FontLibraryViewModel::setFolders(const QList<QUrl>& folders)
{
    const QList<QUrl> previous = m_folders;
    m_folders = folders;
    Q_EMIT foldersChanged();
    if (!m_isLoadingState) {
        saveSources();
    }
    const bool sameSet = QSet<QUrl>(previous.cbegin(), previous.cend()) ==
                         QSet<QUrl>(folders.cbegin(), folders.cend());
    if (folders.isEmpty() || folders.size() != previous.size() || !sameSet) {
        rebuildFontCache();
    }
}

void FontLibraryViewModel::setFolderDisplayNames(const QHash<QUrl, QString>& names)
{
    m_folderDisplayNames = names;
    Q_EMIT folderDisplayNamesChanged();
}

void FontLibraryViewModel::setPausedSources(const QSet<QUrl>& paused)
{
    m_pausedSources = paused;
    Q_EMIT pausedSourcesChanged();
}

void FontLibraryViewModel::setSourceLastSyncedAt(const QHash<QUrl, Date>& dates)
{
    m_sourceLastSyncedAt = dates;
    Q_EMIT sourceLastSyncedAtChanged();
}

void FontLibraryViewModel::setSidebarEditingState(const SidebarEditingState& state)
{
    m_sidebarEditingState = state;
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
}

void FontLibraryViewModel::retryDeferredMounts()
{
    whenFinished(this, PersistenceService::shared().retryDeferredMounts(),
                 [this](const QList<QPair<QUrl, PersistenceService::SavedFolder>>& recovered) {
                     if (recovered.isEmpty()) {
                         return;
                     }
                     QList<QUrl> folders = m_folders;
                     QHash<QUrl, QString> names = m_folderDisplayNames;
                     QSet<QUrl> paused = m_pausedSources;
                     QHash<QUrl, Date> dates = m_sourceLastSyncedAt;
                     for (const auto& [url, record] : recovered) {
                         if (folders.contains(url)) {
                             continue;
                         }
                         folders.append(url);
                         if (record.displayName) {
                             names.insert(url, *record.displayName);
                         }
                         if (record.isPaused) {
                             paused.insert(url);
                         }
                         if (record.lastSyncedAt) {
                             dates.insert(url, *record.lastSyncedAt);
                         }
                     }
                     setFolderDisplayNames(names);
                     setPausedSources(paused);
                     setSourceLastSyncedAt(dates);
                     setFolders(folders);
                     for (const auto& [url, record] : recovered) {
                         if (!m_pausedSources.contains(url)) {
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
    PersistenceService::shared().saveFolders(m_folders, m_folderDisplayNames, m_pausedSources,
                                             m_sourceLastSyncedAt, true);
}

void FontLibraryViewModel::addFolder(const QUrl& url)
{
    if (!isExistingFolder(url) || m_folders.contains(url)) {
        return;
    }
    setFolders(m_folders + QList<QUrl>{url});
    FileWatcherService::shared().startWatching(url);
    setSelection(SidebarSelection::folder(url));
}

void FontLibraryViewModel::showAddFolderPanel()
{
    if (!chooseFolder) {
        return;
    }
    // The panel's texts are set as they stand.
    const std::optional<QUrl> chosen =
        chooseFolder(QStringLiteral("Select a folder with fonts"), QStringLiteral("Add Folder"));
    if (!chosen || chosen->isEmpty() || m_folders.contains(*chosen)) {
        return;
    }
    setFolders(m_folders + QList<QUrl>{*chosen});
    FileWatcherService::shared().startWatching(*chosen);
    setSelection(SidebarSelection::folder(*chosen));
}

void FontLibraryViewModel::addSourceFolder(const QUrl& url, const QString& displayName)
{
    const QString path = folderPath(url);
    for (const QUrl& folder : m_folders) {
        if (folderPath(folder) == path) {
            return;
        }
    }
    PersistenceService::shared().intentionallyRemovedPaths.remove(path);
    QHash<QUrl, QString> names = m_folderDisplayNames;
    names.insert(url, displayName);
    setFolderDisplayNames(names);
    setFolders(m_folders + QList<QUrl>{url});
    FileWatcherService::shared().startWatching(url);
}

void FontLibraryViewModel::removeSource(const QUrl& url)
{
    PersistenceService& persistence = PersistenceService::shared();
    FileWatcherService::shared().stopWatching(url);
    persistence.stopSecurityScopedAccess(url);
    const QString path = folderPath(url);
    persistence.intentionallyRemovedPaths.insert(path);

    QSet<QUrl> paused = m_pausedSources;
    paused.remove(url);
    setPausedSources(paused);
    QHash<QUrl, Date> dates = m_sourceLastSyncedAt;
    dates.remove(url);
    setSourceLastSyncedAt(dates);

    QList<QUrl> folders = m_folders;
    folders.removeAll(url);
    setFolders(folders);

    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    QList<QUrl> recents = m_recentFontURLs;
    recents.removeIf(
        [&prefix](const QUrl& font) { return FileURL::path(font).startsWith(prefix); });
    if (recents.size() != m_recentFontURLs.size()) {
        setRecentFontURLs(recents);
        saveRecentFontsNow();
    }

    if (selection().kind == SidebarSelection::Kind::folder) {
        const QUrl& shown = selection().folderURL;
        if (shown == url ||
            (FileURL::path(shown).startsWith(prefix) && !m_folders.contains(shown))) {
            setSelection(SidebarSelection::allFonts());
        }
    }
}

void FontLibraryViewModel::renameFolder(const QUrl& url, const QString& name)
{
    const QString trimmed = name.trimmed();
    QHash<QUrl, QString> names = m_folderDisplayNames;
    if (trimmed.isEmpty()) {
        names.remove(url);
    } else {
        names.insert(url, trimmed);
    }
    setFolderDisplayNames(names);
    saveSources();
}

void FontLibraryViewModel::commitFolderRename()
{
    if (m_sidebarEditingState.kind != SidebarEditingState::Kind::renamingFolder) {
        return;
    }
    const SidebarEditingState editing = m_sidebarEditingState;
    renameFolder(editing.url, editing.name);
    setSidebarEditingState(SidebarEditingState::none());
}

QString FontLibraryViewModel::displayName(const QUrl& folder) const
{
    const auto name = m_folderDisplayNames.constFind(folder);
    if (name != m_folderDisplayNames.constEnd()) {
        return *name;
    }
    return FileURL::lastPathComponent(folder);
}

void FontLibraryViewModel::togglePausedSource(const QUrl& url)
{
    QSet<QUrl> paused = m_pausedSources;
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
    if (dragged == target || !urls.contains(dragged) || !urls.contains(target)) {
        return std::nullopt;
    }
    QList<QUrl> result = urls;
    result.removeOne(dragged);
    const qsizetype at = result.indexOf(target);
    result.insert(before ? at : at + 1, dragged);
    if (result == urls) {
        return std::nullopt;
    }
    return result;
}

void FontLibraryViewModel::moveFolder(const QUrl& dragged, const QUrl& target, bool before)
{
    if (const std::optional<QList<QUrl>> order =
            reorderedURLs(m_folders, dragged, target, before)) {
        setFolders(*order);
    }
}

void FontLibraryViewModel::checkUnavailableSources()
{
    const QList<QUrl> folders = m_folders;
    const qint64 generation = ++m_unavailableCheckGeneration;
    whenFinished(this,
                 tasks::run(tasks::Priority::utility,
                            [folders] {
                                QSet<QUrl> unavailable;
                                for (const QUrl& folder : folders) {
                                    if (!isExistingFolder(folder)) {
                                        unavailable.insert(folder);
                                    }
                                }
                                return unavailable;
                            }),
                 [this, generation](const QSet<QUrl>& unavailable) {
                     if (generation != m_unavailableCheckGeneration) {
                         return;
                     }
                     m_unavailableSources = unavailable;
                     Q_EMIT unavailableSourcesChanged();
                 });
}

} // namespace vantyr
