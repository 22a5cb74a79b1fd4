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
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->fonts.isEmpty());
    EXPECT_TRUE(empty->directoryModTimes.isEmpty());
}

TEST_F(SystemFontsCacheFile, AnythingButTheCurrentFormatIsAbsentAndLeftAlone)
{
    service()
        .saveSystemFontsCache(sampleFonts(2), {{"/f", Date::fromSecondsSinceReferenceDate(5)}})
        .waitForFinished();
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
        {"version 20", variant([](Json& j) { j["version"] = 20; })},
        {"version 22", variant([](Json& j) { j["version"] = 22; })},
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
        EXPECT_EQ(readFile(dataFile("system_fonts_cache.json")), c.bytes);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SystemFontsCacheFile, AFailedSaveLeavesTheOldFile)
{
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
    QFuture<void> small = service().saveSystemFontsCache(sampleFonts(2), {});
    big.waitForFinished();
    small.waitForFinished();
    const auto cache = load();
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->fonts.size(), 2);
}
