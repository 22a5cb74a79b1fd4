// Backup files: writing them, the automatic backups on quit with their rotation and guards, and
// the list the settings show.
#include "persistence/PersistenceService.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/DateFormats.h"
#include "system/FileOperations.h"
#include "system/SafeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vantyr {

namespace {

// The first two are the rotating pair, newest and the one before. The third lies outside the
// rotation and is overwritten each time a backup is written after damage.
const QString kAutoBackup = QStringLiteral("auto-backup.json");
const QString kAutoBackupPrevious = QStringLiteral("auto-backup-prev.json");
const QString kAfterCorruption = QStringLiteral("auto-backup-after-corruption.json");

// Makes two spellings of one path equal, such as "/b/./x.json" and "/b/x.json". It works on the
// text of the path; links are not resolved.
QString sameFileKey(const QUrl& url)
{
    return QDir::cleanPath(QFileInfo(FileURL::path(url)).absoluteFilePath());
}

} // namespace

QString PersistenceService::BackupInfo::displayName() const
{
    // The date in the interface language, as every date the user reads; the mark of an automatic
    // backup stays as it is.
    QString label =
        DateFormats::interfaceDateAndTime(date.toQDateTime(), DateFormats::TimeStyle::mediumTime);
    if (isAuto) {
        label += QStringLiteral(" (auto)");
    }
    return label;
}

QUrl PersistenceService::backupsFolderURL()
{
    return subfolderURL(QStringLiteral("backups"));
}

BackupData PersistenceService::gatherBackupData()
{
    // Read as stored: no start-up rules (missing fonts, system fonts) apply. A damaged file is
    // set aside by the store and its kind is backed up as empty.
    BackupData data;
    data.version = BackupData::currentVersion;
    data.createdAt = Date::now();
    data.collections = loadCollections();
    data.tags = loadTags();
    data.favorites = loadJSONStringList(dataFileURL(favoritesFile)).value_or(QStringList());
    data.folders = loadJSONSavedFolders(dataFileURL(foldersFile)).value_or(QList<SavedFolder>());
    data.activatedFonts =
        loadJSONActivatedFonts(dataFileURL(activatedFontsFile)).value_or(QList<ActivatedFont>());
    data.recentFonts =
        loadJSONRecentFonts(dataFileURL(recentFontsFile)).value_or(QList<RecentFont>());
    data.textPresets = loadTextPresets();
    data.categoryOverrides = categoryOverridesToStrings(loadCategoryOverrides());
    return data;
}

// Gathers the data anew on each call and replaces whatever lies at the destination. It returns
// false, with the cause in the log, when the file could not be written.
bool PersistenceService::createBackup(const QUrl& destination)
{
    const BackupData data = gatherBackupData();
    QString error;
    if (!fileops::writeAtomically(FileURL::path(destination), encodeBackup(data), &error)) {
        VLOG_ERROR(Logger::persistence(), "Failed to create backup: %s", qUtf8Printable(error));
        return false;
    }
    VLOG_INFO(Logger::persistence(), "Created backup: %s",
              qUtf8Printable(FileURL::lastPathComponent(destination)));
    return true;
}

std::optional<QUrl> PersistenceService::createPreUpdateBackup(const QString& version,
                                                              const QString& build)
{
    QString versionPart = version + QLatin1Char('-') + build;
    // A slash would be read as a folder in the path: version "2.1/beta" and build "45" give
    // "2.1-beta-45".
    versionPart.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QUrl destination = FileURL::fromPath(
        FileURL::path(backupsFolderURL()) + QStringLiteral("/pre-update-") + versionPart +
        QLatin1Char('_') + fileops::localTimestamp() + QStringLiteral(".json"));
    if (!createBackup(destination)) {
        return std::nullopt;
    }
    return destination;
}

// Counting means reading every data file, with the same effect as a backup: a damaged file found
// on the way is set aside.
PersistenceService::BackupCounts PersistenceService::currentDataCounts()
{
    return gatherBackupData().counts();
}

// A backup that is missing, unreadable or does not decode counts as zero of every kind, so to the
// caller it looks like one that holds nothing.
PersistenceService::BackupCounts PersistenceService::storedBackupCounts(const QUrl& backup)
{
    const std::optional<QByteArray> bytes =
        safefiles::readOwnFile(FileURL::path(backup), safefiles::ownDocumentSizeLimit);
    if (!bytes) {
        return {};
    }
    const Result<BackupData> data = decodeBackup(*bytes);
    return data ? data->counts() : BackupCounts{};
}

std::optional<QUrl> PersistenceService::autoBackupOnQuit()
{
    // Comes first for a reason beyond the test below: reading the data files is what finds damage,
    // and both the folder listing and the list of corrupted files are taken after it.
    const BackupCounts current = currentDataCounts();
    if (std::all_of(current.begin(), current.end(), [](qint64 n) { return n < 1; })) {
        VLOG_INFO(Logger::persistence(), "Skip auto-backup on quit: no data to back up");
        return std::nullopt;
    }

    const QStringList watched = {tagsFile,           textPresetsFile,
                                 favoritesFile,      foldersFile,
                                 activatedFontsFile, recentFontsFile,
                                 collectionsFile,    QStringLiteral("category_overrides.json")};
    bool corrupted = false;
    const QStringList names =
        QDir(FileURL::path(appFolderURL()))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QSet<QString> corruptedNow = corruptedFilesThisSession();
    for (const QString& name : watched) {
        // A copy set aside earlier counts as well: as long as a file such as
        // "category_overrides.json.corrupted-1" lies in the folder, the rotating pair is not
        // touched.
        const QString prefix = name + QStringLiteral(".corrupted-");
        if (corruptedNow.contains(name) ||
            std::any_of(names.begin(), names.end(),
                        [&](const QString& entry) { return entry.startsWith(prefix); })) {
            corrupted = true;
        }
    }
    const QString folder = FileURL::path(backupsFolderURL());
    auto write = [this](const QString& path) -> std::optional<QUrl> {
        const QUrl url = FileURL::fromPath(path);
        return createBackup(url) ? std::optional<QUrl>(url) : std::nullopt;
    };
    if (corrupted) {
        // The rotating pair may hold the last good copy of the damaged file: leave it alone.
        VLOG_ERROR(Logger::persistence(),
                   "Data file was corrupted this session — keeping auto-backups untouched");
        return write(folder + QLatin1Char('/') + kAfterCorruption);
    }

    const QString latest = folder + QLatin1Char('/') + kAutoBackup;
    const QString previous = folder + QLatin1Char('/') + kAutoBackupPrevious;
    if (fileops::exists(latest) && setAsideIfDamaged(latest)) {
        // Rotating the damaged file would replace the good previous copy with it.
        return write(latest);
    }
    // Nothing to rotate yet. A previous backup that may be there stays.
    if (!fileops::exists(latest)) {
        return write(latest);
    }
    // The new backup is complete on disk before the older pair moves: a backup that cannot be
    // written (a full disk) leaves both as they were.
    // With `latestMustSurvive`, a latest backup that cannot be moved aside is not replaced.
    auto rotateAndWrite = [&](bool latestMustSurvive) -> std::optional<QUrl> {
        // Written beside its target and then put in place by replaceFile. The name ends in "new",
        // not "json", so listBackups does not show one that was left behind.
        const QString fresh = latest + QStringLiteral(".new");
        if (!write(fresh)) {
            return std::nullopt;
        }
        fileops::removeFile(previous);
        // Without `latestMustSurvive` a failed move does not stop the rotation, and the new backup
        // takes the place of the latest one.
        if (!fileops::moveItem(latest, previous) && latestMustSurvive) {
            VLOG_ERROR(Logger::persistence(),
                       "Could not move auto-backup.json aside — leaving it untouched");
            fileops::removeFile(fresh);
            return std::nullopt;
        }
        QString error;
        if (!fileops::replaceFile(fresh, latest, &error)) {
            VLOG_ERROR(Logger::persistence(), "Failed to create backup: %s", qUtf8Printable(error));
            // Removes the finished copy when it cannot be put in place, so that no stray file
            // remains.
            fileops::removeFile(fresh);
            return std::nullopt;
        }
        return FileURL::fromPath(latest);
    };

    const BackupCounts inLatest = storedBackupCounts(FileURL::fromPath(latest));
    const BackupCounts inPrevious = storedBackupCounts(FileURL::fromPath(previous));
    bool partial = false;
    bool onlyLatestHoldsSome = false;
    bool onlyPreviousHoldsSome = false;
    for (size_t kind = 0; kind < current.size(); ++kind) {
        // Only a kind that is empty now but has entries in at least one backup makes the data look
        // partial. One that merely shrank, say from 500 to 1, does not.
        if (current[kind] != 0 || std::max(inLatest[kind], inPrevious[kind]) == 0) {
            continue;
        }
        partial = true;
        // The flags gather over the kinds, so both can be set. Favorites now 0, latest 12,
        // previous 0 sets the first; folders now 0, latest 0, previous 3 sets the second. If both
        // backups hold entries of a kind, neither flag is set for it.
        onlyLatestHoldsSome |= inLatest[kind] > 0 && inPrevious[kind] == 0;
        onlyPreviousHoldsSome |= inPrevious[kind] > 0 && inLatest[kind] == 0;
    }
    if (!partial) {
        return rotateAndWrite(false);
    }

    VLOG_ERROR(Logger::persistence(),
               "Auto-backup looks partial — keeping older copy, skipping rotation");
    // A kind of data that is empty now may survive in one automatic backup only; neither file
    // that holds such data may be replaced by the new, emptier backup.
    if (onlyLatestHoldsSome && onlyPreviousHoldsSome) {
        VLOG_ERROR(Logger::persistence(),
                   "Both auto-backups hold data that exists nowhere else — leaving both untouched");
        return std::nullopt;
    }
    if (onlyLatestHoldsSome) {
        VLOG_INFO(Logger::persistence(),
                  "Keeping the only backup of emptied data as auto-backup-prev.json");
        // The rotation only drops the previous backup, which holds nothing of the emptied kinds
        // that the latest lacks. The latest has to be moved aside successfully, or its entries
        // would be overwritten.
        return rotateAndWrite(true);
    }
    // Here the previous backup holds some of each emptied kind, so it must stay and the latest can
    // be replaced in place.
    return write(latest);
}

// True means that the file was moved away and its name is free. A move that fails gives false, as
// an intact or unreadable file does, and the backup is then still in its place.
bool PersistenceService::setAsideIfDamaged(const QString& backupPath)
{
    safefiles::OwnFile checked;
    const std::optional<QByteArray> bytes =
        safefiles::readOwnFile(backupPath, safefiles::ownDocumentSizeLimit, &checked);
    // Unreadable is not damaged: whatever it holds stays.
    if (checked.state == safefiles::OwnFile::State::missing ||
        checked.state == safefiles::OwnFile::State::unreadable || (bytes && decodeBackup(*bytes))) {
        return false;
    }
    const QString copyPath = fileops::setAsideCopyPath(backupPath);
    QString error;
    if (!fileops::moveItem(backupPath, copyPath, &error)) {
        VLOG_ERROR(Logger::persistence(), "Failed to move corrupted file %s: %s",
                   qUtf8Printable(QFileInfo(backupPath).fileName()), qUtf8Printable(error));
        return false;
    }
    // A move keeps the old modification date; the copy is to carry the time at which it was set
    // aside.
    fileops::setModificationDate(copyPath, QDateTime::currentDateTime());
    VLOG_ERROR(Logger::persistence(), "Damaged %s set aside as %s",
               qUtf8Printable(QFileInfo(backupPath).fileName()),
               qUtf8Printable(QFileInfo(copyPath).fileName()));
    return true;
}

std::optional<QUrl> PersistenceService::createPreRestoreBackup(const QUrl& backupToRestore)
{
    const QString folder = FileURL::path(backupsFolderURL());
    // The name is fixed, so each restore replaces the safety copy of the one before. Only
    // restoring that copy itself gets a name with a timestamp.
    QUrl destination = FileURL::fromPath(folder + QStringLiteral("/pre-restore-backup.json"));
    if (sameFileKey(destination) == sameFileKey(backupToRestore)) {
        // Restoring the safety copy itself: it must not be overwritten before it is read.
        destination = FileURL::fromPath(folder + QStringLiteral("/pre-restore-backup_") +
                                        fileops::localTimestamp() + QStringLiteral(".json"));
    }
    if (!createBackup(destination)) {
        return std::nullopt;
    }
    return destination;
}

QList<PersistenceService::BackupInfo> PersistenceService::listBackups()
{
    const QString folder = FileURL::path(backupsFolderURL());
    const QFileInfo folderInfo(folder);
    // An empty folder gives an empty list too, but without the error in the log.
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        VLOG_ERROR(Logger::persistence(), "Failed to list backups: %s",
                   qUtf8Printable(folderInfo.isDir() ? QStringLiteral("Permission denied")
                                                     : QStringLiteral("No such folder")));
        return {};
    }
    QList<BackupInfo> backups;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        // suffix() is what follows the last dot and the comparison is case-sensitive: "a.json.new"
        // and "a.JSON" are both left out.
        if (entry.suffix() != QLatin1String("json")) {
            continue;
        }
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid()) {
            continue;
        }
        const QString name = entry.fileName();
        backups.append({Date::fromQDateTime(modified), FileURL::fromPath(entry.absoluteFilePath()),
                        name == kAutoBackup || name == kAutoBackupPrevious});
    }
    // Newest first by modification date. The sort is stable, so backups of the same time stay in
    // the name order in which QDir lists them.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.date > b.date; });
    return backups;
}

} // namespace vantyr
