/*
 * Checks bookmarks that find a folder again after it was moved, and the reading of the mount table
 * behind them. Bookmarks::make() turns an existing folder into bytes, and resolve() turns those
 * bytes back into a location plus isStale, which says that the bookmark no longer matches what it
 * recorded. The Mounting argument decides whether a folder on a volume that is not mounted may be
 * reached for. The tests work on real folders inside the isolated environment, except for the
 * mount table, which is given as text.
 */
#include "system/Bookmarks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <sys/stat.h>

using namespace vantyr;
using vantyr::testing::IsolatedTest;

class FolderBookmarks : public IsolatedTest {
protected:
    QString folder(const QString& relative)
    {
        const QString path = env().path(relative);
        QDir().mkpath(path);
        return path;
    }
    static QByteArray bookmark(const QString& path)
    {
        const Result<QByteArray> made = Bookmarks::make(QUrl::fromLocalFile(path));
        EXPECT_TRUE(made.ok());
        // An empty array is refused by resolve(), so a failed make() shows up as failed checks
        // rather than as a read of a missing value.
        return made.ok() ? made.value() : QByteArray();
    }
};

TEST_F(FolderBookmarks, FindTheFolderAtItsPathOrWhereItWasMoved)
{
    const QString original = folder("library/Fonts A");
    const QByteArray data = bookmark(original);

    // Nothing has changed yet, so the recorded path still leads to the recorded folder and the
    // bookmark is fresh.
    Result<Bookmarks::Resolution> resolved = Bookmarks::resolve(data, Bookmarks::Mounting::never);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(original));
    EXPECT_FALSE(resolved->isStale);

    // The folder moves on from one place to the next: renamed beside its old place, then two
    // levels deeper, then out of "library" altogether.
    struct Move {
        const char* to;
    } moves[] = {{"library/Renamed"}, {"library/sub/deeper/Renamed"}, {"elsewhere/Renamed"}};
    QString current = original;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.to);
        const QString target = env().path(move.to);
        // A rename does not create missing parent folders, so the target's parent has to exist
        // first.
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QDir().rename(current, target));
        current = target;
        // The bytes made for the first place are used throughout and never renewed. So the folder
        // must be found by more than its path, and the result stays stale after each move.
        resolved = Bookmarks::resolve(data, Bookmarks::Mounting::never);
        ASSERT_TRUE(resolved.ok()) << resolved.error().message.toStdString();
        EXPECT_EQ(resolved->url, QUrl::fromLocalFile(target));
        EXPECT_TRUE(resolved->isStale);
    }

    QDir(current).removeRecursively();
    const Result<Bookmarks::Resolution> gone = Bookmarks::resolve(data, Bookmarks::Mounting::never);
    EXPECT_FALSE(gone.ok()) << (gone.ok() ? gone->url.toLocalFile().toStdString() : "");
}

TEST_F(FolderBookmarks, AnotherFolderAtTheSamePathIsTakenButMarkedStale)
{
    const QString path = folder("Fonts");
    const QByteArray data = bookmark(path);
    QDir(path).removeRecursively();
    // Same path but a newly made folder. The path is accepted, since it is the best match left,
    // and isStale tells the caller that the identity differs.
    folder("Fonts");
    const Result<Bookmarks::Resolution> resolved =
        Bookmarks::resolve(data, Bookmarks::Mounting::never);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(path));
    EXPECT_TRUE(resolved->isStale);
}

TEST_F(FolderBookmarks, AFolderOnAVolumeThatIsNotMountedIsNotTouchedWithoutMounting)
{
    // A volume root that is a plain folder, not a mount point: to the bookmark it is a volume
    // that is not mounted now.
    const QString volume = folder("media/Backup Disk");
    const QString path = volume + "/Fonts";
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(volume).constData(), &st), 0);
    // The record is built by hand because make() needs an existing folder, and "Fonts" has not
    // been created yet. It names the plain folder as its volume root.
    const QByteArray data = Bookmarks::makeRecord(path, quint64(st.st_dev), 42, volume);

    const Result<Bookmarks::Resolution> never =
        Bookmarks::resolve(data, Bookmarks::Mounting::never);
    ASSERT_FALSE(never.ok());
    // The message matters: the refusal must come from the volume, not from the folder being
    // absent, which is also true here.
    EXPECT_TRUE(never.error().message.contains("not mounted"));

    // Once mounting is allowed (and the folder has appeared) it resolves.
    QDir().mkpath(path);
    const Result<Bookmarks::Resolution> allowed =
        Bookmarks::resolve(data, Bookmarks::Mounting::allowed);
    ASSERT_TRUE(allowed.ok());
    EXPECT_EQ(allowed->url, QUrl::fromLocalFile(path));
}

TEST_F(FolderBookmarks, RefusesBytesItDidNotMake)
{
    // The second value needs its explicit length of 9, as the text would otherwise end at the zero
    // byte after "book". The last is a properly built record that is refused for its relative
    // path.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("book\0mark", 9), QByteArray("{\"path\": \"/\"}"),
          Bookmarks::makeRecord("relative/path", 1, 2, "/")}) {
        EXPECT_FALSE(Bookmarks::resolve(bytes, Bookmarks::Mounting::allowed).ok());
    }
    EXPECT_FALSE(Bookmarks::make(QUrl::fromLocalFile(env().path("missing"))).ok());
    vantyr::testing::writeFile(env().path("file.txt"), "x");
    EXPECT_FALSE(Bookmarks::make(QUrl::fromLocalFile(env().path("file.txt"))).ok());
}

TEST_F(FolderBookmarks, AccessAndVolumes)
{
    const QString path = folder("Fonts");
    EXPECT_TRUE(Bookmarks::startAccess(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(Bookmarks::startAccess(QUrl::fromLocalFile(env().path("missing"))));
    EXPECT_TRUE(Bookmarks::mountPoints().contains("/"));
    const QString root = Bookmarks::volumeRoot(path);
    // The slash is added so that a root such as "/media/a" cannot pass for a parent of
    // "/media/ab". The root "/" already ends in one and would become "//".
    EXPECT_TRUE(path.startsWith(root == "/" ? "/" : root + "/")) << root.toStdString();
    EXPECT_EQ(Bookmarks::volumeRoot("/"), "/");
}

TEST_F(FolderBookmarks, TheMountTableNamesWhatIsOnTopOfEachMountPoint)
{
    // The fifth field is the mount point, and the file system type follows the lone hyphen. A
    // space within a path is written as \040, so "/media/My\040Disk" has to be read as "/media/My
    // Disk". "/mnt/data" appears twice: entry 91 names entry 40 as its parent and so lies on top
    // of it.
    const QByteArray mountInfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /mnt/data rw,relatime shared:20 - autofs systemd-1 rw,fd=44\n"
        "41 22 0:36 / /home rw,relatime shared:21 - autofs /etc/auto.home rw\n"
        "90 41 0:50 / /home/alice rw,relatime shared:50 - nfs4 server:/alice rw\n"
        "55 22 8:17 / /media/My\\040Disk rw,nosuid - vfat /dev/sdb1 rw\n"
        "91 40 0:51 / /mnt/data rw,relatime - nfs server:/data rw\n";
    const QHash<QString, QString> types = Bookmarks::mountTypes(mountInfo);
    EXPECT_EQ(types.value("/"), "ext4");
    EXPECT_EQ(types.value("/mnt/data"), "nfs"); // mounted over its automount point
    EXPECT_EQ(types.value("/home"), "autofs");
    EXPECT_EQ(types.value("/home/alice"), "nfs4");
    EXPECT_EQ(types.value("/media/My Disk"), "vfat");
    // The longest mount point that contains the path wins: "/", "/home" and "/home/alice" all
    // contain the first one. For bob nothing deeper than "/home" is mounted.
    EXPECT_EQ(Bookmarks::volumeRoot("/home/alice/Fonts", types.keys()), "/home/alice");
    EXPECT_EQ(Bookmarks::volumeRoot("/home/bob/Fonts", types.keys()), "/home");
}
