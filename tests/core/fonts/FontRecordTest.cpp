/*
 * Checks the font record without opening any font file: its JSON form, its identity, the order of
 * its variation axes and the ways a weight is derived from a number or a name. The JSON tests
 * start from two records at opposite ends, one with each field filled and one with just the
 * required keys, and pass them through toJson and fontFromJson. Decoding yields either a record or
 * an error, whose code tells the kind of failure and whose message names the place. Since == on
 * records looks at the file and PostScript name alone, the round trips compare with hasSameFields.
 * The later tests are mostly tables that pin the bounds and special cases of the conversions.
 */
#include "basics/JsonDecoding.h"
#include "fonts/Font.h"

#include <QSet>
#include <gtest/gtest.h>
#include <unordered_set>

using namespace vantyr;

namespace {

Json parse(const char* text)
{
    return Json::parse(text);
}

// Each field differs from the default a decoded record would get, so a field lost on the way out
// or back shows up as a difference. The space in the path and the Cyrillic text also exercise
// percent-encoding and Unicode. The fractions .125 and .5 are exact in binary, which lets the
// tests compare them without a tolerance.
Font fullFont()
{
    // The values go by position. The neighbouring texts share a type, so changing the order of
    // those fields in Font would still compile here and silently put, say, the designer into the
    // manufacturer.
    Font font{
        FileURL::fromPath(QStringLiteral("/Fonts/My Fonts/Example Sans.otf")),
        QStringLiteral("Example Sans"),
        QStringLiteral("Bold Italic"),
        QStringLiteral("ExampleSans-BoldItalic"),
        true,
        FontWeight::bold,
        true,
        3,
        FontCategory::slabSerif,
        QStringLiteral("© 2020 Example"),
        QStringLiteral("A. Designer"),
        QStringLiteral("Example Foundry"),
        QStringLiteral("SIL Open Font License"),
        QStringLiteral("Example is a trademark"),
        QStringList{QStringLiteral("Latin"), QStringLiteral("Кириллица")},
        Date::fromSecondsSinceReferenceDate(712345678.125),
        QList<VariationAxis>{{QStringLiteral("wght"), QStringLiteral("Weight"), 100, 900, 400},
                             {QStringLiteral("wdth"), QStringLiteral("Width"), 75.5, 100, 100}},
    };
    return font;
}

// Holds just the four keys a record can't do without. DecodingTable cuts off the last character to
// add members, so the text must end in the closing brace with nothing after it.
const char* minimalJson =
    R"({"fileURL":"file:///Fonts/A.otf","familyName":"A","styleName":"Regular","postScriptName":"A-Regular"})";

} // namespace

TEST(FontRecord, FullRecordSurvivesRoundTripWithKeysInFieldOrder)
{
    const Font font = fullFont();
    const Json json = toJson(font);
    // Walking the object gives its keys in stored order, and comparing them as a vector makes an
    // added, missing or moved key fail the test.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "fileURL", "familyName", "styleName", "postScriptName", "supportsCyrillic",
                        "weight", "isItalic", "widthClass", "category", "copyright", "designer",
                        "manufacturer", "license", "trademark", "supportedLanguages",
                        "fileModificationDate", "variationAxes"}));
    EXPECT_EQ(json["fileURL"], "file:///Fonts/My%20Fonts/Example%20Sans.otf");
    EXPECT_EQ(json["weight"], "Bold");
    EXPECT_EQ(json["widthClass"], 3);
    EXPECT_EQ(json["category"], "Slab Serif");
    EXPECT_EQ(json["fileModificationDate"], 712345678.125);
    // Comparing the dumped text checks two things a value comparison would miss: the order of the
    // keys within an axis, and that whole numbers such as 100 are written as 100.0.
    EXPECT_EQ(
        json["variationAxes"][1].dump(),
        R"({"tag":"wdth","name":"Width","minValue":75.5,"maxValue":100.0,"defaultValue":100.0})");

    // Through text as well, as the cache files store it.
    const auto reparsed = json::parse(json::dumpPretty(json));
    ASSERT_TRUE(reparsed);
    const auto decoded = fontFromJson(*reparsed);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_TRUE(decoded->hasSameFields(font));
}

TEST(FontRecord, MinimalObjectGetsDefaultsAndWritesOnlyTheAlwaysKeys)
{
    const auto font = fontFromJson(parse(minimalJson));
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->supportsCyrillic);
    EXPECT_EQ(font->weight, FontWeight::regular);
    EXPECT_FALSE(font->isItalic);
    // Records written before widths were read give none.
    EXPECT_EQ(font->widthClass, 0);
    EXPECT_EQ(font->category, FontCategory::unknown);
    EXPECT_FALSE(font->copyright || font->designer || font->manufacturer || font->license ||
                 font->trademark);
    EXPECT_TRUE(font->supportedLanguages.isEmpty());
    EXPECT_FALSE(font->fileModificationDate);
    EXPECT_FALSE(font->variationAxes);

    // The flags, weight, category and language list are written even at their defaults. A width
    // class of 0 and the unset optional fields leave out their keys instead of writing 0 or null.
    EXPECT_EQ(toJson(*font).dump(),
              R"({"fileURL":"file:///Fonts/A.otf","familyName":"A","styleName":"Regular",)"
              R"("postScriptName":"A-Regular","supportsCyrillic":false,"weight":"Regular",)"
              R"("isItalic":false,"category":"Other","supportedLanguages":[]})");
}

// Each row adds members to the minimal object. In the optional fields tried here null counts as
// absent, while a wrong type is an error. A value of the right type that doesn't fit depends on
// the field: an unknown category or a width class outside the range falls back to the default, but
// an unknown weight fails the whole record. Inside an axis there are no defaults to fall back on:
// the rows with a missing defaultValue and a null name both fail.
TEST(FontRecord, DecodingTable)
{
    struct Case {
        const char* name;
        const char* extraMembers; // appended to the minimal object
        int errorCode;            // 0: decodes
        // Runs only for rows that decode. With nullptr, such a row is still put through the round
        // trip.
        std::function<void(const Font&)> check;
    };
    const std::vector<Case> cases{
        {"null flag gives false", R"("supportsCyrillic":null,"isItalic":null)", 0,
         [](const Font& f) { EXPECT_FALSE(f.supportsCyrillic || f.isItalic); }},
        {"null text is absent", R"("copyright":null)", 0,
         [](const Font& f) {
             EXPECT_FALSE(f.copyright);
             // A null that was read is not written back as null; the key disappears.
             EXPECT_FALSE(toJson(f).contains("copyright"));
         }},
        {"null weight and category give defaults", R"("weight":null,"category":null)", 0,
         [](const Font& f) {
             EXPECT_EQ(f.weight, FontWeight::regular);
             EXPECT_EQ(f.category, FontCategory::unknown);
         }},
        {"blackletter is display", R"("category":"Blackletter")", 0,
         [](const Font& f) { EXPECT_EQ(f.category, FontCategory::display); }},
        {"unknown category is other", R"("category":"Handwriting")", 0,
         [](const Font& f) { EXPECT_EQ(f.category, FontCategory::unknown); }},
        {"category is case-sensitive", R"("category":"serif")", 0,
         [](const Font& f) { EXPECT_EQ(f.category, FontCategory::unknown); }},
        {"every category text", R"("category":"Symbols","weight":"Semibold")", 0,
         [](const Font& f) {
             EXPECT_EQ(f.category, FontCategory::symbols);
             EXPECT_EQ(f.weight, FontWeight::semibold);
         }},
        {"empty axes stay empty", R"("variationAxes":[])", 0,
         [](const Font& f) {
             // An empty list is kept apart from no list at all: it is written back as [], whereas
             // absent axes have no key.
             ASSERT_TRUE(f.variationAxes);
             EXPECT_TRUE(f.variationAxes->isEmpty());
             EXPECT_EQ(toJson(f)["variationAxes"], Json::array());
         }},
        {"null axes are absent", R"("variationAxes":null)", 0,
         [](const Font& f) { EXPECT_FALSE(f.variationAxes); }},
        {"integer date", R"("fileModificationDate":5)", 0,
         [](const Font& f) { EXPECT_EQ(f.fileModificationDate->secondsSinceReferenceDate, 5.0); }},
        {"every width class", R"("widthClass":9)", 0,
         [](const Font& f) { EXPECT_EQ(f.widthClass, 9); }},
        {"a width class as a decimal", R"("widthClass":1.0)", 0,
         [](const Font& f) { EXPECT_EQ(f.widthClass, 1); }},
        {"no width class outside 1 to 9", R"("widthClass":12)", 0,
         [](const Font& f) {
             // 12 is no error. It becomes 0, the value for no width class, and 0 is not written.
             EXPECT_EQ(f.widthClass, 0);
             EXPECT_FALSE(toJson(f).contains("widthClass"));
         }},
        {"no width class for a fraction", R"("widthClass":4.5)", 0,
         [](const Font& f) { EXPECT_EQ(f.widthClass, 0); }},
        {"null width class gives none", R"("widthClass":null)", 0,
         [](const Font& f) { EXPECT_EQ(f.widthClass, 0); }},
        {"width class as text", R"("widthClass":"5")", json::typeMismatch, nullptr},
        {"unknown keys ignored", R"("somethingNew":{"a":1})", 0, nullptr},
        {"weight outside the seven", R"("weight":"ExtraBold")", json::dataCorrupted, nullptr},
        {"weight is case-sensitive", R"("weight":"bold")", json::dataCorrupted, nullptr},
        {"category as number", R"("category":3)", json::typeMismatch, nullptr},
        {"flag as number", R"("supportsCyrillic":1)", json::typeMismatch, nullptr},
        {"flag as text", R"("isItalic":"true")", json::typeMismatch, nullptr},
        {"weight as number", R"("weight":400)", json::typeMismatch, nullptr},
        {"text as number", R"("designer":7)", json::typeMismatch, nullptr},
        {"languages not a list", R"("supportedLanguages":"Latin")", json::typeMismatch, nullptr},
        {"language not a text", R"("supportedLanguages":["Latin",1])", json::typeMismatch, nullptr},
        {"date as text", R"("fileModificationDate":"2020-01-01")", json::typeMismatch, nullptr},
        {"axes not a list", R"("variationAxes":{})", json::typeMismatch, nullptr},
        {"axis missing a key",
         R"("variationAxes":[{"tag":"wght","name":"Weight","minValue":1,"maxValue":2}])",
         json::keyNotFound, nullptr},
        {"axis with null",
         R"("variationAxes":[{"tag":"wght","name":null,"minValue":1,"maxValue":2,"defaultValue":1}])",
         json::valueNotFound, nullptr},
        {"axis value as text",
         R"("variationAxes":[{"tag":"wght","name":"W","minValue":"1","maxValue":2,"defaultValue":1}])",
         json::typeMismatch, nullptr},
    };
    for (const Case& c : cases) {
        // A failure inside a check reports the line in the lambda; the trace adds which row it
        // belongs to.
        SCOPED_TRACE(c.name);
        std::string text = minimalJson;
        // Drops the closing brace so that members can follow. With the extra member "weight":null
        // the text then ends in "postScriptName":"A-Regular","weight":null}.
        text.pop_back();
        text += ",";
        text += c.extraMembers;
        text += "}";
        const auto font = fontFromJson(Json::parse(text));
        if (c.errorCode == 0) {
            ASSERT_TRUE(font) << font.error().message.toStdString();
            if (c.check) {
                c.check(*font);
            }
            // Whatever decodes must survive a round trip unchanged.
            const auto again = fontFromJson(toJson(*font));
            ASSERT_TRUE(again);
            // Compares the two decoded records, not the two texts, which may differ: "Blackletter"
            // is read as display, and a width class of 12 leaves no key behind.
            EXPECT_TRUE(again->hasSameFields(*font));
        } else {
            ASSERT_FALSE(font);
            EXPECT_EQ(font.error().code, c.errorCode) << font.error().message.toStdString();
        }
    }
}

// The codes separate four failures: a key that is missing, one that is null, one of the wrong
// type, and one of the right type whose value can't be used, such as a URL that is empty or holds
// a bare space. With several bad keys, the order of the record's fields decides, not the order in
// the text: isItalic stands before weight in the row with both, yet weight is reported, with
// dataCorrupted rather than the typeMismatch that a number for a flag gives.
TEST(FontRecord, RequiredKeysAndTheFirstFailingKeyWins)
{
    struct Case {
        const char* json;
        int errorCode;
        // Text the message must contain. It is the key at fault, except in the last row, where the
        // whole value is a list and the message has to name the expected object.
        const char* mentions;
    };
    const std::vector<Case> cases{
        {R"({"familyName":"A","styleName":"R","postScriptName":"P"})", json::keyNotFound,
         "fileURL"},
        {R"({"fileURL":null,"familyName":"A","styleName":"R","postScriptName":"P"})",
         json::valueNotFound, "fileURL"},
        {R"({"fileURL":"file:///a","styleName":"R","postScriptName":"P"})", json::keyNotFound,
         "familyName"},
        {R"({"fileURL":"file:///a","familyName":"A","styleName":5,"postScriptName":"P"})",
         json::typeMismatch, "styleName"},
        {R"({"fileURL":"file:///a","familyName":"A","styleName":"R"})", json::keyNotFound,
         "postScriptName"},
        {R"({"fileURL":"","familyName":"A","styleName":"R","postScriptName":"P"})",
         json::dataCorrupted, "fileURL"},
        {R"({"fileURL":"file:///a b","familyName":"A","styleName":"R","postScriptName":"P"})",
         json::dataCorrupted, "fileURL"},
        // Both keys are wrong; the earlier field is reported.
        {R"({"fileURL":"file:///a","familyName":"A","styleName":"R","postScriptName":"P",)"
         R"("isItalic":0,"weight":"Heavy"})",
         json::dataCorrupted, "weight"},
        {R"([1,2])", json::typeMismatch, "object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto font = fontFromJson(Json::parse(c.json));
        ASSERT_FALSE(font);
        EXPECT_EQ(font.error().code, c.errorCode);
        EXPECT_TRUE(font.error().message.contains(QLatin1String(c.mentions)))
            << font.error().message.toStdString();
    }
}

TEST(FontRecord, ListsFailAsAWholeAndNameTheElement)
{
    const Font a = fullFont();
    // An imported record has empty style and PostScript names, so this also shows that a required
    // text may be empty as long as its key is there. An empty fileURL, by contrast, is refused.
    Font b = Font::imported(FileURL::fromPath(QStringLiteral("/x/B.ttf")));
    // Present but empty, so that the difference from absent axes is checked for lists of records
    // too.
    b.variationAxes = QList<VariationAxis>{};
    const auto decoded = fontsFromJson(fontsToJson({a, b}));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_TRUE(decoded->at(0).hasSameFields(a));
    EXPECT_TRUE(decoded->at(1).hasSameFields(b));

    Json broken = fontsToJson({a, b});
    // Only the second record is damaged, yet the whole list must fail. Positions count from zero,
    // hence [1] in the message.
    broken[1]["weight"] = "Heavy";
    const auto failed = fontsFromJson(broken);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.contains(QLatin1String("[1].weight")));
    // An empty object is not taken for an empty list.
    EXPECT_FALSE(fontsFromJson(Json::object()));
}

// Equality, both hashes and id() must rest on the same two fields. If a hash took in the category
// or weight, equal records could land in different buckets and a set would hold the same font
// twice. The price is that == doesn't notice an edited field; code that must notice needs
// hasSameFields.
TEST(FontRecord, IdentityUsesFileAndPostScriptNameOnly)
{
    Font a = fullFont();
    Font b = a;
    b.category = FontCategory::script;
    b.weight = FontWeight::thin;
    b.familyName = QStringLiteral("Other Name");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<Font>{}(a), std::hash<Font>{}(b));
    EXPECT_FALSE(a.hasSameFields(b));
    EXPECT_EQ(QSet<Font>({a, b}).size(), 1);
    EXPECT_EQ((std::unordered_set<Font>{a, b}.size()), 1u);
    // The id is the percent-encoded URL, then "#", then the PostScript name.
    EXPECT_EQ(a.id(), "file:///Fonts/My%20Fonts/Example%20Sans.otf#ExampleSans-BoldItalic");

    // Each variant changes one half of the identity, so both halves are shown to count on their
    // own.
    Font otherFile = a;
    otherFile.fileURL = FileURL::fromPath(QStringLiteral("/Elsewhere/Example Sans.otf"));
    Font otherFace = a;
    otherFace.postScriptName = QStringLiteral("ExampleSans-Bold");
    EXPECT_NE(a, otherFile);
    EXPECT_NE(a, otherFace);
    EXPECT_NE(a.id(), otherFile.id());
    EXPECT_EQ(QSet<Font>({a, otherFile, otherFace}).size(), 3);
}

TEST(FontRecord, AxisEqualityAndHash)
{
    const VariationAxis axis{QStringLiteral("wght"), QStringLiteral("Weight"), 0.0, 900, 400};
    VariationAxis negativeZero = axis;
    negativeZero.minValue = -0.0;
    // 0.0 and -0.0 compare equal but differ in their bits, so the hash must not be taken from the
    // raw bits: equal axes need equal hashes.
    EXPECT_EQ(axis, negativeZero);
    EXPECT_EQ(qHash(axis), qHash(negativeZero));
    VariationAxis nan = axis;
    nan.defaultValue = std::nan("");
    // NaN is unequal to itself, so an axis holding one equals nothing, not even its own copy. This
    // calls == directly, where EXPECT_NE would go through !=.
    EXPECT_FALSE(nan == nan);
    VariationAxis renamed = axis;
    renamed.name = QStringLiteral("Gewicht");
    EXPECT_NE(axis, renamed);
}

// Five known tags come first in a fixed order: wght, wdth, opsz, slnt, ital. The others follow in
// tag order, so XTRA, WGHT, YOPQ from the input become WGHT, XTRA, YOPQ. Tags are case-sensitive,
// which puts WGHT among the others. An axis stays only if its minimum is below its maximum: GRAD
// (0 to 0) and rev (10 to 5) drop out, and so does nan, because a comparison with NaN is false.
TEST(FontRecord, SortedVariationAxes)
{
    auto axis = [](const char* tag, double min, double max) {
        return VariationAxis{QString::fromLatin1(tag), QString::fromLatin1(tag), min, max, min};
    };
    Font font;
    EXPECT_TRUE(font.sortedVariationAxes().isEmpty());
    font.variationAxes = QList<VariationAxis>{
        axis("wdth", 75, 100),  axis("wght", 100, 900),       axis("GRAD", 0, 0),
        axis("XTRA", 323, 603), axis("opsz", 8, 144),         axis("ital", 0, 1),
        axis("slnt", -10, 0),   axis("WGHT", 1, 2),           axis("YOPQ", 25, 135),
        axis("rev", 10, 5),     axis("nan", std::nan(""), 5),
    };
    QStringList tags;
    for (const VariationAxis& a : font.sortedVariationAxes()) {
        tags.append(a.tag);
    }
    EXPECT_EQ(tags, (QStringList{"wght", "wdth", "opsz", "slnt", "ital", "WGHT", "XTRA", "YOPQ"}));
}

// These texts are what the JSON stores for a category or weight, so changing one would make stored
// records read differently or fail to decode. The lists are compared in order as well.
TEST(FontRecord, EnumerationsAndRawValues)
{
    QStringList categoryTexts;
    for (FontCategory c : allFontCategories()) {
        categoryTexts.append(rawValue(c));
        EXPECT_EQ(fontCategoryFromRawValue(rawValue(c)), c);
    }
    EXPECT_EQ(categoryTexts, (QStringList{"Sans Serif", "Serif", "Slab Serif", "Monospace",
                                          "Script", "Display", "Symbols", "Other"}));
    // The plain lookup is strict. Reading "Blackletter" as display, and unknown texts as other,
    // happens only when a whole record is decoded.
    EXPECT_FALSE(fontCategoryFromRawValue(QStringLiteral("Blackletter")));
    EXPECT_FALSE(fontCategoryFromRawValue(QStringLiteral("Sans serif")));
    EXPECT_FALSE(fontCategoryFromRawValue(QStringLiteral("Serif ")));

    QStringList weightTexts;
    for (FontWeight w : allFontWeights()) {
        weightTexts.append(rawValue(w));
        EXPECT_EQ(fontWeightFromRawValue(rawValue(w)), w);
    }
    EXPECT_EQ(weightTexts,
              (QStringList{"Thin", "Light", "Regular", "Medium", "Semibold", "Bold", "Black"}));
    EXPECT_FALSE(fontWeightFromRawValue(QStringLiteral("SemiBold")));
    // The filter offers five of the seven weights, without thin and semibold.
    EXPECT_EQ(filterWeights(),
              (QList<FontWeight>{FontWeight::light, FontWeight::regular, FontWeight::medium,
                                 FontWeight::bold, FontWeight::black}));
}

// Classes 1 to 9 count as hundreds, so 7 is 700 and bold, while 10 is taken as it stands and is
// thin. Each weight starts at its lower bound: light at 200, regular at 350, medium at 450,
// semibold at 550, bold at 650, black at 800. The rows sit on both sides of each bound, and values
// below or above the usual scale go to the nearest end.
TEST(FontRecord, WeightClassTable)
{
    const std::vector<std::pair<int, FontWeight>> cases{
        {7, FontWeight::bold},      {1, FontWeight::thin},       {9, FontWeight::black},
        {10, FontWeight::thin},     {0, FontWeight::thin},       {-5, FontWeight::thin},
        {199, FontWeight::thin},    {200, FontWeight::light},    {349, FontWeight::light},
        {350, FontWeight::regular}, {449, FontWeight::regular},  {450, FontWeight::medium},
        {549, FontWeight::medium},  {550, FontWeight::semibold}, {649, FontWeight::semibold},
        {650, FontWeight::bold},    {799, FontWeight::bold},     {800, FontWeight::black},
        {1000, FontWeight::black},  {65535, FontWeight::black},
    };
    for (const auto& [weightClass, weight] : cases) {
        EXPECT_EQ(fontWeightFromWeightClass(weightClass), weight) << weightClass;
    }
}

TEST(FontRecord, WeightTraitTable)
{
    const std::vector<std::pair<double, FontWeight>> cases{
        {-1.0, FontWeight::thin},          {-0.51, FontWeight::thin},   {-0.5, FontWeight::light},
        {-0.25, FontWeight::regular},      {0.0, FontWeight::regular},  {0.15, FontWeight::medium},
        {0.27, FontWeight::semibold},      {0.3, FontWeight::semibold}, {0.35, FontWeight::bold},
        {0.4, FontWeight::bold},           {0.5, FontWeight::black},    {1.0, FontWeight::black},
        {std::nan(""), FontWeight::black},
    };
    for (const auto& [trait, weight] : cases) {
        EXPECT_EQ(fontWeightFromWeightTrait(trait), weight) << trait;
    }
}

// Where text follows a hyphen, only that text counts: "Bold-Condensed" gives no weight, though
// "Bold" stands before it. With nothing after the hyphen, as in "Regular-", the part before it is
// used. Compound words must win over the shorter ones they contain: "SemiBold" and "ExtraBold"
// both hold "Bold" but give semibold and black. No weight word gives nullopt rather than regular,
// so the caller can tell the two apart; "Book" counts as no weight word, "Normal" as regular.
TEST(FontRecord, WeightFromStyleNameTable)
{
    const std::vector<std::pair<const char*, std::optional<FontWeight>>> cases{
        {"Family-ExtraLightItalic", FontWeight::light},
        {"Family-UltraLight", FontWeight::light},
        {"Family-SemiBold", FontWeight::semibold},
        {"Family-DemiBold", FontWeight::semibold},
        {"Family-ExtraBold", FontWeight::black},
        {"Family-UltraBold", FontWeight::black},
        {"Family-Thin", FontWeight::thin},
        {"Family-Hairline", FontWeight::thin},
        {"Family-Heavy", FontWeight::black},
        {"Family-Book", std::nullopt},
        {"Bold-Condensed", std::nullopt},
        {"Regular-", FontWeight::regular},
        {"MediumItalic", FontWeight::medium},
        {"Family-BoldItalic.ttf", FontWeight::bold},
        {"Family-Normal", FontWeight::regular},
        {"", std::nullopt},
        {"---", std::nullopt},
        {"Light", FontWeight::light},
    };
    for (const auto& [text, weight] : cases) {
        EXPECT_EQ(fontWeightFromStyleName(QString::fromLatin1(text)), weight) << text;
    }
}

TEST(FontRecord, PlaceholderAndImportedRecords)
{
    // Only the family varies with the argument here. As identity leaves the family out, two
    // placeholders with this URL and PostScript name are equal even when their families differ.
    const Font placeholder = Font::placeholder(QStringLiteral("Missing Family"));
    EXPECT_EQ(placeholder.fileURL, QUrl(QStringLiteral("file:///dev/null")));
    EXPECT_EQ(placeholder.familyName, "Missing Family");
    EXPECT_EQ(placeholder.styleName, "Regular");
    EXPECT_EQ(placeholder.postScriptName, "System-Regular");
    EXPECT_EQ(placeholder.weight, FontWeight::regular);
    EXPECT_FALSE(placeholder.variationAxes);

    // The family is the file name without its extension and is not split at the hyphen, so "-Bold"
    // stays in it and sets no style.
    const Font imported =
        Font::imported(FileURL::fromPath(QStringLiteral("/Downloads/Example Sans-Bold.otf")));
    EXPECT_EQ(imported.familyName, "Example Sans-Bold");
    EXPECT_TRUE(imported.styleName.isEmpty());
    EXPECT_TRUE(imported.postScriptName.isEmpty());
    EXPECT_EQ(imported.category, FontCategory::unknown);
    // With no PostScript name the id ends at "#", so such records differ by URL alone. Filling in
    // the name later changes the id, and with it the record's equality and hash.
    EXPECT_EQ(imported.id(), "file:///Downloads/Example%20Sans-Bold.otf#");
}
