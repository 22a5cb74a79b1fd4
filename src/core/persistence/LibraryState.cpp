// activated_fonts.json, favorites.json, recent_fonts.json and text_presets.json.
#include "persistence/PersistenceService.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/FileOperations.h"
#include "systemfonts/SystemFontFolders.h"

#include <QFileInfo>
#include <QHash>

namespace vantyr {

namespace {

// The path without its last component; empty for a bare name without any slash.
QString parentPath(const QString& path)
{
    // Examples: "/media/usb/a.ttf" gives "/media/usb", "/a.ttf" gives "/", and "a.ttf" gives an
    // empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    // A slash at index 0 needs its own case: left(0) would be empty, which the callers take for a
    // path without a parent.
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// QFileInfo::exists follows links, so a link whose target is gone counts as not there.
bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

// How many files of one kind a load or save names in the log one by one; the rest are counted in
// one line. A list of many thousand fonts on a drive that is not there would fill the log.
constexpr qsizetype kFilesNamedInLog = 20;

} // namespace

// Returns the stored fonts that can be activated now, in file order. Paths that are skipped here
// stay in the file; only a later saveActivatedFonts decides whether their records are kept.
QList<QUrl> PersistenceService::loadActivatedFonts()
{
    const std::optional<QList<ActivatedFont>> records =
        loadJSONActivatedFonts(dataFileURL(activatedFontsFile));
    if (!records) {
        return {};
    }
    QList<QUrl> urls;
    qsizetype missing = 0;
    for (const ActivatedFont& record : *records) {
        if (SystemFontFolders::contains(record.path)) {
            VLOG_DEBUG(Logger::persistence(), "Skipping system font: %s",
                       qUtf8Printable(record.path));
        } else if (fileExists(record.path)) {
            urls.append(FileURL::fromPath(record.path));
        } else if (++missing <= kFilesNamedInLog) {
            VLOG_ERROR(Logger::persistence(), "Font file not found: %s",
                       qUtf8Printable(record.path));
        }
    }
    if (missing > kFilesNamedInLog) {
        VLOG_ERROR(Logger::persistence(), "%ld more font files to activate not found",
                   long(missing - kFilesNamedInLog));
    }
    VLOG_INFO(Logger::persistence(), "Found %ld of %ld fonts to activate", long(urls.size()),
              long(records->size()));
    return urls;
}

// Writes the list in two parts: first the fonts given, then, with preserveUnavailable, the stored
// records whose files seem to be out of reach rather than turned off. Without that flag the file
// ends up with the given fonts alone. m_writtenActivations, guarded by m_stateMutex, remembers the
// last list written, so that a following save can do without reading the file.
bool PersistenceService::saveActivatedFonts(const QList<Font>& fonts, bool preserveUnavailable,
                                            const QSet<QString>& unrestoredPaths, QString* failure)
{
    const QUrl fileURL = dataFileURL(activatedFontsFile);
    QList<ActivatedFont> records;
    QSet<QString> paths;
    for (const Font& font : fonts) {
        const QString path = FileURL::path(font.fileURL);
        // System fonts are left out here just as the load skips them. When two fonts share one
        // file, the first one supplies the stored names.
        if (SystemFontFolders::contains(path) || paths.contains(path)) {
            continue;
        }
        paths.insert(path);
        records.append({path, font.postScriptName, font.familyName});
    }
    const QString filePath = FileURL::path(fileURL);
    if (preserveUnavailable) {
        std::optional<QList<ActivatedFont>> stored;
        {
            // A long run saves several times over: the file it wrote last is not read back.
            QMutexLocker lock(&m_stateMutex);
            // The remembered list counts only for the same path and while the file still carries
            // the stamp taken at that save; a file changed by something else in between is read
            // again.
            if (m_writtenActivations && m_writtenActivations->path == filePath) {
                if (fileops::stampOf(filePath) == m_writtenActivations->stamp) {
                    stored = m_writtenActivations->records;
                }
            }
        }
        // Reached on the first save, after a failed one, or when the path or stamp differs. The
        // lock is already released, so reading the file does not hold up other users of the state.
        if (!stored) {
            stored = loadJSONActivatedFonts(fileURL);
        }
        // Many fonts turned off at once share a few folders: each is looked at once.
        QHash<QString, bool> folderThere;
        qsizetype preserved = 0;
        for (const ActivatedFont& s : stored.value_or(QList<ActivatedFont>())) {
            // A path in the new list already has its record, with names that may be newer than the
            // stored ones.
            if (paths.contains(s.path) || SystemFontFolders::contains(s.path)) {
                continue;
            }
            // Must come before the folder check: these paths are kept even when both file and
            // folder are there, a case the check below would take for a deactivation.
            if (unrestoredPaths.contains(s.path)) {
                records.append(s);
                continue;
            }
            // A file that is there has its folder there too: it was deactivated, or deleted from a
            // folder that is still there.
            const QString parent = parentPath(s.path);
            // A bare name has no folder to judge by, so its record is dropped.
            if (parent.isEmpty()) {
                continue;
            }
            // With 500 fonts turned off in 3 folders, the disk is asked about 3 folders instead of
            // 500 times.
            auto there = folderThere.constFind(parent);
            if (there == folderThere.constEnd()) {
                there = folderThere.insert(parent, fileops::exists(parent));
            }
            // Example: "/media/usb/a.ttf" is kept while "/media/usb" is missing. Once that folder
            // is back, a save without the font drops the record. The file itself is looked at only
            // when its folder was reported missing.
            if (*there || fileExists(s.path)) {
                continue;
            }
            records.append(s);
            // Counts only records kept because of a missing folder, not those from
            // unrestoredPaths.
            if (++preserved <= kFilesNamedInLog) {
                VLOG_INFO(Logger::persistence(), "Preserving activation on unavailable volume: %s",
                          qUtf8Printable(s.path));
            }
        }
        if (preserved > kFilesNamedInLog) {
            VLOG_INFO(Logger::persistence(),
                      "Preserving %ld more activations on unavailable volumes",
                      long(preserved - kFilesNamedInLog));
        }
    }
    fileops::FileStamp stamp;
    // The file is written before the mutex is taken, so the lock covers only the update of the
    // remembered list.
    const bool saved = saveJSONActivatedFonts(records, fileURL, failure, &stamp);
    const bool written = saved && stamp.exists;
    QMutexLocker lock(&m_stateMutex);
    // Forgotten first, so that after a failed save, or one without a usable stamp, the next save
    // reads the file instead of relying on an old list.
    m_writtenActivations.reset();
    if (written) {
        // The records may be moved only now, since the save above still needed them.
        m_writtenActivations = WrittenActivations{filePath, stamp, std::move(records)};
    }
    return saved;
}

// Returns only favorites whose files exist now. The result is a set, so a path stored twice counts
// once, and the logged count can be lower than the stored one even when no file is missing.
QSet<QUrl> PersistenceService::loadFavorites()
{
    const std::optional<QStringList> paths = loadJSONStringList(dataFileURL(favoritesFile));
    if (!paths) {
        return {};
    }
    QSet<QUrl> favorites;
    for (const QString& path : *paths) {
        if (fileExists(path)) {
            favorites.insert(FileURL::fromPath(path));
        }
    }
    VLOG_INFO(Logger::persistence(), "Loaded %ld of %ld favorites", long(favorites.size()),
              long(paths->size()));
    return favorites;
}

// Merges the given set with stored favorites that cannot be reached now. Since loadFavorites
// leaves those out, a caller that loads, changes and saves the set would otherwise erase them.
void PersistenceService::saveFavorites(const QSet<QUrl>& favorites)
{
    const QUrl fileURL = dataFileURL(favoritesFile);
    QSet<QString> paths;
    for (const QUrl& url : favorites) {
        paths.insert(FileURL::path(url));
    }
    const std::optional<QStringList> stored = loadJSONStringList(fileURL);
    for (const QString& path : stored.value_or(QStringList())) {
        // The file is there, so its absence from the given set means it was removed from the
        // favorites.
        if (fileExists(path)) {
            continue;
        }
        const QString parent = parentPath(path);
        // The folder is there but the file is not: the file was deleted, and its entry goes too.
        // Unlike in saveActivatedFonts, a bare name without a folder is kept.
        if (!parent.isEmpty() && fileops::exists(parent)) {
            continue;
        }
        paths.insert(path); // on a volume that is not mounted now
    }
    QStringList list(paths.begin(), paths.end());
    // The order carries no meaning; sorting keeps the file stable between saves.
    list.sort();
    saveJSONStringList(list, fileURL);
    VLOG_DEBUG(Logger::persistence(), "Saved %ld favorites", long(list.size()));
}

// Keeps the stored order and leaves out files that are not there now. A list that cannot be loaded
// gives an empty result.
QList<QUrl> PersistenceService::loadRecentFonts()
{
    const QList<RecentFont> records =
        loadJSONRecentFonts(dataFileURL(recentFontsFile)).value_or(QList<RecentFont>());
    QList<QUrl> urls;
    for (const RecentFont& record : records) {
        if (fileExists(record.path)) {
            urls.append(FileURL::fromPath(record.path));
        }
    }
    VLOG_INFO(Logger::persistence(), "Loaded %ld recent fonts", long(urls.size()));
    return urls;
}

// Replaces the stored list with the first maxRecentFonts entries of the given one. The old file is
// read only for its dates; stored paths that are not in the new list are dropped, even if their
// files are merely out of reach.
void PersistenceService::saveRecentFonts(const QList<QUrl>& recent)
{
    const QUrl fileURL = dataFileURL(recentFontsFile);
    QHash<QString, Date> firstUsed;
    for (const RecentFont& r : loadJSONRecentFonts(fileURL).value_or(QList<RecentFont>())) {
        // If a path is stored twice, the date of its first record wins.
        if (!firstUsed.contains(r.path)) {
            firstUsed.insert(r.path, r.lastUsedDate);
        }
    }
    // Taken once, so that all paths new in this save get the same date.
    const Date now = Date::now();
    QList<RecentFont> records;
    for (qsizetype i = 0; i < recent.size() && i < maxRecentFonts; ++i) {
        const QString path = FileURL::path(recent[i]);
        // A path already stored keeps its date however often it is used again; only a path without
        // a record gets the current time.
        records.append({path, firstUsed.value(path, now)});
    }
    saveJSONRecentFonts(records, fileURL);
    VLOG_DEBUG(Logger::persistence(), "Batch-saved %ld recent fonts", long(records.size()));
}

QList<TextPreset> PersistenceService::loadTextPresets()
{
    const std::optional<QList<TextPreset>> presets =
        loadJSONTextPresets(dataFileURL(textPresetsFile));
    if (!presets) {
        return {};
    }
    VLOG_INFO(Logger::persistence(), "Loaded %ld text presets", long(presets->size()));
    return *presets;
}

void PersistenceService::saveTextPresets(const QList<TextPreset>& presets)
{
    saveJSONTextPresets(presets, dataFileURL(textPresetsFile));
    VLOG_DEBUG(Logger::persistence(), "Saved %ld text presets", long(presets.size()));
}

// Writes the defaults when no presets come back from the load. A stored but empty list counts as
// none, so the defaults return after the last preset is deleted.
void PersistenceService::ensureDefaultTextPresets()
{
    if (!loadTextPresets().isEmpty()) {
        return;
    }
    const QList<TextPreset>& defaults = TextPreset::defaultPresets();
    saveTextPresets(defaults);
    VLOG_INFO(Logger::persistence(), "Created %ld default text presets", long(defaults.size()));
}

} // namespace vantyr
