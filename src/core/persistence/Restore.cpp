// Writing a backup back over the data files.
#include "persistence/PersistenceService.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "system/SafeFiles.h"

#include <numeric>

namespace vantyr {

bool PersistenceService::applyBackup(const BackupData& backup)
{
    // Every file is written even after one failed; any failure makes the whole restore fail.
    // The store has already told the user about each failed write.
    bool ok = true;
    if (backup.tags) {
        ok &= saveJSONTags(*backup.tags, dataFileURL(tagsFile));
        VLOG_DEBUG(Logger::persistence(), "Saved %ld tags", long(backup.tags->size()));
    } else if (!backup.collections.isEmpty()) {
        ok &= saveJSONCollections(backup.collections, dataFileURL(collectionsFile));
        VLOG_DEBUG(Logger::persistence(), "Saved %ld collections", long(backup.collections.size()));
        // The next start merges these collections into the tags stored then.
        setHasMigratedToTags(false);
        VLOG_INFO(Logger::persistence(),
                  "Old-format backup: re-enabling collections→tags migration");
    }
    ok &= saveJSONStringList(backup.favorites, dataFileURL(favoritesFile));
    ok &= saveJSONSavedFolders(backup.folders, dataFileURL(foldersFile));
    ok &= saveJSONActivatedFonts(backup.activatedFonts, dataFileURL(activatedFontsFile));
    ok &= saveJSONRecentFonts(backup.recentFonts, dataFileURL(recentFontsFile));
    if (backup.textPresets) {
        ok &= saveJSONTextPresets(*backup.textPresets, dataFileURL(textPresetsFile));
        VLOG_DEBUG(Logger::persistence(), "Saved %ld text presets",
                   long(backup.textPresets->size()));
    }
    if (backup.categoryOverrides) {
        // Only the eight category texts are kept; anything else is dropped quietly.
        ok &= saveJSONStringMap(
            categoryOverridesToStrings(categoryOverridesFromStrings(*backup.categoryOverrides)),
            dataFileURL(QStringLiteral("category_overrides.json")));
    }
    return ok;
}

bool PersistenceService::restoreBackup(const QUrl& backup, QList<ActivatedFont>* activatedFonts)
{
    const QString name = FileURL::lastPathComponent(backup);
    if (writesSuspendedUntilRestart.load()) {
        VLOG_ERROR(Logger::persistence(),
                   "Restore refused: previous restore not applied yet (restart pending)");
        return false;
    }
    // The user may pick any file: a FIFO or a device is refused without waiting on it.
    const std::optional<QByteArray> read =
        safefiles::readOwnFile(FileURL::path(backup), safefiles::ownDocumentSizeLimit);
    if (!read) {
        VLOG_ERROR(Logger::persistence(), "Failed to read backup file: %s", qUtf8Printable(name));
        return false;
    }
    const QByteArray& bytes = *read;
    if (const std::optional<qint64> version = peekBackupVersion(bytes); version && *version >= 2) {
        VLOG_ERROR(Logger::persistence(), "Unsupported backup version %ld", long(*version));
        reportToUser(L("This backup was created by a newer version of the app."));
        return false;
    }
    const Result<BackupData> data = decodeBackup(bytes);
    if (!data) {
        VLOG_ERROR(Logger::persistence(), "Failed to decode backup: %s", qUtf8Printable(name));
        return false;
    }
    // What the data files must not hold stays out, and the user hears what.
    BackupData restored = *data;
    const QList<BackupLeftOut> leftOut = boundBackup(restored);
    if (!leftOut.isEmpty()) {
        const qint64 total =
            std::accumulate(leftOut.begin(), leftOut.end(), qint64(0),
                            [](qint64 sum, const BackupLeftOut& part) { return sum + part.count; });
        VLOG_ERROR(Logger::persistence(), "Restore leaves out %ld entries of the backup",
                   long(total));
    }
    const std::optional<QUrl> safetyCopy = createPreRestoreBackup(backup);
    if (!safetyCopy) {
        VLOG_ERROR(Logger::persistence(),
                   "Could not create safety backup before restore — aborting");
        reportToUser(
            L("Could not create a safety backup. Restore cancelled to protect your data."));
        return false;
    }
    stopAllSecurityScopedAccess();
    intentionallyRemovedPaths.clear();

    // An old-format backup also writes the collections and asks for their merge into the tags at
    // the next start. The safety copy always holds tags, so applying it alone would leave both in
    // place after a roll-back, and the failed restore's collections would reach the tags later.
    const QString migratedKey = QStringLiteral("hasMigratedToTags");
    const bool oldFormat = !restored.tags && !restored.collections.isEmpty();
    const std::optional<QVariant> migratedBefore =
        Preferences::shared().contains(migratedKey)
            ? std::optional<QVariant>(Preferences::shared().value(migratedKey))
            : std::nullopt;
    const QString mark = FileURL::path(dataFileURL(tagsMigrationMark));
    const bool markedBefore = fileops::exists(mark);

    if (applyBackup(restored)) {
        VLOG_INFO(Logger::persistence(), "Restored backup from: %s", qUtf8Printable(name));
        if (!leftOut.isEmpty()) {
            reportToUser(backupLeftOutMessage(leftOut));
        }
        if (activatedFonts) {
            *activatedFonts = restored.activatedFonts;
        }
        return true;
    }
    VLOG_ERROR(Logger::persistence(), "Restore failed mid-way — rolling back to safety backup");
    const std::optional<QByteArray> safety =
        safefiles::readOwnFile(FileURL::path(*safetyCopy), safefiles::ownDocumentSizeLimit);
    if (!safety) {
        return false;
    }
    const Result<BackupData> saved = decodeBackup(*safety);
    if (!saved) {
        return false;
    }
    applyBackup(*saved);
    if (oldFormat) {
        saveJSONCollections(saved->collections, dataFileURL(collectionsFile));
        if (migratedBefore) {
            Preferences::shared().setValue(migratedKey, *migratedBefore);
        } else {
            Preferences::shared().remove(migratedKey);
        }
        if (markedBefore) {
            fileops::writeAtomically(mark, {});
        }
    }
    return false;
}

} // namespace vantyr
