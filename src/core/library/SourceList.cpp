/*
 * Works out which source folders are walked or held back, and what an edited folder list would
 * look like. The methods leave the list they are called on alone: an edit comes back as a changed
 * copy, which the caller has to put in place. active() drops the paused folders, and walked() and
 * held() split its result by `unresponsive`. Folders are looked up by URL, except in
 * liesInUnresponsive() and containsPath(), which compare the paths made by folderPath().
 */
#include "library/SourceList.h"

#include "basics/FileURL.h"

namespace vantyr {

QString SourceList::folderPath(const QUrl& folder)
{
    QString path = FileURL::path(folder);
    // The length test keeps the root: "/" stays "/", while "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

bool SourceList::changesLibrary(const QList<QUrl>& previous, const QList<QUrl>& next)
{
    const bool sameSet =
        QSet<QUrl>(previous.cbegin(), previous.cend()) == QSet<QUrl>(next.cbegin(), next.cend());
    // A set drops duplicates, so the lengths are compared too: [a, a] to [a] has equal sets but
    // counts as a change.
    return next.isEmpty() || next.size() != previous.size() || !sameSet;
}

std::optional<QList<QUrl>> SourceList::reorderedURLs(const QList<QUrl>& urls, const QUrl& dragged,
                                                     const QUrl& target, bool before)
{
    if (dragged == target || !urls.contains(dragged) || !urls.contains(target)) {
        return std::nullopt;
    }
    QList<QUrl> result = urls;
    result.removeOne(dragged);
    // Looked up after the removal, which may have shifted the target: in [a, b, c], moving a after
    // c leaves [b, c], finds c at 1 and inserts at 2, giving [b, c, a].
    const qsizetype at = result.indexOf(target);
    result.insert(before ? at : at + 1, dragged);
    if (result == urls) {
        return std::nullopt;
    }
    return result;
}

QList<QUrl> SourceList::active() const
{
    QList<QUrl> sources;
    for (const QUrl& folder : folders) {
        if (!paused.contains(folder)) {
            sources.append(folder);
        }
    }
    return sources;
}

QList<QUrl> SourceList::walked() const
{
    QList<QUrl> sources = active();
    sources.removeIf([this](const QUrl& folder) { return unresponsive.contains(folder); });
    return sources;
}

QList<QUrl> SourceList::held() const
{
    QList<QUrl> sources = active();
    // The opposite test to walked(), so an active folder is in exactly one of the two lists and a
    // paused one in neither.
    sources.removeIf([this](const QUrl& folder) { return !unresponsive.contains(folder); });
    return sources;
}

bool SourceList::liesInUnresponsive(const QUrl& folder) const
{
    if (unresponsive.isEmpty()) {
        return false;
    }
    const QString path = folderPath(folder);
    for (const QUrl& source : unresponsive) {
        if (FileURL::isPath(path, folderPath(source))) {
            return true;
        }
    }
    return false;
}

QSet<QUrl> SourceList::AvailabilityCheck::unavailable() const
{
    QSet<QUrl> found = onMissingVolumes;
    for (auto it = isFolder.cbegin(); it != isFolder.cend(); ++it) {
        if (!it.value()) {
            found.insert(it.key());
        }
    }
    return found;
}

QSet<QUrl> SourceList::AvailabilityCheck::unanswered() const
{
    QSet<QUrl> waiting;
    for (const QUrl& folder : folders) {
        // A folder on a missing volume needs no answer, and an answer of "no folder" counts as
        // one.
        if (!onMissingVolumes.contains(folder) && !isFolder.contains(folder)) {
            waiting.insert(folder);
        }
    }
    return waiting;
}

QString SourceList::displayName(const QUrl& folder) const
{
    const auto name = displayNames.constFind(folder);
    if (name != displayNames.constEnd()) {
        return *name;
    }
    return FileURL::lastPathComponent(folder);
}

bool SourceList::containsPath(const QUrl& folder) const
{
    const QString path = folderPath(folder);
    for (const QUrl& source : folders) {
        if (folderPath(source) == path) {
            return true;
        }
    }
    return false;
}

QHash<QUrl, QString> SourceList::renamed(const QUrl& folder, const QString& name) const
{
    const QString trimmed = name.trimmed();
    QHash<QUrl, QString> names = displayNames;
    if (trimmed.isEmpty()) {
        names.remove(folder);
    } else {
        names.insert(folder, trimmed);
    }
    return names;
}

SourceList SourceList::without(const QUrl& folder) const
{
    SourceList list = *this;
    list.paused.remove(folder);
    list.lastSyncedAt.remove(folder);
    list.folders.removeAll(folder);
    return list;
}

SourceList SourceList::withRecovered(const QList<QPair<QUrl, SavedFolder>>& recovered) const
{
    SourceList list = *this;
    for (const auto& [url, record] : recovered) {
        // Tested against the growing copy, so a URL that comes twice is added once, with its first
        // record.
        if (list.folders.contains(url)) {
            continue;
        }
        list.folders.append(url);
        // Without a name in the record, a name kept by without() stays in use.
        if (record.displayName) {
            list.displayNames.insert(url, *record.displayName);
        }
        if (record.isPaused) {
            list.paused.insert(url);
        }
        if (record.lastSyncedAt) {
            list.lastSyncedAt.insert(url, *record.lastSyncedAt);
        }
    }
    return list;
}

} // namespace vantyr
