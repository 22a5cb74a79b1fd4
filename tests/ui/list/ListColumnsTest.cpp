/*
 * Checks the list's plain calculations: column widths read from and written to text, row and
 * preview sizes, which columns give way in a narrow list, and two helpers for tags and Cyrillic
 * text. No list or window is made and the tests share no state, so they can run in any order. Most
 * checks walk a table of inputs with expected results, and many inputs sit right at a limit, where
 * an off-by-one change would show. The width record links the first two tests: one covers its
 * stored form, the other what the layout makes of it.
 */
#include "ListTestSupport.h"

#include "ui/list/ListColumns.h"
#include "ui/list/TagOrder.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

TEST(ListColumnWidthsTest, StoredTextReadsWithFallbacksOrNotAtAll)
{
    struct Case {
        const char* raw;
        std::optional<std::array<double, 6>> widths; // nothing: unreadable
    };
    // The six numbers follow the order of the `got` array below: name, preview, styles, format,
    // category, dateAdded.
    const Case cases[] = {
        {R"({"name":1,"preview":2,"styles":3,"format":4,"category":5,"dateAdded":6})",
         std::array<double, 6>{1, 2, 3, 4, 5, 6}},
        // Any order; absent and null members take their fallbacks, "format" 55.
        {R"({"dateAdded":6,"name":80})", std::array<double, 6>{80, 300, 120, 55, 90, 6}},
        {R"({"name":null,"format":null})", std::array<double, 6>{220, 300, 120, 55, 90, 160}},
        {"{}", std::array<double, 6>{220, 300, 120, 55, 90, 160}},
        // A member of another type, or no such object: nothing is read.
        {R"({"name":220,"format":"76"})", std::nullopt},
        {R"({"name":true})", std::nullopt},
        {"[220, 300]", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const std::optional<ListColumnWidths> read =
            ListColumnWidths::fromRawValue(QString::fromUtf8(c.raw));
        // This has to be an assertion that ends the test: on a mismatch, `*c.widths` below could
        // read an empty optional.
        ASSERT_EQ(read.has_value(), c.widths.has_value());
        if (read) {
            const std::array<double, 6> got{read->name,   read->preview,  read->styles,
                                            read->format, read->category, read->dateAdded};
            EXPECT_EQ(got, *c.widths);
        }
    }
    // The written form reads back as it was, and equal records write equal texts.
    ListColumnWidths widths;
    widths.name = 250.5;
    widths.dateAdded = 121;
    EXPECT_EQ(ListColumnWidths::fromRawValue(widths.rawValue()), widths);
    // A new record has format 76, while a text without "format" reads as 55, so "{}" does not read
    // back as a default record.
    EXPECT_EQ(ListColumnWidths().rawValue(),
              QStringLiteral(R"({"name":220.0,"preview":300.0,"styles":120.0,"format":76.0,)"
                             R"("category":90.0,"dateAdded":160.0})"));
}

TEST(ListColumnsTest, RowHeightsPreviewSizesAndHiddenColumns)
{
    // The results fit half the size plus 20, with the size held to 36 to 96: 60 gives 30 + 20 =
    // 50, and 200 counts as 96 and gives 68. NaN ends at the lowest height.
    const std::pair<double, double> heights[] = {{20, 38}, {36, 38},  {38, 39},          {60, 50},
                                                 {96, 68}, {200, 68}, {std::nan(""), 38}};
    for (const auto& [size, height] : heights) {
        EXPECT_EQ(ListColumns::rowHeight(size), height) << size;
    }
    // Half the size, held to 11 to 48: 28 gives 14, 10 would give 5 and is raised to 11, 200 would
    // give 100 and is cut to 48.
    const std::pair<double, double> sizes[] = {{28, 14}, {10, 11}, {200, 48}, {60, 30}};
    for (const auto& [size, points] : sizes) {
        EXPECT_EQ(ListColumns::previewPointSize(size), points) << size;
    }

    // With the default widths: 860 all, 700 without the date, 610 also without the category,
    // 534 also without the format, less also without the styles. The preview counts at its
    // minimum, whatever width it has or had: it takes up what the other columns leave.
    using Set = QSet<QString>;
    // Each limit is the one before less the default width of the column just hidden: 860 - 160
    // (date) = 700, 700 - 90 (category) = 610, 610 - 76 (format) = 534. At 100 the name and
    // preview still stay.
    const std::pair<double, Set> widths[] = {
        {1200, {}},
        {900, {}},
        {860, {}},
        {859, {"date"}},
        {700, {"date"}},
        {699, {"date", "category"}},
        {610, {"date", "category"}},
        {609, {"date", "category", "format"}},
        {534, {"date", "category", "format"}},
        {533, {"date", "category", "format", "styles"}},
        {100, {"date", "category", "format", "styles"}},
    };
    for (const auto& [width, hidden] : widths) {
        EXPECT_EQ(ListColumns::hiddenColumns(ListColumnWidths(), width), hidden) << width;
    }
    for (const double stored : {150.0, 900.0}) {
        ListColumnWidths preview;
        preview.preview = stored;
        EXPECT_EQ(ListColumns::hiddenColumns(preview, 860), Set()) << stored;
        EXPECT_EQ(ListColumns::hiddenColumns(preview, 859), Set({"date"})) << stored;
    }
    // A stored width below a column's minimum counts as the minimum.
    ListColumnWidths narrow;
    narrow.name = 10;
    EXPECT_EQ(ListColumns::openingWidth(ListColumns::all().at(1), narrow), 100);
    // An infinite width must not reach the layout either; it opens at 68.
    narrow.format = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ListColumns::openingWidth(ListColumns::all().at(4), narrow), 68);
}

TEST(TagOrderTest, SortsStablyByOrderAndFindsCyrillic)
{
    QList<Tag> tags;
    // A and C share order 2 and must keep their places, A before C. The first pair spells out its
    // type so that the braced ones after it can take it.
    for (const auto& [name, order] : {std::pair{"A", 2}, {"B", 0}, {"C", 2}, {"D", 1}}) {
        Tag tag;
        tag.name = QString::fromLatin1(name);
        tag.sortOrder = order;
        tags.append(tag);
    }
    sortTagsBySortOrder(tags);
    QStringList names;
    for (const Tag& tag : tags) {
        names << tag.name;
    }
    EXPECT_EQ(names, QStringList({"B", "D", "A", "C"}));
    QList<Tag> none;
    sortTagsBySortOrder(none);
    EXPECT_TRUE(none.isEmpty());

    EXPECT_FALSE(containsCyrillic(QStringLiteral("abc")));
    EXPECT_FALSE(containsCyrillic(QString()));
    EXPECT_TRUE(containsCyrillic(QStringLiteral("ab\u0416c")));
    EXPECT_TRUE(containsCyrillic(QStringLiteral("Съешь")));
    // U+0500 is the first code point after the Cyrillic block U+0400 to U+04FF and does not count.
    // The emoji below is held as two surrogates, neither of which may be taken for Cyrillic.
    EXPECT_FALSE(containsCyrillic(QStringLiteral("a\u0500b")));
    EXPECT_FALSE(containsCyrillic(QStringLiteral("\U0001F600")));
}
