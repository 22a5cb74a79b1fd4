/*
 * Pairs each started folder access with one stop and keeps the bookmarks that saves reuse. The set
 * of active URLs decides whether a stop is due, so it has to change together with the calls to
 * `Bookmarks`.
 */
#include "persistence/SourceFolderAccess.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/Bookmarks.h"

#include <utility>

namespace vantyr {

bool SourceFolderAccess::startSecurityScopedAccess(const QUrl& folder)
{
    // The set is checked first, so an open folder is not started a second time. False therefore
    // means either already open or refused.
    if (activeSecurityScopedURLs.contains(folder) || !Bookmarks::startAccess(folder)) {
        return false;
    }
    activeSecurityScopedURLs.insert(folder);
    return true;
}

void SourceFolderAccess::stopSecurityScopedAccess(const QUrl& folder)
{
    if (activeSecurityScopedURLs.remove(folder)) {
        Bookmarks::stopAccess(folder);
        VLOG_DEBUG(Logger::persistence(), "Stopped security-scoped access: %s",
                   qUtf8Printable(FileURL::lastPathComponent(folder)));
    }
    // Done even when no access was active.
    bookmarkCache.remove(folder);
}

void SourceFolderAccess::stopAllSecurityScopedAccess()
{
    const qsizetype count = activeSecurityScopedURLs.size();
    for (const QUrl& url : std::as_const(activeSecurityScopedURLs)) {
        Bookmarks::stopAccess(url);
    }
    // Cleared only after the loop, which still reads the set.
    activeSecurityScopedURLs.clear();
    bookmarkCache.clear();
    if (count > 0) {
        VLOG_INFO(Logger::persistence(), "Released %ld security-scoped resources", long(count));
    }
}

std::optional<QByteArray> SourceFolderAccess::makeBookmark(const QUrl& folder)
{
    if (const QByteArray* cached = bookmarkCache.object(folder)) {
        // Returns a copy, as the cache owns its entry and may delete it on a later insert.
        return *cached;
    }
    // A bookmark cached earlier is still returned for such a folder, since the cache is asked
    // first.
    if (foldersNotAnswering.contains(folder)) {
        return std::nullopt;
    }
    const Result<QByteArray> bookmark = Bookmarks::make(folder);
    if (!bookmark) {
        VLOG_ERROR(Logger::persistence(), "Failed to create bookmark for %s: %s",
                   qUtf8Printable(FileURL::path(folder)), qUtf8Printable(bookmark.error().message));
        return std::nullopt;
    }
    // `QCache` takes ownership of the new array.
    bookmarkCache.insert(folder, new QByteArray(*bookmark));
    VLOG_DEBUG(Logger::persistence(), "Created bookmark for: %s",
               qUtf8Printable(FileURL::lastPathComponent(folder)));
    return *bookmark;
}

QList<SavedFolder> SourceFolderAccess::takeDeferredMountFolders()
{
    return std::exchange(deferredMountFolders, QList<SavedFolder>());
}

} // namespace vantyr
