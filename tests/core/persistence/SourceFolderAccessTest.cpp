/*
 * Checks the bookkeeping of folder access on real folders in an isolated environment: which are
 * open, which bookmarks are cached, and which saved folders wait for a later mount. The first test
 * takes one object through start, bookmark, stop and stop-all, so its expectations build on the
 * state left by the steps before.
 */
#include "persistence/SourceFolderAccess.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class SourceFolderAccessTest : public IsolatedTest {
protected:
    QUrl folder(const QString& name)
    {
        // The folder has to exist on disk, because starting access on a missing path returns
        // false.
        const QString path = env().path(name);
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    }
};

} // namespace

TEST_F(SourceFolderAccessTest, AccessStartsOncePerFolderThatCanBeListed)
{
    SourceFolderAccess access;
    const QUrl fonts = folder("Fonts");
    EXPECT_TRUE(access.startSecurityScopedAccess(fonts));
    EXPECT_FALSE(access.startSecurityScopedAccess(fonts)) << "already open";
    EXPECT_FALSE(access.startSecurityScopedAccess(QUrl::fromLocalFile(env().path("Missing"))));
    EXPECT_EQ(access.activeSecurityScopedURLs, QSet<QUrl>{fonts});

    // A bookmark is made once and kept while the folder stays open.
    const std::optional<QByteArray> first = access.makeBookmark(fonts);
    ASSERT_TRUE(first);
    EXPECT_TRUE(access.bookmarkCache.contains(fonts));
    EXPECT_EQ(access.makeBookmark(fonts), first);
    EXPECT_FALSE(access.makeBookmark(QUrl::fromLocalFile(env().path("Missing"))));

    // Stopping forgets the bookmark too; a stopped folder can be opened again.
    access.stopSecurityScopedAccess(fonts);
    EXPECT_TRUE(access.activeSecurityScopedURLs.isEmpty());
    EXPECT_FALSE(access.bookmarkCache.contains(fonts));
    EXPECT_TRUE(access.startSecurityScopedAccess(fonts));

    const QUrl more = folder("More");
    access.makeBookmark(more); // cached without being open
    // This clears the cache as a whole, so the bookmark of "More" goes although that folder was
    // never in the active set.
    access.stopAllSecurityScopedAccess();
    EXPECT_TRUE(access.activeSecurityScopedURLs.isEmpty());
    EXPECT_EQ(access.bookmarkCache.size(), 0);
}

TEST_F(SourceFolderAccessTest, DeferredFoldersAreTakenOnce)
{
    SourceFolderAccess access;
    SavedFolder away;
    away.path = "/media/away/Fonts";
    access.deferredMountFolders = {away};
    EXPECT_EQ(access.takeDeferredMountFolders(), QList<SavedFolder>{away});
    // The first take emptied the list.
    EXPECT_TRUE(access.takeDeferredMountFolders().isEmpty());
}
