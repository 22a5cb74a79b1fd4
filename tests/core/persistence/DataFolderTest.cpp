/*
 * Tests where the persistence service keeps its data and how it brings in data from older places.
 * Two migrations are involved: creating the service copies files from legacy folders until a
 * preference says this is done, and the first request for the data folder moves files back from
 * Documents. For that reason most tests lay out their files before they touch the service, and
 * reset the shared instance to act out another start of the program. When the usual location is
 * missing, the service falls back to other folders and reports it.
 */
#include "PersistenceTestSupport.h"

#include "system/AppPaths.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <QRegularExpression>

class DataFolder : public PersistenceTest {};

TEST_F(DataFolder, FirstUseCreatesTheFolderUnderTheDataHome)
{
    LogCapture log;
    const QUrl url = service().appFolderURL();
    EXPECT_EQ(url, QUrl::fromLocalFile(dataFolder()));
    EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
    EXPECT_TRUE(service().appFolderSetupDone());
    // Without a Documents copy the setup finishes silently, and it does not create the Documents
    // folder either.
    EXPECT_EQ(log.count(kCategory, "Migrated"), 0);
    EXPECT_FALSE(QFileInfo::exists(documentsFolder()));
}

TEST_F(DataFolder, FallsBackToDocumentsThenHomeAndWarnsEveryTime)
{
    struct Case {
        const char* name;
        bool documentsAvailable;
        QString expectedFolder;
    };
    const Case cases[] = {
        {"documents", true, documentsFolder()},
        {"home", false, env().home() + "/Vantyr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistenceService::resetSharedForTesting();
        AppPaths::Overrides overrides;
        // A list that is set but empty means there is no such location, while an override left
        // unset keeps the normal one. This is how the first case loses the data home but still has
        // Documents.
        overrides.applicationSupport = QStringList();
        if (!c.documentsAvailable) {
            overrides.documents = QStringList();
        }
        AppPaths::setOverridesForTesting(overrides);
        messages.clear();
        captureMessages();
        LogCapture log;

        EXPECT_EQ(service().appFolderURL(), QUrl::fromLocalFile(c.expectedFolder));
        // The repeated call is intended. A fallback does not count as finished setup, so the
        // location is checked again and the user warned again, which gives two log lines and two
        // messages.
        EXPECT_EQ(service().appFolderURL(), QUrl::fromLocalFile(c.expectedFolder));
        EXPECT_TRUE(QFileInfo(c.expectedFolder).isDir());
        EXPECT_FALSE(service().appFolderSetupDone());
        EXPECT_EQ(log.count(kCategory, "Data folder unavailable"), 2);
        ASSERT_EQ(messages.size(), 2);
        // In the interface language, naming the folder the data goes to.
        EXPECT_EQ(messages.first(), "The data folder is not available. Vantyr keeps its data in " +
                                        c.expectedFolder + " instead.");
        // The text is put together at the moment of the warning, so a language change between two
        // calls shows in the next message.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
        service().appFolderURL();
        EXPECT_EQ(messages.last(),
                  QStringLiteral("Папка данных недоступна. Vantyr хранит свои данные в %1.")
                      .arg(c.expectedFolder));
        // Set back because the next case expects its first message in English.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    }
}

TEST_F(DataFolder, SubfoldersAreCreatedAfterTheFirstUseSetup)
{
    // The Documents copy must already be back when the first subfolder is asked for.
    ASSERT_TRUE(writeFile(documentsFolder() + "/tags.json", "[]"));
    // Asking for a subfolder first goes through the setup of the data folder, which moves
    // tags.json out of Documents.
    const QUrl packs = service().packsFolderURL();
    EXPECT_EQ(packs, QUrl::fromLocalFile(dataFolder() + "/Packs"));
    EXPECT_TRUE(QFileInfo::exists(dataFile("tags.json")));

    // The folder requests run while the array is built, so the loop only looks at what they left
    // on disk.
    struct Case {
        QUrl url;
        const char* name;
    } cases[] = {
        {service().googleFontsFolderURL(), "Google Fonts"},
        {service().importedFontsFolderURL(), "Imported Fonts"},
        {service().subfolderURL("backups"), "backups"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.url.toLocalFile(), dataFolder() + "/" + c.name);
        EXPECT_TRUE(QFileInfo(dataFolder() + "/" + c.name).isDir()) << c.name;
    }
    // Asked again after the folder was deleted: created again.
    QDir(dataFolder() + "/Packs").removeRecursively();
    service().packsFolderURL();
    EXPECT_TRUE(QFileInfo(dataFolder() + "/Packs").isDir());
}

class DocumentsMigration : public PersistenceTest {
protected:
    // The ages are seconds before now, so the larger one marks the older file.
    void putBoth(const QString& name, const QByteArray& dataCopy, const QByteArray& documentsCopy,
                 qint64 dataAge, qint64 documentsAge)
    {
        ASSERT_TRUE(writeFile(dataFile(name), dataCopy));
        ASSERT_TRUE(writeFile(documentsFolder() + "/" + name, documentsCopy));
        // Both times come from one clock reading; with two, equal ages would not give equal times.
        const QDateTime now = QDateTime::currentDateTime();
        fileops::setModificationDate(dataFile(name), now.addSecs(-dataAge));
        fileops::setModificationDate(documentsFolder() + "/" + name, now.addSecs(-documentsAge));
    }
};

TEST_F(DocumentsMigration, MovesFilesOnlyInDocumentsAndRemovesTheEmptiedFolder)
{
    ASSERT_TRUE(writeFile(documentsFolder() + "/favorites.json", "[\"/a.otf\"]"));
    ASSERT_TRUE(writeFile(documentsFolder() + "/category_overrides.json", "{}"));
    LogCapture log;
    service().appFolderURL();
    EXPECT_EQ(readFile(dataFile("favorites.json")), "[\"/a.otf\"]");
    EXPECT_TRUE(QFileInfo::exists(dataFile("category_overrides.json")));
    // The category overrides are moved here too, although the legacy migration does not copy them.
    EXPECT_EQ(
        log.count(kCategory, "Migrated 2 files from Documents/Vantyr back to Application Support"),
        1);
    EXPECT_FALSE(QFileInfo::exists(documentsFolder()));
}

TEST_F(DocumentsMigration, ANewerDocumentsCopyReplacesTheDataFolderCopy)
{
    // The data folder's copy is an hour old and the one in Documents a minute, so the latter wins.
    putBoth("tags.json", "old", "new", 3600, 60);
    LogCapture log;
    service().appFolderURL();

    EXPECT_EQ(readFile(dataFile("tags.json")), "new");
    // The losing copy is renamed with a time stamp instead of being deleted, so its content can
    // still be recovered.
    const QStringList superseded = entriesStartingWith(dataFolder(), "tags.json.superseded-");
    ASSERT_EQ(superseded.size(), 1);
    EXPECT_TRUE(
        QRegularExpression("^tags\\.json\\.superseded-\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}$")
            .match(superseded.first())
            .hasMatch())
        << superseded.first().toStdString();
    EXPECT_EQ(readFile(dataFolder() + "/" + superseded.first()), "old");
    EXPECT_EQ(log.count(kCategory, "Documents copy of tags.json is newer"), 1);
    EXPECT_FALSE(QFileInfo::exists(documentsFolder()));
}

TEST_F(DocumentsMigration, AnOlderOrEqualDocumentsCopyStaysWhereItIs)
{
    struct Case {
        // With equal times the data folder's copy wins; a Documents copy has to be strictly newer
        // to replace it.
        const char* name;
        qint64 dataAge;
        qint64 documentsAge;
    } cases[] = {{"equal", 600, 600}, {"older", 60, 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The migration runs once per service instance, so each case needs a new one.
        PersistenceService::resetSharedForTesting();
        putBoth("folders.json", "data", "documents", c.dataAge, c.documentsAge);
        LogCapture log;
        service().appFolderURL();
        EXPECT_EQ(readFile(dataFile("folders.json")), "data");
        // The copy that lost stays in Documents unchanged, and so nothing is set aside as
        // superseded.
        EXPECT_EQ(readFile(documentsFolder() + "/folders.json"), "documents");
        EXPECT_TRUE(entriesStartingWith(dataFolder(), "folders.json.superseded-").isEmpty());
        EXPECT_EQ(log.count(kCategory, "Migrated"), 0);
    }
}

TEST_F(DocumentsMigration, KeepsTheDocumentsFolderWhileAnythingElseIsInIt)
{
    // These stand for a file in a subfolder, an unknown file and a hidden one. The check for an
    // empty folder has to notice each kind, or removing the folder would destroy the user's files.
    const char* leftovers[] = {"backups/auto-backup.json", "notes.txt", ".hidden"};
    for (const char* leftover : leftovers) {
        SCOPED_TRACE(leftover);
        PersistenceService::resetSharedForTesting();
        // Clears the previous leftover, so that each one keeps the folder alive by itself.
        QDir(documentsFolder()).removeRecursively();
        ASSERT_TRUE(writeFile(documentsFolder() + "/recent_fonts.json", "[]"));
        ASSERT_TRUE(writeFile(documentsFolder() + "/" + leftover, "x"));
        service().appFolderURL();
        EXPECT_TRUE(QFileInfo::exists(dataFile("recent_fonts.json")));
        EXPECT_TRUE(QFileInfo::exists(documentsFolder() + "/" + leftover));
        // If it stayed, the next case would have a copy on both sides and no longer test a file
        // found only in Documents.
        QFile::remove(dataFile("recent_fonts.json"));
    }
}

TEST_F(DocumentsMigration, RunsOnlyOnTheFirstEvaluation)
{
    // This call completes the setup with nothing to move, so a file that turns up in Documents
    // later is left alone.
    service().appFolderURL();
    ASSERT_TRUE(writeFile(documentsFolder() + "/tags.json", "[]"));
    service().appFolderURL();
    EXPECT_FALSE(QFileInfo::exists(dataFile("tags.json")));
    EXPECT_TRUE(QFileInfo::exists(documentsFolder() + "/tags.json"));
}

TEST_F(DocumentsMigration, DoesNotRunWhileApplicationSupportIsMissing)
{
    AppPaths::Overrides overrides;
    overrides.applicationSupport = QStringList();
    AppPaths::setOverridesForTesting(overrides);
    ASSERT_TRUE(writeFile(documentsFolder() + "/tags.json", "[1]"));
    // Documents itself serves as the data folder now, so there is nowhere to move the file.
    service().appFolderURL();
    EXPECT_EQ(readFile(documentsFolder() + "/tags.json"), "[1]");
}

class LegacyMigration : public PersistenceTest {
protected:
    QString legacy(const QString& folder, const QString& file = QString())
    {
        const QString base = env().dataHome() + "/" + folder;
        return file.isEmpty() ? base : base + "/" + file;
    }
    // Tells whether the legacy migration is recorded as complete, which is what keeps later starts
    // from repeating it.
    bool flag() { return Preferences::shared().boolValue("hasMigratedLegacyFolders"); }
};

TEST_F(LegacyMigration, WithoutLegacyFoldersOnlySetsTheFlag)
{
    LogCapture log;
    // Creating the shared service is what starts the legacy migration, so the bare call is the
    // step under test.
    service();
    EXPECT_TRUE(flag());
    EXPECT_TRUE(log.lines().isEmpty());
    // The data folder is not even looked at.
    EXPECT_FALSE(service().appFolderSetupDone());
}

TEST_F(LegacyMigration, CopiesMissingDataFilesWithVantyrHqWinning)
{
    // Both folders have favorites.json. VantyrHq wins because a file is copied only where the data
    // folder has none yet, and TypeCabinet comes second.
    ASSERT_TRUE(writeFile(legacy("VantyrHq", "folders.json"), "hq-folders"));
    ASSERT_TRUE(writeFile(legacy("VantyrHq", "favorites.json"), "hq-favorites"));
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "favorites.json"), "tc-favorites"));
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "tags.json"), "tc-tags"));
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "recent_fonts.json"), "tc-recent"));
    // Never copied: not one of the seven data files.
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "category_overrides.json"), "{}"));
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "fonts_cache.json"), "[]"));
    // Already in the data folder: kept.
    ASSERT_TRUE(writeFile(dataFile("recent_fonts.json"), "mine"));

    LogCapture log;
    service();

    EXPECT_TRUE(flag());
    EXPECT_EQ(readFile(dataFile("folders.json")), "hq-folders");
    EXPECT_EQ(readFile(dataFile("favorites.json")), "hq-favorites");
    EXPECT_EQ(readFile(dataFile("tags.json")), "tc-tags");
    EXPECT_EQ(readFile(dataFile("recent_fonts.json")), "mine");
    EXPECT_FALSE(QFileInfo::exists(dataFile("category_overrides.json")));
    EXPECT_FALSE(QFileInfo::exists(dataFile("fonts_cache.json")));
    EXPECT_EQ(log.count(kCategory, "Found legacy data folder: VantyrHq, migrating..."), 1);
    EXPECT_EQ(log.count(kCategory, "Found legacy data folder: TypeCabinet, migrating..."), 1);
    // Three copies: folders and favorites from VantyrHq, and tags from TypeCabinet.
    EXPECT_EQ(log.count(kCategory, "Migrated: "), 3);
    EXPECT_EQ(log.count(kCategory, "Migration from VantyrHq completed"), 1);
    EXPECT_EQ(log.count(kCategory, "Migration from TypeCabinet completed"), 1);
    // The legacy folders are read, never changed.
    EXPECT_EQ(readFile(legacy("TypeCabinet", "favorites.json")), "tc-favorites");
    EXPECT_EQ(readFile(legacy("VantyrHq", "folders.json")), "hq-folders");
}

TEST_F(LegacyMigration, AFolderWithoutDataFilesCopiesNothingButSetsUpTheDataFolder)
{
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "category_overrides.json"), "{}"));
    ASSERT_TRUE(writeFile(legacy("TypeCabinet", "fonts_cache.json"), "[]"));
    ASSERT_TRUE(writeFile(documentsFolder() + "/tags.json", "[]"));
    LogCapture log;
    service();
    EXPECT_TRUE(flag());
    QStringList logged;
    for (const LogCapture::Line& line : log.lines()) {
        logged.append(line.message);
    }
    // The order matters: the data folder is set up, with its move from Documents, after a legacy
    // folder is found and before files are copied from it. A copy from Documents therefore takes
    // precedence over a legacy one.
    EXPECT_EQ(logged,
              (QStringList{"Found legacy data folder: TypeCabinet, migrating...",
                           "Migrated 1 files from Documents/Vantyr back to Application Support",
                           "Migration from TypeCabinet completed"}));
    EXPECT_TRUE(service().appFolderSetupDone());
    EXPECT_EQ(QDir(dataFolder()).entryList(QDir::Files), QStringList{"tags.json"});
}

TEST_F(LegacyMigration, AFailedCopyIsRetriedAtTheNextStart)
{
    // A folder where a file should be cannot be copied.
    ASSERT_TRUE(QDir().mkpath(legacy("VantyrHq", "activated_fonts.json")));
    ASSERT_TRUE(writeFile(legacy("VantyrHq", "tags.json"), "hq-tags"));
    {
        LogCapture log;
        service();
        EXPECT_EQ(log.count(kCategory, "Failed to migrate activated_fonts.json"), 1);
    }
    // One failure does not stop the other copies, but it leaves the flag unset, so the next start
    // goes through the folders again.
    EXPECT_FALSE(flag());
    EXPECT_EQ(readFile(dataFile("tags.json")), "hq-tags");

    QDir(legacy("VantyrHq", "activated_fonts.json")).removeRecursively();
    ASSERT_TRUE(writeFile(legacy("VantyrHq", "activated_fonts.json"), "hq-activated"));
    // A file copied the first time may have been edited since, and the second run must not
    // overwrite it.
    ASSERT_TRUE(writeFile(dataFile("tags.json"), "changed since"));
    // Stands for a restart: the next service() call creates a new instance, which runs the
    // migration again.
    PersistenceService::resetSharedForTesting();
    service();
    EXPECT_TRUE(flag());
    EXPECT_EQ(readFile(dataFile("activated_fonts.json")), "hq-activated");
    EXPECT_EQ(readFile(dataFile("tags.json")), "changed since");
}

TEST_F(LegacyMigration, NeverRunsAgainOnceDone)
{
    // With the flag already set, the legacy folder is not even reported in the log.
    Preferences::shared().setValue("hasMigratedLegacyFolders", true);
    ASSERT_TRUE(writeFile(legacy("VantyrHq", "tags.json"), "hq-tags"));
    LogCapture log;
    service();
    EXPECT_FALSE(QFileInfo::exists(dataFile("tags.json")));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(LegacyMigration, FailsWithoutApplicationSupport)
{
    AppPaths::Overrides overrides;
    overrides.applicationSupport = QStringList();
    AppPaths::setOverridesForTesting(overrides);
    // Without a place to copy to, the migration reports failure and leaves the flag unset, so a
    // later start can still do the work.
    EXPECT_FALSE(service().migrateLegacyFolders());
    EXPECT_FALSE(flag());
}
