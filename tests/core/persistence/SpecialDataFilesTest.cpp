// What stands under a data file's name where a regular file belongs (a FIFO, a device, a folder,
// a link to one of them, a file far larger than any data file) is damage: a load sets it aside
// without waiting on it or reading it and tells the user, and no save ever replaces the node a
// link leads to.
#include "PersistenceTestSupport.h"
#include "SampleFonts.h"

#include "system/SafeFiles.h"

#include <QRegularExpression>
#include <functional>

using vantyr::testing::isSpecialFile;
using vantyr::testing::makeSpecialFile;
using vantyr::testing::SpecialFile;

namespace {

// One kind of thing under a data file's name: made at `path` (with whatever it leads to at
// `node`), false where the system does not permit it.
struct Standing {
    const char* name;
    std::function<bool(const QString& path, const QString& node)> make;
    // What is left at the name of the set-aside copy: the link itself, or the node itself.
    bool isLink;
    SpecialFile kind;
};

const Standing kStandings[] = {
    {"a FIFO",
     [](const QString& p, const QString&) { return makeSpecialFile(p, SpecialFile::fifo); }, false,
     SpecialFile::fifo},
    {"a link to a FIFO",
     [](const QString& p, const QString& node) {
         return makeSpecialFile(node, SpecialFile::fifo) && QFile::link(node, p);
     },
     true, SpecialFile::fifo},
    {"a link to a device",
     [](const QString& p, const QString& node) {
         return makeSpecialFile(node, SpecialFile::zeroDevice) && QFile::link(node, p);
     },
     true, SpecialFile::zeroDevice},
    {"a folder",
     [](const QString& p, const QString&) { return makeSpecialFile(p, SpecialFile::folder); },
     false, SpecialFile::folder},
};

} // namespace

class SpecialDataFiles : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        service().appFolderURL();
        captureMessages();
        ASSERT_TRUE(QDir().mkpath(nodes()));
    }
    // Where the nodes that links lead to lie: the test's own folder, outside the data folder.
    QString nodes() { return env().path(QStringLiteral("nodes")); }
};

// The start reads every data file through these loads: each comes back at once with nothing,
// and the node (or the link) is set aside under the name a damaged file gets and told of; what
// a link led to stays as it was.
TEST_F(SpecialDataFiles, EachIsSetAsideAndToldWithoutBeingWaitedOn)
{
    const struct Load {
        const char* file;
        std::function<bool()> loadsNothing;
    } loads[] = {
        {"tags.json", [&] { return service().loadTags().isEmpty(); }},
        {"favorites.json", [&] { return service().loadFavorites().isEmpty(); }},
        {"folders.json", [&] { return service().loadFolders().folders.isEmpty(); }},
        {"activated_fonts.json", [&] { return service().loadActivatedFonts().isEmpty(); }},
        {"recent_fonts.json", [&] { return service().loadRecentFonts().isEmpty(); }},
        {"text_presets.json", [&] { return service().loadTextPresets().isEmpty(); }},
        {"category_overrides.json", [&] { return service().loadCategoryOverrides().isEmpty(); }},
    };
    int index = 0;
    for (const Standing& standing : kStandings) {
        for (const Load& load : loads) {
            SCOPED_TRACE(std::string(standing.name) + " as " + load.file);
            messages.clear();
            const QString path = dataFile(load.file);
            const QString node = nodes() + QStringLiteral("/node-%1").arg(index++);
            if (!standing.make(path, node)) {
                ASSERT_EQ(standing.kind, SpecialFile::zeroDevice);
                continue;
            }
            EXPECT_TRUE(load.loadsNothing());

            EXPECT_FALSE(fileops::exists(path));
            const QStringList copies =
                entriesStartingWith(dataFolder(), QString::fromLatin1(load.file) + ".corrupted-");
            ASSERT_EQ(copies.size(), 1);
            const QString copy = dataFolder() + "/" + copies.first();
            if (standing.isLink) {
                EXPECT_EQ(QFileInfo(copy).symLinkTarget(), node);
                EXPECT_TRUE(isSpecialFile(node, standing.kind));
            } else {
                EXPECT_TRUE(isSpecialFile(copy, standing.kind));
            }
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Data file %1 was corrupted. "
                                                                   "Saved as %2.")
                                                        .arg(load.file, copies.first())))
                << messages.first().toStdString();
            EXPECT_TRUE(service().corruptedFilesThisSession().contains(load.file));
            QFile::remove(copy);
            QDir(copy).removeRecursively();
        }
    }

    // Afterwards the program saves its state in a regular file of that name again.
    service().saveTags({});
    EXPECT_TRUE(QFileInfo(dataFile("tags.json")).isFile());
    EXPECT_FALSE(QFileInfo(dataFile("tags.json")).isSymLink());
}

// A file far larger than any data file is set aside as it is, without being read.
TEST_F(SpecialDataFiles, AFileLargerThanAnyDataFileIsSetAside)
{
    {
        QFile file(dataFile("tags.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(safefiles::ownDocumentSizeLimit + 1));
    }
    EXPECT_TRUE(service().loadTags().isEmpty());
    const QStringList copies = entriesStartingWith(dataFolder(), "tags.json.corrupted-");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(dataFolder() + "/" + copies.first()).size(),
              safefiles::ownDocumentSizeLimit + 1);
    EXPECT_EQ(messages.size(), 1);
}

// The font caches are only left out when they cannot be used, as any unusable cache is: never
// set aside, never told. A save through a link to a device or a FIFO replaces the link with the
// cache and leaves the node as it was.
TEST_F(SpecialDataFiles, ACacheOfAnotherKindIsLeftOutAndItsSaveNeverReplacesTheNode)
{
    Preferences::shared().setValue("Vantyr.fontsCacheParserVersion",
                                   PersistenceService::fontsCacheParserVersion);
    const QList<Font> fonts = vantyr::testing::sampleFonts(3);
    int index = 0;
    for (const Standing& standing : kStandings) {
        if (!standing.isLink) {
            continue;
        }
        SCOPED_TRACE(standing.name);
        const QString fontsNode = nodes() + QStringLiteral("/fonts-%1").arg(index);
        const QString systemNode = nodes() + QStringLiteral("/system-%1").arg(index++);
        QFile::remove(dataFile("fonts_cache.json"));
        QFile::remove(dataFile("system_fonts_cache.json"));
        if (!standing.make(dataFile("fonts_cache.json"), fontsNode) ||
            !standing.make(dataFile("system_fonts_cache.json"), systemNode)) {
            ASSERT_EQ(standing.kind, SpecialFile::zeroDevice);
            continue;
        }
        EXPECT_FALSE(service().loadFontsCache().result().has_value());
        EXPECT_FALSE(service().loadSystemFontsCache().result().has_value());
        EXPECT_TRUE(QFileInfo(dataFile("fonts_cache.json")).isSymLink());
        EXPECT_TRUE(QFileInfo(dataFile("system_fonts_cache.json")).isSymLink());

        service().saveFontsCache(fonts).waitForFinished();
        service().saveSystemFontsCache(fonts, {}).waitForFinished();
        EXPECT_TRUE(isSpecialFile(fontsNode, standing.kind));
        EXPECT_TRUE(isSpecialFile(systemNode, standing.kind));
        EXPECT_FALSE(QFileInfo(dataFile("fonts_cache.json")).isSymLink());
        EXPECT_FALSE(QFileInfo(dataFile("system_fonts_cache.json")).isSymLink());
        const std::optional<QList<Font>> cached = service().loadFontsCache().result();
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->size(), fonts.size());
        const auto systemCached = service().loadSystemFontsCache().result();
        ASSERT_TRUE(systemCached.has_value());
        EXPECT_EQ(systemCached->fonts.size(), fonts.size());
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(service().corruptedFilesThisSession().isEmpty());
}

// Backups are read the same way: the automatic one at the quit, the counts of the list, and the
// one the user picks to restore.
TEST_F(SpecialDataFiles, ABackupThatIsAFifoIsNeverWaitedOn)
{
    service().ensureDefaultTextPresets();
    ASSERT_TRUE(QDir().mkpath(FileURL::path(service().backupsFolderURL())));
    const QString latest = FileURL::path(service().backupsFolderURL()) + "/auto-backup.json";
    ASSERT_TRUE(makeSpecialFile(latest, SpecialFile::fifo));

    EXPECT_EQ(service().storedBackupCounts(FileURL::fromPath(latest)),
              PersistenceService::BackupCounts{});
    EXPECT_FALSE(service().restoreBackup(FileURL::fromPath(latest)));
    ASSERT_TRUE(isSpecialFile(latest, SpecialFile::fifo));

    // At the quit the FIFO is no backup to keep: it is set aside, not rotated.
    EXPECT_TRUE(service().autoBackupOnQuit().has_value());
    const QStringList copies = entriesStartingWith(FileURL::path(service().backupsFolderURL()),
                                                   "auto-backup.json.corrupted-");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(isSpecialFile(FileURL::path(service().backupsFolderURL()) + "/" + copies.first(),
                              SpecialFile::fifo));
    EXPECT_TRUE(QFileInfo(latest).isFile());
}
