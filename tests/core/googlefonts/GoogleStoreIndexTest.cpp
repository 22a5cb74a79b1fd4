#include "GoogleServiceTestSupport.h"

#include "basics/Json.h"
#include "system/NotificationCenter.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class GoogleStoreIndex : public GoogleServiceTest {
protected:
    void SetUp() override
    {
        GoogleServiceTest::SetUp();
        for (const QString& name : {Notifications::googleFontsStoreIndexReady,
                                    Notifications::googleFontsStoreIndexDidChange}) {
            NotificationCenter::shared().observe(name, &m_observer,
                                                 [this, name](const QVariant&) { ++posts[name]; });
        }
    }

    void loadIndex()
    {
        service().loadStoreIndexIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return service().storeIndexBuilt(); }));
    }

    // The service of the next start: the same files, everything in memory gone.
    void restart()
    {
        GoogleFontsService::resetSharedForTesting();
        tasks::pool(tasks::Priority::utility).waitForDone();
        posts.clear();
    }

    Json indexFile()
    {
        return json::parse(readFile(dataPath("google_store_index.json"))).value_or(Json());
    }

    bool indexWritten() { return QFileInfo::exists(dataPath("google_store_index.json")); }

    void waitForWrites() { tasks::pool(tasks::Priority::utility).waitForDone(); }

    QHash<QString, int> posts;

private:
    QObject m_observer;
};

} // namespace

TEST_F(GoogleStoreIndex, AnEmptyStoreIsReadyWithoutWritingAnIndex)
{
    loadIndex();
    waitForWrites();
    EXPECT_EQ(posts.value(Notifications::googleFontsStoreIndexReady), 1);
    EXPECT_TRUE(service().storeIndex().isEmpty());
    EXPECT_FALSE(indexWritten());
    EXPECT_TRUE(QFileInfo(storePath()).isDir());

    service().loadStoreIndexIfNeeded(); // once per run
    EXPECT_EQ(posts.value(Notifications::googleFontsStoreIndexReady), 1);
}

TEST_F(GoogleStoreIndex, RebuildsFromTheFolderAndReusesWhatStillMatches)
{
    ASSERT_TRUE(writeFile(storeFile("Sans-Regular.ttf"), debianFontBytes()));
    ASSERT_TRUE(writeFile(storeFile("Serif-Bold.TTF"), debianFontBytes("DejaVuSerif-Bold.ttf")));
    ASSERT_TRUE(writeFile(storeFile("Mono.woff2"), debianFontBytes("DejaVuSansMono.ttf")));
    ASSERT_TRUE(writeFile(storeFile("Family.otc"), debianFontBytes("DejaVuSansMono.ttf")));
    ASSERT_TRUE(writeFile(storeFile("Broken.ttf"), "not a font at all"));
    const QUrl sans = FileURL::fromPath(storeFile("Sans-Regular.ttf"));
    const QUrl serif = FileURL::fromPath(storeFile("Serif-Bold.TTF"));

    // Asked before the load: nothing yet, and the load starts.
    EXPECT_FALSE(service().storedFont(sans).has_value());
    ASSERT_TRUE(waitUntil([&] { return service().storeIndexBuilt(); }));
    EXPECT_EQ(service().storeIndex().size(), 2);
    EXPECT_EQ(service().storedFont(sans)->familyName, "DejaVu Sans");
    EXPECT_EQ(service().storedFont(serif)->postScriptName, "DejaVuSerif-Bold");
    EXPECT_TRUE(QFileInfo::exists(storeFile("Broken.ttf"))); // left for a fetch to replace
    waitForWrites();
    const Json written = indexFile();
    ASSERT_TRUE(written.is_array());
    EXPECT_EQ(written.size(), 2u);
    for (const Json& entry : written) {
        EXPECT_EQ(entry["parserVersion"].get<int>(), GoogleFontsService::storeIndexParserVersion);
    }

    // The next start reuses an entry whose size and reader version match: a record changed in
    // the file shows that the font file was not read again.
    Json edited = written;
    for (Json& entry : edited) {
        entry["font"]["familyName"] = "From the index";
    }
    // Sans: as written (reused); Serif: without a reader version (read again).
    for (Json& entry : edited) {
        if (entry["path"].get<std::string>().find("Serif") != std::string::npos) {
            entry.erase("parserVersion");
        }
    }
    ASSERT_TRUE(writeFile(dataPath("google_store_index.json"), json::dumpCompact(edited)));
    restart();
    loadIndex();
    EXPECT_EQ(service().storedFont(sans)->familyName, "From the index");
    EXPECT_EQ(service().storedFont(serif)->familyName, "DejaVu Serif");
    waitForWrites();
    EXPECT_EQ(indexFile().size(), 2u);

    // A file replaced by one of another size is read again; a removed file drops out.
    ASSERT_TRUE(writeFile(storeFile("Sans-Regular.ttf"), debianFontBytes("DejaVuSansMono.ttf")));
    ASSERT_TRUE(QFile::remove(storeFile("Serif-Bold.TTF")));
    restart();
    loadIndex();
    EXPECT_EQ(service().storedFont(sans)->familyName, "DejaVu Sans Mono");
    EXPECT_EQ(service().storeIndex().size(), 1);
    waitForWrites();
    EXPECT_EQ(indexFile().size(), 1u);
}

TEST_F(GoogleStoreIndex, AnUnchangedStoreKeepsItsIndexFileAsItIs)
{
    ASSERT_TRUE(writeFile(storeFile("Sans-Regular.ttf"), debianFontBytes()));
    loadIndex();
    waitForWrites();
    // A repeated path: the first entry counts, and with nothing else changed the file stays.
    Json doubled = indexFile();
    Json copy = doubled[0];
    copy["font"]["familyName"] = "Second";
    doubled.push_back(copy);
    const QByteArray bytes = json::dumpCompact(doubled);
    ASSERT_TRUE(writeFile(dataPath("google_store_index.json"), bytes));
    restart();
    loadIndex();
    waitForWrites();
    EXPECT_EQ(service().storedFont(FileURL::fromPath(storeFile("Sans-Regular.ttf")))->familyName,
              "DejaVu Sans");
    EXPECT_EQ(readFile(dataPath("google_store_index.json")), bytes);

    // A damaged index file is no error: every file is read again and the file rewritten.
    ASSERT_TRUE(writeFile(dataPath("google_store_index.json"), "[{\"path\": 3}"));
    restart();
    loadIndex();
    waitForWrites();
    EXPECT_EQ(service().storeIndex().size(), 1);
    EXPECT_EQ(indexFile().size(), 1u);

    // An index that is a link to a FIFO is read as none without waiting on it; the rewrite
    // replaces the link, never the FIFO.
    const QString fifo = env().path(QStringLiteral("index-fifo"));
    ASSERT_TRUE(vantyr::testing::makeSpecialFile(fifo, vantyr::testing::SpecialFile::fifo));
    ASSERT_TRUE(QFile::remove(dataPath("google_store_index.json")));
    ASSERT_TRUE(QFile::link(fifo, dataPath("google_store_index.json")));
    restart();
    loadIndex();
    waitForWrites();
    EXPECT_EQ(service().storeIndex().size(), 1);
    EXPECT_FALSE(QFileInfo(dataPath("google_store_index.json")).isSymLink());
    EXPECT_EQ(indexFile().size(), 1u);
    EXPECT_TRUE(vantyr::testing::isSpecialFile(fifo, vantyr::testing::SpecialFile::fifo));
}

TEST_F(GoogleStoreIndex, ABurstOfChangesIsSavedOnceAfterTheLastOne)
{
    ASSERT_TRUE(writeFile(storeFile("Sans-Regular.ttf"), debianFontBytes()));
    loadIndex();
    waitForWrites();
    ASSERT_TRUE(QFile::remove(dataPath("google_store_index.json")));

    QElapsedTimer clock;
    clock.start();
    service().scheduleStoreIndexSave();
    service().scheduleStoreIndexSave();
    service().scheduleStoreIndexSave();
    ASSERT_TRUE(waitUntil(
        [&] { return posts.value(Notifications::googleFontsStoreIndexDidChange) > 0; }, 20000));
    // A coarse timer may fire up to 5% early.
    EXPECT_GE(clock.elapsed(), GoogleFontsService::storeIndexSaveDelayMs * 9 / 10);
    waitForWrites();
    EXPECT_TRUE(indexWritten());
    EXPECT_EQ(indexFile().size(), 1u);
    // Nothing else is pending: a flush at quit writes nothing more.
    ASSERT_TRUE(QFile::remove(dataPath("google_store_index.json")));
    service().flushStoreIndexSave();
    waitForWrites();
    EXPECT_FALSE(indexWritten());
    EXPECT_EQ(posts.value(Notifications::googleFontsStoreIndexDidChange), 1);

    // A save still waiting when the program quits is written at once.
    service().scheduleStoreIndexSave();
    NotificationCenter::shared().post(Notifications::applicationWillTerminate);
    waitForWrites();
    EXPECT_TRUE(indexWritten());
    EXPECT_EQ(posts.value(Notifications::googleFontsStoreIndexDidChange), 2);
}

TEST_F(GoogleStoreIndex, AFamilyNamesEachStoredFileOnce)
{
    GoogleFont font = family("Alpha", {QUrl("https://example.com/a/Alpha-Regular.ttf"),
                                       QUrl("https://example.com/b/Alpha-Regular.ttf"),
                                       QUrl("https://example.com/s/opaque.ttf#Alpha-Bold.ttf"),
                                       QUrl("https://example.com/a/..%2Fevil.ttf")});
    font.variableFiles = {QUrl("https://example.com/v/Alpha%5Bwght%5D.ttf")};
    QStringList names;
    for (const QUrl& url : service().localFileURLs(font)) {
        EXPECT_EQ(QFileInfo(FileURL::path(url)).absolutePath(), storePath());
        names.append(FileURL::lastPathComponent(url));
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Alpha-Bold.ttf", "Alpha-Regular.ttf", "Alpha[wght].ttf"}));
}
