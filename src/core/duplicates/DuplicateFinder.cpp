#include "duplicates/DuplicateFinder.h"

#include "filtering/Collation.h"
#include "fonts/CoverFiles.h"
#include "platform/FileOperations.h"
#include "platform/FileURL.h"
#include "platform/SystemFontFolders.h"

#include <QDir>
#include <algorithm>

namespace vantyr {

bool urlIsUnderAnyPrefix(const QUrl& url, const QStringList& prefixes)
{
    if (prefixes.isEmpty()) {
        return false;
    }
    const QString path = QDir::cleanPath(FileURL::path(url));
    for (const QString& prefix : prefixes) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

namespace DuplicateFinder {

namespace {

// What one search knows about the files it has looked at; each question reaches the disk once.
class FileFacts {
public:
    struct File {
        bool exists = false;
        // Links resolved, "." and ".." removed: two paths to one file give the same text.
        QString resolved;
        qint64 size = 0;
    };

    const File& file(const QString& path)
    {
        auto found = m_files.find(path);
        if (found != m_files.end()) {
            return *found;
        }
        File file;
        const fileops::ItemStatus status = fileops::itemStatus(path);
        if (status.exists) {
            file.size = status.size;
            if (status.isSymLink) {
                file.exists = fileops::existsFollowingLinks(path);
                file.resolved = fileops::resolvedPath(path);
            } else {
                // Only the folder can hold links then; it is resolved once for all its files.
                file.exists = true;
                const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
                const QString& resolvedFolder = resolveFolder(folder);
                file.resolved = resolvedFolder.endsWith(QLatin1Char('/'))
                                    ? resolvedFolder + path.mid(slash + 1)
                                    : resolvedFolder + QLatin1Char('/') + path.mid(slash + 1);
            }
        }
        return *m_files.insert(path, file);
    }

    // Existence of a candidate cover image, answered from one listing per folder: presentation
    // tests probe dozens of names in the same few folders.
    bool probe(const QString& path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        auto listing = m_listings.find(folder);
        if (listing == m_listings.end()) {
            const QStringList names = fileops::folderEntryNames(folder);
            listing = m_listings.insert(folder, QSet<QString>(names.cbegin(), names.cend()));
        }
        return listing->contains(path.mid(slash + 1));
    }

private:
    const QString& resolveFolder(const QString& folder)
    {
        auto found = m_folders.find(folder);
        if (found == m_folders.end()) {
            found = m_folders.insert(folder, fileops::resolvedPath(folder));
        }
        return *found;
    }

    QHash<QString, File> m_files;
    QHash<QString, QString> m_folders;
    QHash<QString, QSet<QString>> m_listings;
};

struct Key {
    QString name;
    bool variable = false;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.name, key.variable);
}

struct Candidate {
    Key key;
    QList<const Font*> faces;
};

bool isVariable(const Font& font)
{
    return font.variationAxes && !font.variationAxes->isEmpty();
}

QString folderOf(const QUrl& url)
{
    const QString path = FileURL::path(url);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool presentationCopy(const Font& font, CoverCaches& caches,
                      const CoverFiles::ExistenceProbe& exists)
{
    const QString folder = folderOf(font.fileURL);
    const QString namedKey = folder + QChar(0) + font.familyName;
    auto named = caches.named.find(namedKey);
    if (named == caches.named.end()) {
        named = caches.named.insert(
            namedKey,
            !CoverFiles::coverURLs(QUrl::fromLocalFile(folder), font.familyName, exists).isEmpty());
    }
    if (*named) {
        return true;
    }
    auto unnamed = caches.folder.find(folder);
    if (unnamed == caches.folder.end()) {
        unnamed = caches.folder.insert(
            folder, !CoverFiles::findCoverURLs(font.fileURL, std::nullopt, {}, exists).isEmpty());
    }
    return *unnamed;
}

bool isCollection(const QUrl& url)
{
    const QString extension = FileURL::pathExtension(url);
    return extension == QLatin1String("ttc") || extension == QLatin1String("otc");
}

} // namespace

QStringList folderPrefixes(const QList<QUrl>& folders)
{
    QStringList prefixes;
    prefixes.reserve(folders.size());
    for (const QUrl& folder : folders) {
        QString path = QDir::cleanPath(FileURL::path(folder));
        if (!path.endsWith(QLatin1Char('/'))) {
            path.append(QLatin1Char('/'));
        }
        prefixes.append(path);
    }
    return prefixes;
}

bool isPresentationCopy(const Font& font, CoverCaches& caches)
{
    return presentationCopy(font, caches, CoverFiles::existsOnDisk);
}

QList<DuplicateGroup> findGroups(const QList<Font>& fonts, const QSet<QString>& markedPaths,
                                 const QList<QUrl>& managedFolders,
                                 const QList<QUrl>& skippedFolders, CoverCaches& caches)
{
    const QStringList managed = folderPrefixes(managedFolders);
    const QStringList skipped = folderPrefixes(skippedFolders);

    // Records by PostScript name and kind, in the library's order.
    QHash<Key, QList<const Font*>> buckets;
    buckets.reserve(fonts.size());
    for (const Font& font : fonts) {
        if (font.postScriptName.isEmpty() || urlIsUnderAnyPrefix(font.fileURL, skipped)) {
            continue;
        }
        buckets[Key{font.postScriptName, isVariable(font)}].append(&font);
    }

    // One record per distinct existing file; names whose files are exactly the same set of
    // paths (the faces of a duplicated collection) become one group.
    FileFacts facts;
    QHash<QString, QList<Candidate>> byFiles;
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
        if (it.value().size() < 2) {
            continue;
        }
        QList<const Font*> kept;
        QSet<QString> seen;
        for (const Font* font : it.value()) {
            const FileFacts::File& file = facts.file(FileURL::path(font->fileURL));
            if (file.exists && !seen.contains(file.resolved)) {
                seen.insert(file.resolved);
                kept.append(font);
            }
        }
        if (kept.size() < 2) {
            continue;
        }
        QStringList paths;
        paths.reserve(kept.size());
        for (const Font* font : kept) {
            paths.append(FileURL::path(font->fileURL));
        }
        std::sort(paths.begin(), paths.end());
        byFiles[paths.join(QLatin1Char('\n'))].append(Candidate{it.key(), kept});
    }

    const CoverFiles::ExistenceProbe probe = [&facts](const QString& path) {
        return facts.probe(path);
    };
    QList<DuplicateGroup> groups;
    groups.reserve(byFiles.size());
    for (auto it = byFiles.begin(); it != byFiles.end(); ++it) {
        QList<Candidate>& candidates = it.value();
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) {
                             return Collation::ordinalCompare(a.key.name, b.key.name) < 0;
                         });
        const Candidate& first = candidates.first();
        DuplicateGroup group;
        group.postScriptName = first.key.name;
        group.isVariable = first.key.variable;
        group.styleCount = candidates.size();
        for (const Font* font : first.faces) {
            const QString path = FileURL::path(font->fileURL);
            DuplicateCopy copy;
            copy.url = font->fileURL;
            copy.fileSize = facts.file(path).size;
            copy.modified = font->fileModificationDate;
            copy.isMarked = markedPaths.contains(path);
            copy.isManagedCopy = urlIsUnderAnyPrefix(font->fileURL, managed);
            copy.isPresentation = presentationCopy(*font, caches, probe);
            // The system's own font files belong to its packages: never ours to throw away.
            copy.canTrash = !isCollection(font->fileURL) && !copy.isPresentation &&
                            !SystemFontFolders::contains(path);
            group.copies.append(copy);
        }
        std::stable_sort(group.copies.begin(), group.copies.end(), DuplicateCopy::keepOrder);
        const Font& titleFont = *first.faces.first();
        group.familyName = titleFont.familyName;
        group.displayName = group.styleCount < 2
                                ? titleFont.familyName + QLatin1Char(' ') + titleFont.styleName
                                : titleFont.familyName;
        if (group.removableCopies(group.copies.first().url).isEmpty()) {
            continue;
        }
        groups.append(std::move(group));
    }

    std::stable_sort(
        groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
            return Collation::localizedStandardCompare(a.displayName, b.displayName) < 0;
        });
    return groups;
}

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
            listed.insert(copy.url);
            pairs.append(DuplicatePair{copy.url, keep});
        }
    }
    return pairs;
}

} // namespace DuplicateFinder

} // namespace vantyr
