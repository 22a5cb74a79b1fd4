// The JSON data-file store of PersistenceService: the one place that reads, writes and sets aside
// data files, and the typed load/save pairs built on it.
#include "persistence/PersistenceService.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "system/SafeFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>

namespace vantyr {

QString PersistenceService::describeFileError(int errorNumber, const QString& systemText)
{
    if (fileops::isOutOfSpace(errorNumber)) {
        return L("not enough disk space");
    }
    if (errorNumber == EROFS) {
        return L("the disk is read-only");
    }
    if (fileops::isPermissionDenied(errorNumber)) {
        return L("permission denied");
    }
    if (errorNumber == ENOENT) {
        return L("the folder does not exist");
    }
    return systemText;
}

std::optional<Json> PersistenceService::readJSONFile(const QUrl& url)
{
    safefiles::OwnFile file;
    const std::optional<QByteArray> bytes =
        safefiles::readOwnFile(FileURL::path(url), safefiles::ownDocumentSizeLimit, &file);
    if (!bytes) {
        switch (file.state) {
        case safefiles::OwnFile::State::missing:
            break;
        case safefiles::OwnFile::State::unreadable:
            leaveUnreadable(url, file.reason);
            break;
        case safefiles::OwnFile::State::fine:
        case safefiles::OwnFile::State::damaged:
            quarantine(url, file.reason);
            break;
        }
        return std::nullopt;
    }
    QString error;
    std::optional<Json> value = json::parse(*bytes, &error);
    if (!value) {
        quarantine(url, error);
    }
    return value;
}

template <typename T, typename Decode>
std::optional<T> PersistenceService::loadJSON(const QUrl& url, Decode decode)
{
    std::optional<Json> value = readJSONFile(url);
    if (!value) {
        return std::nullopt;
    }
    Result<T> decoded = decode(*value);
    if (!decoded) {
        quarantine(url, decoded.error().message);
        return std::nullopt;
    }
    {
        // A file that was left in place damaged and has since been repaired may be written again.
        QMutexLocker lock(&m_stateMutex);
        m_unmovableCorruptPaths.remove(FileURL::path(url));
    }
    return std::move(decoded).value();
}

void PersistenceService::quarantine(const QUrl& url, const QString& error)
{
    const QString path = FileURL::path(url);
    const QString name = FileURL::lastPathComponent(url);
    VLOG_ERROR(Logger::persistence(), "Failed to load JSON from %s: %s", qUtf8Printable(name),
               qUtf8Printable(error));

    const QString copyPath = fileops::setAsideCopyPath(path);
    QString moveError;
    const bool moved = fileops::moveItem(path, copyPath, &moveError);
    if (moved) {
        // The clean-up of old copies counts their age from this moment.
        fileops::setModificationDate(copyPath, QDateTime::currentDateTime());
    } else {
        VLOG_ERROR(Logger::persistence(), "Failed to move corrupted file %s: %s",
                   qUtf8Printable(name), qUtf8Printable(moveError));
    }
    {
        QMutexLocker lock(&m_stateMutex);
        m_corruptedFilesThisSession.insert(name);
        if (!moved) {
            m_unmovableCorruptPaths.insert(path);
        }
    }
    if (moved) {
        // What the copy holds, where it lies and how to get the data back, besides the fact.
        // clang-format off
        reportToUser(
            Lf("Data file %@ was corrupted. Saved as %@.", name, QFileInfo(copyPath).fileName()) +
            QLatin1Char(' ') +
            Lf("The copy keeps the damaged contents as they were, in %@. The app goes on without them; to bring back your earlier data, choose Restore... under Backup in Settings and pick a backup.", QDir::toNativeSeparators(QFileInfo(copyPath).absolutePath())));
        // clang-format on
    } else {
        // The damaged file is all that is left of this data: it must not be replaced by the
        // empty state that the caller goes on with.
        tellNotSetAside(name);
    }
}

void PersistenceService::leaveUnreadable(const QUrl& url, const QString& error)
{
    const QString path = FileURL::path(url);
    const QString name = FileURL::lastPathComponent(url);
    VLOG_ERROR(Logger::persistence(), "Cannot read %s, leaving it where it is: %s",
               qUtf8Printable(name), qUtf8Printable(error));
    {
        // Nothing is known to be wrong with the content, so it is neither moved nor overwritten
        // with the empty state the caller goes on with. It counts as damaged for the automatic
        // backups, which would otherwise rotate away the last copy that holds its data.
        QMutexLocker lock(&m_stateMutex);
        m_corruptedFilesThisSession.insert(name);
        if (m_unmovableCorruptPaths.contains(path)) {
            return; // already told: saves read the file again before they write
        }
        m_unmovableCorruptPaths.insert(path);
    }
    tellUnreadable(name);
}

void PersistenceService::tellNotSetAside(const QString& name)
{
    // clang-format off
    reportToUser(Lf("Data file %@ was corrupted and could not be set aside. It will not be overwritten until the app is restarted.", name));
    // clang-format on
}

void PersistenceService::tellUnreadable(const QString& name)
{
    // clang-format off
    reportToUser(Lf("Data file %@ could not be read: permission denied. It was left as it is and will not be overwritten until the app is restarted.", name));
    // clang-format on
}

bool PersistenceService::saveJSON(const Json& value, const QUrl& url, QString* failure,
                                  fileops::FileStamp* written)
{
    const QString path = FileURL::path(url);
    const QString name = FileURL::lastPathComponent(url);
    if (writesSuspendedUntilRestart.load()) {
        VLOG_INFO(Logger::persistence(), "Write suspended after restore: %s", qUtf8Printable(name));
        return true;
    }
    {
        QMutexLocker lock(&m_stateMutex);
        if (m_unmovableCorruptPaths.contains(path)) {
            VLOG_ERROR(Logger::persistence(),
                       "Not overwriting damaged file that could not be set aside: %s",
                       qUtf8Printable(name));
            if (failure) {
                *failure = L("the file is damaged and could not be set aside");
            }
            return false;
        }
    }
    QString error;
    int errorNumber = 0;
    if (!fileops::writeAtomically(path, json::dumpPretty(value), &error, &errorNumber, written)) {
        VLOG_ERROR(Logger::persistence(), "Failed to save JSON to %s: %s", qUtf8Printable(name),
                   qUtf8Printable(error));
        if (failure) {
            *failure = describeFileError(errorNumber, error);
        } else {
            reportSaveFailure(name, errorNumber, error);
        }
        return false;
    }
    QMutexLocker lock(&m_stateMutex);
    m_failingSaves.remove(name);
    m_outOfSpaceReported = false;
    return true;
}

void PersistenceService::noteSaveSucceeded(const QString& name)
{
    QMutexLocker lock(&m_stateMutex);
    m_failingSaves.remove(name);
    m_outOfSpaceReported = false;
}

void PersistenceService::reportSaveFailure(const QString& name, int errorNumber,
                                           const QString& error)
{
    // Saves come often (a recent font, a tag): while the cause lasts, the user hears of it once,
    // and every later save tries again with the whole file.
    {
        QMutexLocker lock(&m_stateMutex);
        if (fileops::isOutOfSpace(errorNumber)) {
            if (m_outOfSpaceReported) {
                return;
            }
            m_outOfSpaceReported = true;
        } else if (m_failingSaves.contains(name)) {
            return;
        }
        m_failingSaves.insert(name);
    }
    if (fileops::isOutOfSpace(errorNumber)) {
        // clang-format off
        reportToUser(Lf("Not enough disk space to save %@. The earlier version of the file is kept, and Vantyr will try again at the next save.", name));
        // clang-format on
        return;
    }
    reportToUser(Lf("Failed to save %@: %@", name, describeFileError(errorNumber, error)));
}

// ---- Typed pairs ----

std::optional<QList<Tag>> PersistenceService::loadJSONTags(const QUrl& url)
{
    return loadJSON<QList<Tag>>(url, [](const Json& v) { return tagsFromJson(v); });
}

bool PersistenceService::saveJSONTags(const QList<Tag>& tags, const QUrl& url)
{
    return saveJSON(tagsToJson(tags), url);
}

std::optional<QList<Collection>> PersistenceService::loadJSONCollections(const QUrl& url)
{
    return loadJSON<QList<Collection>>(url, [](const Json& v) { return collectionsFromJson(v); });
}

bool PersistenceService::saveJSONCollections(const QList<Collection>& collections, const QUrl& url)
{
    return saveJSON(collectionsToJson(collections), url);
}

std::optional<QStringList> PersistenceService::loadJSONStringList(const QUrl& url)
{
    return loadJSON<QStringList>(url, [](const Json& v) -> Result<QStringList> {
        if (!v.is_array()) {
            return Error{json::typeMismatch,
                         QStringLiteral("Expected an array but found %1").arg(json::typeName(v))};
        }
        QStringList list;
        list.reserve(static_cast<qsizetype>(v.size()));
        for (const Json& element : v) {
            if (!element.is_string()) {
                return Error{
                    json::typeMismatch,
                    QStringLiteral("Expected a string but found %1").arg(json::typeName(element))};
            }
            list.append(json::toQString(element.get_ref<const std::string&>()));
        }
        return list;
    });
}

bool PersistenceService::saveJSONStringList(const QStringList& list, const QUrl& url)
{
    Json array = Json::array();
    for (const QString& s : list) {
        array.push_back(json::toStd(s));
    }
    return saveJSON(array, url);
}

std::optional<QHash<QString, QString>> PersistenceService::loadJSONStringMap(const QUrl& url)
{
    return loadJSON<QHash<QString, QString>>(
        url, [](const Json& v) -> Result<QHash<QString, QString>> {
            if (!v.is_object()) {
                return Error{
                    json::typeMismatch,
                    QStringLiteral("Expected an object but found %1").arg(json::typeName(v))};
            }
            QHash<QString, QString> map;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!it->is_string()) {
                    return Error{json::typeMismatch,
                                 QStringLiteral("Expected a string for \"%1\" but found %2")
                                     .arg(json::toQString(it.key()), json::typeName(*it))};
                }
                map.insert(json::toQString(it.key()),
                           json::toQString(it->get_ref<const std::string&>()));
            }
            return map;
        });
}

bool PersistenceService::saveJSONStringMap(const QHash<QString, QString>& map, const QUrl& url)
{
    // Sorted, so that the same map always gives the same file.
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    Json object = Json::object();
    json::ObjectMembers members(object);
    for (const QString& key : keys) {
        members[json::toStd(key)] = json::toStd(map.value(key));
    }
    return saveJSON(object, url);
}

std::optional<QList<SavedFolder>> PersistenceService::loadJSONSavedFolders(const QUrl& url)
{
    return loadJSON<QList<SavedFolder>>(url, [](const Json& v) { return savedFoldersFromJson(v); });
}

bool PersistenceService::saveJSONSavedFolders(const QList<SavedFolder>& folders, const QUrl& url)
{
    return saveJSON(savedFoldersToJson(folders), url);
}

std::optional<QList<ActivatedFont>> PersistenceService::loadJSONActivatedFonts(const QUrl& url)
{
    return loadJSON<QList<ActivatedFont>>(url,
                                          [](const Json& v) { return activatedFontsFromJson(v); });
}

bool PersistenceService::saveJSONActivatedFonts(const QList<ActivatedFont>& fonts, const QUrl& url,
                                                QString* failure, fileops::FileStamp* written)
{
    return saveJSON(activatedFontsToJson(fonts), url, failure, written);
}

std::optional<QList<RecentFont>> PersistenceService::loadJSONRecentFonts(const QUrl& url)
{
    return loadJSON<QList<RecentFont>>(url, [](const Json& v) { return recentFontsFromJson(v); });
}

bool PersistenceService::saveJSONRecentFonts(const QList<RecentFont>& fonts, const QUrl& url)
{
    return saveJSON(recentFontsToJson(fonts), url);
}

std::optional<QList<TextPreset>> PersistenceService::loadJSONTextPresets(const QUrl& url)
{
    return loadJSON<QList<TextPreset>>(url, [](const Json& v) { return textPresetsFromJson(v); });
}

bool PersistenceService::saveJSONTextPresets(const QList<TextPreset>& presets, const QUrl& url)
{
    return saveJSON(textPresetsToJson(presets), url);
}

// ---- Tags and collections ----

QList<Tag> PersistenceService::loadTags()
{
    std::optional<QList<Tag>> tags = loadJSONTags(dataFileURL(tagsFile));
    if (!tags) {
        return {};
    }
    VLOG_INFO(Logger::persistence(), "Loaded %ld tags", long(tags->size()));
    return *tags;
}

void PersistenceService::saveTags(const QList<Tag>& tags)
{
    saveJSONTags(tags, dataFileURL(tagsFile));
    VLOG_DEBUG(Logger::persistence(), "Saved %ld tags", long(tags.size()));
}

QList<Collection> PersistenceService::loadCollections()
{
    std::optional<QList<Collection>> collections =
        loadJSONCollections(dataFileURL(collectionsFile));
    if (!collections) {
        return {};
    }
    VLOG_INFO(Logger::persistence(), "Loaded %ld collections", long(collections->size()));
    return *collections;
}

void PersistenceService::saveCollections(const QList<Collection>& collections)
{
    saveJSONCollections(collections, dataFileURL(collectionsFile));
    VLOG_DEBUG(Logger::persistence(), "Saved %ld collections", long(collections.size()));
}

bool PersistenceService::hasMigratedToTags()
{
    const bool flagged = Preferences::shared().boolValue(QStringLiteral("hasMigratedToTags"));
    const bool marked = fileops::exists(FileURL::path(dataFileURL(tagsMigrationMark)));
    // A merge recorded only in the preferences (by an earlier version) leaves its mark now.
    if (flagged && !marked) {
        setHasMigratedToTags(true);
    }
    return flagged || marked;
}

void PersistenceService::setHasMigratedToTags(bool migrated)
{
    Preferences::shared().setValue(QStringLiteral("hasMigratedToTags"), migrated);
    const QString mark = FileURL::path(dataFileURL(tagsMigrationMark));
    QString error;
    if (migrated ? !fileops::exists(mark) && !fileops::writeAtomically(mark, {}, &error)
                 : fileops::exists(mark) && !fileops::removeFile(mark, &error)) {
        VLOG_ERROR(Logger::persistence(), "Cannot %s %s: %s", migrated ? "write" : "remove",
                   qUtf8Printable(tagsMigrationMark), qUtf8Printable(error));
    }
}

void PersistenceService::migrateCollectionsToTags()
{
    if (hasMigratedToTags()) {
        // The legacy file is read no more at the start; a damaged one is told about now, while
        // the user is there, rather than set aside by the backup at the quit.
        if (fileops::exists(FileURL::path(dataFileURL(collectionsFile)))) {
            loadCollections();
        }
        return;
    }
    const QList<Collection> collections = loadCollections();
    if (collections.isEmpty()) {
        setHasMigratedToTags(true);
        return;
    }

    QList<Tag> tags = loadTags();
    qint64 nextSortOrder = 0;
    QSet<QUuid> usedIDs;
    for (const Tag& tag : tags) {
        nextSortOrder = std::max(nextSortOrder, tag.sortOrder + 1);
        usedIDs.insert(tag.id);
    }
    long created = 0;
    long merged = 0;
    for (const Collection& collection : collections) {
        // Tag names are stored normalised; a collection name that normalises to nothing keeps
        // its own text rather than losing its fonts.
        QString name = Tag::normalizedName(collection.name);
        if (name.isEmpty()) {
            name = collection.name.trimmed();
        }
        auto existing =
            std::find_if(tags.begin(), tags.end(), [&](const Tag& t) { return t.name == name; });
        if (existing != tags.end()) {
            existing->fontURLs.unite(collection.fontURLs);
            ++merged;
            continue;
        }
        Tag tag;
        // Keeping the collection's id lets anything that still refers to it find the tag.
        tag.id = usedIDs.contains(collection.id) || collection.id.isNull() ? QUuid::createUuid()
                                                                           : collection.id;
        usedIDs.insert(tag.id);
        tag.name = name;
        tag.fontURLs = collection.fontURLs;
        tag.createdAt = Date::now();
        tag.sortOrder = nextSortOrder++;
        tags.append(tag);
        ++created;
    }
    const bool written = saveJSONTags(tags, dataFileURL(tagsFile));
    VLOG_INFO(Logger::persistence(), "Migrated %ld collections to tags (%ld new, %ld merged)",
              long(collections.size()), created, merged);
    // A failed write keeps the flag off so that the next start tries again; the collections file
    // is kept either way, as old backups and restores still speak of collections.
    if (written) {
        setHasMigratedToTags(true);
    }
}

// ---- Category overrides ----

CategoryOverrideMap PersistenceService::loadCategoryOverrides()
{
    const std::optional<QHash<QString, QString>> stored =
        loadJSONStringMap(dataFileURL(QStringLiteral("category_overrides.json")));
    return stored ? categoryOverridesFromStrings(*stored) : CategoryOverrideMap();
}

void PersistenceService::saveCategoryOverrides(const CategoryOverrideMap& overrides)
{
    saveJSONStringMap(categoryOverridesToStrings(overrides),
                      dataFileURL(QStringLiteral("category_overrides.json")));
}

} // namespace vantyr
