/*
 * Checks how tags, collections and the sidebar's selection are read, written and compared, and how
 * old collections are merged into tags. The first tests work on values alone: JSON text goes
 * through a reader, and the result or its refusal is held against a table. The fixture tests at
 * the end go through the persistence service and its data files. There the order of calls matters,
 * as each load sees what was saved before it, and a flag kept in the preferences decides whether a
 * merge takes place.
 */
#include "PersistenceTestSupport.h"

#include "persistence/SidebarSelection.h"
#include "system/Preferences.h"

namespace {

// DragPayload compares dumped JSON with this text character by character, so it has to keep the
// form the writer produces: upper case, no braces.
const char* const kId = "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11";

QUrl font(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

} // namespace

// The table pins the rule: outer white space goes, letters are lowered beyond ASCII too, each
// inner space becomes its own hyphen, and characters such as the slash, colon and asterisk are
// dropped. Two spaces therefore give two hyphens. A name made only of such characters ends up
// empty, which the migration has to cope with for "///".
TEST(TagRecord, NormalizedName)
{
    struct Case {
        const char* raw;
        const char* normalized;
    } cases[] = {
        {"  Display Fonts \n", "display-fonts"},
        {"a/b\\c:d*e?f<g>h|i\"j", "abcdefghij"},
        {"Кириллица Жирная", "кириллица-жирная"},
        {"two  spaces", "two--spaces"},
        {"\t/:*\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tag::normalizedName(QString::fromUtf8(c.raw)), QString::fromUtf8(c.normalized))
            << c.raw;
    }
}

// Only id and name have to be there; an optional member that is absent or null gets a default. A
// member of the wrong type makes the whole record fail, whereas a bad entry inside fontURLs, such
// as the 7, costs only itself.
TEST(TagRecord, LenientReader)
{
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    } cases[] = {
        {"only id and name", R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a"})",
         true},
        {"nulls for the optional members",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "fontURLs": null, "createdAt": null,
             "sortOrder": null})",
         true},
        {"an entry that is no URL is skipped",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "fontURLs": [7, "file:///a.otf"]})",
         true},
        {"no id", R"({"name": "a"})", false},
        {"an id that is no UUID", R"({"id": "tag-1", "name": "a"})", false},
        {"no name", R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11"})", false},
        {"sortOrder of the wrong type",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "sortOrder": "1"})", false},
        {"fontURLs not an array",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "fontURLs": "x"})", false},
    };
    // None of the readable cases carries a creation time, so the reader fills in the current one.
    // Taking this time before the loop gives the check a lower bound.
    const Date before = Date::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Tag> tag = tagFromJson(Json::parse(c.json));
        ASSERT_EQ(tag.ok(), c.decodes) << (tag.ok() ? "" : tag.error().message.toStdString());
        if (tag.ok()) {
            EXPECT_EQ(tag->id, QUuid::fromString(QString::fromLatin1(kId)));
            EXPECT_EQ(tag->sortOrder, 0);
            EXPECT_GE(tag->createdAt, before);
            // The cases share this bound: the array holding 7 and one URL can leave one entry, the
            // others leave none.
            EXPECT_LE(tag->fontURLs.size(), 1);
        }
    }
}

TEST(TagRecord, BackupFormUsesIsoDates)
{
    Tag tag;
    tag.id = QUuid::fromString(QString::fromLatin1(kId));
    tag.name = "serif";
    // Seconds count from the start of 2001 in UTC. 762480000 of them are 8825 days, which leads to
    // 1 March 2025, and the remaining 32707.75 are 09:05:07.75.
    tag.createdAt = Date::fromSecondsSinceReferenceDate(762512707.75);
    const Json json = toJson(tag, DateEncoding::iso8601);
    EXPECT_EQ(json["createdAt"], "2025-03-01T09:05:07Z");
    const Result<Tag> back = tagFromJson(json, DateEncoding::iso8601);
    ASSERT_TRUE(back.ok());
    // Whole seconds only in a backup.
    EXPECT_EQ(back->createdAt.secondsSinceReferenceDate, 762512707.0);
    // Without the argument the writer uses another date form, which the ISO reader refuses. Writer
    // and reader must be told the same encoding.
    EXPECT_FALSE(tagFromJson(toJson(tag), DateEncoding::iso8601).ok());
}

// Equal tags must have equal hashes, or a QSet or QHash would not find one by the other. The hash
// may therefore not depend on the order in which the font set is walked.
TEST(TagRecord, HashAgreesWithEqualityWhateverTheSetOrder)
{
    Tag a;
    a.id = QUuid::createUuid();
    a.fontURLs = {font("/a.otf"), font("/b.otf"), font("/c.otf")};
    Tag b = a;
    // The copy keeps the id and all other members, so after refilling only the order of insertion
    // differs.
    b.fontURLs.clear();
    for (const char* p : {"/c.otf", "/a.otf", "/b.otf"}) {
        b.fontURLs.insert(font(p));
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The sort order counts for equality. The hashes are not compared again, since unequal tags
    // may share one.
    b.sortOrder = 1;
    EXPECT_NE(a, b);
}

TEST(TagRecord, DragPayload)
{
    const TagDragData data{QUuid::fromString(QString::fromLatin1(kId))};
    // The whole text is compared, so an extra member or a space in the payload would fail here.
    EXPECT_EQ(toJson(data).dump(), std::string(R"({"id":")") + kId + "\"}");
    EXPECT_EQ(tagDragDataFromJson(toJson(data)).value(), data);
    EXPECT_FALSE(tagDragDataFromJson(Json::parse("{}")).ok());
    EXPECT_EQ(TagDragData::contentType(), "com.vantyrhq.tag-drag");
}

// Stricter than the tag reader: a collection without fontURLs is refused, though an empty array is
// fine. A null parentId reads the same as an absent one.
TEST(CollectionRecord, StrictReaderAndOptionalParent)
{
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
        bool hasParent;
    } cases[] = {
        {"complete",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "fontURLs": ["file:///a.otf"],
                        "parentId": "1D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11"})",
         true, true},
        {"no parent",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "fontURLs": []})", true,
         false},
        {"null parent",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a", "fontURLs": [], "parentId": null})",
         true, false},
        {"no fontURLs", R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "name": "a"})", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Collection> collection = collectionFromJson(Json::parse(c.json));
        ASSERT_EQ(collection.ok(), c.decodes);
        if (collection.ok()) {
            EXPECT_EQ(collection->parentId.has_value(), c.hasParent);
            EXPECT_EQ(collectionFromJson(toJson(*collection)).value(), *collection);
            // A missing parent is left out when written, so a record read with a null parentId
            // comes back without that member.
            EXPECT_EQ(toJson(*collection).contains("parentId"), c.hasParent);
        }
    }
}

// The last case sets a kind without payload against a folder with an empty URL. They must differ
// by kind, even though neither has a payload to tell them apart.
TEST(SidebarSelectionValue, EqualityComparesCaseAndPayload)
{
    const QUuid tagA = QUuid::createUuid();
    const QUuid tagB = QUuid::createUuid();
    struct Case {
        SidebarSelection a;
        SidebarSelection b;
        bool equal;
    } cases[] = {
        {SidebarSelection::folder(font("/x")), SidebarSelection::folder(font("/x")), true},
        {SidebarSelection::folder(font("/x")), SidebarSelection::folder(font("/y")), false},
        {SidebarSelection::tag(tagA), SidebarSelection::tag(tagA), true},
        {SidebarSelection::tag(tagA), SidebarSelection::tag(tagB), false},
        {SidebarSelection::recent(), SidebarSelection::recent(), true},
        {SidebarSelection::recent(), SidebarSelection::favorites(), false},
        {SidebarSelection::allFonts(), SidebarSelection::folder(QUrl()), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

class TagsAndCollections : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        service().appFolderURL();
    }
    // Each call makes a new random id, so two collections of the same name are still different
    // records.
    static Collection collection(const QString& name, std::initializer_list<const char*> paths)
    {
        Collection c;
        c.id = QUuid::createUuid();
        c.name = name;
        for (const char* p : paths) {
            c.fontURLs.insert(font(p));
        }
        return c;
    }
    static Tag tag(const QString& name, qint64 sortOrder, std::initializer_list<const char*> paths)
    {
        Tag t;
        t.id = QUuid::createUuid();
        t.name = name;
        t.sortOrder = sortOrder;
        // 1000.5 has an exact binary form, so saving and loading cannot round it, and whole tags
        // can be compared afterwards.
        t.createdAt = Date::fromSecondsSinceReferenceDate(1000.5);
        for (const char* p : paths) {
            t.fontURLs.insert(font(p));
        }
        return t;
    }
    // Reads the preference by its key instead of asking the service, so the tests also pin the
    // key's name.
    bool migrated() { return Preferences::shared().boolValue("hasMigratedToTags"); }
};

TEST_F(TagsAndCollections, LoadsAndSavesWithTheirLogLines)
{
    LogCapture log;
    EXPECT_TRUE(service().loadTags().isEmpty());
    EXPECT_TRUE(service().loadCollections().isEmpty());
    // Missing files give empty lists without a log line, so the counts below start from zero.
    EXPECT_EQ(log.count(kCategory, "Loaded"), 0);

    const QList<Tag> tags = {tag("serif", 0, {"/a.otf"}), tag("mono", 1, {})};
    const QList<Collection> collections = {collection("Old", {"/b.otf"})};
    service().saveTags(tags);
    service().saveCollections(collections);
    EXPECT_EQ(service().loadTags(), tags);
    EXPECT_EQ(service().loadCollections(), collections);
    EXPECT_EQ(log.count(kCategory, "Saved 2 tags"), 1);
    EXPECT_EQ(log.count(kCategory, "Saved 1 collections"), 1);
    EXPECT_EQ(log.count(kCategory, "Loaded 2 tags"), 1);
    EXPECT_EQ(log.count(kCategory, "Loaded 1 collections"), 1);

    // The save is logged even when the store skips it.
    service().writesSuspendedUntilRestart = true;
    service().saveTags({});
    EXPECT_EQ(log.count(kCategory, "Saved 0 tags"), 1);
    // The two tags are still in the file, although saving an empty list was logged just before.
    EXPECT_EQ(service().loadTags(), tags);
}

// Collections are matched to tags by normalized name. "Serif" and "serif" both join the existing
// tag, and the other two become new tags.
TEST_F(TagsAndCollections, MigrationMergesCollectionsIntoTagsByName)
{
    // The order starts at 4 so that the new tags can be seen to continue from it, with 5 and 6.
    const Tag serif = tag("serif", 4, {"/s1.otf"});
    service().saveTags({serif});
    service().saveCollections({collection("Serif", {"/s2.otf"}),
                               collection("My Favourite Fonts", {"/f.otf"}),
                               collection("serif", {"/s3.otf"}), collection("///", {"/odd.otf"})});

    service().migrateCollectionsToTags();

    EXPECT_TRUE(migrated());
    const QList<Tag> tags = service().loadTags();
    ASSERT_EQ(tags.size(), 3);
    // The existing tag keeps its id, so a sidebar selection that holds this id still fits it.
    EXPECT_EQ(tags[0].id, serif.id);
    EXPECT_EQ(tags[0].fontURLs, (QSet<QUrl>{font("/s1.otf"), font("/s2.otf"), font("/s3.otf")}));
    EXPECT_EQ(tags[1].name, "my-favourite-fonts");
    EXPECT_EQ(tags[1].fontURLs, QSet<QUrl>{font("/f.otf")});
    EXPECT_EQ(tags[1].sortOrder, 5);
    // This name normalizes to nothing, so the tag takes the collection's name unchanged instead of
    // having none.
    EXPECT_EQ(tags[2].name, "///");
    EXPECT_EQ(tags[2].sortOrder, 6);
    // The collections stay for old backups.
    EXPECT_EQ(service().loadCollections().size(), 4);

    // Done once: a later change to the collections is not merged again.
    service().saveCollections({collection("late", {"/l.otf"})});
    service().migrateCollectionsToTags();
    EXPECT_EQ(service().loadTags().size(), 3);
}

// The second run meets the tag the first one made. Its fonts are added to that tag, not swapped
// in, and no second "script" tag appears.
TEST_F(TagsAndCollections, MigrationRunsAgainAfterTheFlagIsCleared)
{
    service().saveCollections({collection("Script", {"/a.otf"})});
    service().migrateCollectionsToTags();
    // As a restore of old-format collections clears it.
    service().setHasMigratedToTags(false);
    EXPECT_FALSE(migrated());
    service().saveCollections({collection("Script", {"/b.otf"})});
    service().migrateCollectionsToTags();
    const QList<Tag> tags = service().loadTags();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first().fontURLs, (QSet<QUrl>{font("/a.otf"), font("/b.otf")}));
}

// The flag is set even with nothing to merge, and no empty tags file is written.
TEST_F(TagsAndCollections, MigrationWithoutCollectionsOnlySetsTheFlag)
{
    service().migrateCollectionsToTags();
    EXPECT_TRUE(migrated());
    EXPECT_FALSE(QFileInfo::exists(dataFile("tags.json")));
}

// After the merge the start still reads the legacy file, so that a damaged one is set aside and
// told about while the user is there, as every other data file is, rather than at the quit's
// backup; nothing is merged.
TEST_F(TagsAndCollections, ADamagedLegacyFileIsToldAboutAtTheStartAfterTheMerge)
{
    // With no collections yet, this only sets the flag and so brings about the state after a
    // merge.
    service().migrateCollectionsToTags();
    ASSERT_TRUE(service().hasMigratedToTags());
    // The text breaks off inside an object, so it cannot be parsed.
    ASSERT_TRUE(writeFile(dataFile("collections.json"), "[{\"name\": "));
    // A new service stands for the next start of the program. The flag lives in the preferences
    // and outlasts it.
    PersistenceService::resetSharedForTesting();
    captureMessages();

    service().migrateCollectionsToTags();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(
        "Data file collections.json was corrupted. Saved as collections.json.corrupted-"))
        << messages.first().toStdString();
    EXPECT_EQ(entriesStartingWith(dataFolder(), "collections.json.corrupted-").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dataFile("tags.json")));

    // A start without the file reads nothing and tells nothing.
    messages.clear();
    service().migrateCollectionsToTags();
    EXPECT_TRUE(messages.isEmpty());
}
