#pragma once

#include "persistence/Collection.h"
#include "persistence/PersistenceRecords.h"
#include "persistence/Tag.h"
#include "persistence/TextPreset.h"
#include "platform/Date.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace vantyr {

// The content of one backup file: the user's library state gathered from the data files. The
// file is pretty-printed JSON with the keys of every object sorted and every date as ISO 8601 text
// in UTC with whole seconds; the records inside have the members of their own data files.
struct BackupData {
    qint64 version = 1;
    Date createdAt;
    QList<Collection> collections;
    std::optional<QList<Tag>> tags; // absent in backups from before tags
    QStringList favorites;
    QList<SavedFolder> folders;
    QList<ActivatedFont> activatedFonts;
    QList<RecentFont> recentFonts;
    std::optional<QList<TextPreset>> textPresets;
    std::optional<QHash<QString, QString>> categoryOverrides; // family name -> category text

    static constexpr qint64 currentVersion = 1;

    // Entries per kind: collections, tags, favourites, folders, activated fonts, recent fonts,
    // text presets, category overrides.
    std::array<qint64, 8> counts() const;
};

QByteArray encodeBackup(const BackupData& backup);
// Needs "version", "createdAt", "collections", "favorites", "folders", "activatedFonts" and
// "recentFonts"; "tags", "textPresets" and "categoryOverrides" may be missing or null.
Result<BackupData> decodeBackup(const QByteArray& bytes);
// The "version" member alone, so that a newer format is recognised even when the rest no longer
// fits. Nothing when there is no integer "version" at the top of an object.
std::optional<qint64> peekBackupVersion(const QByteArray& bytes);

} // namespace vantyr
