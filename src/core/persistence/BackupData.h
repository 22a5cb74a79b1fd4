#pragma once

#include "basics/Date.h"
#include "basics/Result.h"
#include "persistence/Collection.h"
#include "persistence/PersistenceRecords.h"
#include "persistence/Tag.h"
#include "persistence/TextPreset.h"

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

// What a restore leaves out of a backup, of one kind for one reason. A backup is a file from
// outside the program: what it holds becomes the data files the next start reads, shows and
// hands to the system, so it is held to the bounds of every document from outside
// (basics/InputLimits.h).
struct BackupLeftOut {
    enum class Kind {
        folders,
        tags,
        tagFonts, // the fonts of tags and of old-format collections
        collections,
        favorites,
        activatedFonts,
        recentFonts,
        textPresets,
        categoryOverrides,
    };
    enum class Reason {
        notAbsolute, // a path that does not begin at the root
        tooLong,     // a name, path or text past its bound
        tooMany,     // past the most entries of one kind (the first ones stay)
        // past the most fonts of all tags (or collections) together: the first tags keep theirs
        tooManyTogether,
    };
    Kind kind = Kind::folders;
    Reason reason = Reason::notAbsolute;
    qint64 count = 0;
    bool operator==(const BackupLeftOut&) const = default;
};
// Takes out of `backup` every entry past the bounds and gives what it took, by kind then reason
// in the order of the enums, each with its count. Every list keeps its first entries up to the
// most of its kind: a library's worth of fonts (inputlimits::fontCount) for the favourites, the
// activated fonts and the fonts of each tag or collection, inputlimits::entryCount for the rest
// (the recent fonts too, of which the program itself keeps only the newest few). The fonts of all
// tags (or collections) together stop at inputlimits::taggedFontCount: the tags keep theirs in
// their order, each its first by their text, and the tags past that point keep fewer or none.
QList<BackupLeftOut> boundBackup(BackupData& backup);
// One line for the user per element, under a line that says the backup was not restored whole;
// in the interface language.
QString backupLeftOutMessage(const QList<BackupLeftOut>& leftOut);

QByteArray encodeBackup(const BackupData& backup);
// Needs "version", "createdAt", "collections", "favorites", "folders", "activatedFonts" and
// "recentFonts"; "tags", "textPresets" and "categoryOverrides" may be missing or null.
Result<BackupData> decodeBackup(const QByteArray& bytes);
// The "version" member alone, so that a newer format is recognised even when the rest no longer
// fits. Nothing when there is no integer "version" at the top of an object.
std::optional<qint64> peekBackupVersion(const QByteArray& bytes);

} // namespace vantyr
