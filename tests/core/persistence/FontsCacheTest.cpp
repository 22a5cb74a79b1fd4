/*
 * Checks the font cache at two levels: the text format through encode and decode, and the stored
 * file through the persistence service. The format tests alter encoded bytes and expect either the
 * same fonts back or a refusal of the whole file. The service tests save, load and look at the
 * data folder and at the parser version kept in the preferences, since a cache counts only when
 * both fit together. Saves and loads return futures, so a test waits for a save before it looks at
 * what the save left behind.
 */
#include "PersistenceTestSupport.h"
#include "SampleFonts.h"

#include "persistence/FontsCache.h"
#include "system/Preferences.h"

using vantyr::testing::sampleFonts;

namespace {

// Compares field by field and names each record that differs. The size check comes first because
// the loop indexes both lists; its failure leaves this helper, not the calling test.
void expectSameFonts(const QList<Font>& actual, const QList<Font>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(actual[i].hasSameFields(expected[i])) << "record " << i;
    }
}

} // namespace

TEST(FontsCacheFormat, IsThePlainPrettyPrintedArrayOfRecords)
{
    // Covers the empty array, a single record without a separator, a few records, and enough of
    // them to show that the fast writer still matches the general one byte for byte.
    for (int count : {0, 1, 3, 700}) {
        const QList<Font> fonts = sampleFonts(count);
        EXPECT_EQ(fontscache::encode(fonts), json::dumpPretty(fontsToJson(fonts))) << count;
    }
}

TEST(FontsCacheFormat, ReadsWhatAnyJsonWriterMayProduce)
{
    const QList<Font> fonts = sampleFonts(600);
    // The last case edits raw bytes: it escapes each slash and puts blanks around a comma that is
    // followed by a quote. A sample text ending in a comma would match that pattern too and come
    // back changed, so the samples must not contain one.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"pretty", fontscache::encode(fonts)},
        {"compact", json::dumpCompact(fontsToJson(fonts))},
        {"escaped slashes and odd spacing", "\r\n\t[ " +
                                                json::dumpCompact(fontsToJson(fonts))
                                                    .mid(1)
                                                    .replace("/", "\\/")
                                                    .replace(",\"", " ,\t\"") +
                                                " \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QList<Font>> decoded = fontscache::decode(c.bytes);
        // Has to stop the test here on failure, as the next line reads the decoded list.
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        expectSameFonts(*decoded, fonts);
    }
}

TEST(FontsCacheFormat, StringsThatLookLikeStructureDoNotConfuseTheSplit)
{
    Font font = sampleFonts(1).first();
    // Brackets and separators inside texts, and runs of backslashes before a quote. A text ending
    // in two backslashes is written with four, an even number, so the quote after them closes the
    // string. Two backslashes and a quote inside a text are written as five backslashes and a
    // quote, and that quote does not close it.
    const QStringList tricky = {"]", "},{", "\"", "\\", "\\\"]", "[[[", "end\\\\", "a\\\\\"b"};
    QList<Font> fonts;
    for (const QString& text : tricky) {
        font.postScriptName = text;
        // Repeats the text around a comma, so "},{" becomes "},{,},{" and looks even more like a
        // border between records.
        font.copyright = text + "," + text;
        fonts.append(font);
    }
    const Result<QList<Font>> decoded = fontscache::decode(fontscache::encode(fonts));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    expectSameFonts(*decoded, fonts);
}

TEST(FontsCacheFormat, LinesThatLookLikeRecordStartsDoNotConfuseTheSplit)
{
    // Written files put each record on lines of its own, starting "  {"; other writers may start
    // such a line inside a record, or put several records on one line. Large enough to be split
    // in several parts.
    const QList<Font> fonts = sampleFonts(2500);
    const QByteArray pretty = fontscache::encode(fonts);
    // Guards the premise of the test: should the samples shrink, the cases could pass without the
    // file being split at all.
    ASSERT_GT(pretty.size(), 1024 * 1024);
    QByteArray axisOnItsOwnLine = pretty;
    // Moves the first axis from six spaces of indent to two, the indent of a record. The check
    // that follows makes sure the pattern was found, since replace does nothing without a match.
    axisOnItsOwnLine.replace("\"variationAxes\": [\n      {", "\"variationAxes\": [\n  {");
    ASSERT_NE(axisOnItsOwnLine, pretty);
    QByteArray twoRecordsOnOneLine = pretty;
    // The 6 bytes are the brace, comma, line break, two spaces and brace between the first two
    // records. Only that one border loses its line break.
    twoRecordsOnOneLine.replace(twoRecordsOnOneLine.indexOf("},\n  {"), 6, "}, {");
    QByteArray recordsOnTheArraysLine = pretty;
    // Replaces the opening bracket, line break, two spaces and brace, 5 bytes, so the first record
    // no longer starts a line.
    recordsOnTheArraysLine.replace(0, 5, "[  {");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"as written", pretty},
        {"a record's axis starting a line", axisOnItsOwnLine},
        {"two records on one line", twoRecordsOnOneLine},
        {"the first record on the array's line", recordsOnTheArraysLine},
        {"a blank line between records", QByteArray(pretty).replace("},\n  {", "},\n\n  {")},
        {"a space before the closing bracket", pretty.left(pretty.size() - 1) + " ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QList<Font>> decoded = fontscache::decode(c.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        expectSameFonts(*decoded, fonts);
    }
}

TEST(FontsCacheFormat, RejectsDamagedFilesAsAWhole)
{
    const QByteArray good = fontscache::encode(sampleFonts(300));
    QByteArray badRecord = good;
    // Changes the weight to one that the reader refuses while the JSON stays valid, so only
    // decoding the record can reveal the damage.
    badRecord.replace("\"weight\": \"Bold\"", "\"weight\": \"ExtraBold\"");
    ASSERT_NE(badRecord, good);
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"an object", "{}"},
        {"cut off", good.left(good.size() / 2)},
        {"cut off inside a string", good.left(good.indexOf("Copyright") + 4)},
        {"missing comma", QByteArray(good).replace("},\n  {", "}\n  {")},
        {"one missing comma", QByteArray(good).replace(good.indexOf("},\n  {"), 3, "}\n ")},
        {"a record without its closing brace",
         QByteArray(good).remove(good.indexOf("\n  },\n  {"), 4)},
        {"a record start inside a string",
         QByteArray(good).replace("\"Copyright", "\"Copy\n  {right")},
        {"text after the closing bracket", good + "\n]"},
        {"text after the array", good + "x"},
        {"a record that does not decode", badRecord},
        {"an element that is not JSON", "[{\"fileURL\": tru}]"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(fontscache::decode(c.bytes).ok()) << c.name;
    }
    // An empty array is a valid cache with no fonts, unlike the empty file in the table above.
    EXPECT_TRUE(fontscache::decode(QByteArray(" [ ] ")).ok());
}

class FontsCache : public PersistenceTest {
protected:
    void SetUp() override
    {
        // The base class goes first, as the service used on the next line belongs to its setup.
        PersistenceTest::SetUp();
        service().appFolderURL();
    }
    int storedVersion() { return Preferences::shared().intValue("Vantyr.fontsCacheParserVersion"); }
};

TEST_F(FontsCache, RoundTripsAndRecordsTheParserVersion)
{
    EXPECT_FALSE(service().loadFontsCache().result().has_value());
    const QList<Font> fonts = sampleFonts(1000);
    // The version and the file are looked at only after the save has finished; before that either
    // could still be the old one.
    service().saveFontsCache(fonts).waitForFinished();
    EXPECT_EQ(storedVersion(), PersistenceService::fontsCacheParserVersion);
    const std::optional<QList<Font>> loaded = service().loadFontsCache().result();
    ASSERT_TRUE(loaded.has_value());
    expectSameFonts(*loaded, fonts);
    EXPECT_FALSE(QFileInfo::exists(dataFile("fonts_cache.json.tmp")));
}

TEST_F(FontsCache, OverlappingSavesLeaveTheNewestList)
{
    // The big list takes far longer to encode than the small one that follows it.
    QFuture<void> big = service().saveFontsCache(sampleFonts(6000));
    // Started without waiting for the first save. Both are waited for below, so a late finish of
    // the big one would show up as 6000 fonts instead of 2.
    QFuture<void> small = service().saveFontsCache(sampleFonts(2));
    big.waitForFinished();
    small.waitForFinished();
    const std::optional<QList<Font>> loaded = service().loadFontsCache().result();
    ASSERT_TRUE(loaded.has_value());
    expectSameFonts(*loaded, sampleFonts(2));
}

TEST_F(FontsCache, IsIgnoredUnlessWrittenByTheCurrentParser)
{
    // Leaves a file that would load, so a refusal below can only come from the version.
    service().saveFontsCache(sampleFonts(10)).waitForFinished();
    const QByteArray bytes = readFile(dataFile("fonts_cache.json"));
    const int current = PersistenceService::fontsCacheParserVersion;
    // One version too low, one too high, a text that merely starts with the right number, and none
    // at all. The invalid QVariant stands for the missing entry and is turned into a removal in
    // the loop.
    for (const QVariant& version : {QVariant(current - 1), QVariant(current + 1),
                                    QVariant(QString::number(current) + "x"), QVariant()}) {
        if (version.isValid()) {
            Preferences::shared().setValue("Vantyr.fontsCacheParserVersion", version);
        } else {
            Preferences::shared().remove("Vantyr.fontsCacheParserVersion");
        }
        EXPECT_FALSE(service().loadFontsCache().result().has_value())
            << version.toString().toStdString();
    }
    // Left in place for the next save to replace.
    EXPECT_EQ(readFile(dataFile("fonts_cache.json")), bytes);
}

TEST_F(FontsCache, AnUnreadableCacheIsAbsentAndLeftAlone)
{
    // With the current version stored, the load gets as far as decoding. Otherwise the file would
    // be passed over for its version and its contents never tried.
    Preferences::shared().setValue("Vantyr.fontsCacheParserVersion",
                                   PersistenceService::fontsCacheParserVersion);
    captureMessages();
    ASSERT_TRUE(writeFile(dataFile("fonts_cache.json"), "[{\"familyName\": \"x\"}]"));
    EXPECT_FALSE(service().loadFontsCache().result().has_value());
    EXPECT_EQ(readFile(dataFile("fonts_cache.json")), "[{\"familyName\": \"x\"}]");
    // A cache can be built again, so unlike the user's own data files it is neither set aside nor
    // reported.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(service().corruptedFilesThisSession().isEmpty());
}

TEST_F(FontsCache, AFailedSaveKeepsTheOldCacheAndVersion)
{
    Preferences::shared().setValue("Vantyr.fontsCacheParserVersion", 20);
    // A folder standing where the file belongs makes the final rename fail.
    ASSERT_TRUE(QDir().mkpath(dataFile("fonts_cache.json") + "/x"));
    LogCapture log;
    // The folder has an entry of its own, so a rename cannot replace it as it might an empty one.
    // The version must stay at 20, or an older cache would later pass for one by the current
    // parser.
    service().saveFontsCache(sampleFonts(3)).waitForFinished();
    EXPECT_EQ(storedVersion(), 20);
    EXPECT_EQ(log.count("vantyr.persistence", "Failed to save fonts cache"), 1);
}

TEST_F(FontsCache, OldCorruptedCopiesAreCleanedUp)
{
    const qint64 day = 86400;
    // Age and name both decide. Copies of 31 and 40 days go and one of 29 days stays, while files
    // without the corrupted mark stay even at 90 days.
    struct Entry {
        const char* name;
        qint64 age;
        bool removed;
    } entries[] = {
        {"tags.json.corrupted-3F2504E0", 31 * day, true},
        {"fonts_cache.json.corrupted-00000000", 40 * day, true},
        {"folders.json.corrupted-ABCDEF01", 29 * day, false},
        {"tags.json.superseded-2024-01-01_00-00-00", 90 * day, false},
        {"tags.json", 90 * day, false},
    };
    for (const Entry& e : entries) {
        ASSERT_TRUE(writeFile(dataFile(e.name), "x"));
        // Set after the file is written, because writing gives it a fresh time.
        setAge(dataFile(e.name), e.age);
    }
    // A folder with a matching name and age must survive, as only files are cleaned up. It is also
    // left out of the count of 2 in the log.
    ASSERT_TRUE(QDir().mkpath(dataFile("old.corrupted-dir")));
    setAge(dataFile("old.corrupted-dir"), 90 * day);

    LogCapture log;
    service().cleanUpOldCorruptedFiles().waitForFinished();
    for (const Entry& e : entries) {
        EXPECT_EQ(QFileInfo::exists(dataFile(e.name)), !e.removed) << e.name;
    }
    EXPECT_TRUE(QFileInfo::exists(dataFile("old.corrupted-dir")));
    EXPECT_EQ(log.count("vantyr.persistence", "Cleaned up 2 old .corrupted-* file(s)"), 1);

    LogCapture quiet;
    // With nothing left to remove, a second run must not log a cleanup of zero files.
    service().cleanUpOldCorruptedFiles().waitForFinished();
    EXPECT_EQ(quiet.count("vantyr.persistence", "Cleaned up"), 0);
}
