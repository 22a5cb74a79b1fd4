#pragma once

#include "basics/Date.h"
#include "basics/Json.h"
#include "basics/Result.h"
#include "fonts/CategoryOverrides.h"
#include "fonts/Font.h"
#include "persistence/BackupData.h"
#include "persistence/Collection.h"
#include "persistence/PersistenceRecords.h"
#include "persistence/SourceFolderAccess.h"
#include "persistence/Tag.h"
#include "persistence/TextPreset.h"
#include "system/FileOperations.h"
#include "system/Preferences.h"

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace vantyr {

// The process-wide keeper of the library's state on disk: the data folder and every JSON data
// file in it, the caches, the one-time migrations, the backups.
//
// Threading: the service is meant for the main thread. The exceptions are the font caches, whose
// file work runs in background tasks, and loads of a data file from background tasks: a
// quarantine there records the file name under a lock and hands the user message to the main
// thread, so `onSaveError` is only ever called on the main thread.
class PersistenceService : private SourceFolderAccess {
public:
    // Built on first use, once even when several threads ask at the same moment.
    static PersistenceService& shared();
    // Drops the shared instance so that the next shared() builds a fresh one (tests only; no
    // other thread may be using the service).
    static void resetSharedForTesting();

    using SavedFolder = vantyr::SavedFolder;
    using ActivatedFont = vantyr::ActivatedFont;
    using RecentFont = vantyr::RecentFont;

    PersistenceService(const PersistenceService&) = delete;
    PersistenceService& operator=(const PersistenceService&) = delete;
    ~PersistenceService();

    // ---- File names (always joined to the data folder by the user of the file) ----
    const QString activatedFontsFile = QStringLiteral("activated_fonts.json");
    const QString foldersFile = QStringLiteral("folders.json");
    const QString favoritesFile = QStringLiteral("favorites.json");
    const QString collectionsFile = QStringLiteral("collections.json");
    const QString tagsFile = QStringLiteral("tags.json");
    const QString recentFontsFile = QStringLiteral("recent_fonts.json");
    const QString textPresetsFile = QStringLiteral("text_presets.json");
    const QString fontsCacheFile = QStringLiteral("fonts_cache.json");
    const QString systemFontsCacheFile = QStringLiteral("system_fonts_cache.json");
    const int maxRecentFonts = 30;

    // Receives every message meant for the user (main thread only). The library model of the
    // newest main window installs its own; messages sent while none is set are dropped.
    std::function<void(QString)> onSaveError;

    // Name of the data folder inside the Application Support stand-in (and inside Documents).
    const QString currentFolderName = QStringLiteral("Vantyr");

    // The bookkeeping of source folder access (SourceFolderAccess.h): the open folders, the
    // bookmarks made, the folders the user removed and those waiting for their volume.
    using SourceFolderAccess::activeSecurityScopedURLs;
    using SourceFolderAccess::bookmarkCache;
    using SourceFolderAccess::deferredMountFolders;
    using SourceFolderAccess::foldersNotAnswering;
    using SourceFolderAccess::intentionallyRemovedPaths;
    // Set after a backup restore has been applied: from then on no data file is written until
    // the program is started again. Only ever goes from false to true.
    std::atomic<bool> writesSuspendedUntilRestart{false};

    // The first-use setup of the data folder has run in this process.
    bool appFolderSetupDone() const;
    // Names of data files set aside as corrupted in this run.
    QSet<QString> corruptedFilesThisSession() const;

    // ---- Data folder ----
    // $XDG_DATA_HOME/Vantyr; without it ~/Documents/Vantyr, without that ~/Vantyr. The first call
    // in a run creates the folder and brings newer files back from ~/Documents/Vantyr.
    QUrl appFolderURL();
    QUrl googleFontsFolderURL();
    QUrl importedFontsFolderURL();
    QUrl packsFolderURL();
    // The data folder + name, created (with parents) on every call; a failure is ignored.
    QUrl subfolderURL(const QString& name);
    // Brings the data files of a run that had to keep them in ~/Documents/Vantyr back into
    // `dataFolder` (called by appFolderURL only).
    void migrateFromDocuments(const QUrl& dataFolder);
    // Content modification date, else creation date, else the distant past.
    static Date fileDate(const QUrl& url);

    // ---- Legacy data folders ----
    static const QStringList& legacyFolderNames();
    void migrateLegacyFoldersIfNeeded();
    // True when the Application Support stand-in exists and no copy failed.
    bool migrateLegacyFolders();

    // ---- JSON data-file store ----
    // A load gives nothing for a missing file, and for a file that cannot be read or decoded,
    // which it sets aside ("<name>.corrupted-XXXXXXXX") and reports through onSaveError. A save
    // writes pretty-printed JSON atomically; it does nothing while writes are suspended, and
    // reports a failure through onSaveError. It returns false only when the file was not written
    // because of an error (a suspended save returns true).
    std::optional<QList<Tag>> loadJSONTags(const QUrl& url);
    bool saveJSONTags(const QList<Tag>& tags, const QUrl& url);
    std::optional<QList<Collection>> loadJSONCollections(const QUrl& url);
    bool saveJSONCollections(const QList<Collection>& collections, const QUrl& url);
    std::optional<QStringList> loadJSONStringList(const QUrl& url);
    bool saveJSONStringList(const QStringList& list, const QUrl& url);
    std::optional<QHash<QString, QString>> loadJSONStringMap(const QUrl& url);
    bool saveJSONStringMap(const QHash<QString, QString>& map, const QUrl& url);

    std::optional<QList<SavedFolder>> loadJSONSavedFolders(const QUrl& url);
    bool saveJSONSavedFolders(const QList<SavedFolder>& folders, const QUrl& url);
    std::optional<QList<ActivatedFont>> loadJSONActivatedFonts(const QUrl& url);
    // With `failure`, a save that fails tells why there (in the words of "Failed to save %@: %@")
    // instead of reporting it: the caller tells the user what the failure means for them.
    // `written`, where given, receives the stamp of the file the save wrote (none when nothing
    // was written).
    bool saveJSONActivatedFonts(const QList<ActivatedFont>& fonts, const QUrl& url,
                                QString* failure = nullptr, fileops::FileStamp* written = nullptr);
    std::optional<QList<RecentFont>> loadJSONRecentFonts(const QUrl& url);
    bool saveJSONRecentFonts(const QList<RecentFont>& fonts, const QUrl& url);
    std::optional<QList<TextPreset>> loadJSONTextPresets(const QUrl& url);
    bool saveJSONTextPresets(const QList<TextPreset>& presets, const QUrl& url);

    // ---- Source folders ----
    struct LoadedFolders {
        QList<QUrl> folders; // in file order
        QHash<QUrl, QString> displayNames;
        QSet<QUrl> paused;
        QHash<QUrl, Date> lastSyncedAt;
        // A folder was found through its bookmark away from its stored path, or its bookmark
        // no longer matches it: the list wants saving, with the folder's path and a fresh
        // bookmark, before it moves again.
        bool changedOnDisk = false;
        // Folders whose look did not come back within FolderLooks::answerWait, each with that
        // look, which goes on: true once the folder answers and is a folder. They stand in
        // `folders` as their records name them, and in foldersNotAnswering.
        QList<std::pair<QUrl, QFuture<bool>>> notAnswering;
    };
    // Opens every stored source folder without mounting anything. Folders on a volume that is not
    // mounted wait in deferredMountFolders for retryDeferredMounts(). The folders are looked at
    // on workers, and waited for at most FolderLooks::answerWait: a folder on a mount that does
    // not answer holds up the start no longer.
    LoadedFolders loadFolders();
    // Writes the given sources; with `preserveUnavailable` also keeps the stored records of
    // folders that cannot be reached now, unless the user removed them in this run.
    void saveFolders(const QList<QUrl>& folders, const QHash<QUrl, QString>& displayNames,
                     const QSet<QUrl>& paused, const QHash<QUrl, Date>& lastSyncedAt,
                     bool preserveUnavailable);
    // Resolves the deferred folders once more in the background (this time a volume may be
    // mounted) and gives, on the main thread, those whose access could be started.
    QFuture<QList<std::pair<QUrl, SavedFolder>>> retryDeferredMounts();
    using SourceFolderAccess::makeBookmark;
    using SourceFolderAccess::stopAllSecurityScopedAccess;
    using SourceFolderAccess::stopSecurityScopedAccess;

    // ---- Activated fonts, favourites, recent fonts, text presets ----
    QList<QUrl> loadActivatedFonts();
    // Whether activated_fonts.json now names `fonts` (true too while writes are suspended after a
    // restore). With `failure`, a failed save tells why there and is not reported
    // (saveJSONActivatedFonts).
    bool saveActivatedFonts(const QList<Font>& fonts, bool preserveUnavailable,
                            const QSet<QString>& unrestoredPaths, QString* failure = nullptr);
    QSet<QUrl> loadFavorites();
    void saveFavorites(const QSet<QUrl>& favorites);
    QList<QUrl> loadRecentFonts();
    void saveRecentFonts(const QList<QUrl>& recent);
    QList<TextPreset> loadTextPresets();
    void saveTextPresets(const QList<TextPreset>& presets);
    void ensureDefaultTextPresets();

    // ---- System fonts cache ----
    struct SystemFontsCache {
        QList<Font> fonts;
        QHash<QString, Date> directoryModTimes; // scanned folder path -> its date at scan time
    };
    QFuture<void> saveSystemFontsCache(const QList<Font>& fonts,
                                       const QHash<QString, Date>& directoryModTimes);
    // Nothing for a missing, unreadable or other-version file, which is left alone.
    QFuture<std::optional<SystemFontsCache>> loadSystemFontsCache();

    // ---- Backups ----
    struct BackupInfo {
        Date date; // the file's modification date
        QUrl url;
        bool isAuto = false; // auto-backup.json or auto-backup-prev.json
        bool operator==(const BackupInfo&) const = default;
        // The date in the current locale's medium styles, " (auto)" after automatic ones.
        QString displayName() const;
    };
    // Entries per kind of data, in the order of BackupData::countKinds().
    using BackupCounts = std::array<qint64, 8>;

    QUrl backupsFolderURL();
    bool createBackup(const QUrl& destination);
    std::optional<QUrl> createPreUpdateBackup(const QString& version, const QString& build);
    std::optional<QUrl> autoBackupOnQuit();
    std::optional<QUrl> createPreRestoreBackup(const QUrl& backupToRestore);
    QList<BackupInfo> listBackups();
    BackupCounts currentDataCounts();
    BackupCounts storedBackupCounts(const QUrl& backup);

    // ---- Restore ----
    // Writes a backup back over the data files, after taking a safety copy; rolls back to that
    // copy when a file cannot be written. True when every file was written; `activatedFonts`,
    // where given, then receives the list of activated fonts it wrote (what is left of the
    // backup's list once the entries a data file must not hold are left out), so that nobody
    // has to read it back.
    bool restoreBackup(const QUrl& backup, QList<ActivatedFont>* activatedFonts = nullptr);
    bool applyBackup(const BackupData& backup);

    // ---- Tags and collections ----
    QList<Tag> loadTags();
    void saveTags(const QList<Tag>& tags);
    QList<Collection> loadCollections();
    void saveCollections(const QList<Collection>& collections);
    // Once per account (until a restore of old-format collections asks for it again): merges
    // every collection into the tag of the same name, or a new tag, and saves the tags.
    void migrateCollectionsToTags();
    // Whether that merge is done: the preference "hasMigratedToTags" says so, or the mark it
    // leaves in the data folder does, which a damaged preference file cannot take away.
    bool hasMigratedToTags();
    // Sets the preference and the mark; false asks for the merge again at the next start.
    void setHasMigratedToTags(bool migrated);
    // The mark's name in the data folder.
    const QString tagsMigrationMark = QStringLiteral(".collections-merged-into-tags");

    // ---- Preferences ----
    // Tells the user, once each, what the preference store found wrong and nobody told yet: the
    // file when the store opened it, and what it found since (a failed write among them), which
    // the service tells on its own as it is found.
    void tellPreferencesTrouble();
    // Tells the user, in one message, of everything set aside where the program's fontconfig
    // fragment or its sockets belong that nobody told yet (SetAsideNotices): what the start set
    // aside, and what was found since, which the service tells on its own as it is found.
    void tellSetAsideFiles();

    // ---- Category overrides (family name to category) ----
    CategoryOverrideMap loadCategoryOverrides();
    void saveCategoryOverrides(const CategoryOverrideMap& overrides);

    // ---- Maintenance ----
    // Deletes quarantined copies older than 30 days from the data folder, off the main thread.
    QFuture<void> cleanUpOldCorruptedFiles();
    // Deletes the temporary files that saves killed half-way left in the data folder, its
    // backups folder and the preference file's folder, off the main thread. A save that runs,
    // in this process or another, keeps its own.
    QFuture<void> removeAbandonedSaves();

    // ---- Library font cache ----
    static constexpr int fontsCacheParserVersion = 23;
    // Writes fonts_cache.json in the background and then records the parser version.
    QFuture<void> saveFontsCache(const QList<Font>& fonts);
    // For data files that others write beside the store's (the Google Fonts store index): a
    // failed write of `name` is told as a failed save of the store is (a full disk once for all
    // files, until a save goes through), and a write that went through ends that. Any thread.
    void reportSaveFailure(const QString& name, int errorNumber, const QString& error);
    void noteSaveSucceeded(const QString& name);
    // Nothing when the cache was written by another parser version or is missing or unreadable.
    // Reads on the calling thread, which should not be the main one.
    std::optional<QList<Font>> readFontsCache();
    // The same, read on a worker thread.
    QFuture<std::optional<QList<Font>>> loadFontsCache();

private:
    PersistenceService();

    QUrl dataFileURL(const QString& name);
    // The eight kinds of backed-up data as the data files hold them now.
    BackupData gatherBackupData();

    std::optional<Json> readJSONFile(const QUrl& url);
    template <typename T, typename Decode>
    std::optional<T> loadJSON(const QUrl& url, Decode decode);
    bool saveJSON(const Json& value, const QUrl& url, QString* failure = nullptr,
                  fileops::FileStamp* written = nullptr);
    void quarantine(const QUrl& url, const QString& error);
    // A data file this user may not read: reported, left in place and never overwritten.
    void leaveUnreadable(const QUrl& url, const QString& error);
    // Sets an automatic backup that cannot be read back aside (as a damaged data file is);
    // true when it was moved.
    bool setAsideIfDamaged(const QString& backupPath);
    void tellPreferencesTrouble(const Preferences::Trouble& trouble);
    // The system's text for an error number, in the interface language for the causes a user can
    // act on; the rest keep the system's own (English) wording.
    static QString describeFileError(int errorNumber, const QString& systemText);
    // Calls onSaveError on the main thread: at once when already there, else queued.
    void reportToUser(const QString& message);
    // What the user hears of a damaged data file `name` that could not be set aside, and of one
    // this user may not read.
    void tellNotSetAside(const QString& name);
    void tellUnreadable(const QString& name);

    mutable QMutex m_folderMutex;
    bool m_appFolderSetupDone = false;

    mutable QMutex m_stateMutex;
    QSet<QString> m_corruptedFilesThisSession;
    // Damaged files that could not be set aside, and files that could not be read: saves leave
    // them alone until a load reads them.
    QSet<QString> m_unmovableCorruptPaths;
    // Data files whose last save failed and was reported; a full disk is reported once for all.
    QSet<QString> m_failingSaves;
    bool m_outOfSpaceReported = false;

    // What this run last wrote to activated_fonts.json and the file as it stood after the write
    // (device, inode, size, change and modification times): a save that keeps the stored records
    // of unreachable fonts takes them from here while the file is still that one, and reads the
    // file again once anything else has written it.
    struct WrittenActivations {
        QString path;
        fileops::FileStamp stamp;
        QList<ActivatedFont> records;
    };
    std::optional<WrittenActivations> m_writtenActivations;

    // Lives on the main thread; queued calls to onSaveError go through it.
    std::unique_ptr<QObject> m_mainThreadContext;
};

} // namespace vantyr
