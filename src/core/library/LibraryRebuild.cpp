/*
 * Rebuilds font lists from folders while parsing as few files as it can. The sources are walked,
 * files whose modification date still matches their cached records reuse those records, and the
 * rest go to the parse function. The records are then split into library faces and duplicates and
 * given their categories. System fonts share the reading step after a walk of their own. No state
 * is kept between calls, but order matters: records follow the order of the walk, and the first
 * copy of a face wins. A cancelled run gives an empty optional, not a partial result.
 */
#include "library/LibraryRebuild.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "library/LibraryFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace vantyr::LibraryRebuild {

// Records of one file keep their order from the list. The number of keys is the number of files
// with records, which run compares with the number of files reused.
RecordsByFile recordsByFile(const QList<Font>& records)
{
    RecordsByFile byFile;
    byFile.reserve(records.size());
    for (const Font& font : records) {
        byFile[font.fileURL].append(font);
    }
    return byFile;
}

namespace {

// Whether no two fonts share a PostScript name. The names' hashes are made on every core and
// sorted; only names whose hashes meet are compared.
bool postScriptNamesAreUnique(const QList<Font>& fonts)
{
    // Sized up front so that each worker writes its own slots and needs no lock. The index beside
    // the hash leads back to the font once sorting has moved the entries.
    std::vector<std::pair<size_t, qsizetype>> hashes(size_t(fonts.size()));
    tasks::parallelFor(fonts.size(), 2048, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            hashes[size_t(i)] = {qHash(fonts[i].postScriptName), i};
        }
    });
    std::sort(hashes.begin(), hashes.end());
    // Walks runs of equal hashes: for 3, 7, 7, 9 the run of the 7s is [1, 3), and its two names
    // are compared in full. Equal hashes alone prove nothing, since different names may share one.
    for (size_t first = 0; first < hashes.size();) {
        size_t end = first + 1;
        while (end < hashes.size() && hashes[end].first == hashes[first].first) {
            ++end;
        }
        for (size_t a = first; a < end; ++a) {
            for (size_t b = a + 1; b < end; ++b) {
                if (fonts[hashes[a].second].postScriptName ==
                    fonts[hashes[b].second].postScriptName) {
                    return false;
                }
            }
        }
        first = end;
    }
    return true;
}

} // namespace

// Appends to both lists, so what they held before stays. Faces already in `fonts` are not looked
// at: a repeat is recognised within `ordered` alone, where the first copy goes to `fonts` and
// later ones to `duplicates`, both in the given order.
void setAsideDuplicates(const QList<Font>& ordered, QList<Font>& fonts, QList<Font>& duplicates)
{
    // Mostly no PostScript name repeats, and then no face does: the fonts are the list itself,
    // shared rather than copied.
    if (fonts.isEmpty() && postScriptNamesAreUnique(ordered)) {
        fonts = ordered;
        return;
    }
    QSet<FaceKey> seen;
    seen.reserve(ordered.size());
    fonts.reserve(fonts.size() + ordered.size());
    for (const Font& font : ordered) {
        FaceKey key = FaceKey::of(font);
        if (seen.contains(key)) {
            duplicates.append(font);
        } else {
            seen.insert(std::move(key));
            fonts.append(font);
        }
    }
}

// Groups the faces of collection files by file, in list order. When a file has several records
// with the same PostScript name, the first is kept, and files with other extensions get no entry.
QHash<QUrl, QList<Font>> collectionFaces(const QList<Font>& fonts)
{
    QHash<QUrl, QList<Font>> faces;
    QHash<QUrl, QSet<QString>> names;
    for (const Font& font : fonts) {
        const QString extension = FileURL::pathExtension(font.fileURL);
        if (extension != QLatin1String("ttc") && extension != QLatin1String("otc")) {
            continue;
        }
        // The names are kept per file, so the same PostScript name in two collections is listed
        // under both.
        QSet<QString>& seen = names[font.fileURL];
        if (!seen.contains(font.postScriptName)) {
            seen.insert(font.postScriptName);
            faces[font.fileURL].append(font);
        }
    }
    return faces;
}

// The face indexes are positions in `fonts`, so they hold only as long as that list keeps its
// order and length.
Indexes buildIndexes(const QList<Font>& fonts)
{
    Indexes indexes;
    // The collections' table reads every file name: made beside the faces by file.
    tasks::parallelFor(2, 1, [&](qsizetype begin, qsizetype end) {
        // Part 0 fills facesByFile and part 1 collectionFaces. The two write different members and
        // only read `fonts`, so they can run side by side without a lock. One worker may also be
        // given both parts, hence the loop.
        for (qsizetype part = begin; part < end; ++part) {
            if (part == 1) {
                indexes.collectionFaces = collectionFaces(fonts);
                continue;
            }
            indexes.facesByFile.reserve(fonts.size());
            for (qsizetype i = 0; i < fonts.size(); ++i) {
                indexes.facesByFile[fonts[i].fileURL].append(i);
            }
        }
    });
    return indexes;
}

// Counts the distinct families in each folder, including those in its subfolders, for folders
// inside the sources. A family in two subfolders counts once in their common parent, because each
// folder collects names in a set before anything is counted.
QHash<QString, qint64> folderFamilyCounts(const QList<Font>& fonts, const QList<QUrl>& sources)
{
    QStringList sourcePaths;
    for (const QUrl& source : sources) {
        QString path = FileURL::path(source);
        // Trailing slashes are cut so that "/fonts/" and "/fonts" compare alike, while the root
        // "/" stays as it is instead of becoming an empty path.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        sourcePaths.append(path);
    }
    const auto insideSources = [&sourcePaths](const QString& path) {
        for (const QString& source : sourcePaths) {
            if (FileURL::isPath(path, source)) {
                return true;
            }
        }
        return false;
    };

    // The families of each folder, by the folder's place in `folders`. A library lists the files
    // of a folder together and the faces of a family together: the folders above a file (those
    // inside the sources) are worked out once per run of files in one folder, and a family is
    // added once per run of its faces.
    QHash<QString, qsizetype> places;
    // `folders` and `families` grow together and share their index. `chain` holds the indexes of
    // the folders that the current file counts towards, innermost first.
    std::vector<QString> folders;
    std::vector<QSet<QString>> families;
    std::vector<qsizetype> chain;
    QString lastFolder;
    bool hasLastFolder = false;
    const QString* lastFamily = nullptr;
    for (const Font& font : fonts) {
        const QString file = FileURL::path(font.fileURL);
        const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
        // Skips paths without a slash and files directly in the root, for which the climb below
        // would have no folder to visit.
        if (slash <= 0) {
            continue;
        }
        const QStringView folder = QStringView(file).left(slash);
        if (!hasLastFolder || folder != lastFolder) {
            lastFolder = folder.toString();
            hasLastFolder = true;
            // A new folder means a new chain, so the family has to be added again even when it is
            // the one seen last.
            lastFamily = nullptr;
            chain.clear();
            // Climbs from the file's folder upwards. With the source /a/b, the file /a/b/c/x.ttf
            // visits /a/b/c and /a/b, then stops at /a. Ending at 0 also keeps the next search
            // from starting at -1, which Qt takes as the last character.
            for (qsizetype end = slash; end > 0;
                 end = file.lastIndexOf(QLatin1Char('/'), end - 1)) {
                const QString above = file.left(end);
                auto place = places.constFind(above);
                if (place == places.constEnd()) {
                    const bool inside = insideSources(above);
                    // A folder outside the sources is remembered as -1, so that the comparison
                    // with the sources is made once per folder.
                    place = places.insert(above, inside ? qsizetype(folders.size()) : -1);
                    if (inside) {
                        folders.push_back(above);
                        families.emplace_back();
                    }
                }
                // Once a folder lies outside the sources, the folders above it do too, so the
                // climb can end here.
                if (*place < 0) {
                    break;
                }
                chain.push_back(*place);
            }
        }
        // This shortcut saves set insertions and does not affect the result: a family whose faces
        // are not listed together is inserted again and still counts once. The pointer stays valid
        // because `fonts` is not changed during the loop.
        if (lastFamily && *lastFamily == font.familyName) {
            continue;
        }
        lastFamily = &font.familyName;
        for (const qsizetype place : chain) {
            families[size_t(place)].insert(font.familyName);
        }
    }
    QHash<QString, qint64> counts;
    counts.reserve(qsizetype(folders.size()));
    for (size_t place = 0; place < folders.size(); ++place) {
        counts.insert(folders[place], families[place].size());
    }
    return counts;
}

namespace {

// A file is unchanged when it still has the modification date that every cached record of it
// carries. A record without a date can never be confirmed.
bool isUnchanged(const QList<Font>& cached, const std::optional<Date>& current)
{
    // Without a current date nothing can be confirmed, so a file whose date cannot be read is
    // parsed again.
    if (cached.isEmpty() || !current) {
        return false;
    }
    for (const Font& font : cached) {
        // Any difference counts, also an older date, so a file put back from a backup is read
        // anew.
        if (font.fileModificationDate != current) {
            return false;
        }
    }
    return true;
}

} // namespace

// Gives the records of `files` in the order of `files`, whether reused or parsed.
// `modificationDate` is called from several workers at once and must allow that. `stopped` is
// asked after the date checks and again after parsing; a stop gives no result at all.
std::optional<ReadResult> readFiles(const QList<QUrl>& files, const RecordsByFile& previous,
                                    const ParseFunction& parse,
                                    const ModificationDateFunction& modificationDate,
                                    const std::function<bool()>& stopped,
                                    const QList<std::optional<Date>>* knownDates)
{
    ReadResult result;
    // Each file's records by its place in `files`, so that a reused file costs one look into
    // `previous` and nothing else; these looks and the date checks run on every core.
    std::vector<QList<Font>> perFile(static_cast<size_t>(files.size()));
    // A char per file, not vector<bool>: that packs neighbouring flags into one word, and workers
    // setting them at the same time would overwrite each other's.
    std::vector<char> reused(static_cast<size_t>(files.size()), 0);
    // The dates are matched to the files by position, so a list of another length is ignored and
    // each cached file's date is looked up instead.
    const bool walkDates = knownDates && knownDates->size() == files.size();
    tasks::parallelFor(
        files.size(), 512,
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const auto cached = previous.constFind(files.at(i));
                if (cached == previous.constEnd()) {
                    continue;
                }
                // The dates that the folder walk read are taken as they are; the others are
                // looked up here.
                std::optional<Date> date = walkDates ? knownDates->at(i) : std::nullopt;
                if (!date) {
                    date = modificationDate(files.at(i));
                }
                // A file that fails this check keeps an empty slot. Its old records are dropped
                // even when parsing then finds no font in it.
                if (isUnchanged(*cached, date)) {
                    perFile[static_cast<size_t>(i)] = *cached;
                    reused[static_cast<size_t>(i)] = 1;
                }
            }
        },
        tasks::Priority::scanning);
    QList<QUrl> toParse;
    // Leads from a parsed font back to its file's slot, so the parser may return fonts in any
    // order across files. Fonts of one file keep the order in which the parser gave them.
    QHash<QUrl, qsizetype> parsedPlaces;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (reused[static_cast<size_t>(i)]) {
            ++result.filesReused;
        } else {
            toParse.append(files[i]);
            parsedPlaces.insert(files[i], i);
        }
    }
    if (stopped()) {
        return std::nullopt;
    }
    if (!toParse.isEmpty()) {
        const QList<Font> parsed = parse(toParse, stopped);
        // A stopped parser may have returned only part of the fonts. Using that part would make
        // the unread files look as if they held none.
        if (stopped()) {
            return std::nullopt;
        }
        QSet<QUrl> withRecords;
        for (const Font& font : parsed) {
            const auto place = parsedPlaces.constFind(font.fileURL);
            if (place == parsedPlaces.constEnd()) {
                continue; // the parser names only the files it was given
            }
            perFile[static_cast<size_t>(*place)].append(font);
            withRecords.insert(font.fileURL);
        }
        // Two separate counts: the files handed to the parser, and those among them that gave at
        // least one record. A broken file adds to the first alone.
        result.filesParsed = toParse.size();
        result.filesParsedWithRecords = withRecords.size();
    }
    qsizetype total = 0;
    for (const QList<Font>& records : perFile) {
        total += records.size();
    }
    result.records.reserve(total);
    for (const QList<Font>& records : perFile) {
        result.records.append(records);
    }
    return result;
}

// Walks the sources in order and keeps `files` and `dates` in step, one date entry per file. A
// stop is noticed between sources, so a walk under way is finished first.
std::optional<ScannedFiles> scanSources(const QList<QUrl>& sources,
                                        const std::function<bool()>& stopped)
{
    // Nested sources list some files twice; each file counts once, where it is first met. One
    // walk lists each file once: a single source needs no look-ups.
    ScannedFiles scanned;
    QSet<QUrl> seenFiles;
    const bool nestable = sources.size() > 1;
    for (const QUrl& source : sources) {
        if (stopped()) {
            return std::nullopt;
        }
        LibraryFiles::UndecodableFiles undecodable;
        const QList<LibraryFiles::FoundFontFile> found =
            LibraryFiles::scanFolderForFontFiles(source, &undecodable, &scanned.unreadable);
        scanned.files.reserve(scanned.files.size() + found.size());
        scanned.dates.reserve(scanned.dates.size() + found.size());
        for (const LibraryFiles::FoundFontFile& file : found) {
            if (!nestable || !seenFiles.contains(file.url)) {
                if (nestable) {
                    seenFiles.insert(file.url);
                }
                scanned.files.append(file.url);
                scanned.dates.append(file.modified);
            }
        }
        // The count is added before the details are moved into the list for this source. Sources
        // without such files get no entry.
        if (undecodable.count > 0) {
            scanned.undecodable += undecodable.count;
            scanned.undecodableBySource.append({source, std::move(undecodable)});
        }
    }
    return scanned;
}

// The first list holds the records outside the held sources, the second those below them. Both
// keep the order of `records`.
std::pair<QList<Font>, QList<Font>> splitHeld(const QList<Font>& records,
                                              const QList<QUrl>& heldSources)
{
    if (heldSources.isEmpty()) {
        return {records, {}};
    }
    QStringList folders;
    for (const QUrl& source : heldSources) {
        QString folder = FileURL::path(source);
        // The closing slash makes the prefix test stop at folder borders: "/fonts/a/" matches
        // "/fonts/a/x.ttf" but not "/fonts/ab/x.ttf".
        if (!folder.endsWith(QLatin1Char('/'))) {
            folder += QLatin1Char('/');
        }
        folders.append(folder);
    }
    std::pair<QList<Font>, QList<Font>> split;
    for (const Font& record : records) {
        const QString path = FileURL::path(record.fileURL);
        const bool held = std::any_of(folders.cbegin(), folders.cend(), [&](const QString& folder) {
            return path.startsWith(folder);
        });
        (held ? split.second : split.first).append(record);
    }
    return split;
}

// Tells whether the records are just what reading the walked files would reuse: the same files in
// the same order, each with a known date that its records carry. A false answer may also come from
// a file that holds no font, as it has no records to match.
bool walkConfirms(const QList<Font>& records, const ScannedFiles& scanned)
{
    if (scanned.dates.size() != scanned.files.size()) {
        return false;
    }
    // `next` moves through the records as the files go by. For files A and B with records A1, A2,
    // B1 it goes from 0 to 2 to 3, and 3 is the end, so the walk confirms them.
    qsizetype next = 0;
    for (qsizetype i = 0; i < scanned.files.size(); ++i) {
        const QUrl& file = scanned.files[i];
        const std::optional<Date>& date = scanned.dates[i];
        if (!date || next == records.size() || records[next].fileURL != file) {
            return false;
        }
        for (; next < records.size() && records[next].fileURL == file; ++next) {
            if (records[next].fileModificationDate != date) {
                return false;
            }
        }
    }
    // Records left over belong to files that the walk no longer found, or found in another place
    // in the order.
    return next == records.size();
}

// Walks the sources itself and hands the result to the overload below, which serves callers that
// have already walked them. A null `cancelled` means the run cannot be stopped.
std::optional<Output> run(const Input& input, const ParseFunction& parse,
                          const ModificationDateFunction& modificationDate,
                          const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    const std::optional<ScannedFiles> scanned =
        scanSources(input.sources, [cancelled] { return cancelled && cancelled->load(); });
    if (!scanned) {
        return std::nullopt;
    }
    return run(input, *scanned, parse, modificationDate, cancelled);
}

std::optional<Output> run(const Input& input, const ScannedFiles& scanned,
                          const ParseFunction& parse,
                          const ModificationDateFunction& modificationDate,
                          const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    const std::function<bool()> stopped = [cancelled] { return cancelled && cancelled->load(); };
    std::optional<ReadResult> read =
        readFiles(scanned.files, input.previous, parse, modificationDate, stopped, &scanned.dates);
    if (!read) {
        return std::nullopt;
    }
    Output output;
    output.filesFound = scanned.files.size();
    output.filesWithUndecodableNames = scanned.undecodable;
    output.undecodableBySource = scanned.undecodableBySource;
    output.unreadable = scanned.unreadable;
    output.filesReused = read->filesReused;
    output.filesParsed = read->filesParsed;
    output.records = std::move(read->records);
    // Every reused file has an entry in `previous`, so a lower count means that a file vanished or
    // changed. With 10 files before, one deletion leaves 9 reused and counts as a change; a new
    // file without fonts leaves 10 reused and none parsed with records, which does not.
    output.recordsChanged =
        read->filesParsedWithRecords > 0 || output.filesReused != input.previous.size();

    Arranged arranged = arrange(output.records, input.overrides);
    output.fonts = std::move(arranged.fonts);
    output.duplicates = std::move(arranged.duplicates);
    // Held records are added after the arranging, so they stay in the stored records but appear in
    // neither `fonts` nor `duplicates`.
    output.records.append(input.held);
    return output;
}

// The split comes first because the category step takes both lists. Each step can also be called
// alone, so new overrides can be applied to faces already split.
Arranged arrange(const QList<Font>& records, const CategoryOverrideMap& overrides)
{
    return categorize(setAsideCopies(records), overrides);
}

Arranged setAsideCopies(const QList<Font>& records)
{
    // Scan order decides which copy of a face is the library's.
    Arranged faces;
    setAsideDuplicates(records, faces.fonts, faces.duplicates);
    return faces;
}

Arranged categorize(const Arranged& faces, const CategoryOverrideMap& overrides)
{
    // Families are harmonised over both lists together, so that a family reads the same
    // wherever its copies sit.
    Arranged arranged;
    // Without duplicates the list is passed on as it is, which saves joining and cutting it.
    if (faces.duplicates.isEmpty()) {
        arranged.fonts = applyCategoryOverrides(faces.fonts, overrides);
        return arranged;
    }
    const qsizetype kept = faces.fonts.size();
    const QList<Font> categorized =
        applyCategoryOverrides(faces.fonts + faces.duplicates, overrides);
    // Cuts the joined list where it was joined: with 5 faces and 2 duplicates, the first 5 go to
    // `fonts` and the last 2 to `duplicates`. This relies on applyCategoryOverrides returning one
    // font for each it is given, in the same order.
    arranged.fonts = categorized.mid(0, kept);
    arranged.duplicates = categorized.mid(kept);
    return arranged;
}

namespace {

bool isExcluded(const QString& path, const QStringList& excludedFolders)
{
    for (const QString& excluded : excludedFolders) {
        if (FileURL::isPath(path, excluded)) {
            return true;
        }
    }
    return false;
}

// Walks every folder, and with `files` every font file, below the roots.
void walkSystemFolders(const QStringList& folders, const QStringList& excludedFolders,
                       QHash<QString, Date>& dates, QList<QUrl>* files)
{
    // Distributions link one file into several folders: each file is read once.
    QSet<QString> seen;
    for (const QString& root : folders) {
        const QFileInfo rootInfo(root);
        // A root that is missing or no folder is passed over and gets no date, so its appearing
        // later changes the set of dates.
        if (!rootInfo.isDir() || isExcluded(root, excludedFolders)) {
            continue;
        }
        dates.insert(root, Date::fromQDateTime(rootInfo.lastModified()));
        // Links to folders are not followed, as FollowSymlinks is not set, and hidden entries are
        // left out, as QDir::Hidden is not.
        QDirIterator it(root, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            // The iterator still descends into an excluded folder, so this test is needed for each
            // path below it, not just for the folder itself.
            if (isExcluded(path, excludedFolders)) {
                continue;
            }
            if (info.isDir()) {
                // A linked folder is not walked here, so it gets no date of its own.
                if (!info.isSymLink()) {
                    dates.insert(path, Date::fromQDateTime(info.lastModified()));
                }
                continue;
            }
            if (files && LibraryFiles::fontFileExtensions().contains(info.suffix().toLower())) {
                // A link is compared by the file it leads to but listed under its own path.
                // Whichever of the two is met first is kept. The canonical path is empty when the
                // target is gone, and such a link is left out.
                const QString real = info.isSymLink() ? info.canonicalFilePath() : path;
                if (!real.isEmpty() && !seen.contains(real)) {
                    seen.insert(real);
                    files->append(QUrl::fromLocalFile(path));
                }
            }
        }
    }
}

} // namespace

// Takes the same walk as scanSystemFonts without collecting files, so its result can be compared
// with the folderDates of an earlier scan of the same folders to see whether anything was added or
// removed.
QHash<QString, Date> systemFolderDates(const QStringList& folders,
                                       const QStringList& excludedFolders)
{
    QHash<QString, Date> dates;
    walkSystemFolders(folders, excludedFolders, dates, nullptr);
    return dates;
}

// Here the walk gives no file dates, so readFiles looks up the date of each file that has cached
// records. The walk does not ask `cancelled`; a stop takes effect in readFiles.
std::optional<SystemScanOutput> scanSystemFonts(const QStringList& folders,
                                                const QStringList& excludedFolders,
                                                const RecordsByFile& previous,
                                                const ParseFunction& parse,
                                                const ModificationDateFunction& modificationDate,
                                                const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    const std::function<bool()> stopped = [cancelled] { return cancelled && cancelled->load(); };
    SystemScanOutput output;
    QList<QUrl> files;
    // Folder dates are taken before the fonts are read, so a folder that changes during the
    // reading differs from its noted date at the next comparison.
    walkSystemFolders(folders, excludedFolders, output.folderDates, &files);
    std::optional<ReadResult> read = readFiles(files, previous, parse, modificationDate, stopped);
    if (!read) {
        return std::nullopt;
    }
    output.records = std::move(read->records);
    output.filesReused = read->filesReused;
    output.filesParsed = read->filesParsed;
    return output;
}

} // namespace vantyr::LibraryRebuild
