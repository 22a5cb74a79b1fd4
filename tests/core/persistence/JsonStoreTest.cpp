/*
 * Exercises how the service loads and saves its small JSON files, mostly by planting file contents
 * and then looking at the result, the data folder, the log and the messages for the user. A
 * missing file is silent, while a damaged one is renamed to a copy, remembered by name for the
 * session and reported. If the rename fails, the name is barred from saving until a later load
 * reads the file well, so tests of that path depend on the order of load, save and load. The
 * remaining tests fix the written layout, what readers tolerate and which thread a report arrives
 * on.
 */
#include "PersistenceTestSupport.h"

#include "basics/JsonDecoding.h"
#include "system/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <thread>

namespace {

// Builds a tag with a random id, so a test that expects certain text must take the id from the
// tag. The paths become file URLs in a set, which drops duplicates and keeps no order.
Tag makeTag(const QString& name, double createdAt, qint64 sortOrder, const QStringList& paths)
{
    Tag tag;
    tag.id = QUuid::createUuid();
    tag.name = name;
    for (const QString& path : paths) {
        tag.fontURLs.insert(QUrl::fromLocalFile(path));
    }
    tag.createdAt = Date::fromSecondsSinceReferenceDate(createdAt);
    tag.sortOrder = sortOrder;
    return tag;
}

} // namespace

// Gives each test a prepared data folder and collects the messages meant for the user. Capturing
// starts last, so nothing from the setup is counted.
class JsonStore : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        service().appFolderURL();
        captureMessages();
    }
};

TEST_F(JsonStore, AMissingFileGivesNothingQuietly)
{
    LogCapture log;
    EXPECT_FALSE(service().loadJSONTags(dataFileURL("tags.json")).has_value());
    EXPECT_TRUE(service().corruptedFilesThisSession().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(log.count(kCategory, ""), 0);
}

// Plants one kind of damage at a time and checks each trace that setting a file aside leaves: no
// result, no original, one exact copy, one message, one remembered name and one log line.
TEST_F(JsonStore, UndecodableFilesAreSetAsideAndReportedOnce)
{
    // The damage lies at different depths: no JSON at all, JSON of the wrong shape, and records
    // whose members are missing or of the wrong type. The deeply nested case must be refused as
    // any other and not exhaust the stack.
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty file", ""},
        {"object where an array belongs", "{\"id\": 1}"},
        {"broken JSON", "[{\"id\": "},
        {"a record of the wrong type",
         "[{\"id\": \"8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11\", \"name\": 5}]"},
        {"a record without a required member", "[{\"name\": \"serif\"}]"},
        {"a date that is not a number",
         "[{\"id\": \"8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11\", \"name\": \"a\", "
         "\"createdAt\": \"2025-03-01T09:05:07Z\"}]"},
        // A record that would read well but for a member nested 100,000 levels deep.
        {"nested far deeper than any data file",
         "[{\"sortOrder\": 1, \"fontURLs\": [], \"name\": \"x\", "
         "\"id\": \"8d4c3c4b-1f0b-4c1e-9a59-1f2b6e0e2a11\", \"createdAt\": 5, \"note\": " +
             QByteArray(100000, '[') + QByteArray(100000, ']') + "}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The folder is emptied as well as the messages, because the checks below expect exactly
        // one copy and one message for this case alone.
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(dataFolder());
        ASSERT_TRUE(writeFile(dataFile("tags.json"), c.content));
        LogCapture log;

        EXPECT_FALSE(service().loadJSONTags(dataFileURL("tags.json")).has_value());

        EXPECT_FALSE(QFileInfo::exists(dataFile("tags.json")));
        const QStringList copies = entriesStartingWith(dataFolder(), "tags.json.corrupted-");
        ASSERT_EQ(copies.size(), 1);
        // The suffix is eight hexadecimal digits in upper case, which keeps copies of the same
        // file apart.
        EXPECT_TRUE(QRegularExpression("^tags\\.json\\.corrupted-[0-9A-F]{8}$")
                        .match(copies.first())
                        .hasMatch());
        // The copy must hold the damaged bytes unchanged, since it may be all that is left of the
        // user's data.
        EXPECT_EQ(readFile(dataFolder() + "/" + copies.first()), c.content);
        // Old copies are cleaned up by their age, so a new copy must carry a recent time or it
        // could be removed too early.
        EXPECT_LT(QFileInfo(dataFolder() + "/" + copies.first())
                      .lastModified()
                      .secsTo(QDateTime::currentDateTime()),
                  60);
        ASSERT_EQ(messages.size(), 1);
        // What happened, what the copy holds, where it is and how to get the data back.
        EXPECT_EQ(messages.first(),
                  "Data file tags.json was corrupted. Saved as " + copies.first() +
                      ". The copy keeps the damaged contents as they were, in " +
                      QDir::toNativeSeparators(QDir(dataFolder()).absolutePath()) +
                      ". The app goes on without them; to bring back your earlier data, choose "
                      "Restore... under Backup in Settings and pick a backup.");
        EXPECT_TRUE(service().corruptedFilesThisSession().contains("tags.json"));
        EXPECT_EQ(log.count(kCategory, "Failed to load JSON from tags.json"), 1);
    }
}

// Damages the same file twice. The second copy must not replace the first, and each event gets its
// own message, but the set of damaged names still holds one entry.
TEST_F(JsonStore, TwoQuarantinesOfOneFileMakeTwoCopies)
{
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(writeFile(dataFile("favorites.json"), "nonsense"));
        EXPECT_FALSE(service().loadJSONStringList(dataFileURL("favorites.json")).has_value());
    }
    EXPECT_EQ(entriesStartingWith(dataFolder(), "favorites.json.corrupted-").size(), 2);
    EXPECT_EQ(service().corruptedFilesThisSession(), QSet<QString>{"favorites.json"});
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(JsonStore, ADamagedFileThatCannotBeSetAsideIsNeverOverwritten)
{
    // A name so long that the copy's name would exceed the file system's limit: the rename fails
    // even for root.
    const QString name = QString(240, QLatin1Char('n')) + ".json";
    // The name has 245 characters. The ending ".corrupted-" with its eight digits adds 19 and
    // makes 264, above the usual limit of 255 for a file name, while the original can still be
    // created.
    const QUrl url = dataFileURL(name);
    ASSERT_TRUE(writeFile(dataFile(name), "[broken"));
    {
        // The log is captured in a block of its own, so the counts of the load and of the later
        // save do not mix.
        LogCapture log;
        EXPECT_FALSE(service().loadJSONStringList(url).has_value());
        EXPECT_EQ(log.count(kCategory, "Failed to load JSON from"), 1);
        EXPECT_EQ(log.count(kCategory, "Failed to move corrupted file"), 1);
    }
    EXPECT_EQ(readFile(dataFile(name)), "[broken");
    // The name is remembered although no copy exists: the set records damage, not a successful
    // rename.
    EXPECT_TRUE(service().corruptedFilesThisSession().contains(name));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages.first().contains("Saved as"));
    EXPECT_EQ(messages.first(),
              "Data file " + name +
                  " was corrupted and could not be set aside. It will not be overwritten until "
                  "the app is restarted.");

    // The caller goes on as if the file were missing and saves its empty state: refused.
    {
        LogCapture log;
        // A refused save returns false, so the caller can tell that its state is not on disk.
        EXPECT_FALSE(service().saveJSONStringList({}, url));
        EXPECT_EQ(log.count(kCategory, "Not overwriting damaged file"), 1);
    }
    EXPECT_EQ(readFile(dataFile(name)), "[broken");
    // The refusal goes to the log only; the user has already been told by the load.
    EXPECT_EQ(messages.size(), 1);

    // Once someone has repaired it by hand and it reads back, it is written again.
    ASSERT_TRUE(writeFile(dataFile(name), "[\"/a.otf\"]"));
    // The order matters: this successful load lifts the bar on the name. A save straight after the
    // repair would still be refused, as the service would not yet know that the file is good.
    EXPECT_EQ(service().loadJSONStringList(url), QStringList{"/a.otf"});
    EXPECT_TRUE(service().saveJSONStringList({"/b.otf"}, url));
    EXPECT_EQ(service().loadJSONStringList(url), QStringList{"/b.otf"});
}

// The data folder replaced by a file (or a link to one) while the program runs: its files are
// out of reach, which is damage as any other. The user hears that the file could not be set
// aside, and the empty state the caller goes on with is never saved over it, also once the folder
// is back, until a load has read the file again.
TEST_F(JsonStore, AFileWhoseFolderBecameAFileIsDamageThatIsNeverWrittenOver)
{
    const QByteArray original = "[\n  \"/keep.otf\"\n]";
    const QString away = env().path(QStringLiteral("away"));
    const QUrl url = dataFileURL("favorites.json");
    // Runs with a plain file and with a link in place of the folder. The service lives through
    // both rounds, so the second starts properly only because the first ends with a good load and
    // a save.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a file" : "a file");
        messages.clear();
        ASSERT_TRUE(writeFile(dataFile("favorites.json"), original));
        // Moves the folder away with its contents, so the good file still exists but cannot be
        // reached under its usual path.
        ASSERT_TRUE(QDir().rename(dataFolder(), away));
        ASSERT_TRUE(writeFile(env().path(QStringLiteral("plain")), "no folder"));
        ASSERT_TRUE(link ? QFile::link(env().path(QStringLiteral("plain")), dataFolder())
                         : QFile::copy(env().path(QStringLiteral("plain")), dataFolder()));
        {
            LogCapture log;
            EXPECT_FALSE(service().loadJSONStringList(url).has_value());
            EXPECT_EQ(log.count(kCategory, "Failed to load JSON from favorites.json"), 1);
            EXPECT_EQ(log.count(kCategory, "Failed to move corrupted file favorites.json"), 1);
        }
        // The user hears of it once, although the log holds two entries for the failed load and
        // the failed rename.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.first(),
                  "Data file favorites.json was corrupted and could not be set aside. It will not "
                  "be overwritten until the app is restarted.");
        EXPECT_TRUE(service().corruptedFilesThisSession().contains("favorites.json"));

        // In the link round this removes the link and not the file it points to. The name must be
        // free before the real folder can be moved back.
        ASSERT_TRUE(QFile::remove(dataFolder()));
        ASSERT_TRUE(QDir().rename(away, dataFolder()));
        {
            LogCapture log;
            // The file is readable again, yet saving is still refused, because no load has seen it
            // since the failure. Writing now would replace a good list with an empty one.
            EXPECT_FALSE(service().saveJSONStringList({}, url));
            EXPECT_EQ(log.count(kCategory, "Not overwriting damaged file"), 1);
        }
        // The original must be intact and, as the next line checks, without a copy: no later step
        // may set aside a file that was never damaged itself.
        EXPECT_EQ(readFile(dataFile("favorites.json")), original);
        EXPECT_TRUE(entriesStartingWith(dataFolder(), "favorites.json.corrupted-").isEmpty());

        // Read back whole, it is written again.
        EXPECT_EQ(service().loadJSONStringList(url), QStringList{"/keep.otf"});
        EXPECT_TRUE(service().saveJSONStringList({"/other.otf"}, url));
        EXPECT_EQ(service().loadJSONStringList(url), QStringList{"/other.otf"});
    }
}

TEST_F(JsonStore, SuspendedWritesLeaveFilesUntouchedButLoadsStillQuarantine)
{
    const QByteArray original = "[\n  \"/keep.otf\"\n]";
    ASSERT_TRUE(writeFile(dataFile("favorites.json"), original));
    // From here on saves are skipped, so that files put in place by a restore are not overwritten
    // with what the running program still holds.
    service().writesSuspendedUntilRestart = true;
    {
        LogCapture log;
        // A skipped save returns true, unlike the refusal for a damaged file, so callers do not
        // take it for a failure. The log line is its only trace.
        EXPECT_TRUE(service().saveJSONStringList({"/other.otf"}, dataFileURL("favorites.json")));
        EXPECT_EQ(log.count(kCategory, "Write suspended after restore: favorites.json"), 1);
    }
    EXPECT_EQ(readFile(dataFile("favorites.json")), original);
    EXPECT_TRUE(messages.isEmpty());

    // Setting a damaged file aside is a rename during a load, not a save, and must still happen
    // while writes are suspended.
    ASSERT_TRUE(writeFile(dataFile("tags.json"), "{"));
    EXPECT_FALSE(service().loadJSONTags(dataFileURL("tags.json")).has_value());
    EXPECT_EQ(entriesStartingWith(dataFolder(), "tags.json.corrupted-").size(), 1);
}

TEST_F(JsonStore, ASaveIntoAMissingFolderFailsAndIsReported)
{
    // The parent folder does not exist. The save must fail and report it, not create the folder
    // along the way.
    const QUrl url = QUrl::fromLocalFile(dataFolder() + "/missing/tags.json");
    LogCapture log;
    EXPECT_FALSE(service().saveJSONTags({}, url));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/missing"));
    EXPECT_EQ(log.count(kCategory, "Failed to save JSON to tags.json"), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Failed to save tags.json: "))
        << messages.first().toStdString();
    // Longer than the fixed beginning, so some reason must follow it. The reason's wording is left
    // open, as it can come from the system.
    EXPECT_GT(messages.first().size(), QString("Failed to save tags.json: ").size());
}

TEST_F(JsonStore, WritesPrettyJsonInFieldOrderAndReadsDatesBackExactly)
{
    // The time has six decimals to show that nothing is rounded on the way, and the paths are
    // given out of order to show that the file lists them sorted.
    const Tag tag = makeTag("serif", 762000000.123456, 3, {"/Fonts/My Font.otf", "/Fonts/A.ttf"});
    service().saveTags({tag});

    const QByteArray text = readFile(dataFile("tags.json"));
    // The layout is compared as a whole: two spaces of indent per level, members in a fixed order,
    // the id in upper case without braces, a space in a path as %20, and no line break at the end.
    const QString expected = QStringLiteral("[\n"
                                            "  {\n"
                                            "    \"id\": \"%1\",\n"
                                            "    \"name\": \"serif\",\n"
                                            "    \"fontURLs\": [\n"
                                            "      \"file:///Fonts/A.ttf\",\n"
                                            "      \"file:///Fonts/My%20Font.otf\"\n"
                                            "    ],\n"
                                            "    \"createdAt\": 762000000.123456,\n"
                                            "    \"sortOrder\": 3\n"
                                            "  }\n"
                                            "]")
                                 .arg(tag.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(QString::fromUtf8(text), expected);
    EXPECT_EQ(service().loadTags(), QList<Tag>{tag});
}

TEST_F(JsonStore, ReadersAcceptEscapedSlashesAndAnyMemberOrder)
{
    ASSERT_TRUE(writeFile(dataFile("tags.json"),
                          "[{\"sortOrder\": 1, \"fontURLs\": [\"file:\\/\\/\\/a.otf\"], "
                          "\"name\": \"x\", \"id\": \"8d4c3c4b-1f0b-4c1e-9a59-1f2b6e0e2a11\", "
                          "\"createdAt\": 5}]"));
    // The file has its members in another order than the service writes, slashes with a backslash
    // and an id in lower case. It must still count as good and yield its one tag.
    const QList<Tag> tags = service().loadTags();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first().fontURLs, QSet<QUrl>{QUrl::fromLocalFile("/a.otf")});
    // The ids are compared as values, so the lower case in the file and the upper case here are
    // the same id.
    EXPECT_EQ(tags.first().id,
              QUuid::fromString(QStringLiteral("8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11")));
}

TEST_F(JsonStore, AQuarantineOnABackgroundThreadReportsOnTheMainThread)
{
    ASSERT_TRUE(writeFile(dataFile("category_overrides.json"), "[not an object"));
    QThread* reportedOn = nullptr;
    // Replaces the handler installed by the fixture with one that also notes the thread it runs
    // on.
    service().onSaveError = [&](QString message) {
        reportedOn = QThread::currentThread();
        messages.append(message);
    };
    // A thread of its own: waiting on a pool task that has not started yet runs it on the
    // waiting thread, which here is the main thread.
    bool loadedOnMain = true;
    std::thread loader([&] {
        // Noted inside the loader, so the test can prove that the load did run away from the main
        // thread. If it had not, the check on the reporting thread would say nothing.
        loadedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        service().loadCategoryOverrides();
    });
    // After the join the loader's results can be read without a race. The message may still be on
    // its way, since it has to pass to the main thread.
    loader.join();

    // Recorded at once, so an auto-backup right after the load already knows.
    EXPECT_TRUE(service().corruptedFilesThisSession().contains("category_overrides.json"));
    // Waits for the queued report to arrive, where a direct check could come too early.
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_FALSE(loadedOnMain);
    EXPECT_EQ(reportedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(
        messages.first().startsWith("Data file category_overrides.json was corrupted. Saved as "));
}

TEST_F(JsonStore, StringListsAndMapsRoundTrip)
{
    // A space, Cyrillic letters, a backslash and a quote: the last two need escapes in JSON, and
    // all must come back as they were and in the same order.
    const QStringList paths = {"/Fonts/a b.otf", "/Шрифты/б.ttf", "C:\\odd\"name"};
    EXPECT_TRUE(service().saveJSONStringList(paths, dataFileURL("favorites.json")));
    EXPECT_EQ(service().loadJSONStringList(dataFileURL("favorites.json")), paths);

    const QHash<QString, QString> map = {{"Family One", "Serif"}, {"Семья", "Script"}};
    EXPECT_TRUE(service().saveJSONStringMap(map, dataFileURL("category_overrides.json")));
    EXPECT_EQ(service().loadJSONStringMap(dataFileURL("category_overrides.json")), map);
}

// The category choices of a large library: written sorted, read back whole; a family the file
// names twice keeps the category it names last.
TEST_F(JsonStore, AMapOfALargeLibraryIsWrittenSortedAndReadBackWhole)
{
    QHash<QString, QString> map;
    // The numbers are padded to five digits, so sorting by text equals sorting by number. Without
    // padding, "Family 10" would come before "Family 9".
    for (int i = 0; i < 20000; ++i) {
        map.insert(QStringLiteral("Family %1").arg(i, 5, 10, QLatin1Char('0')),
                   i % 2 ? QStringLiteral("Serif") : QStringLiteral("Script"));
    }
    const QUrl url = dataFileURL("category_overrides.json");
    ASSERT_TRUE(service().saveJSONStringMap(map, url));
    EXPECT_EQ(service().loadJSONStringMap(url), map);
    QFile file(dataFile("category_overrides.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The hash keeps no order of its own, so the sorting must happen when the file is written. One
    // pair of neighbours and one pair far apart are sampled.
    EXPECT_LT(text.indexOf("\"Family 00000\""), text.indexOf("\"Family 00001\""));
    EXPECT_LT(text.indexOf("\"Family 09999\""), text.indexOf("\"Family 19999\""));

    // Builds a file with 40 different families, whose last two entries name families 3 and 30
    // again with other categories. The names here are not padded.
    QByteArray repeated = "{";
    for (int i = 0; i < 40; ++i) {
        repeated += "\"Family " + QByteArray::number(i) + "\": \"Serif\", ";
    }
    repeated += R"("Family 3": "Display", "Family 30": "Monospace"})";
    ASSERT_TRUE(writeFile(dataFile("category_overrides.json"), repeated));
    const std::optional<QHash<QString, QString>> read = service().loadJSONStringMap(url);
    ASSERT_TRUE(read.has_value());
    // The map has 40 entries and not 42, as a repeated name replaces its earlier entry. Family 31
    // is looked at too, to show that a neighbour of the repeated ones keeps its category.
    EXPECT_EQ(read->size(), 40);
    EXPECT_EQ(read->value("Family 3"), "Display");
    EXPECT_EQ(read->value("Family 30"), "Monospace");
    EXPECT_EQ(read->value("Family 31"), "Serif");
}

// An unknown category costs only its own entry, and the rest of the file is still used. The match
// is exact: "Serif" is kept and "serif" is dropped, while "Other" is the written name of the
// unknown category and stays.
TEST_F(JsonStore, CategoryOverridesKeepOnlyKnownCategories)
{
    ASSERT_TRUE(writeFile(
        dataFile("category_overrides.json"),
        "{\"A\": \"Serif\", \"B\": \"Blackletter\", \"C\": \"serif\", \"D\": \"Other\"}"));
    const CategoryOverrideMap overrides = service().loadCategoryOverrides();
    const CategoryOverrideMap expected = {{"A", FontCategory::serif}, {"D", FontCategory::unknown}};
    EXPECT_EQ(overrides, expected);

    service().saveCategoryOverrides({{"Mono", FontCategory::monospace}});
    // Both sides are compared as parsed values, so this check depends on the name written for the
    // category and not on spacing.
    EXPECT_EQ(json::parse(readFile(dataFile("category_overrides.json"))),
              Json::parse(R"({"Mono": "Monospace"})"));
}
