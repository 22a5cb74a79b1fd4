/*
 * Runs source folders through folders.json on a real disk and checks the returned lists, the
 * stored records, the log and the set of open folders. A save writes the given folders with their
 * bookmarks and, when merging, carries over stored records of folders that cannot be reached. A
 * load resolves the records, opens the bookmarked folders and defers those on an absent volume for
 * a single retry. Within a test, service() keeps its open folders, cached bookmarks and removed
 * paths between calls, so the order of saves, loads and resets matters.
 */
#include "PersistenceTestSupport.h"

#include "system/Bookmarks.h"

#include <sys/stat.h>

namespace {

QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class SourceFolders : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        service().appFolderURL();
    }
    QString makeFolder(const QString& relative)
    {
        const QString path = env().path(relative);
        QDir().mkpath(path);
        return path;
    }
    // Reads the file back through the service's own JSON loader. A load without a value looks the
    // same here as an empty list, so a test that expects no records cannot tell the two apart.
    QList<SavedFolder> stored()
    {
        return service()
            .loadJSONSavedFolders(dataFileURL("folders.json"))
            .value_or(QList<SavedFolder>());
    }
    QStringList storedPaths()
    {
        QStringList paths;
        for (const SavedFolder& f : stored()) {
            paths.append(f.path);
        }
        return paths;
    }
    // A failed assertion here returns from this helper only; the calling test is marked as failed
    // but runs on.
    void saveStored(const QList<SavedFolder>& folders)
    {
        ASSERT_TRUE(service().saveJSONSavedFolders(folders, dataFileURL("folders.json")));
    }
    // Saves without names, pauses or dates, and with the merge of stored records switched on.
    void save(const QList<QUrl>& folders) { service().saveFolders(folders, {}, {}, {}, true); }
    // A record for a folder on a "volume" that is a plain folder, which counts as not mounted.
    SavedFolder unmountedRecord(const QString& name)
    {
        // Only the volume folder is created. "Fonts" below it stays missing until a test makes it,
        // which is how a test lets the volume "come back".
        const QString volume = makeFolder("media/" + name);
        struct stat st;
        ::stat(QFile::encodeName(volume).constData(), &st);
        SavedFolder record;
        record.path = volume + "/Fonts";
        // The device number is the real one of the volume folder, so a "Fonts" folder made there
        // later lies on the device the record names.
        record.bookmarkData = Bookmarks::makeRecord(record.path, quint64(st.st_dev), 7, volume);
        return record;
    }
};

TEST_F(SourceFolders, RoundTripWithBookmarksNamesPausesAndDates)
{
    const QString a = makeFolder("Fonts/A");
    const QString b = makeFolder("Fonts/B b");
    const QString c = makeFolder("Fonts/C");
    // The order b, a, c is neither alphabetical nor the order of creation, so comparing the loaded
    // list also proves that the given order is kept.
    const QList<QUrl> folders = {folderURL(b), folderURL(a), folderURL(c)};
    const QHash<QUrl, QString> names = {{folderURL(a), "Work"}};
    const QSet<QUrl> paused = {folderURL(c)};
    // The fraction .625 is 5/8 and exact in binary, so the date can be compared for equality after
    // its way through the file.
    const QHash<QUrl, Date> synced = {
        {folderURL(b), Date::fromSecondsSinceReferenceDate(762512707.625)}};
    service().saveFolders(folders, names, paused, synced, true);

    const QList<SavedFolder> records = stored();
    ASSERT_EQ(records.size(), 3);
    for (const SavedFolder& r : records) {
        EXPECT_TRUE(r.bookmarkData.has_value()) << r.path.toStdString();
    }
    const QByteArray text = readFile(dataFile("folders.json"));
    EXPECT_LT(text.indexOf("\"path\""), text.indexOf("\"bookmarkData\""));
    EXPECT_LT(text.indexOf("\"bookmarkData\""), text.indexOf("\"isPaused\""));
    // Optional fields without a value are left out, not written as null: here only A has a name
    // and only B has a sync date.
    EXPECT_FALSE(text.contains("null"));

    // Without the reset, state left in memory by the save could hide something missing from the
    // file.
    PersistenceService::resetSharedForTesting();
    LogCapture log;
    const PersistenceService::LoadedFolders loaded = service().loadFolders();
    EXPECT_EQ(loaded.folders, folders);
    EXPECT_EQ(loaded.displayNames, names);
    EXPECT_EQ(loaded.paused, paused);
    EXPECT_EQ(loaded.lastSyncedAt, synced);
    EXPECT_EQ(service().activeSecurityScopedURLs, QSet<QUrl>(folders.begin(), folders.end()));
    EXPECT_EQ(log.count(kCategory, "Loaded 3 of 3 folders"), 1);

    // Loading again first releases what the last load opened.
    LogCapture again;
    service().loadFolders();
    EXPECT_EQ(again.count(kCategory, "Released 3 security-scoped resources"), 1);
}

TEST_F(SourceFolders, RecordsAreReadLeniently)
{
    const QString a = makeFolder("A");
    ASSERT_TRUE(
        writeFile(dataFile("folders.json"),
                  QStringLiteral("[{\"path\": \"%1\", \"displayName\": null, \"unknown\": 1}]")
                      .arg(a)
                      .toUtf8()));
    // The null name, the unknown key and the absent bookmark and pause fields are all accepted and
    // read as "not set".
    const PersistenceService::LoadedFolders loaded = service().loadFolders();
    EXPECT_EQ(loaded.folders, QList<QUrl>{folderURL(a)});
    EXPECT_TRUE(loaded.paused.isEmpty());
    EXPECT_TRUE(loaded.displayNames.isEmpty());
    // Without a bookmark no access is started.
    EXPECT_TRUE(service().activeSecurityScopedURLs.isEmpty());

    captureMessages();
    // A record without a path is not tolerated: the whole file is set aside under a new name and
    // the user gets one message.
    ASSERT_TRUE(writeFile(dataFile("folders.json"), "[{\"bookmarkData\": \"AAAA\"}]"));
    EXPECT_TRUE(service().loadFolders().folders.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(entriesStartingWith(dataFolder(), "folders.json.corrupted-").size(), 1);
}

TEST_F(SourceFolders, TwoRecordsOfOneFolderGiveOneSource)
{
    const QString a = makeFolder("A");
    const QByteArray bookmark = Bookmarks::make(folderURL(a)).value();
    // All three records mean folder A: once plainly, once spelled "A/../A", once without a
    // bookmark. The first one counts, so the name "second" is not taken over, and the other two
    // are each logged as duplicates.
    saveStored({{a, bookmark, {}, false, {}},
                {a + "/../A", bookmark, QString("second"), true, {}},
                {a, {}, {}, false, {}}});
    LogCapture log;
    const PersistenceService::LoadedFolders loaded = service().loadFolders();
    EXPECT_EQ(loaded.folders, QList<QUrl>{folderURL(a)});
    EXPECT_TRUE(loaded.displayNames.isEmpty());
    EXPECT_EQ(log.count(kCategory, "Skipping duplicate folder record"), 2);
    EXPECT_EQ(service().activeSecurityScopedURLs.size(), 1);
}

TEST_F(SourceFolders, AFolderOnAnUnmountedVolumeIsDeferredAndKeptInTheFile)
{
    const QString present = makeFolder("Present");
    const SavedFolder away = unmountedRecord("Disk");
    saveStored({{present, {}, {}, false, {}}, away});

    LogCapture log;
    const PersistenceService::LoadedFolders loaded = service().loadFolders();
    EXPECT_EQ(loaded.folders, QList<QUrl>{folderURL(present)});
    EXPECT_EQ(service().deferredMountFolders, QList<SavedFolder>{away});
    // Only the record of the absent folder has a bookmark to resolve, so there is one failure for
    // two records.
    EXPECT_EQ(log.count(kCategory, "Failed to resolve bookmark"), 1);

    // Every save keeps it, unchanged, while it cannot be reached.
    for (int i = 0; i < 2; ++i) {
        save(loaded.folders);
        // The first record is compared with itself, since a save may add to it. What is checked is
        // that there are exactly two records and that the second is unchanged.
        EXPECT_EQ(stored(), (QList<SavedFolder>{stored().first(), away}));
    }
    // One entry for each of the two saves.
    EXPECT_EQ(log.count(kCategory, "Preserving unavailable source in folders.json"), 2);

    // The one retry after start-up finds it once the volume is there.
    QDir().mkpath(away.path);
    auto retry = service().retryDeferredMounts();
    ASSERT_TRUE(waitUntil([&] { return retry.isFinished(); }));
    const auto found = retry.result();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().first, folderURL(away.path));
    // The stored record comes back beside the URL, so the caller still has the name, pause and
    // date that belong to the folder.
    EXPECT_EQ(found.first().second, away);
    EXPECT_TRUE(service().activeSecurityScopedURLs.contains(folderURL(away.path)));
    EXPECT_EQ(log.count(kCategory, "Deferred mount succeeded: Fonts"), 1);
    EXPECT_TRUE(service().deferredMountFolders.isEmpty());

    // The first retry took the deferred list, so this one has nothing to do and its future is
    // already finished on return; no waiting is needed.
    auto second = service().retryDeferredMounts();
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(second.result().isEmpty());
}

TEST_F(SourceFolders, TheRetrySkipsWhatIsAlreadyOpenAndWhatStillFails)
{
    const SavedFolder opened = unmountedRecord("One");
    const SavedFolder stillAway = unmountedRecord("Two");
    // The third folder is missing too but has no bookmark, so it is not deferred. That is why two
    // of the three records wait for the retry.
    saveStored({opened, stillAway, {env().path("gone"), {}, {}, false, {}}});
    service().loadFolders();
    EXPECT_EQ(service().deferredMountFolders.size(), 2);
    QDir().mkpath(opened.path);
    // "One" now exists and would be found, but it is marked as open by hand; "Two" still has no
    // folder. The empty result below therefore covers both reasons to skip a record.
    service().activeSecurityScopedURLs.insert(folderURL(opened.path));

    auto retry = service().retryDeferredMounts();
    ASSERT_TRUE(waitUntil([&] { return retry.isFinished(); }));
    EXPECT_TRUE(retry.result().isEmpty());
    // Not put back: one retry per load; the file keeps them for the next launch.
    EXPECT_TRUE(service().deferredMountFolders.isEmpty());
}

TEST_F(SourceFolders, AMissingFolderWithoutBookmarkIsKeptButNotReturned)
{
    const QString gone = env().path("Gone");
    saveStored({{gone, {}, QString("Old"), true, {}}});
    LogCapture log;
    EXPECT_TRUE(service().loadFolders().folders.isEmpty());
    EXPECT_TRUE(service().deferredMountFolders.isEmpty());
    EXPECT_EQ(log.count(kCategory, "Folder not found: " + gone), 1);
    // Even a save with no folders at all keeps the record with its name and pause, because the
    // folder is merely missing and was not removed by the user.
    save({});
    EXPECT_EQ(stored(), (QList<SavedFolder>{{gone, {}, QString("Old"), true, {}}}));
}

TEST_F(SourceFolders, AMovedFolderComesBackAtItsNewPathAndTheOldRecordGoes)
{
    const QString before = makeFolder("Library/Old Name");
    // This save makes the bookmark through which the folder is found after the rename; the path
    // alone would lead nowhere.
    save({folderURL(before)});
    const QString after = env().path("Library/New Name");
    ASSERT_TRUE(QDir().rename(before, after));

    PersistenceService::resetSharedForTesting();
    LogCapture log;
    const PersistenceService::LoadedFolders loaded = service().loadFolders();
    EXPECT_EQ(loaded.folders, QList<QUrl>{folderURL(after)});
    EXPECT_EQ(log.count(kCategory, "Bookmark is stale for: New Name"), 1);

    // The merge sees a stored record whose old path is gone. It must recognise the folder as the
    // one given under its new path, or the file would list it twice.
    save(loaded.folders);
    EXPECT_EQ(storedPaths(), QStringList{after});
    EXPECT_EQ(log.count(kCategory, "Dropping stale moved-folder record: " + before), 1);
}

TEST_F(SourceFolders, RemovedFoldersStayOutWhateverTheirRecordSays)
{
    const QString kept = makeFolder("Kept");
    const QString removedMissing = env().path("RemovedMissing");
    const QString movedThenRemoved = makeFolder("Moved");
    const QString reachable = makeFolder("StillThere");
    // The save has to come before the rename, so that the record of "Moved" holds a bookmark that
    // can still lead to the folder at its new place.
    save({folderURL(kept), folderURL(movedThenRemoved), folderURL(reachable)});
    QList<SavedFolder> records = stored();
    records.append({removedMissing, {}, {}, false, {}});
    saveStored(records);
    const QString movedTo = env().path("MovedAway");
    ASSERT_TRUE(QDir().rename(movedThenRemoved, movedTo));

    // The user removed two sources in this run; "StillThere" is simply no longer a source.
    service().intentionallyRemovedPaths = {removedMissing, movedTo};
    LogCapture log;
    save({folderURL(kept)});
    EXPECT_EQ(storedPaths(), QStringList{kept});
    EXPECT_EQ(log.count(kCategory, "Dropping tombstoned moved-folder record: " + movedThenRemoved),
              1);
    // "StillThere" is dropped without being listed as removed: its folder can be reached, so there
    // is nothing to preserve.
    EXPECT_EQ(log.count(kCategory, "Preserving"), 0);
}

TEST_F(SourceFolders, WithoutTheMergeOnlyTheGivenFoldersAreWritten)
{
    saveStored({{env().path("Gone"), {}, {}, false, {}}});
    const QString a = makeFolder("A");
    // With the merge off, the stored record of the missing folder is not carried over, unlike in
    // the tests above.
    service().saveFolders({folderURL(a)}, {}, {}, {}, false);
    EXPECT_EQ(storedPaths(), QStringList{a});
}

TEST_F(SourceFolders, ABookmarkThatCannotBeMadeKeepsTheStoredOne)
{
    const QString gone = env().path("Gone");
    saveStored({{gone, QByteArray("old bookmark"), {}, false, {}}});
    LogCapture log;
    // The folder is given but missing, so no new bookmark can be made. Writing the record without
    // one would lose the stored bytes.
    service().saveFolders({folderURL(gone)}, {}, {}, {}, true);
    EXPECT_EQ(stored(), (QList<SavedFolder>{{gone, QByteArray("old bookmark"), {}, false, {}}}));
    EXPECT_EQ(log.count(kCategory, "Failed to create bookmark for " + gone), 1);
}

TEST_F(SourceFolders, StoppingAccess)
{
    const QString a = makeFolder("A");
    const QString b = makeFolder("B");
    save({folderURL(a), folderURL(b)});
    EXPECT_EQ(service().bookmarkCache.size(), 2);
    service().loadFolders();
    ASSERT_EQ(service().activeSecurityScopedURLs.size(), 2);
    // Puts a bookmark of A in the cache whatever the load left there, so that its absence after
    // the stop proves something.
    service().makeBookmark(folderURL(a));

    LogCapture log;
    service().stopSecurityScopedAccess(folderURL(a));
    EXPECT_EQ(service().activeSecurityScopedURLs, QSet<QUrl>{folderURL(b)});
    EXPECT_FALSE(service().bookmarkCache.contains(folderURL(a)));
    EXPECT_EQ(log.count(kCategory, "Stopped security-scoped access: A"), 1);

    service().stopAllSecurityScopedAccess();
    // The second call finds nothing open and logs nothing. The first releases only B, as A was
    // stopped on its own, hence one entry with the number 1.
    service().stopAllSecurityScopedAccess();
    EXPECT_TRUE(service().activeSecurityScopedURLs.isEmpty());
    EXPECT_EQ(log.count(kCategory, "Released 1 security-scoped resources"), 1);
    EXPECT_EQ(log.count(kCategory, "Released"), 1);
}
