/*
 * Tests how the persistence service writes, reads, rotates and lists backups. The fixture fills
 * the data files through the service, a test then asks for a backup, and the result is checked by
 * its bytes, its stored counts and the log. The rotation tests depend on call order, because the
 * pair auto-backup.json and auto-backup-prev.json left by one quit is the input of the next. The
 * rule behind them is that data held by one copy alone must outlive a quit at which that data is
 * gone. Further tests cover damaged files, file names under other locales and the list of backups.
 */
#include "PersistenceTestSupport.h"

#include "system/Localization.h"
#include "system/Preferences.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

using Counts = PersistenceService::BackupCounts;

// The order must match that of BackupCounts, because stored() uses a Kind as an index into it. For
// example, favorites is 2, and the favourites are the third number in a Counts.
enum Kind { collections, tags, favorites, folders, activated, recent, presets, overrides };

// Checks that the members of every object, at every depth, are in ascending key order as the file
// has them.
bool keysSortedEverywhere(const Json& value)
{
    if (value.is_object()) {
        std::string last;
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The comparison is strict, so a repeated key fails too. The flag is needed because an
            // empty first key would otherwise fail against the empty start value of last.
            if (!first && !(last < it.key())) {
                return false;
            }
            last = it.key();
            first = false;
            if (!keysSortedEverywhere(*it)) {
                return false;
            }
        }
    } else if (value.is_array()) {
        // The order of array elements is data and is not judged, but objects inside them are.
        for (const Json& element : value) {
            if (!keysSortedEverywhere(element)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class Backups : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        // Runs the first-use setup of the data folder now, so that it cannot mix with the files
        // and log lines of a test.
        service().appFolderURL();
    }
    // Only joins the path; tests that place files here before an automatic backup has run create
    // the folder themselves.
    QString backup(const QString& name) { return dataFolder() + "/backups/" + name; }

    // Sets the stored data of the kinds given to a small, known content and empties the others.
    void setData(std::initializer_list<Kind> kinds, int favoriteCount = 3)
    {
        const QSet<Kind> on(kinds.begin(), kinds.end());
        PersistenceService& s = service();
        Tag tag;
        tag.id = QUuid::createUuid();
        tag.name = "serif";
        tag.fontURLs = {QUrl::fromLocalFile("/Fonts/A.otf")};
        // The fraction .75 is there to be lost: backups store whole seconds, and the first test
        // checks that it is cut off rather than rounded up.
        tag.createdAt = Date::fromSecondsSinceReferenceDate(762512707.75);
        Collection collection{
            QUuid::createUuid(), "Old", {QUrl::fromLocalFile("/Fonts/B.otf")}, std::nullopt};
        QStringList favs;
        for (int i = 0; i < favoriteCount; ++i) {
            favs.append(QStringLiteral("/Fonts/F%1.otf").arg(i));
        }
        s.saveJSONTags(on.contains(tags) ? QList<Tag>{tag} : QList<Tag>{},
                       dataFileURL("tags.json"));
        s.saveJSONCollections(on.contains(collections) ? QList<Collection>{collection}
                                                       : QList<Collection>{},
                              dataFileURL("collections.json"));
        s.saveJSONStringList(on.contains(favorites) ? favs : QStringList{},
                             dataFileURL("favorites.json"));
        s.saveJSONSavedFolders(
            on.contains(folders)
                ? QList<SavedFolder>{{"/Fonts", QByteArray("bm"), QString("Mine"), true,
                                      Date::fromSecondsSinceReferenceDate(10.9)}}
                : QList<SavedFolder>{},
            dataFileURL("folders.json"));
        s.saveJSONActivatedFonts(on.contains(activated)
                                     ? QList<ActivatedFont>{{"/Fonts/A.otf", "A-Regular", "A"}}
                                     : QList<ActivatedFont>{},
                                 dataFileURL("activated_fonts.json"));
        s.saveJSONRecentFonts(
            on.contains(recent)
                ? QList<RecentFont>{{"/Fonts/A.otf", Date::fromSecondsSinceReferenceDate(3.2)}}
                : QList<RecentFont>{},
            dataFileURL("recent_fonts.json"));
        // The default presets are used as they are, which is where the 15 in the expected counts
        // comes from.
        s.saveJSONTextPresets(on.contains(presets) ? TextPreset::defaultPresets()
                                                   : QList<TextPreset>{},
                              dataFileURL("text_presets.json"));
        s.saveCategoryOverrides(on.contains(overrides)
                                    ? CategoryOverrideMap{{"Family", FontCategory::serif}}
                                    : CategoryOverrideMap{});
    }
    // Reads the counts from the backup file, not from the live data. A missing file also counts as
    // zero, so an expected 0 does not prove that the file exists.
    qint64 stored(const QString& name, Kind kind)
    {
        return service().storedBackupCounts(QUrl::fromLocalFile(backup(name)))[kind];
    }
};

TEST_F(Backups, AreSortedPrettyJsonWithIsoDates)
{
    // Each kind needs a record here, since the date checks below read the first element of several
    // lists.
    setData({collections, tags, favorites, folders, activated, recent, presets, overrides});
    const QString path = env().path("Manual Backup.json");
    LogCapture log;
    ASSERT_TRUE(service().createBackup(QUrl::fromLocalFile(path)));
    EXPECT_EQ(log.count(kCategory, "Created backup: Manual Backup.json"), 1);

    const QByteArray text = readFile(path);
    const Json json = json::parse(text).value();
    EXPECT_TRUE(keysSortedEverywhere(json));
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.append(json::toQString(it.key()));
    }
    EXPECT_EQ(keys, (QStringList{"activatedFonts", "categoryOverrides", "collections", "createdAt",
                                 "favorites", "folders", "recentFonts", "tags", "textPresets",
                                 "version"}));
    // Parsing would hide the layout, so the two-space indent and the first member are checked on
    // the raw text.
    EXPECT_TRUE(text.startsWith("{\n  \"activatedFonts\": [\n    {\n"));
    EXPECT_EQ(json["version"], 1);
    // The pattern leaves no room for fractions of a second or for an offset such as +03:00.
    const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$");
    for (const Json* date :
         {&json["createdAt"], &json["tags"][0]["createdAt"], &json["folders"][0]["lastSyncedAt"],
          &json["recentFonts"][0]["lastUsedDate"], &json["textPresets"][0]["createdAt"]}) {
        EXPECT_TRUE(iso.match(json::toQString(date->get<std::string>())).hasMatch())
            << date->dump();
    }
    // 762512707 seconds after the start of 2001 in UTC are 8825 days and 32707 seconds, which is 1
    // March 2025, 09:05:07.
    EXPECT_EQ(json["tags"][0]["createdAt"], "2025-03-01T09:05:07Z");
    // The two bytes "bm" in Base64.
    EXPECT_EQ(json["folders"][0]["bookmarkData"], "Ym0=");
    EXPECT_EQ(json["categoryOverrides"], Json::parse(R"({"Family": "Serif"})"));

    // Read back: the same records, dates cut to whole seconds.
    const BackupData data = decodeBackup(text).value();
    EXPECT_EQ(data.tags->first().createdAt.secondsSinceReferenceDate, 762512707.0);
    EXPECT_EQ(data.folders.first().lastSyncedAt->secondsSinceReferenceDate, 10.0);
    EXPECT_EQ(data.folders.first().bookmarkData, QByteArray("bm"));
    // In the order of Kind: one collection, one tag, three favourites, one folder, one activated
    // font, one recent font, fifteen presets and one override.
    EXPECT_EQ(data.counts(), (Counts{1, 1, 3, 1, 1, 1, 15, 1}));
    // The live data, the decoded backup and the counts read from the file have to agree, because
    // the rotation compares such counts.
    EXPECT_EQ(service().currentDataCounts(), data.counts());
    EXPECT_EQ(service().storedBackupCounts(QUrl::fromLocalFile(path)), data.counts());
}

TEST_F(Backups, AnEmptyDataFolderStillGivesEveryMember)
{
    const QString path = env().path("empty.json");
    ASSERT_TRUE(service().createBackup(QUrl::fromLocalFile(path)));
    const Json json = json::parse(readFile(path)).value();
    // Empty lists are written out instead of being left off; the next test shows that decoding
    // fails when a core member is absent.
    for (const char* key : {"tags", "textPresets", "collections", "favorites", "folders",
                            "activatedFonts", "recentFonts"}) {
        EXPECT_EQ(json[key], Json::array()) << key;
    }
    EXPECT_EQ(json["categoryOverrides"], Json::object());
    // A file that does not exist gives zero counts and not an error, so a first quit can compare
    // against it.
    EXPECT_EQ(service().storedBackupCounts(QUrl::fromLocalFile(env().path("missing.json"))),
              Counts{});
}

TEST_F(Backups, ReadersNeedTheCoreMembersOnly)
{
    // This holds the core members and nothing more, except for a tags member that is null.
    const QByteArray minimal =
        R"({"version": 1, "createdAt": "2025-03-01T09:05:07Z", "collections": [],
        "favorites": ["/a.otf"], "folders": [], "activatedFonts": [], "recentFonts": [], "tags": null})";
    const Result<BackupData> data = decodeBackup(minimal);
    ASSERT_TRUE(data.ok()) << data.error().message.toStdString();
    // Null reads like an absent member. The optional keeps "not in this backup" apart from "an
    // empty list", although both count as zero.
    EXPECT_FALSE(data->tags.has_value());
    EXPECT_FALSE(data->textPresets.has_value());
    EXPECT_FALSE(data->categoryOverrides.has_value());
    EXPECT_EQ(data->counts(), (Counts{0, 0, 1, 0, 0, 0, 0, 0}));

    Json withoutFavorites = Json::parse(minimal);
    // One missing core member makes the whole decode fail; there is no partial result.
    withoutFavorites.erase("favorites");
    EXPECT_FALSE(decodeBackup(json::dumpCompact(withoutFavorites)).ok());
    Json numberDate = Json::parse(minimal);
    // The same instant as a plain number of seconds is refused, since a backup's dates must be ISO
    // text.
    numberDate["createdAt"] = 762512707.0;
    EXPECT_FALSE(decodeBackup(json::dumpCompact(numberDate)).ok());
}

TEST_F(Backups, AutoBackupRotatesAndSkipsWithoutData)
{
    LogCapture log;
    // With all kinds empty, a quit writes no file at all, so an empty start cannot push out an
    // earlier backup.
    setData({});
    EXPECT_FALSE(service().autoBackupOnQuit().has_value());
    EXPECT_EQ(log.count(kCategory, "Skip auto-backup on quit: no data to back up"), 1);
    EXPECT_TRUE(entriesStartingWith(dataFolder() + "/backups", "").isEmpty());

    // A single category override is enough to count as data. As this is the first backup, there is
    // nothing to rotate yet.
    setData({overrides});
    EXPECT_EQ(service().autoBackupOnQuit(), QUrl::fromLocalFile(backup("auto-backup.json")));
    EXPECT_FALSE(QFileInfo::exists(backup("auto-backup-prev.json")));

    setData({overrides, favorites}, 5);
    // Taken before the quit, so the check below can show that the previous copy is the old latest
    // file, byte for byte.
    const QByteArray first = readFile(backup("auto-backup.json"));
    EXPECT_TRUE(service().autoBackupOnQuit().has_value());
    EXPECT_EQ(readFile(backup("auto-backup-prev.json")), first);
    EXPECT_EQ(stored("auto-backup.json", favorites), 5);

    // Fewer entries is not "partial": only a drop to nothing is.
    setData({overrides, favorites}, 1);
    // Going from 5 favourites to 1 rotates normally: the file with 5 becomes the previous copy and
    // the new one has 1.
    service().autoBackupOnQuit();
    EXPECT_EQ(stored("auto-backup-prev.json", favorites), 5);
    EXPECT_EQ(stored("auto-backup.json", favorites), 1);
    EXPECT_EQ(log.count(kCategory, "looks partial"), 0);
}

TEST_F(Backups, APartialAutoBackupKeepsThePreviousCopy)
{
    setData({overrides, favorites});
    service().autoBackupOnQuit();
    service().autoBackupOnQuit(); // both files now list 3 favourites
    setData({overrides});
    // Capturing starts after the two normal quits, so the counts below belong to the partial ones.
    LogCapture log;
    service().autoBackupOnQuit();
    EXPECT_EQ(
        log.count(kCategory, "Auto-backup looks partial — keeping older copy, skipping rotation"),
        1);
    // The latest file is still replaced; what is skipped is the rotation, because the previous
    // copy already holds the 3 favourites.
    EXPECT_EQ(stored("auto-backup.json", favorites), 0);
    EXPECT_EQ(stored("auto-backup-prev.json", favorites), 3);

    // Still partial while either file lists favourites: the larger stored count counts.
    service().autoBackupOnQuit();
    // Now the latest file has 0 favourites and the previous one 3. Comparing with the latest alone
    // would see no loss, rotate, and put the empty list over the last 3.
    EXPECT_EQ(log.count(kCategory, "looks partial"), 2);
    EXPECT_EQ(stored("auto-backup-prev.json", favorites), 3);
}

TEST_F(Backups, APartialAutoBackupNeverReplacesTheOnlyCopyOfSomeData)
{
    // auto-backup-prev.json from before there were favourites, auto-backup.json with them.
    setData({overrides});
    // The first quit writes a file without favourites; the second moves it to the previous name
    // and writes one with 3.
    service().autoBackupOnQuit();
    setData({overrides, favorites});
    service().autoBackupOnQuit();
    ASSERT_EQ(stored("auto-backup-prev.json", favorites), 0);
    ASSERT_EQ(stored("auto-backup.json", favorites), 3);

    setData({overrides});
    // Unlike in the test before, skipping the rotation would lose data here, because the latest
    // file is the one with the favourites. So it is moved aside before the new file is written.
    service().autoBackupOnQuit();
    // The favourites survive: the copy that alone held them became the previous backup.
    EXPECT_EQ(stored("auto-backup-prev.json", favorites), 3);
    EXPECT_EQ(stored("auto-backup.json", favorites), 0);
    EXPECT_EQ(stored("auto-backup.json", overrides), 1);

    // When it cannot be moved aside, it is not replaced either.
    setData({overrides, favorites});
    // A direct backup under this name puts 3 favourites in the latest file without starting a
    // rotation.
    ASSERT_TRUE(service().createBackup(QUrl::fromLocalFile(backup("auto-backup.json"))));
    ASSERT_TRUE(QFile::remove(backup("auto-backup-prev.json")));
    // A folder with something in it takes the place of the previous file, so the latest one cannot
    // be moved there.
    ASSERT_TRUE(QDir().mkpath(backup("auto-backup-prev.json/blocker")));
    const QByteArray onlyCopy = readFile(backup("auto-backup.json"));
    setData({overrides});
    LogCapture log;
    // No URL means that nothing was written. The backup of this quit is given up in favour of the
    // favourites in the old file.
    EXPECT_FALSE(service().autoBackupOnQuit().has_value());
    EXPECT_EQ(readFile(backup("auto-backup.json")), onlyCopy);
    EXPECT_EQ(log.count(kCategory, "Could not move auto-backup.json aside"), 1);
}

TEST_F(Backups, WhenEachAutoBackupAloneHoldsSomeDataNeitherIsReplaced)
{
    QDir().mkpath(dataFolder() + "/backups");
    // The previous file alone gets the recent font and the latest alone the favourites. Rotating
    // would lose the former, and replacing the latest without rotation would lose the latter.
    setData({overrides, recent});
    ASSERT_TRUE(service().createBackup(QUrl::fromLocalFile(backup("auto-backup-prev.json"))));
    setData({overrides, favorites});
    ASSERT_TRUE(service().createBackup(QUrl::fromLocalFile(backup("auto-backup.json"))));
    const QByteArray latest = readFile(backup("auto-backup.json"));
    const QByteArray previous = readFile(backup("auto-backup-prev.json"));

    setData({overrides});
    LogCapture log;
    // The current data has neither kind, so no order of moves keeps both, and the quit writes
    // nothing.
    EXPECT_FALSE(service().autoBackupOnQuit().has_value());
    EXPECT_EQ(readFile(backup("auto-backup.json")), latest);
    EXPECT_EQ(readFile(backup("auto-backup-prev.json")), previous);
    EXPECT_EQ(log.count(kCategory, "leaving both untouched"), 1);
}

TEST_F(Backups, ADamagedLatestBackupIsSetAsideAndNeverRotatedOverTheGoodOne)
{
    QDir().mkpath(dataFolder() + "/backups");
    // Both passes work in the same folder, so each one first rebuilds the pair and clears what the
    // other left.
    for (const bool partial : {true, false}) {
        SCOPED_TRACE(partial ? "favourites gone now" : "all data still there");
        setData({overrides, favorites});
        ASSERT_TRUE(service().createBackup(QUrl::fromLocalFile(backup("auto-backup-prev.json"))));
        // The first pass leaves one damaged copy behind, which would break the check for exactly
        // one copy in the second.
        for (const QString& copy :
             entriesStartingWith(dataFolder() + "/backups", "auto-backup.json.corrupted-")) {
            QFile::remove(backup(copy));
        }
        ASSERT_TRUE(writeFile(backup("auto-backup.json"), "garbage"));

        if (partial) {
            setData({overrides});
        } else {
            setData({overrides, favorites});
        }
        // The quit still succeeds: the unreadable file is renamed out of the way, which frees its
        // name for the new backup.
        EXPECT_EQ(service().autoBackupOnQuit(), QUrl::fromLocalFile(backup("auto-backup.json")));

        // The good previous copy stays; the damaged one is kept aside, as a damaged data file.
        EXPECT_EQ(stored("auto-backup-prev.json", favorites), 3);
        EXPECT_EQ(stored("auto-backup.json", overrides), 1);
        const QStringList copies =
            entriesStartingWith(dataFolder() + "/backups", "auto-backup.json.corrupted-");
        ASSERT_EQ(copies.size(), 1);
        // The damaged bytes are kept as they were.
        EXPECT_EQ(readFile(backup(copies.first())), "garbage");
        // Only the backups proper are listed.
        for (const auto& info : service().listBackups()) {
            EXPECT_FALSE(info.url.toLocalFile().contains("corrupted"));
        }
    }
}

TEST_F(Backups, ACorruptedDataFileFreezesTheRotatingPair)
{
    // After these two quits the latest file has 1 favourite in the previous copy's place and 2 in
    // its own, the pair the cases start from.
    setData({favorites}, 1);
    service().autoBackupOnQuit();
    setData({favorites}, 2);
    service().autoBackupOnQuit();

    // The order of the cases matters: the first must rotate the pair, and the second must leave
    // the result of the first as it is. The font cache does not count as user data, so a damaged
    // cache freezes nothing.
    struct Case {
        const char* copy;
        int favoriteCount;
        bool freezes;
    } cases[] = {{"fonts_cache.json.corrupted-0A1B2C3D", 3, false},
                 {"tags.json.corrupted-0A1B2C3D", 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        setData({favorites}, c.favoriteCount);
        // A file with this suffix in the data folder is enough to signal damage; its content plays
        // no part.
        ASSERT_TRUE(writeFile(dataFile(c.copy), "x"));
        LogCapture log;
        service().autoBackupOnQuit();
        EXPECT_EQ(QFileInfo::exists(backup("auto-backup-after-corruption.json")), c.freezes);
        EXPECT_EQ(
            log.count(kCategory,
                      "Data file was corrupted this session — keeping auto-backups untouched"),
            c.freezes ? 1 : 0);
        // Removed so that the next case is judged by its own copy alone.
        QFile::remove(dataFile(c.copy));
    }
    // The cache copy changed nothing; the tags copy left the pair as it was before it.
    EXPECT_EQ(stored("auto-backup.json", favorites), 3);
    EXPECT_EQ(stored("auto-backup-prev.json", favorites), 2);
    EXPECT_EQ(stored("auto-backup-after-corruption.json", favorites), 4);
}

TEST_F(Backups, ADataFileFoundDamagedAtQuitCountsAsCorrupted)
{
    struct Case {
        const char* name;
        bool otherData;
    } cases[] = {{"with other data", true}, {"tags were the only data", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Backups and service are both renewed, so the second case sees neither the files nor the
        // state of the first.
        QDir(dataFolder() + "/backups").removeRecursively();
        PersistenceService::resetSharedForTesting();
        setData(c.otherData ? std::initializer_list<Kind>{favorites}
                            : std::initializer_list<Kind>{});
        // No copy with the corrupted suffix exists at this point. The damage comes to light while
        // the quit reads the data, and it must still steer the backup to the separate file.
        ASSERT_TRUE(writeFile(dataFile("tags.json"), "[{"));
        const std::optional<QUrl> written = service().autoBackupOnQuit();
        // When the damaged tags were the only data, nothing remains to back up and no file is
        // written.
        EXPECT_EQ(written.has_value(), c.otherData);
        EXPECT_EQ(QFileInfo::exists(backup("auto-backup-after-corruption.json")), c.otherData);
        EXPECT_FALSE(QFileInfo::exists(backup("auto-backup.json")));
        // A copy left here would make the next case start with damage already on record.
        for (const QString& copy : entriesStartingWith(dataFolder(), "tags.json.corrupted-")) {
            QFile::remove(dataFolder() + "/" + copy);
        }
    }
}

TEST_F(Backups, NamesOfPreUpdateAndPreRestoreBackups)
{
    // A slash in the version would split the file name into folders, so "2.1/beta" becomes
    // "2.1-beta".
    struct Case {
        const char* version;
        const char* build;
        const char* prefix;
    } cases[] = {{"2.1/beta", "7", "pre-update-2.1-beta-7_"},
                 {"unknown", "0", "pre-update-unknown-0_"}};
    for (const Case& c : cases) {
        const std::optional<QUrl> url = service().createPreUpdateBackup(c.version, c.build);
        ASSERT_TRUE(url.has_value());
        const QString name = url->fileName();
        // The prefix is escaped because the dots in a version would otherwise match any character.
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^%1\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.json$")
                            .arg(QRegularExpression::escape(c.prefix)))
                        .match(name)
                        .hasMatch())
            << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(url->toLocalFile()));
    }

    // File names keep Western digits whatever the user's locale.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Taken while the Arabic locale is in force, but checked after the old one is back, so that a
    // failed check cannot leave the changed default to later tests.
    const QString seven = QLocale().toString(7);
    const std::optional<QUrl> arabic = service().createPreUpdateBackup("3.0", "1");
    // Restoring from the file that has the fixed safety name forces a name with a time stamp,
    // which brings the digits into play.
    const std::optional<QUrl> arabicSafety =
        service().createPreRestoreBackup(QUrl::fromLocalFile(backup("pre-restore-backup.json")));
    QLocale::setDefault(savedLocale);
    // If the locale wrote "7" here, the checks below would pass without proving anything.
    ASSERT_NE(seven, "7"); // the locale writes its own digits
    ASSERT_TRUE(arabic && arabicSafety);
    EXPECT_TRUE(QRegularExpression("^pre-update-3.0-1_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-"
                                   "[0-9]{2}\\.json$")
                    .match(arabic->fileName())
                    .hasMatch())
        << arabic->fileName().toStdString();
    EXPECT_TRUE(
        QRegularExpression("^pre-restore-backup_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-"
                           "[0-9]{2}\\.json$")
            .match(arabicSafety->fileName())
            .hasMatch())
        << arabicSafety->fileName().toStdString();

    const QUrl other = QUrl::fromLocalFile(env().path("chosen.json"));
    // Restoring from any other file uses the fixed name without a time stamp.
    EXPECT_EQ(service().createPreRestoreBackup(other),
              QUrl::fromLocalFile(backup("pre-restore-backup.json")));
    // The same file spelled with a detour through "..". The paths must be compared in cleaned
    // form, or the safety copy would overwrite the very backup that is about to be restored.
    const QUrl itself =
        QUrl::fromLocalFile(dataFolder() + "/backups/../backups/pre-restore-backup.json");
    const std::optional<QUrl> stamped = service().createPreRestoreBackup(itself);
    ASSERT_TRUE(stamped.has_value());
    EXPECT_TRUE(
        QRegularExpression("^pre-restore-backup_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.json$")
            .match(stamped->fileName())
            .hasMatch())
        << stamped->fileName().toStdString();
}

TEST_F(Backups, TheListShowsJsonFilesNewestFirst)
{
    QDir().mkpath(dataFolder() + "/backups");
    struct Entry {
        const char* name;
        qint64 age;
        bool listed;
        bool isAuto;
    } entries[] = {
        {"auto-backup.json", 10, true, true},
        {"auto-backup-prev.json", 500, true, true},
        {"auto-backup-after-corruption.json", 50, true, false},
        {"pre-update-1.0-3_2025-01-01_00-00-00.json", 5000, true, false},
        {"my backup.json", 100, true, false},
        {"notes.txt", 1, false, false},
        {"CAPS.JSON", 1, false, false},
        {".hidden.json", 1, false, false},
    };
    const QDateTime now = QDateTime::currentDateTime();
    for (const Entry& e : entries) {
        ASSERT_TRUE(writeFile(backup(e.name), "{}"));
        // The files are written almost at once, so their times are set by hand. The age is in
        // seconds: 10, 50, 100, 500 and 5000 give the order expected below.
        fileops::setModificationDate(backup(e.name), now.addSecs(-e.age));
    }
    // A folder is not a backup, even when its name ends in .json.
    QDir().mkpath(backup("folder.json"));

    const QList<PersistenceService::BackupInfo> list = service().listBackups();
    QStringList names;
    for (const auto& info : list) {
        names.append(info.url.fileName());
        // The backup written after corruption shares the start of the name but does not belong to
        // the rotating pair, so it is not marked as automatic.
        EXPECT_EQ(info.isAuto, info.url.fileName().startsWith("auto-backup") &&
                                   !info.url.fileName().contains("corruption"));
        EXPECT_EQ(info.displayName().endsWith(" (auto)"), info.isAuto);
    }
    // Left out are the text file, the hidden file and CAPS.JSON, as the extension is matched by
    // case.
    EXPECT_EQ(names, (QStringList{"auto-backup.json", "auto-backup-after-corruption.json",
                                  "my backup.json", "auto-backup-prev.json",
                                  "pre-update-1.0-3_2025-01-01_00-00-00.json"}));
    EXPECT_FALSE(list.first().displayName().isEmpty());

    // The date is written in the interface language, whatever the system's locale, and the mark
    // of an automatic backup stays as it is.
    PersistenceService::BackupInfo info = list.first();
    info.isAuto = true;
    info.date = Date::fromQDateTime(QDateTime(QDate(2025, 3, 14), QTime(12, 30), Qt::UTC));
    const QLocale savedLocale;
    struct Case {
        const char* interface;
        QLocale system;
        const char* month;
    };
    // Three of the four cases set a system locale that differs from the interface language. A date
    // written in the German locale would have "Mär" and fail the check for "Mar".
    const Case cases[] = {
        {"ru", QLocale(QLocale::English, QLocale::UnitedStates), "мар"},
        {"en", QLocale(QLocale::Russian, QLocale::Russia), "Mar"},
        {"ru", QLocale(QLocale::Russian, QLocale::Russia), "мар"},
        {"en", QLocale(QLocale::German, QLocale::Germany), "Mar"},
    };
    for (const Case& c : cases) {
        Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                       QString::fromLatin1(c.interface));
        // The manager has to be reset after the preference changes, so that it takes up the new
        // language.
        LocalizationManager::shared().resetForTesting();
        QLocale::setDefault(c.system);
        const QString label = info.displayName();
        EXPECT_TRUE(label.endsWith(QStringLiteral(" (auto)"))) << qPrintable(label);
        EXPECT_TRUE(label.contains(QString::fromUtf8(c.month))) << qPrintable(label);
        EXPECT_TRUE(label.contains(QStringLiteral("2025"))) << qPrintable(label);
    }
    // The default locale and the language are shared by the whole process, so both are put back
    // for later tests.
    QLocale::setDefault(savedLocale);
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    LocalizationManager::shared().resetForTesting();
}
