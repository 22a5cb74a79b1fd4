/*
 * Finds fonts that exist as several files and plans which files can go. findGroups buckets records
 * by face, asks FileFacts in one batch which files exist and where they resolve, drops repeated
 * paths to one file, and merges faces that share exactly the same paths. A second batch lists the
 * folders that may hold covers; then the copies are ranked and the groups sorted by title. plan
 * depends on that ranking, because it takes the first copy of a group as the one that stays. Disk
 * answers live in a FileFacts for one call, cover verdicts in the caches the caller passes in.
 */
#include "duplicates/DuplicateFinder.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "filtering/Collation.h"
#include "fonts/CoverFiles.h"
#include "system/FileOperations.h"
#include "systemfonts/SystemFontFolders.h"

#include <QDir>
#include <algorithm>
#include <vector>

namespace vantyr {

namespace DuplicateFinder {

namespace {

// The result has no trailing slash except for the root: "/f/a.otf" gives "/f", while "/a.otf" and
// a bare "a.otf" both give "/".
QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// What one search knows about the files and folders it has looked at. The search waits on the
// disk far more than it computes, so each batch of questions is spread over the cores, and each
// question reaches the disk once.
class FileFacts {
public:
    // The defaults describe a missing item, which is what readFile returns when nothing lies at
    // the path.
    struct File {
        bool exists = false;
        // Links resolved, "." and ".." removed: two paths to one file give the same text.
        QString resolved;
        // Taken for the path as given, before any link is followed.
        qint64 size = 0;
    };

    // The set becomes a list so that slices can address it by index. Each slice writes only its
    // own elements of a vector that is already full size, so no lock is needed. The hash is filled
    // afterwards on the calling thread, since a QHash must not be changed by several threads at
    // once.
    void lookAtFiles(const QSet<QString>& paths)
    {
        const QStringList list(paths.cbegin(), paths.cend());
        std::vector<File> files(size_t(list.size()));
        tasks::parallelFor(
            list.size(), 64,
            [&list, &files](qsizetype begin, qsizetype end) {
                // Folders are resolved once per slice: files of one folder tend to come together.
                QHash<QString, QString> resolvedFolders;
                for (qsizetype i = begin; i < end; ++i) {
                    files[size_t(i)] = readFile(list.at(i), resolvedFolders);
                }
            },
            tasks::Priority::scanning);
        for (qsizetype i = 0; i < list.size(); ++i) {
            m_files.insert(list.at(i), std::move(files[size_t(i)]));
        }
    }

    // Reads a single path when no batch has covered it. The reference points into the hash, and a
    // later insert may move the entries, so it must not be held across calls that can add a file.
    const File& file(const QString& path)
    {
        auto found = m_files.find(path);
        if (found == m_files.end()) {
            QHash<QString, QString> resolvedFolders;
            found = m_files.insert(path, readFile(path, resolvedFolders));
        }
        return *found;
    }

    // Works like lookAtFiles, but leaves out folders that are already known, so a second call
    // lists only new ones.
    void listFolders(const QSet<QString>& folders)
    {
        QStringList list;
        for (const QString& folder : folders) {
            if (!m_covers.contains(folder)) {
                list.append(folder);
            }
        }
        std::vector<CoverFiles::FolderCovers> covers(size_t(list.size()));
        tasks::parallelFor(
            list.size(), 8,
            [&list, &covers](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i) {
                    covers[size_t(i)] =
                        CoverFiles::folderCovers(fileops::folderFileNames(list.at(i)));
                }
            },
            tasks::Priority::scanning);
        for (qsizetype i = 0; i < list.size(); ++i) {
            m_covers.insert(list.at(i), std::move(covers[size_t(i)]));
        }
    }

    // What a folder's entries say about covers: each folder is listed once, however many
    // families and copies ask about it.
    const CoverFiles::FolderCovers& covers(const QString& folder)
    {
        auto found = m_covers.find(folder);
        if (found == m_covers.end()) {
            found =
                m_covers.insert(folder, CoverFiles::folderCovers(fileops::folderFileNames(folder)));
        }
        return *found;
    }

private:
    // `resolvedFolders` belongs to the caller and serves one slice, so it is used without a lock.
    static File readFile(const QString& path, QHash<QString, QString>& resolvedFolders)
    {
        File file;
        const fileops::ItemStatus status = fileops::itemStatus(path);
        if (!status.exists) {
            return file;
        }
        file.size = status.size;
        // A link counts as existing only when its target does, so findGroups drops a dangling link
        // instead of offering it as a copy.
        if (status.isSymLink) {
            file.exists = fileops::existsFollowingLinks(path);
            file.resolved = fileops::resolvedPath(path);
            return file;
        }
        // Only the folders on the way can be links then: the folder is resolved instead.
        file.exists = true;
        // If "/a/fonts" resolves to "/b/fonts", then "/a/fonts/x.otf" becomes "/b/fonts/x.otf"
        // without resolving the file itself.
        const QString folder = parentFolder(path);
        auto resolved = resolvedFolders.find(folder);
        if (resolved == resolvedFolders.end()) {
            resolved = resolvedFolders.insert(folder, fileops::resolvedPath(folder));
        }
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // A folder that resolves to "/" already ends with the slash; a second one would give the
        // same file two different texts.
        file.resolved = resolved->endsWith(QLatin1Char('/')) ? *resolved + name
                                                             : *resolved + QLatin1Char('/') + name;
        return file;
    }

    // Keyed by the path as asked, not the resolved one: two paths to one file have two entries
    // with equal `resolved`.
    QHash<QString, File> m_files;
    QHash<QString, CoverFiles::FolderCovers> m_covers;
};

// A record of the search with its file's path, worked out once.
struct Face {
    // Points into the `fonts` list given to findGroups, so a Face must not outlive that call.
    const Font* font = nullptr;
    QString path;
};

// One face with its records after repeated files are dropped; findGroups makes one only when at
// least two remain.
struct Candidate {
    FaceKey key;
    QList<Face> faces;
};

// Looks first for a cover named after the family in the font's own folder, then for numbered
// images in the folders that unnamedSearchFolders gives. The first verdict is cached per folder
// and family, the second per folder alone, because numbered images count for whatever family lies
// there.
bool presentationCopy(const Font& font, const QString& path, CoverCaches& caches, FileFacts& facts)
{
    const QString folder = parentFolder(path);
    // Most folders hold no named cover at all: then no family's name needs to be made safe.
    const QSet<QString>& namedHere = facts.covers(folder).namedFamilies;
    // `namedHere` refers into the hash of `facts`. It is used up before the loop below asks about
    // other folders, which may insert entries and move it.
    if (!namedHere.isEmpty()) {
        // A null character cannot occur in a file path, so the two parts stay apart: "/a" with
        // "bc" and "/ab" with "c" give different keys.
        const QString namedKey = folder + QChar(0) + font.familyName;
        auto named = caches.named.find(namedKey);
        if (named == caches.named.end()) {
            const QString safe = CoverFiles::safeFamilyName(font.familyName);
            // A family whose safe name is empty never matches. The negative answer is stored too,
            // so the name is made safe once per folder and family.
            named = caches.named.insert(namedKey, !safe.isEmpty() && namedHere.contains(safe));
        }
        if (*named) {
            return true;
        }
    }
    auto unnamed = caches.folder.find(folder);
    if (unnamed == caches.folder.end()) {
        bool found = false;
        for (const QString& searched : CoverFiles::unnamedSearchFolders(folder)) {
            if (facts.covers(searched).hasNumberedImages) {
                found = true;
                break;
            }
        }
        unnamed = caches.folder.insert(folder, found);
    }
    return *unnamed;
}

// Goes by the suffix in any letter case and does not open the file.
bool isCollection(const QString& path)
{
    return path.endsWith(QLatin1String(".ttc"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".otc"), Qt::CaseInsensitive);
}

// Expects prefixes as folderPrefixes makes them. The path is cleaned first, so
// "/Fonts/Packs/../x.otf" becomes "/Fonts/x.otf" and does not match "/Fonts/Packs/". The test is
// case-sensitive and follows no links.
bool isUnderAnyPrefix(const QString& path, const QStringList& prefixes)
{
    if (prefixes.isEmpty()) {
        return false;
    }
    const QString cleaned = QDir::cleanPath(path);
    for (const QString& prefix : prefixes) {
        if (cleaned.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList folderPrefixes(const QList<QUrl>& folders)
{
    QStringList prefixes;
    prefixes.reserve(folders.size());
    for (const QUrl& folder : folders) {
        QString path = QDir::cleanPath(FileURL::path(folder));
        // cleanPath leaves a trailing slash only on the root, which must not get a second one.
        if (!path.endsWith(QLatin1Char('/'))) {
            path.append(QLatin1Char('/'));
        }
        prefixes.append(path);
    }
    return prefixes;
}

// Each call starts with empty FileFacts, so only the verdicts in `caches` carry over to the next
// font. A cached verdict does not notice images added or removed later.
bool isPresentationCopy(const Font& font, CoverCaches& caches)
{
    FileFacts facts;
    return presentationCopy(font, FileURL::path(font.fileURL), caches, facts);
}

QList<DuplicateGroup> findGroups(const QList<Font>& fonts, const QSet<QString>& markedPaths,
                                 const QList<QUrl>& managedFolders,
                                 const QList<QUrl>& skippedFolders, CoverCaches& caches)
{
    const QStringList managed = folderPrefixes(managedFolders);
    const QStringList skipped = folderPrefixes(skippedFolders);

    // Records by face (the same PostScript name and the same style), in the library's order.
    std::vector<QString> paths(size_t(fonts.size()));
    // Slots are filled by index, so the loop below still meets the records in library order.
    tasks::parallelFor(fonts.size(), 1024, [&fonts, &paths](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            paths[size_t(i)] = FileURL::path(fonts.at(i).fileURL);
        }
    });
    QHash<FaceKey, QList<Face>> buckets;
    buckets.reserve(fonts.size());
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        const Font& font = fonts.at(i);
        const QString& path = paths[size_t(i)];
        // Skipped fonts leave before anything is counted: one copy inside a skipped folder and one
        // outside make no group.
        if (font.postScriptName.isEmpty() || isUnderAnyPrefix(path, skipped)) {
            continue;
        }
        buckets[FaceKey::of(font)].append(Face{&font, path});
    }

    // One record per distinct existing file; names whose files are exactly the same set of
    // paths (the faces of a duplicated collection) become one group.
    FileFacts facts;
    QSet<QString> candidatePaths;
    // A face with a single record cannot form a group, so its file is never looked at on disk.
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
        if (it.value().size() >= 2) {
            for (const Face& face : it.value()) {
                candidatePaths.insert(face.path);
            }
        }
    }
    facts.lookAtFiles(candidatePaths);
    QHash<QString, QList<Candidate>> byFiles;
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
        if (it.value().size() < 2) {
            continue;
        }
        QList<Face> kept;
        QSet<QString> seen;
        // The first record in library order stands for a file. With records a.otf, a link to
        // a.otf, and b.otf, the link is dropped and two faces remain.
        for (const Face& face : it.value()) {
            const FileFacts::File& file = facts.file(face.path);
            if (file.exists && !seen.contains(file.resolved)) {
                seen.insert(file.resolved);
                kept.append(face);
            }
        }
        if (kept.size() < 2) {
            continue;
        }
        QStringList keptPaths;
        keptPaths.reserve(kept.size());
        for (const Face& face : kept) {
            keptPaths.append(face.path);
        }
        // Only this list of paths is sorted; `kept` stays in library order. Regular and Bold that
        // both lie in a.ttc and b.ttc get the same key and end up as one group with a styleCount
        // of 2.
        std::sort(keptPaths.begin(), keptPaths.end());
        byFiles[keptPaths.join(QLatin1Char('\n'))].append(Candidate{it.key(), kept});
    }

    // Every folder whose entries the presentation tests will ask about, listed up front.
    QSet<QString> copyFolders;
    // The first candidate is enough, since all candidates under one key have the same paths.
    for (auto it = byFiles.cbegin(); it != byFiles.cend(); ++it) {
        for (const Face& face : it.value().first().faces) {
            copyFolders.insert(parentFolder(face.path));
        }
    }
    QSet<QString> listed = copyFolders;
    // The results go into a second set because inserting into the set being walked would
    // invalidate its iterators.
    for (const QString& folder : copyFolders) {
        for (const QString& searched : CoverFiles::unnamedSearchFolders(folder)) {
            listed.insert(searched);
        }
    }
    facts.listFolders(listed);

    // Keeps the sort key beside its group, so that it is made once and not at each comparison.
    struct Titled {
        DuplicateGroup group;
        QCollatorSortKey key;
    };
    std::vector<Titled> titled;
    titled.reserve(size_t(byFiles.size()));
    for (auto it = byFiles.begin(); it != byFiles.end(); ++it) {
        QList<Candidate>& candidates = it.value();
        // Candidates arrive in hash order, which is arbitrary, so they are sorted before the first
        // one gives the group its name.
        std::stable_sort(
            candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
                if (const int byName =
                        Collation::ordinalCompare(a.key.postScriptName, b.key.postScriptName);
                    byName != 0) {
                    return byName < 0;
                }
                return Collation::ordinalCompare(a.key.styleName, b.key.styleName) < 0;
            });
        const Candidate& first = candidates.first();
        DuplicateGroup group;
        group.postScriptName = first.key.postScriptName;
        group.isVariable = !first.key.variationAxes.isEmpty();
        group.styleCount = candidates.size();
        for (const Face& face : first.faces) {
            DuplicateCopy copy;
            copy.url = face.font->fileURL;
            copy.fileSize = facts.file(face.path).size;
            copy.modified = face.font->fileModificationDate;
            // Compares exact text, so `markedPaths` must hold paths in the form FileURL::path
            // gives.
            copy.isMarked = markedPaths.contains(face.path);
            copy.isManagedCopy = isUnderAnyPrefix(face.path, managed);
            copy.isPresentation = presentationCopy(*face.font, face.path, caches, facts);
            // The system's own font files belong to its packages: never ours to throw away.
            copy.canTrash = !isCollection(face.path) && !copy.isPresentation &&
                            !SystemFontFolders::contains(face.path);
            group.copies.append(copy);
        }
        std::stable_sort(group.copies.begin(), group.copies.end(), DuplicateCopy::keepOrder);
        // Only `group.copies` was sorted, so the title comes from the first record in library
        // order, which need not be the copy ranked first.
        const Font& titleFont = *first.faces.first().font;
        group.familyName = titleFont.familyName;
        group.displayName = group.styleCount < 2
                                ? titleFont.familyName + QLatin1Char(' ') + titleFont.styleName
                                : titleFont.familyName;
        // When no copy besides the best one may be trashed, the group offers nothing to do and is
        // left out.
        if (group.removableCopies(group.copies.first().url).isEmpty()) {
            continue;
        }
        // The key must be made before the group is moved from on the next line.
        QCollatorSortKey key = Collation::standardSortKey(group.displayName);
        titled.push_back(Titled{std::move(group), std::move(key)});
    }

    // By title in the file browser's order; sort keys spare most of the collator's work.
    std::stable_sort(titled.begin(), titled.end(), [](const Titled& a, const Titled& b) {
        const int byKey = a.key.compare(b.key);
        if (byKey != 0) {
            return byKey < 0;
        }
        return Collation::localizedStandardCompare(a.group.displayName, b.group.displayName) < 0;
    });
    QList<DuplicateGroup> groups;
    groups.reserve(qsizetype(titled.size()));
    for (Titled& entry : titled) {
        groups.append(std::move(entry.group));
    }
    return groups;
}

// Collects the files that must stay from all groups before pairing any, because a file removable
// in one group may be the keeper of a later one. If one group keeps a and could trash b, and the
// next keeps b and could trash c, the plan holds only c, with b as its keeper.
QList<DuplicatePair> plan(const QList<DuplicateGroup>& groups, const QSet<QString>& skipped)
{
    QList<const DuplicateGroup*> included;
    QSet<QUrl> protectedURLs;
    for (const DuplicateGroup& group : groups) {
        if (group.copies.isEmpty()) {
            continue;
        }
        if (skipped.contains(group.id())) {
            for (const DuplicateCopy& copy : group.copies) {
                protectedURLs.insert(copy.url);
            }
        } else {
            included.append(&group);
            protectedURLs.insert(group.copies.first().url);
        }
    }
    QList<DuplicatePair> pairs;
    QSet<QUrl> listed;
    for (const DuplicateGroup* group : included) {
        const QUrl keep = group->copies.first().url;
        for (const DuplicateCopy& copy : group->removableCopies(keep)) {
            if (protectedURLs.contains(copy.url) || listed.contains(copy.url)) {
                continue;
            }
            // When several groups offer the same file, the first in list order takes it and names
            // the copy that stays.
            listed.insert(copy.url);
            pairs.append(DuplicatePair{copy.url, keep});
        }
    }
    return pairs;
}

} // namespace DuplicateFinder

bool urlIsUnderAnyPrefix(const QUrl& url, const QStringList& prefixes)
{
    return DuplicateFinder::isUnderAnyPrefix(FileURL::path(url), prefixes);
}

} // namespace vantyr
