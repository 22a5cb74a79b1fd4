#pragma once

#include "persistence/PersistenceRecords.h"

#include <QByteArray>
#include <QCache>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace vantyr {

// The bookkeeping of source folder access for one run: the folders whose access was started,
// the bookmarks made for them, the folders the user removed, and the folders that wait for their
// volume. A folder whose access is stopped also loses its cached bookmark, so that the next save
// makes a fresh one. Main thread only.
class SourceFolderAccess {
public:
    // Source folders whose access this run started and has not stopped.
    QSet<QUrl> activeSecurityScopedURLs;
    // Bookmarks made in this run, so that saving the sources does not make new ones every time.
    // It may drop entries on its own; it is emptied whenever all access is stopped.
    QCache<QUrl, QByteArray> bookmarkCache{200};
    // Paths of source folders the user removed in this run: saves never bring them back.
    QSet<QString> intentionallyRemovedPaths;
    // Source folders whose volume was not mounted at the start-up load; retried once.
    QList<SavedFolder> deferredMountFolders;
    // Source folders that do not answer now (on a mount whose server stopped): no bookmark is
    // made for them, as making one would wait on the folder, and saves keep their stored one.
    QSet<QUrl> foldersNotAnswering;

    // Starts the access of a folder that is not open yet; true when it was started.
    bool startSecurityScopedAccess(const QUrl& folder);
    void stopSecurityScopedAccess(const QUrl& folder);
    // Stops every access this run started and empties the bookmark cache.
    void stopAllSecurityScopedAccess();
    // The cached bookmark of the folder, else a new one (cached); nothing when none can be made
    // or the folder does not answer.
    std::optional<QByteArray> makeBookmark(const QUrl& folder);
    // The deferred folders, which are then no longer kept.
    QList<SavedFolder> takeDeferredMountFolders();
};

} // namespace vantyr
