/*
 * Checks the cache of system fonts and folder dates: it is saved off the main thread, read back,
 * and treated as absent when its content does not fit the current format. The service tests look
 * at round trips, refused files, failed saves and overlapping saves. The last test calls the
 * decoders directly and holds the fast reader against the general one over a table of altered
 * files. A refused cache is left in place and not reported to the user.
 */
#include "persistence/SystemFontsCache.h"
#include "PersistenceTestSupport.h"
#include "SampleFonts.h"

using vantyr::testing::sampleFonts;

class SystemFontsCacheFile : public PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        service().appFolderURL();
    }
    // Blocks until the load has finished. An empty optional means there is no usable cache, which
    // is different from a cache that holds no fonts.
    std::optional<PersistenceService::SystemFontsCache> load()
    {
        return service().loadSystemFontsCache().result();
    }
};

TEST_F(SystemFontsCacheFile, RoundTripsFontsAndFolderDatesExactly)
{
    LogCapture log;
    EXPECT_FALSE(load().has_value());
    EXPECT_EQ(log.count("vantyr.persistence", ""), 0);

    const QList<Font> fonts = sampleFonts(40);
    // 700000000.123 has no exact binary form while 1.5 has one. Both must come back equal, so the
    // file has to keep enough digits to restore the same double.
    const QHash<QString, Date> dates = {
        {"/usr/share/fonts", Date::fromSecondsSinceReferenceDate(700000000.123)},
        {"/home/u/.local/share/fonts", Date::fromSecondsSinceReferenceDate(1.5)}};
    service().saveSystemFontsCache(fonts, dates).waitForFinished();
    EXPECT_EQ(log.count("vantyr.persistence", "Saved system fonts cache (off-main): 40 fonts"), 1);
    const auto cache = load();
    ASSERT_TRUE(cache.has_value());
    ASSERT_EQ(cache->fonts.size(), fonts.size());
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        EXPECT_TRUE(cache->fonts[i].hasSameFields(fonts[i]));
    }
    EXPECT_EQ(cache->directoryModTimes, dates);

    service().saveSystemFontsCache({}, {}).waitForFinished();
    EXPECT_EQ(log.count("vantyr.persistence", "Saved system fonts cache (off-main): 0 fonts"), 1);
    const auto empty = load();
    // Saving empty lists still gives a valid cache, not an absent one.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->fonts.isEmpty());
    EXPECT_TRUE(empty->directoryModTimes.isEmpty());
}

TEST_F(SystemFontsCacheFile, AnythingButTheCurrentFormatIsAbsentAndLeftAlone)
{
    service()
        .saveSystemFontsCache(sampleFonts(2), {{"/f", Date::fromSecondsSinceReferenceDate(5)}})
        .waitForFinished();
    // The variants start from a file the service wrote itself and change one thing each, so a
    // refusal can only come from that change.
    const Json good = json::parse(readFile(dataFile("system_fonts_cache.json"))).value();
    auto variant = [&](const std::function<void(Json&)>& change) {
        Json copy = good;
        change(copy);
        return json::dumpPretty(copy);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"an earlier version",
         variant([](Json& j) { j["version"] = PersistenceService::fontsCacheParserVersion - 1; })},
        {"a later version",
         variant([](Json& j) { j["version"] = PersistenceService::fontsCacheParserVersion + 1; })},
        {"no savedAt", variant([](Json& j) { j.erase("savedAt"); })},
        {"ISO dates",
         variant([](Json& j) { j["directoryModTimes"]["/f"] = "2025-03-01T09:05:07Z"; })},
        {"a font that does not decode", variant([](Json& j) { j["fonts"][0].erase("fileURL"); })},
        {"not JSON", "{"},
    };
    captureMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(dataFile("system_fonts_cache.json"), c.bytes));
        EXPECT_FALSE(load().has_value());
        // The bytes are compared after the load to show that a refused file is neither rewritten
        // nor moved aside.
        EXPECT_EQ(readFile(dataFile("system_fonts_cache.json")), c.bytes);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SystemFontsCacheFile, AFailedSaveLeavesTheOldFile)
{
    // A folder with something in it stands under the file's name, so the finished file cannot be
    // moved into its place and the save has to fail.
    QDir().mkpath(dataFile("system_fonts_cache.json") + "/blocker");
    LogCapture log;
    service().saveSystemFontsCache(sampleFonts(1), {}).waitForFinished();
    EXPECT_EQ(log.count("vantyr.persistence", "Failed to save system fonts cache off-main"), 1);
    EXPECT_TRUE(QFileInfo(dataFile("system_fonts_cache.json")).isDir());
}

TEST_F(SystemFontsCacheFile, OverlappingSavesLeaveTheNewestList)
{
    // The big list takes far longer to encode than the small one that follows it.
    QFuture<void> big = service().saveSystemFontsCache(sampleFonts(6000), {});
    // Requested without waiting for the first save. If whichever save finished last won, the list
    // of 6000 could replace this newer one of 2.
    QFuture<void> small = service().saveSystemFontsCache(sampleFonts(2), {});
    big.waitForFinished();
    small.waitForFinished();
    const auto cache = load();
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->fonts.size(), 2);
}

// The fast reader answers for every file this program writes, with what the general reader
// makes of it; anything it is not sure of, it leaves to that reader.
TEST_F(SystemFontsCacheFile, TheFastReaderAgreesWithTheGeneralOneOrLeavesTheVerdictToIt)
{
    // The quotes and the accented letter in the second path make the reader deal with escapes and
    // non-ASCII text in a key, and -3 gives it a negative date.
    service()
        .saveSystemFontsCache(sampleFonts(30),
                              {{"/usr/share/fonts", Date::fromSecondsSinceReferenceDate(5.25)},
                               {"/home/u/Fonts \"é\"", Date::fromSecondsSinceReferenceDate(-3)}})
        .waitForFinished();
    const QByteArray written = readFile(dataFile("system_fonts_cache.json"));
    const Json good = json::parse(written).value();
    auto variant = [&](const std::function<void(Json&)>& change) {
        Json copy = good;
        change(copy);
        return json::dumpPretty(copy);
    };
    // Put together by hand to get both a compact layout and a chosen key order. A comma follows
    // each value except that of "version", the last key and the only one beginning with 'v'.
    QByteArray reversed = "{";
    for (const char* key : {"savedAt", "directoryModTimes", "fonts", "version"}) {
        reversed += "\"" + QByteArray(key) + "\":" + QByteArray::fromStdString(good[key].dump()) +
                    (key[0] == 'v' ? "" : ",");
    }
    reversed += "}";
    // The last '}' closes the outer object, so the file now has "version" twice, with 20 as the
    // later value. Since the later one counts, the cache must be refused although the first number
    // is right.
    QByteArray withLaterVersion = written;
    withLaterVersion.insert(written.lastIndexOf('}'), ",\"version\": 20");
    struct Case {
        const char* name;
        QByteArray bytes;
        // True when the fast reader reaches a verdict of its own, even if that verdict is "not
        // usable". For example, another version gives true here and false for `loads`.
        bool fastAnswers;
        bool loads;
    } cases[] = {
        {"as written", written, true, true},
        {"compact, keys reversed", reversed, true, true},
        {"an unknown key", variant([](Json& j) {
             // The value is a list with an object inside, so skipping an unknown key means
             // skipping nested brackets, not just one token.
             j["comment"] = Json::array({1, {{"a", 2}}});
         }),
         true, true},
        {"no folders, no fonts", variant([](Json& j) {
             j["fonts"] = Json::array();
             j["directoryModTimes"] = Json::object();
         }),
         true, true},
        {"another version", variant([](Json& j) { j["version"] = 20; }), true, false},
        {"a key given twice counts last", withLaterVersion, true, false},
        {"something after the object", written + " {}", false, false},
        {"a word after the object", written + "x", false, false},
        {"version as text", variant([](Json& j) { j["version"] = "21"; }), false, false},
        {"fonts not a list", variant([](Json& j) { j["fonts"] = Json::object(); }), false, false},
        {"a font that does not decode", variant([](Json& j) { j["fonts"][1].erase("fileURL"); }),
         false, false},
        {"a folder date as text",
         variant([](Json& j) { j["directoryModTimes"]["/usr/share/fonts"] = "yesterday"; }), false,
         false},
        {"no savedAt", variant([](Json& j) { j.erase("savedAt"); }), false, false},
        {"a list", "[]", false, false},
        {"cut short", written.left(written.size() / 2), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<systemfontscache::Cache> general =
            systemfontscache::decodeInGeneral(c.bytes);
        // The result is an optional within an optional. An empty outer one means "not sure, ask
        // the general reader"; a filled outer one with nothing inside means "certainly not
        // usable". The file cut in half gives the first, version 20 the second.
        const auto fast = systemfontscache::decodeFast(c.bytes);
        EXPECT_EQ(fast.has_value(), c.fastAnswers);
        EXPECT_EQ(general.has_value(), c.loads);
        const std::optional<systemfontscache::Cache> chosen = systemfontscache::decode(c.bytes);
        ASSERT_EQ(chosen.has_value(), c.loads);
        // Only a verdict can be compared. When the fast reader declines, the check on `chosen`
        // above shows that the general reader's answer is used.
        if (fast) {
            ASSERT_EQ(fast->has_value(), general.has_value());
        }
        if (general) {
            // `chosen` is what a caller of decode() gets, so its content must equal the general
            // reader's whichever reader produced it.
            EXPECT_EQ(chosen->directoryModTimes, general->directoryModTimes);
            ASSERT_EQ(chosen->fonts.size(), general->fonts.size());
            for (qsizetype i = 0; i < general->fonts.size(); ++i) {
                EXPECT_TRUE(chosen->fonts[i].hasSameFields(general->fonts[i]));
            }
        }
    }
}
