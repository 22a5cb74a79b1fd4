#include "library/FontLibraryViewModel.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/MainThread.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "system/FolderLooks.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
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
    // A folder whose look did not come back stands in the list as not answering; its look goes
    // on, and the folder comes back when it answers.
    for (const auto& [url, look] : loaded.notAnswering) {
        m_sources.unresponsive.insert(url);
        m_sources.looking.insert(url);
        whenFinished(this, look, [this, url](bool isFolder) { sourceAnswered(url, isFolder); });
    }
    if (!loaded.notAnswering.isEmpty()) {
        Q_EMIT unresponsiveSourcesChanged();
    }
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
                             watchSource(url);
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
    watchSource(url);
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
    watchSource(*chosen);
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
        watchSource(url);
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
        watchSource(url);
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

void FontLibraryViewModel::watchSource(const QUrl& folder)
{
    if (!m_sources.unresponsive.contains(folder)) {
        FileWatcherService::shared().startWatching(folder);
    }
}

void FontLibraryViewModel::checkUnavailableSources()
{
    SourceList::AvailabilityCheck check;
    check.folders = m_sources.folders;
    // A folder that is the mount point of a volume unmounted meanwhile is still there, empty:
    // its fonts are not, as on a volume that is not mounted.
    for (const QUrl& folder : std::as_const(check.folders)) {
        if (FileWatcherService::shared().isOnMissingVolume(folder)) {
            check.onMissingVolumes.insert(folder);
        }
    }
    const qint64 generation = ++m_sources.unavailableCheckGeneration;
    const bool answered = check.isAnswered();
    m_sources.pendingCheck = std::move(check);
    // A folder whose earlier look has not come back gets no second one: its answer counts for
    // this check when it comes.
    for (const QUrl& folder : m_sources.pendingCheck->unanswered()) {
        if (!m_sources.looking.contains(folder)) {
            lookAtSource(folder);
        }
    }
    if (answered) {
        // Answered on a later turn, as the looks are.
        m_availabilityWait.cancel();
        QTimer::singleShot(0, this, [this, generation] { finishAvailabilityCheck(generation); });
    } else {
        m_availabilityWait.schedule();
    }
}

void FontLibraryViewModel::lookAtSource(const QUrl& folder)
{
    m_sources.looking.insert(folder);
    // Only a look at the folder, on the pool a quit does not wait for long: a folder on a mount
    // that stopped answering holds up no quit.
    whenFinished(this,
                 tasks::run(tasks::Priority::drawing,
                            [path = FileURL::path(folder)] { return FolderLooks::isFolder(path); }),
                 [this, folder](bool isFolder) { sourceAnswered(folder, isFolder); });
}

void FontLibraryViewModel::sourceAnswered(const QUrl& folder, bool isFolder)
{
    m_sources.looking.remove(folder);
    std::optional<SourceList::AvailabilityCheck>& check = m_sources.pendingCheck;
    if (check && check->folders.contains(folder)) {
        check->isFolder.insert(folder, isFolder);
        if (check->isAnswered()) {
            finishAvailabilityCheck(m_sources.unavailableCheckGeneration);
        }
        return;
    }
    if (!m_sources.unresponsive.contains(folder)) {
        return;
    }
    // A source that did not answer in time answers now.
    QSet<QUrl> unavailable = m_sources.unavailable;
    if (isFolder) {
        unavailable.remove(folder);
    } else {
        unavailable.insert(folder);
    }
    QSet<QUrl> unresponsive = m_sources.unresponsive;
    unresponsive.remove(folder);
    setSourceAvailability(unavailable, unresponsive);
}

void FontLibraryViewModel::finishAvailabilityCheck(qint64 generation)
{
    if (generation != m_sources.unavailableCheckGeneration || !m_sources.pendingCheck) {
        return;
    }
    m_availabilityWait.cancel();
    const SourceList::AvailabilityCheck check =
        *std::exchange(m_sources.pendingCheck, std::nullopt);
    setSourceAvailability(check.unavailable(), check.unanswered());
}

void FontLibraryViewModel::setSourceAvailability(const QSet<QUrl>& unavailable,
                                                 const QSet<QUrl>& unresponsive)
{
    m_sources.unavailable = unavailable;
    Q_EMIT unavailableSourcesChanged();
    if (unresponsive == m_sources.unresponsive) {
        return;
    }
    const QSet<QUrl> answering = m_sources.unresponsive - unresponsive;
    // A scan under way walks what was a source that answered when it began: one that has
    // stopped answering since holds it up for good, and the window shows the scan meanwhile.
    bool readAgain = false;
    const QList<QUrl> walked = m_sources.walked();
    for (const QUrl& folder : unresponsive - m_sources.unresponsive) {
        VLOG_ERROR(Logger::persistence(), "Source folder does not answer: %s",
                   qUtf8Printable(FileURL::path(folder)));
        readAgain = readAgain || (isScanningLibrary() && walked.contains(folder));
    }
    m_sources.unresponsive = unresponsive;
    // No bookmark is made for a folder that does not answer: its stored one is kept.
    PersistenceService::shared().foldersNotAnswering = unresponsive;
    Q_EMIT unresponsiveSourcesChanged();
    for (const QUrl& folder : answering) {
        if (!m_sources.folders.contains(folder)) {
            continue;
        }
        VLOG_INFO(Logger::persistence(), "Source folder answers again: %s",
                  qUtf8Printable(FileURL::path(folder)));
        if (!m_sources.paused.contains(folder)) {
            watchSource(folder);
            readAgain = true;
        }
        // The saved activations of its fonts that the start left for it.
        const QList<Font> held = m_activations.takeHeldRestores(SourceList::folderPath(folder));
        if (!held.isEmpty()) {
            restoreActivationSteps(held, 0, false, m_activations.currentRestore(),
                                   std::make_shared<FontActivationService::Batch>());
        }
    }
    if (readAgain) {
        // The fonts of a source that answers again come back from the records kept for it; a
        // scan that waits on one that stopped is done again without it, which keeps the records
        // of its fonts.
        rebuildFontCache();
    }
}

} // namespace vantyr
