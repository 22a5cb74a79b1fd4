/*
 * Runs restoreBackup of the persistence service against backup files written to the test folder
 * and checks what reaches the data files, the log and the user. SetUp stores a small "current"
 * state. A test then encodes a sample backup, usually edits its JSON, writes it to disk and
 * restores it, and reads the data files back to see which of the two states won. The cases cover
 * complete restores, refusals that change nothing, roll-backs after a failed write, old backups
 * with collections instead of tags, and the bounds on what a backup may bring in. Log lines and
 * messages are compared with literal texts, so a change of wording in the service has to be made
 * here too.
 */
#include "PersistenceTestSupport.h"

#include "basics/InputLimits.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <QMultiMap>
#include <QRegularExpression>

namespace {

// The reason a line gives for entries past the most of their kind.
QString moreThan(qsizetype most)
{
    return QStringLiteral("more than %1").arg(most);
}

// Makes a tag with a fresh id on each call, so two tags of the same name are still different
// records. The creation date is fixed, which keeps the encoded data independent of the clock.
Tag tagNamed(const QString& name)
{
    Tag tag;
    tag.id = QUuid::createUuid();
    tag.name = name;
    tag.createdAt = Date::fromSecondsSinceReferenceDate(762512707);
    return tag;
}

} // namespace

// The fixture's stored state and the backup from sample() share no tag name, favourite or category
// key. One look at a tag name or a favourite therefore tells whether the restore, the roll-back or
// neither took effect.
class Restore : public PersistenceTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the calls below already use its service and
        // message capture. The language is set to English for each test since the expected
        // messages are English; the two tests about Russian texts switch it themselves.
        PersistenceTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        service().appFolderURL();
        captureMessages();
        // The state before the restore.
        service().saveTags({tagNamed("current")});
        // favoritesNow() reads this file, and its single entry is the usual sign that a refused or
        // rolled-back restore left the old state in place. No recent fonts are stored here: the
        // tests that put a link at recent_fonts.json need that name to be free.
        service().saveJSONStringList({"/Fonts/Current.otf"}, dataFileURL("favorites.json"));
        service().saveTextPresets({TextPreset::defaultPresets().first()});
        service().saveCategoryOverrides({{"Current", FontCategory::script}});
    }

    // A backup in the format with tags. Collections stay unset, so a test that needs them adds
    // them itself and decides whether the tags go.
    static BackupData sample()
    {
        BackupData data;
        data.createdAt = Date::fromSecondsSinceReferenceDate(762512707);
        data.tags = QList<Tag>{tagNamed("restored")};
        data.favorites = {"/Fonts/A.otf", "/Fonts/B.otf"};
        data.folders = {{"/Fonts", QByteArray("bookmark"), QString("Library"), false,
                         Date::fromSecondsSinceReferenceDate(5)}};
        data.activatedFonts = {{"/Fonts/A.otf", "A-Regular", "A"}};
        // 35 entries, R0 to R34, each dated by its own number in seconds. That is more than the 30
        // a list of recent fonts is cut to elsewhere, so a restore that cut the list would show.
        for (int i = 0; i < 35; ++i) {
            data.recentFonts.append(
                {QStringLiteral("/Fonts/R%1.otf").arg(i), Date::fromSecondsSinceReferenceDate(i)});
        }
        // Another default preset than the one SetUp stores, the fourth instead of the first, so
        // that comparing the text of the first loaded preset can tell the two states apart.
        data.textPresets = QList<TextPreset>{TextPreset::defaultPresets()[3]};
        // Only "Keep" names a category that loads. "Old" has an unknown name and "Lower" differs
        // from "Serif" only by case, so the two show that names must match exactly and that others
        // are dropped.
        data.categoryOverrides =
            QHash<QString, QString>{{"Keep", "Serif"}, {"Old", "Blackletter"}, {"Lower", "serif"}};
        return data;
    }
    // The default name turns up in the expected log lines, which give the file name without its
    // folder. A second call with the same name writes to the same path.
    QUrl writeBackup(const QByteArray& bytes, const QString& name = QStringLiteral("chosen.json"))
    {
        writeFile(env().path(name), bytes);
        return QUrl::fromLocalFile(env().path(name));
    }
    // Goes through the real encoder, then edits the parsed JSON and writes it out again. That
    // allows files BackupData cannot describe, such as one with a missing key, a null or another
    // version number, while the rest stays as the encoder made it.
    QByteArray withChange(const BackupData& data, const std::function<void(Json&)>& change)
    {
        Json json = Json::parse(encodeBackup(data).toStdString());
        change(json);
        return json::dumpPretty(json);
    }
    QStringList favoritesNow()
    {
        return service()
            .loadJSONStringList(dataFileURL("favorites.json"))
            .value_or(QStringList{"<none>"});
    }
};

TEST_F(Restore, WritesEveryDataFileAfterASafetyCopy)
{
    // Both sets get an entry before the restore, so the checks below that they are empty prove
    // that the restore cleared them.
    service().activeSecurityScopedURLs.insert(QUrl::fromLocalFile("/Fonts"));
    service().intentionallyRemovedPaths.insert("/Removed");
    const BackupData data = sample();
    LogCapture log;
    ASSERT_TRUE(service().restoreBackup(writeBackup(encodeBackup(data))));
    EXPECT_EQ(log.count(kCategory, "Restored backup from: chosen.json"), 1);

    const QList<Tag> tags = service().loadTags();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first().name, "restored");
    EXPECT_EQ(favoritesNow(), data.favorites);
    EXPECT_EQ(service().loadJSONSavedFolders(dataFileURL("folders.json")), data.folders);
    EXPECT_EQ(service().loadJSONActivatedFonts(dataFileURL("activated_fonts.json")),
              data.activatedFonts);
    // Written as they are: all 35, not cut to 30.
    EXPECT_EQ(service().loadJSONRecentFonts(dataFileURL("recent_fonts.json")), data.recentFonts);
    EXPECT_EQ(service().loadTextPresets().first().text, data.textPresets->first().text);
    // Of the three choices in the sample only "Keep" comes back. The messages stay empty all the
    // same: an unknown category name is dropped without telling the user.
    EXPECT_EQ(service().loadCategoryOverrides(),
              (CategoryOverrideMap{{"Keep", FontCategory::serif}}));
    // The backup has no collections, and the restore does not create an empty file for them.
    EXPECT_FALSE(QFileInfo::exists(dataFile("collections.json")));
    EXPECT_TRUE(service().activeSecurityScopedURLs.isEmpty());
    EXPECT_TRUE(service().intentionallyRemovedPaths.isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    // The safety copy holds the state from before and is listed like any backup.
    const BackupData safety =
        decodeBackup(readFile(dataFile("backups/pre-restore-backup.json"))).value();
    // A copy without tags becomes an empty list, which the size check then reports, before first()
    // is called on it.
    const QList<Tag> safetyTags = safety.tags.value_or(QList<Tag>());
    ASSERT_EQ(safetyTags.size(), 1);
    EXPECT_EQ(safetyTags.first().name, "current");
    EXPECT_EQ(safety.favorites, QStringList{"/Fonts/Current.otf"});
    // The chosen file is not in the backups folder, so the one backup listed is the safety copy.
    EXPECT_EQ(service().listBackups().size(), 1);
}

// Each refusal has to come before the first change to the disk, so besides the result the test
// checks that no safety copy appeared and that the favourites are still the current ones.
TEST_F(Restore, RefusesWhatItCannotOrMustNotApply)
{
    // One unusable file with the log line it must cause. The case with version 3 has none of the
    // fields a backup needs and is still reported as a newer version, so the version has to be
    // looked at before the rest is decoded.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* log;
        const char* message; // nullptr: nothing for the user
    } cases[] = {
        {"newer version", withChange(sample(), [](Json& j) { j["version"] = 2; }),
         "Unsupported backup version 2", "This backup was created by a newer version of the app."},
        {"newer format that no longer decodes", "{\"version\": 3, \"everything\": \"else\"}",
         "Unsupported backup version 3", "This backup was created by a newer version of the app."},
        {"no version", withChange(sample(), [](Json& j) { j.erase("version"); }),
         "Failed to decode backup: chosen.json", nullptr},
        {"not a backup", "[1, 2]", "Failed to decode backup: chosen.json", nullptr},
        {"no favourites", withChange(sample(), [](Json& j) { j.erase("favorites"); }),
         "Failed to decode backup: chosen.json", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up over the whole test, so they are emptied for each case. The log capture
        // is created anew in the loop for the same reason.
        messages.clear();
        LogCapture log;
        EXPECT_FALSE(service().restoreBackup(writeBackup(c.bytes)));
        EXPECT_EQ(log.count(kCategory, c.log), 1);
        // A null message stands for an empty list: files that cannot be decoded are only logged,
        // while a newer version is also told to the user.
        EXPECT_EQ(messages, c.message ? QStringList{c.message} : QStringList{});
        EXPECT_FALSE(QFileInfo::exists(dataFile("backups/pre-restore-backup.json")));
        EXPECT_EQ(favoritesNow(), QStringList{"/Fonts/Current.otf"});
    }

    LogCapture log;
    EXPECT_FALSE(service().restoreBackup(QUrl::fromLocalFile(env().path("missing.json"))));
    EXPECT_EQ(log.count(kCategory, "Failed to read backup file: missing.json"), 1);

    // The backup itself is valid here, so the flag alone causes the refusal. This step comes last
    // because nothing in the test clears the flag again.
    service().writesSuspendedUntilRestart = true;
    EXPECT_FALSE(service().restoreBackup(writeBackup(encodeBackup(sample()))));
    EXPECT_EQ(
        log.count(kCategory, "Restore refused: previous restore not applied yet (restart pending)"),
        1);
    EXPECT_FALSE(QFileInfo::exists(dataFile("backups/pre-restore-backup.json")));
}

// Only a version above the supported one is refused: 2 and 3 fail in the test before, while 1, 0
// and -3 pass. The three restores run one after another without a restart, so a successful restore
// does not by itself block the next.
TEST_F(Restore, OlderVersionNumbersPassThePeek)
{
    for (int version : {1, 0, -3}) {
        EXPECT_TRUE(service().restoreBackup(
            writeBackup(withChange(sample(), [&](Json& j) { j["version"] = version; }))))
            << version;
    }
}

TEST_F(Restore, OldFormatCollectionsAreMergedIntoTagsAtTheNextStart)
{
    // Marks the migration as already done, the state in which restored collections would otherwise
    // never become tags. The restore has to take this mark back to false.
    Preferences::shared().setValue("hasMigratedToTags", true);
    BackupData data = sample();
    data.tags.reset();
    // The tags are unset above and their key is erased from the JSON as well, so the file has no
    // tags whatever the encoder writes for an unset value.
    data.collections = {{QUuid::createUuid(),
                         "Display Faces",
                         {QUrl::fromLocalFile("/Fonts/D.otf")},
                         std::nullopt}};
    // Kept as raw bytes, to show that the restore does not even rewrite tags.json when the backup
    // has no tags. The current tags must survive until the migration merges the collections into
    // them.
    const QByteArray tagsBefore = readFile(dataFile("tags.json"));
    LogCapture log;
    ASSERT_TRUE(
        service().restoreBackup(writeBackup(withChange(data, [](Json& j) { j.erase("tags"); }))));
    EXPECT_EQ(log.count(kCategory, "Old-format backup: re-enabling collections→tags migration"), 1);
    EXPECT_EQ(readFile(dataFile("tags.json")), tagsBefore);
    EXPECT_EQ(service().loadCollections(), data.collections);
    EXPECT_FALSE(Preferences::shared().boolValue("hasMigratedToTags"));

    // The next start.
    PersistenceService::resetSharedForTesting();
    service().migrateCollectionsToTags();
    QStringList names;
    for (const Tag& tag : service().loadTags()) {
        names.append(tag.name);
    }
    // The existing tag stays and the collection is added after it, with its name turned into a tag
    // name: "Display Faces" becomes "display-faces".
    EXPECT_EQ(names, (QStringList{"current", "display-faces"}));
}

TEST_F(Restore, TagsWinOverCollectionsAndAbsentKindsStayAsTheyAre)
{
    BackupData data = sample();
    // An empty list is a value, unlike an absent one: the backup says there are no tags, so the
    // current tag has to go and the collections beside it are ignored.
    data.tags = QList<Tag>{};
    data.collections = {{QUuid::createUuid(), "Ignored", {}, std::nullopt}};
    // Favourites are a required part of a backup, so an empty list is stored as such and does not
    // count as absent.
    data.favorites.clear();
    data.textPresets.reset();
    data.categoryOverrides.reset();
    const QByteArray presetsBefore = readFile(dataFile("text_presets.json"));
    const QByteArray overridesBefore = readFile(dataFile("category_overrides.json"));
    // Two forms of an absent kind: a key that is gone and a key that holds null. Both must leave
    // the current file as it is, byte for byte.
    const QByteArray bytes = withChange(data, [](Json& j) {
        j.erase("textPresets");
        j["categoryOverrides"] = nullptr;
    });
    ASSERT_TRUE(service().restoreBackup(writeBackup(bytes)));
    EXPECT_TRUE(service().loadTags().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFile("collections.json")));
    EXPECT_EQ(favoritesNow(), QStringList{});
    EXPECT_EQ(readFile(dataFile("text_presets.json")), presetsBefore);
    EXPECT_EQ(readFile(dataFile("category_overrides.json")), overridesBefore);
}

// A restore normally writes its safety copy to a fixed name. When that very file is being
// restored, the new copy has to go elsewhere, or it would replace the source with the state the
// user wants to leave.
TEST_F(Restore, RestoringTheSafetyCopyItselfDoesNotOverwriteIt)
{
    ASSERT_TRUE(service().restoreBackup(writeBackup(encodeBackup(sample()))));
    const QUrl safety = QUrl::fromLocalFile(dataFile("backups/pre-restore-backup.json"));
    // The first restore has put the current state of SetUp into this file. Restoring it must bring
    // that state back, which the favourites show, and leave the file's bytes alone.
    const QByteArray before = readFile(safety.toLocalFile());
    ASSERT_TRUE(service().restoreBackup(safety));
    EXPECT_EQ(readFile(safety.toLocalFile()), before);
    EXPECT_EQ(favoritesNow(), QStringList{"/Fonts/Current.otf"});
    // The underscore at the end of the prefix matters: it leaves out pre-restore-backup.json
    // itself and finds only copies with a time in their name.
    const QStringList stamped =
        entriesStartingWith(dataFolder() + "/backups", "pre-restore-backup_");
    ASSERT_EQ(stamped.size(), 1);
    // The name carries date and time with dashes, for example
    // pre-restore-backup_2024-01-31_09-05-07.json. Only the number of digits is checked, not
    // whether they form a real date.
    EXPECT_TRUE(
        QRegularExpression("^pre-restore-backup_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.json$")
            .match(stamped.first())
            .hasMatch());
}

TEST_F(Restore, AFailedWriteRollsBackToTheSafetyCopy)
{
    // A link into a folder that does not exist: reads find no file, writes cannot create one.
    ASSERT_TRUE(
        QFile::link(env().path("no-such-folder/recent.json"), dataFile("recent_fonts.json")));
    LogCapture log;
    // A restore that fails hands out no list: nothing is to be turned off after it.
    const QList<ActivatedFont> untouched = {{"/Fonts/Untouched.otf", "U-Regular", "U"}};
    // Starts with an entry that is in neither state, so both clearing the list and filling it
    // would be noticed.
    QList<ActivatedFont> handed = untouched;
    EXPECT_FALSE(service().restoreBackup(writeBackup(encodeBackup(sample())), &handed));
    EXPECT_EQ(handed, untouched);
    EXPECT_EQ(log.count(kCategory, "Restore failed mid-way — rolling back to safety backup"), 1);
    // The store told the user about the failed write once: the roll-back fails on the same file
    // for the same cause.
    ASSERT_EQ(messages.size(), 1);
    // Only the start is compared, since what follows the colon is the reason for the failed write
    // and is not fixed by this test.
    EXPECT_TRUE(messages.first().startsWith("Failed to save recent_fonts.json: "));
    // Everything else is back as it was.
    EXPECT_EQ(favoritesNow(), QStringList{"/Fonts/Current.otf"});
    // These checks hold whichever files the restore had already replaced when the write failed:
    // each must hold the old state, whether it was put back or never touched.
    EXPECT_EQ(service().loadTags().first().name, "current");
    EXPECT_EQ(service().loadCategoryOverrides(),
              (CategoryOverrideMap{{"Current", FontCategory::script}}));
}

// An old-format restore changes two things besides the usual files: collections.json and the
// stored mark that the migration has run. A roll-back has to return both, and a mark that was
// never stored must be absent again, not stored as false.
TEST_F(Restore, ARollBackAlsoUndoesTheOldFormatCollections)
{
    struct Case {
        const char* name;
        std::optional<bool> migratedBefore; // nothing: never stored
    } cases[] = {{"migrated before", true}, {"never migrated", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.migratedBefore) {
            Preferences::shared().setValue("hasMigratedToTags", *c.migratedBefore);
        } else {
            Preferences::shared().remove("hasMigratedToTags");
        }
        const QList<Collection> current = {{QUuid::createUuid(), "Current", {}, std::nullopt}};
        service().saveCollections(current);
        // The link from the previous round has to go first, because QFile::link fails when the
        // name is taken. In the first round there is nothing to remove.
        QFile::remove(dataFile("recent_fonts.json"));
        ASSERT_TRUE(
            QFile::link(env().path("no-such-folder/recent.json"), dataFile("recent_fonts.json")));

        BackupData data = sample();
        data.tags.reset();
        data.collections = {{QUuid::createUuid(), "From Backup", {}, std::nullopt}};
        LogCapture log;
        EXPECT_FALSE(service().restoreBackup(
            writeBackup(withChange(data, [](Json& j) { j.erase("tags"); }))));
        // Shows that the restore got as far as the collections before it failed; without that, the
        // checks below would pass with nothing to undo.
        EXPECT_EQ(log.count(kCategory, "Old-format backup"), 1);
        EXPECT_EQ(service().loadCollections(), current);
        // Compares whether the key exists, which boolValue alone cannot show: a missing key and a
        // stored false may read the same.
        EXPECT_EQ(Preferences::shared().contains("hasMigratedToTags"),
                  c.migratedBefore.has_value());
        if (c.migratedBefore) {
            EXPECT_EQ(Preferences::shared().boolValue("hasMigratedToTags"), *c.migratedBefore);
        }
    }
}

TEST_F(Restore, NoSafetyCopyNoRestore)
{
    // Puts a folder where the safety copy should go, and an entry inside it so that the folder is
    // not empty and cannot simply be removed or replaced by a file.
    QDir().mkpath(dataFile("backups/pre-restore-backup.json") + "/blocker");
    LogCapture log;
    EXPECT_FALSE(service().restoreBackup(writeBackup(encodeBackup(sample()))));
    EXPECT_EQ(log.count(kCategory, "Could not create safety backup before restore — aborting"), 1);
    EXPECT_EQ(
        messages,
        QStringList{"Could not create a safety backup. Restore cancelled to protect your data."});
    EXPECT_EQ(favoritesNow(), QStringList{"/Fonts/Current.otf"});
}

TEST_F(Restore, UserTextsFollowTheInterfaceLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    // The version number alone is enough to get this refusal. The Russian wording is not fixed
    // here, only that there is a text and that it is not the English one.
    EXPECT_FALSE(service().restoreBackup(writeBackup("{\"version\": 2}")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_NE(messages.first(), "This backup was created by a newer version of the app.");
    EXPECT_FALSE(messages.first().isEmpty());
}

// A backup is a file from outside: what it holds becomes the data files that the next start
// reads, shows and hands to the system. A restore keeps only sources (and other paths) that begin
// at the root, names, paths and texts within the bounds of every document from outside and no
// more than the most entries of one kind, and tells the user what it left out. "/proc" is a
// folder the user could add by hand as well: it is restored as any absolute path is.
TEST_F(Restore, LeavesOutWhatNoDataFileMayHoldAndSaysWhat)
{
    // 300 letters are past the bound for a name. It is used for the folder's display name, the
    // font's family name and the key of a category choice.
    const QString longName(300, QLatin1Char('n'));
    const QByteArray bytes = withChange(sample(), [&](Json& j) {
        // Takes the element by value, so the entry it starts from stays as it was and each bad
        // entry differs from a good one in a single field.
        const auto copyWith = [](Json element, const char* key, const Json& value) {
            element[key] = value;
            return element;
        };
        Json& folders = j["folders"];
        // A copy, not a reference: push_back may move the elements of the array, and a reference
        // to the first one would then point to freed memory. The tag and the preset below are
        // copied for the same reason.
        const Json folder = folders[0];
        folders.push_back(copyWith(folder, "path", "/proc"));
        folders.push_back(copyWith(folder, "path", "../../etc"));
        folders.push_back(copyWith(folder, "path", "/" + std::string(5000, 'p')));
        folders.push_back(copyWith(folder, "displayName", json::toStd(longName)));
        Json& tags = j["tags"];
        const Json tag = tags[0];
        tags.push_back(copyWith(tag, "name", std::string(1024 * 1024, 't')));
        // Set after the tag was copied, so the oversized tag does not bring these URLs along and
        // one font is left out, not two. A web address is reported like a relative path, as one
        // that does not begin at the root.
        tags[0]["fontURLs"] = Json::array({"file:///Fonts/A.otf", "https://example.com/B.otf"});
        j["favorites"].push_back("Fonts/relative.otf");
        j["activatedFonts"].push_back(copyWith(j["activatedFonts"][0], "path", "../A.otf"));
        j["activatedFonts"].push_back(
            copyWith(j["activatedFonts"][0], "familyName", json::toStd(longName)));
        // An empty path is counted as one that does not begin with "/", not as a reason of its
        // own.
        j["recentFonts"].push_back(copyWith(j["recentFonts"][0], "path", ""));
        Json& presets = j["textPresets"];
        const Json preset = presets[0];
        // With the preset of the sample this makes entryCount + 1 acceptable presets, one past the
        // bound. The preset with the long text added after the loop is left out for its length, so
        // each of the two reasons is reported once.
        for (qsizetype i = 0; i < inputlimits::entryCount; ++i) {
            presets.push_back(copyWith(
                preset, "id", json::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))));
        }
        presets.push_back(copyWith(preset, "text", std::string(70000, 's')));
        j["categoryOverrides"][json::toStd(longName)] = "Serif";
    });
    LogCapture log;
    // The caller hears the activated fonts the restore wrote, without reading the file.
    QList<ActivatedFont> handed;
    ASSERT_TRUE(service().restoreBackup(writeBackup(bytes), &handed));
    // The sum of the lines in the message: 3 folders, 1 tag, 1 font in a tag, 1 favourite, 2
    // activated fonts, 1 recent font, 2 presets and 1 category choice. The two unknown category
    // names of the sample are not counted.
    EXPECT_EQ(log.count(kCategory, "Restore leaves out 12 entries of the backup"), 1);
    // clang-format off
    EXPECT_EQ(messages, QStringList{QStringLiteral(
        "Some entries of the backup were not restored:\n"
        "source folders: 1 (the path does not begin with “/”)\n"
        "source folders: 2 (a name, path or text is too long)\n"
        "tags: 1 (a name, path or text is too long)\n"
        "fonts in tags: 1 (the path does not begin with “/”)\n"
        "favorites: 1 (the path does not begin with “/”)\n"
        "activated fonts: 1 (the path does not begin with “/”)\n"
        "activated fonts: 1 (a name, path or text is too long)\n"
        "recent fonts: 1 (the path does not begin with “/”)\n"
        "text presets: 1 (a name, path or text is too long)\n"
        "text presets: 1 (%1)\n"
        "category choices: 1 (a name, path or text is too long)").arg(moreThan(inputlimits::entryCount))});
    // clang-format on

    const BackupData expected = sample();
    QStringList folderPaths;
    const QList<SavedFolder> folders =
        service().loadJSONSavedFolders(dataFileURL("folders.json")).value_or(QList<SavedFolder>());
    for (const SavedFolder& folder : folders) {
        folderPaths.append(folder.path);
    }
    EXPECT_EQ(folderPaths, (QStringList{"/Fonts", "/proc"}));
    const QList<Tag> tags = service().loadTags();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first().name, "restored");
    EXPECT_EQ(tags.first().fontURLs, QSet<QUrl>{QUrl("file:///Fonts/A.otf")});
    // The oversized name alone was 1 MiB, so a small file proves that it was not stored, not
    // merely skipped on loading.
    EXPECT_LT(QFileInfo(dataFile("tags.json")).size(), 4096);
    EXPECT_EQ(favoritesNow(), expected.favorites);
    EXPECT_EQ(service().loadJSONActivatedFonts(dataFileURL("activated_fonts.json")),
              expected.activatedFonts);
    // The list handed to the caller is the filtered one, the same as in the file, without the two
    // entries that were left out.
    EXPECT_EQ(handed, expected.activatedFonts);
    EXPECT_EQ(service().loadJSONRecentFonts(dataFileURL("recent_fonts.json")),
              expected.recentFonts);
    const QList<TextPreset> presets = service().loadTextPresets();
    ASSERT_EQ(presets.size(), inputlimits::entryCount);
    EXPECT_EQ(presets.first().text, expected.textPresets->first().text);
    EXPECT_EQ(service().loadCategoryOverrides(),
              (CategoryOverrideMap{{"Keep", FontCategory::serif}}));
}

// What was left out is told in the interface language.
TEST_F(Restore, WhatWasLeftOutIsToldInTheInterfaceLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    // One bad folder is enough to need all three parts of the text: the heading, the name of the
    // kind and the reason.
    const QByteArray bytes = withChange(sample(), [](Json& j) {
        Json folder = j["folders"][0];
        folder["path"] = "../../etc";
        j["folders"].push_back(folder);
    });
    ASSERT_TRUE(service().restoreBackup(writeBackup(bytes)));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Некоторые записи резервной копии не "
                                                   "восстановлены:\nпапки-источники: 1 (путь не "
                                                   "начинается с «/»)")});
}

// Each tag keeps a library's worth of fonts, and there may be thousands of tags: the fonts of all
// tags together are bounded as well. The tags keep theirs in their order, each its first by their
// text, until the bound is reached: the tag at that point keeps part of its fonts, the tags after
// it none, and the user hears how many were left out and why.
TEST_F(Restore, TheFontsOfAllTagsTogetherStopAtTheirBoundAndTheRestIsTold)
{
    const qsizetype most = inputlimits::fontCount;
    const qsizetype together = inputlimits::taggedFontCount;
    // The first tag holds one font past its own bound; the others hold `each`, `whole` of them fit
    // whole after it, the next one keeps `part` of its fonts and the last one none.
    const qsizetype each = most - most / 25;
    const qsizetype whole = (together - most) / each;
    const qsizetype part = (together - most) % each;
    // Should the bounds change so that they divide evenly, no tag would keep just a part of its
    // fonts and the test would miss that case. It stops here instead.
    ASSERT_GT(part, 0) << "the bound falls inside a tag";
    const qsizetype tagCount = 1 + whole + 2;
    // The numbers are padded with zeros so that the order by text is the order by number, on which
    // the checks of the first and last font rely. The casts are needed because %d reads an int.
    const auto fontOf = [](qsizetype tag, qsizetype i) {
        return QString::asprintf("file:///T/%03d/%05d.otf", int(tag), int(i));
    };
    const QByteArray bytes = withChange(sample(), [&](Json& j) {
        Json& tags = j["tags"];
        const Json model = tags[0];
        tags = Json::array();
        for (qsizetype t = 0; t < tagCount; ++t) {
            Json tag = model;
            tag["id"] = json::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
            tag["name"] = json::toStd(QString::asprintf("t%03d", int(t)));
            // The tags are put back into this order after loading, so the checks do not depend on
            // the order loadTags() returns.
            tag["sortOrder"] = t;
            Json fonts = Json::array();
            // The one extra font of the first tag is left out by the tag's own bound and does not
            // use up room in the common one, which counts only fonts that are kept.
            for (qsizetype i = 0; i < (t == 0 ? most + 1 : each); ++i) {
                fonts.push_back(json::toStd(fontOf(t, i)));
            }
            tag["fontURLs"] = std::move(fonts);
            tags.push_back(std::move(tag));
        }
    });
    ASSERT_TRUE(service().restoreBackup(writeBackup(bytes)));

    // clang-format off
    EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(),
              QStringLiteral("Some entries of the backup were not restored:\n"
                             "fonts in tags: 1 (%1)\n"
                             "fonts in tags: %2 (more than %3 in all tags together)")
                  .arg(moreThan(most)).arg(each - part + each).arg(together).toStdString());
    // clang-format on
    QList<Tag> tags = service().loadTags();
    // Must hold before the loop below indexes the list with each number up to tagCount.
    ASSERT_EQ(tags.size(), tagCount);
    std::sort(tags.begin(), tags.end(),
              [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    qsizetype kept = 0;
    for (qsizetype t = 0; t < tagCount; ++t) {
        SCOPED_TRACE(t);
        // From the first tag on: the bound of one tag, then `whole` complete tags, then the one
        // that is cut short, then none. With the made-up bounds above that is 100, nine times 96,
        // 36 and 0.
        const qsizetype expected = t == 0 ? most : t <= whole ? each : t == whole + 1 ? part : 0;
        QStringList fonts;
        for (const QUrl& url : tags[t].fontURLs) {
            fonts.append(url.toString());
        }
        // The fonts of a tag are a set without a fixed order, so they are sorted before the first
        // and last are compared.
        fonts.sort();
        ASSERT_EQ(fonts.size(), expected);
        // The last tag has no fonts, and first() and last() must not be called on an empty list.
        if (expected > 0) {
            EXPECT_EQ(fonts.first(), fontOf(t, 0));
            EXPECT_EQ(fonts.last(), fontOf(t, expected - 1));
        }
        kept += fonts.size();
    }
    EXPECT_EQ(kept, together);
}

// A backup with one entry too many in every list it holds, each list a row of the table: what
// the row's key names, the line the user reads about it, and what of it is in the data files
// after the restore. Every list keeps its first entries up to its bound: as many fonts as the
// largest library for the favourites, the activated fonts and the fonts of one tag or
// collection, and the most entries of a kind for the others.
class RestoreOverfull : public Restore {
protected:
    // The text `field` gives of each element of `list`, in the list's order.
    template <typename List, typename Field>
    static QStringList textsOf(const List& list, Field field)
    {
        QStringList texts;
        for (const auto& element : list) {
            texts.append(field(element));
        }
        return texts;
    }
    static QStringList sortedTexts(const QSet<QUrl>& urls)
    {
        QStringList texts = textsOf(urls, [](const QUrl& url) { return url.toString(); });
        texts.sort();
        return texts;
    }
    // These two are passed by name as the `field` of textsOf, for records whose text is a plain
    // member.
    template <typename Record> static QString pathOf(const Record& record) { return record.path; }
    template <typename Record> static QString nameOf(const Record& record) { return record.name; }

    // Restores a backup of the format (with tags, or from before them with collections) whose
    // every list of the table holds one entry more than its bound.
    void restoreOverfull(bool oldFormat)
    {
        const auto numbered = [](const char* pattern, qsizetype i) {
            return QString::asprintf(pattern, int(i));
        };
        const auto uuid = [] {
            return json::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
        };
        // Fills a list of `most` + 1 elements, element i made by `make(template, i)`.
        const auto overfill = [](Json& list, qsizetype most,
                                 const std::function<Json(const Json&, qsizetype)>& make) {
            // The first entry serves as the model, and it is copied before the list is replaced. A
            // list that is empty or null, like the collections the sample lacks, starts from an
            // empty object, and `make` then has to set the fields an entry needs.
            const Json element = list.empty() ? Json::object() : list[0];
            list = Json::array();
            // Runs from 0 to `most` inclusive, which is one element too many. The one numbered
            // `most` is the one that must be left out.
            for (qsizetype i = 0; i <= most; ++i) {
                list.push_back(make(element, i));
            }
        };
        // Tags or collections, each with its id and name and without fonts.
        const auto overfillNamed = [&](Json& list, const char* pattern) {
            overfill(list, inputlimits::entryCount, [&](Json element, qsizetype i) {
                element["id"] = uuid();
                element["name"] = json::toStd(numbered(pattern, i));
                // Emptied so that only the rows about fonts bring any, and the message has no
                // other line about fonts in tags.
                element["fontURLs"] = Json::array();
                return element;
            });
        };
        using Kind = BackupLeftOut::Kind;
        // `fill` and `kept` refer to the local helpers of this function, so the rows must not be
        // used after it returns.
        struct Row {
            const char* what;
            Kind kind;      // the lines of the message follow the order of the kinds
            bool oldFormat; // a backup from before tags, with collections
            qsizetype most;
            QString told;
            std::function<void(Json&)> fill;
            // The kept entries' names, in the order they were numbered.
            std::function<QStringList()> kept;
            const char* name; // the pattern their names were numbered with
        };
        const qsizetype fonts = inputlimits::fontCount;
        const qsizetype entries = inputlimits::entryCount;
        // The order matters in two places. Filling the tags replaces the whole list with tags that
        // have no fonts, so the row that fills the fonts of tag 0 has to follow it, and likewise
        // the row for the fonts of a collection has to follow the one that creates the
        // collections.
        const QList<Row> rows = {
            {"folders", Kind::folders, false, entries,
             "source folders: 1 (" + moreThan(entries) + ")",
             [&](Json& j) {
                 overfill(j["folders"], entries, [&](Json folder, qsizetype i) {
                     folder["path"] = json::toStd(numbered("/F/%05d", i));
                     return folder;
                 });
             },
             [&] {
                 return textsOf(service()
                                    .loadJSONSavedFolders(dataFileURL("folders.json"))
                                    .value_or(QList<SavedFolder>()),
                                pathOf<SavedFolder>);
             },
             "/F/%05d"},
            {"tags", Kind::tags, false, entries, "tags: 1 (" + moreThan(entries) + ")",
             [&](Json& j) { overfillNamed(j["tags"], "t%05d"); },
             [&] { return textsOf(service().loadTags(), nameOf<Tag>); }, "t%05d"},
            {"the fonts of a tag", Kind::tagFonts, false, fonts,
             "fonts in tags: 1 (" + moreThan(fonts) + ")",
             [&](Json& j) {
                 overfill(j["tags"][0]["fontURLs"], fonts, [&](const Json&, qsizetype i) {
                     return Json(json::toStd(numbered("file:///F/%05d.otf", i)));
                 });
             },
             [&] { return sortedTexts(service().loadTags().value(0).fontURLs); },
             "file:///F/%05d.otf"},
            {"favorites", Kind::favorites, false, fonts, "favorites: 1 (" + moreThan(fonts) + ")",
             [&](Json& j) {
                 overfill(j["favorites"], fonts, [&](const Json&, qsizetype i) {
                     return Json(json::toStd(numbered("/F/%05d.otf", i)));
                 });
             },
             [&] { return favoritesNow(); }, "/F/%05d.otf"},
            {"activated fonts", Kind::activatedFonts, false, fonts,
             "activated fonts: 1 (" + moreThan(fonts) + ")",
             [&](Json& j) {
                 // Only the path changes; the other fields come from the sample's font, so nothing
                 // but the count gives a reason to leave an entry out.
                 overfill(j["activatedFonts"], fonts, [&](Json font, qsizetype i) {
                     font["path"] = json::toStd(numbered("/F/%05d.otf", i));
                     return font;
                 });
             },
             [&] {
                 return textsOf(service()
                                    .loadJSONActivatedFonts(dataFileURL("activated_fonts.json"))
                                    .value_or(QList<ActivatedFont>()),
                                pathOf<ActivatedFont>);
             },
             "/F/%05d.otf"},
            {"recent fonts", Kind::recentFonts, false, entries,
             "recent fonts: 1 (" + moreThan(entries) + ")",
             [&](Json& j) {
                 overfill(j["recentFonts"], entries, [&](Json font, qsizetype i) {
                     font["path"] = json::toStd(numbered("/R/%05d.otf", i));
                     return font;
                 });
             },
             [&] {
                 return textsOf(service()
                                    .loadJSONRecentFonts(dataFileURL("recent_fonts.json"))
                                    .value_or(QList<RecentFont>()),
                                pathOf<RecentFont>);
             },
             "/R/%05d.otf"},
            {"text presets", Kind::textPresets, false, entries,
             "text presets: 1 (" + moreThan(entries) + ")",
             [&](Json& j) {
                 overfill(j["textPresets"], entries, [&](Json preset, qsizetype i) {
                     preset["id"] = uuid();
                     preset["text"] = json::toStd(numbered("s%05d", i));
                     // Follows the position in the list, so the order is the same whether the
                     // presets are loaded as stored or by this number.
                     preset["sortOrder"] = i;
                     return preset;
                 });
             },
             [&] {
                 return textsOf(service().loadTextPresets(),
                                [](const TextPreset& preset) { return preset.text; });
             },
             "s%05d"},
            {"category choices", Kind::categoryOverrides, false, entries,
             "category choices: 1 (" + moreThan(entries) + ")",
             [&](Json& j) {
                 // The choices are an object with font names as keys, not a list, so overfill does
                 // not fit. The padded names sort like their numbers, which makes the entry past
                 // the bound the last one by name as well.
                 Json overrides = Json::object();
                 for (qsizetype i = 0; i <= entries; ++i) {
                     overrides[json::toStd(numbered("f%05d", i))] = "Serif";
                 }
                 j["categoryOverrides"] = overrides;
             },
             [&] {
                 QStringList names = service().loadCategoryOverrides().keys();
                 names.sort();
                 return names;
             },
             "f%05d"},
            {"collections", Kind::collections, true, entries,
             "collections: 1 (" + moreThan(entries) + ")",
             [&](Json& j) { overfillNamed(j["collections"], "c%05d"); },
             [&] { return textsOf(service().loadCollections(), nameOf<Collection>); }, "c%05d"},
            {"the fonts of a collection", Kind::tagFonts, true, fonts,
             "fonts in tags: 1 (" + moreThan(fonts) + ")",
             [&](Json& j) {
                 // Relies on the collections made by the row before it. The message counts these
                 // under fonts in tags too, although the backup has no tags.
                 overfill(j["collections"][0]["fontURLs"], fonts, [&](const Json&, qsizetype i) {
                     return Json(json::toStd(numbered("file:///C/%05d.otf", i)));
                 });
             },
             [&] { return sortedTexts(service().loadCollections().value(0).fontURLs); },
             "file:///C/%05d.otf"},
        };

        // Sorted by kind, so the lines come out in the order of the message however the rows are
        // arranged. Within one format no two rows share a kind, so the order among equal keys does
        // not matter.
        QMultiMap<int, QString> lines;
        const QByteArray bytes = withChange(sample(), [&](Json& j) {
            if (oldFormat) {
                // With tags present the restore would ignore the collections that the rows of the
                // old format fill.
                j.erase("tags");
            }
            for (const Row& row : rows) {
                if (row.oldFormat == oldFormat) {
                    row.fill(j);
                    lines.insert(int(row.kind), row.told);
                }
            }
        });
        const QStringList told =
            QStringList{QStringLiteral("Some entries of the backup were not restored:")} +
            lines.values();
        // A failed ASSERT leaves only this helper, not the test that called it. That is enough as
        // long as the call is the last statement of the test.
        ASSERT_TRUE(service().restoreBackup(writeBackup(bytes)));
        // A single message is expected. A second one would be joined on with "|" and make the
        // comparison fail.
        EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(),
                  told.join(QLatin1Char('\n')).toStdString());
        for (const Row& row : rows) {
            if (row.oldFormat != oldFormat) {
                continue;
            }
            SCOPED_TRACE(row.what);
            const QStringList kept = row.kept();
            // Has to come before first() and last(). With a bound of 10 the list would hold the
            // numbers 0 to 10, and 0 to 9 must be left.
            ASSERT_EQ(kept.size(), row.most);
            EXPECT_EQ(kept.first(), QString::asprintf(row.name, 0));
            EXPECT_EQ(kept.last(), QString::asprintf(row.name, int(row.most - 1)));
        }
    }
};

TEST_F(RestoreOverfull, EveryListOfABackupWithTagsKeepsItsFirstEntriesUpToItsBound)
{
    // Fills the eight lists of the current format in one backup, so the bounds are also shown not
    // to get in each other's way.
    restoreOverfull(false);
}

TEST_F(RestoreOverfull, EveryListOfABackupFromBeforeTagsKeepsItsFirstEntriesUpToItsBound)
{
    // Fills only the collections and the fonts of the first one; the other lists keep the sample's
    // few entries and add no line to the message.
    restoreOverfull(true);
}
