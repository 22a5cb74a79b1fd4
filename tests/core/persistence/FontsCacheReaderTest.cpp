// The font cache has a reader of its own, built for speed. Whatever a file holds, it must come to
// the same records, or the same error, as the general JSON reader and `fontFromJson` that every
// other file of fonts goes through; these tests hold the two side by side.
#include "PersistenceTestSupport.h"
#include "SampleFonts.h"

#include "persistence/FontsCache.h"
#include "persistence/FontsCacheReader.h"

#include <QFile>
#include <algorithm>

using vantyr::testing::sampleFonts;

namespace {

// The general reader's verdict on one element of the cache's array.
Result<Font> generalRead(const QByteArray& element, qsizetype index)
{
    // The cache's own depth limit is handed to the general parser as well. Without it the two
    // readers could part ways on a record whose unknown keys nest just one level too deep.
    const std::optional<Json> value = json::parse(element, nullptr, fontscache::recordDepthLimit);
    if (!value) {
        // Text that is not JSON has no value to decode, so the error is built with the cache's own
        // helper and the element's index. The comparison covers the whole error, so the wording
        // has to match too.
        return fontscache::malformed(QStringLiteral("element %1").arg(index));
    }
    // The path stands for the record's place in the array. Element 3 is read as "[3]", which lets
    // an error from a record parsed alone match one from reading the entire array.
    return fontFromJson(*value, QStringLiteral("[%1]").arg(index));
}

// Turns either outcome into text for a failure message. A record goes back through toJson, so the
// fast and the general reading are printed in the same form and can be compared by eye.
std::string describe(const Result<Font>& result)
{
    if (!result) {
        return "error " + std::to_string(result.error().code) + ": " +
               result.error().message.toStdString();
    }
    return "record " + toJson(*result).dump();
}

// Decodes the elements as one array with the fast reader and one by one with the general reader,
// then demands the same outcome. The ASSERT macros leave only this helper, so a calling test goes
// on to its next step after a mismatch.
void expectSameAsGeneralReader(const QList<QByteArray>& elements)
{
    // The elements are joined as raw bytes and never parsed first, so broken JSON reaches the fast
    // reader exactly as a test wrote it. The line break after each comma mimics a written file
    // only loosely: the records lack its indent.
    const Result<QList<Font>> fast = fontscache::decode("[" + elements.join(",\n") + "]");
    std::optional<Error> firstError;
    QList<Font> expected;
    // Stops at the first element that fails, because a cache is rejected as a whole with the error
    // of its earliest bad record. With bad elements at 700 and 1500, the error of 700 is expected
    // and 1500 is never read.
    for (qsizetype i = 0; i < elements.size() && !firstError; ++i) {
        const Result<Font> general = generalRead(elements[i], i);
        if (general) {
            expected.append(*general);
        } else {
            firstError = general.error();
        }
    }
    // A failure has to match in full, not merely occur. The return keeps the code below from
    // reading a list that the fast reader did not deliver.
    if (firstError) {
        ASSERT_FALSE(fast.ok()) << "expected " << firstError->message.toStdString();
        EXPECT_EQ(fast.error(), *firstError) << fast.error().message.toStdString();
        return;
    }
    ASSERT_TRUE(fast.ok()) << fast.error().message.toStdString();
    // The sizes have to agree before the loop indexes both lists by the same number.
    ASSERT_EQ(fast->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE((*fast)[i].hasSameFields(expected[i]))
            << "record " << i << "\n fast:    " << describe((*fast)[i])
            << "\n general: " << describe(expected[i]);
    }
}

// A record with only the keys that have no default.
const QByteArray kRequired = R"("fileURL": "file:///home/u/Fonts/A%20B.otf", "familyName": "A B", )"
                             R"("styleName": "Bold", "postScriptName": "AB-Bold")";

// Puts the extra members after the required ones, so a required key repeated in them is the later
// of the two in the object. An empty argument adds no comma, which would make the record invalid.
QByteArray record(const QByteArray& extra)
{
    return "{" + kRequired + (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

} // namespace

// Takes encoded sample fonts through both readers and compares the results record by record.
TEST(FontsCacheReader, ReadsEveryRecordOfALargeCacheAsTheGeneralReaderDoes)
{
    const QList<Font> fonts = sampleFonts(3000);
    const QByteArray bytes = fontscache::encode(fonts);
    const std::optional<Json> value = json::parse(bytes);
    ASSERT_TRUE(value.has_value());
    const Result<QList<Font>> general = fontsFromJson(*value);
    const Result<QList<Font>> fast = fontscache::decode(bytes);
    ASSERT_TRUE(general.ok());
    ASSERT_TRUE(fast.ok()) << fast.error().message.toStdString();
    ASSERT_EQ(fast->size(), fonts.size());
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        // The fast result is held against the general reader and, on the next line, against the
        // fonts that were encoded. The second check catches a mistake that both readers share, or
        // one made while encoding.
        ASSERT_TRUE((*fast)[i].hasSameFields((*general)[i])) << i;
        ASSERT_TRUE((*fast)[i].hasSameFields(fonts[i])) << i;
    }
}

// Runs a table of unusual elements through both readers, one element per array, so that a failure
// points to a single cause.
TEST(FontsCacheReader, AgreesWithTheGeneralReaderOnOddRecords)
{
    // Builds arrays inside one another: a depth of 3 gives [[[]]]. As the record itself takes one
    // level, a value of depth recordDepthLimit - 1 just fits, and one more is refused.
    auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // The record is the first level.
    const int deepest = fontscache::recordDepthLimit - 1;
    struct Case {
        const char* name;
        QByteArray element;
        // Whether the element loads, not what its values become. A width class of 4.5 loads, but
        // which value it leaves in the font is settled only by comparison with the general reader.
        bool loads;
    } cases[] = {
        {"only the keys without default", record(""), true},
        {"every key", toJson(sampleFonts(7).last()).dump().c_str(), true},
        {"unknown keys", record(R"("future": {"a": [1, {"b": null}]}, "Weight": "Nope")"), true},
        {"unknown keys nested as deep as a record may", record("\"x\": " + nested(deepest)), true},
        {"unknown keys nested a level deeper", record("\"x\": " + nested(deepest + 1)), false},
        {"unknown keys nested deeper than any parser follows", record("\"x\": " + nested(3000)),
         false},
        {"nulls for optional keys",
         record(R"("supportsCyrillic": null, "weight": null, "isItalic": null, "category": null, )"
                R"("copyright": null, "supportedLanguages": null, )"
                R"("fileModificationDate": null, "variationAxes": null)"),
         true},
        {"empty arrays", record(R"("supportedLanguages": [], "variationAxes": [])"), true},
        {"empty texts", record(R"("copyright": "", "designer": "", "trademark": "")"), true},
        {"axes",
         record(R"("variationAxes": [{"tag": "wght", "name": "Weight", "minValue": 100, )"
                R"("maxValue": 900.5, "defaultValue": 4e2, "extra": true}])"),
         true},
        {"a width class", record(R"("widthClass": 3)"), true},
        {"a width class written as a decimal", record(R"("widthClass": 7.0)"), true},
        {"a width class that is no whole number", record(R"("widthClass": 4.5)"), true},
        {"a width class beyond 9", record(R"("widthClass": 10)"), true},
        {"a width class of 0", record(R"("widthClass": 0)"), true},
        {"a negative width class", record(R"("widthClass": -3)"), true},
        {"a null width class", record(R"("widthClass": null)"), true},
        {"a text for the width class", record(R"("widthClass": "3")"), false},
        {"blackletter", record(R"("category": "Blackletter")"), true},
        {"an unknown category", record(R"("category": "Fancy")"), true},
        {"escapes and surrogate pairs",
         record(R"("designer": "\u0416\u0443\u043a \ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t", )"
                R"("supportedLanguages": ["\u00e9", "\ud800\udc00", "\udbff\udfff"])"),
         true},
        {"raw UTF-8 and a NUL", record(R"("copyright": "Шрифт © 😀", "designer": "a\u0000b")"),
         true},
        {"an escaped key", record(R"("famil\u0079Name2": "x", "\u0077eight": "Thin")"), true},
        {"a lone high surrogate", record(R"("designer": "\ud800")"), false},
        {"a lone low surrogate", record(R"("designer": "\udc00 x")"), false},
        {"a high surrogate before a letter", record(R"("designer": "\ud800\u0041")"), false},
        {"integral numbers", record(R"("fileModificationDate": 700000000)"), true},
        {"minus zero", record(R"("fileModificationDate": -0)"), true},
        {"a negative date", record(R"("fileModificationDate": -1.5e3)"), true},
        {"the largest unsigned integer", record(R"("fileModificationDate": 18446744073709551615)"),
         true},
        {"an integer beyond 64 bits", record(R"("fileModificationDate": 123456789012345678901234)"),
         true},
        {"a negative integer beyond 64 bits",
         record(R"("fileModificationDate": -9223372036854775809)"), true},
        {"a number beyond double", record(R"("fileModificationDate": 1e400)"), false},
        {"a number below double", record(R"("fileModificationDate": 1e-400)"), true},
        {"a long mantissa", record(R"("fileModificationDate": 0.10000000000000000555111512312578)"),
         true},
        {"a key written twice", record(R"("familyName": "Second", "weight": "Thin")"), true},
        {"a bad value overwritten", record(R"("weight": 5, "weight": "Black")"), true},
        {"a good value overwritten by a bad one", record(R"("weight": "Black", "weight": 5)"),
         false},
        {"no file URL", R"({"familyName": "A", "styleName": "B", "postScriptName": "C"})", false},
        {"no PostScript name",
         R"({"fileURL": "file:///a.otf", "familyName": "A", "styleName": "B"})", false},
        {"a null family", R"({"fileURL": "file:///a.otf", "familyName": null})", false},
        {"an empty file URL", R"({"fileURL": "", "familyName": "A"})", false},
        {"a file URL that is no URL", R"({"fileURL": "file:///a b%zz", "familyName": "A"})", false},
        {"a number for the family", R"({"fileURL": "file:///a.otf", "familyName": 3})", false},
        {"a text for a boolean", record(R"("supportsCyrillic": "yes")"), false},
        {"a number for a boolean", record(R"("isItalic": 1)"), false},
        {"a number for the weight", record(R"("weight": 400)"), false},
        {"an unknown weight", record(R"("weight": "ExtraBold")"), false},
        {"a number for the category", record(R"("category": 2)"), false},
        {"an array for a text", record(R"("license": ["OFL"])"), false},
        {"a text for the languages", record(R"("supportedLanguages": "Latin")"), false},
        {"a number among the languages", record(R"("supportedLanguages": ["Latin", 7])"), false},
        {"a text for the date", record(R"("fileModificationDate": "2020-01-01")"), false},
        {"a boolean for the date", record(R"("fileModificationDate": false)"), false},
        {"an object for the axes", record(R"("variationAxes": {"tag": "wght"})"), false},
        {"an axis that is no object",
         record(R"("variationAxes": [{"tag": "a", "name": "b", )"
                R"("minValue": 0, "maxValue": 1, )"
                R"("defaultValue": 0}, 5])"),
         false},
        {"an axis without a name",
         record(R"("variationAxes": [{"tag": "wght", "minValue": 0, )"
                R"("maxValue": 1, "defaultValue": 0}])"),
         false},
        {"an axis with a text bound",
         record(R"("variationAxes": [{"tag": "wght", "name": "W", )"
                R"("minValue": "0", "maxValue": 1, )"
                R"("defaultValue": 0}])"),
         false},
        {"an axis with a null bound",
         record(R"("variationAxes": [{"tag": "wght", "name": "W", )"
                R"("minValue": 0, "maxValue": null, )"
                R"("defaultValue": 0}])"),
         false},
        {"a number as the record", "42", false},
        {"a text as the record", R"("font")", false},
        {"null as the record", "null", false},
        {"an array as the record", "[]", false},
        {"true as the record", "true", false},
        {"an unquoted word", record(R"("isItalic": tru)"), false},
        {"a control character in a text", record("\"designer\": \"a\tb\""), false},
        {"invalid UTF-8", record("\"designer\": \"\xc3\x28\""), false},
        {"an encoded surrogate", record("\"designer\": \"\xed\xa0\x80\""), false},
        {"a leading zero", record(R"("fileModificationDate": 01)"), false},
        {"a bad escape", record(R"("designer": "\x41")"), false},
        {"a trailing comma", "{" + kRequired + ",}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsGeneralReader({c.element});
        // The comparison above is also content when both readers are wrong in the same way. This
        // line fixes the outcome itself: a width class of 10 loads, while the text "3" in its
        // place does not.
        EXPECT_EQ(fontscache::decode("[" + c.element + "]").ok(), c.loads);
    }
}

// Adds bad records round by round, each batch before the earlier ones, and leaves the old ones in.
// The expected error therefore moves from element 1500 to 700 and then to 3, whichever slice
// finishes first.
TEST(FontsCacheReader, ReportsTheEarliestBadRecordLikeTheGeneralReader)
{
    // Many records spread the work over several threads; the bad ones sit in different slices.
    QList<QByteArray> elements;
    for (const Font& font : sampleFonts(2000)) {
        elements.append(QByteArray::fromStdString(toJson(font).dump()));
    }
    // A first round with good records only, so that later failures are known to come from the
    // elements replaced below.
    expectSameAsGeneralReader(elements);
    elements[1500] = record(R"("weight": "Heavy")");
    // This element is not even JSON, while 1500 is well formed with a weight that is refused. The
    // earlier position must win over the more basic kind of error.
    elements[1800] = R"({"fileURL": tru})";
    expectSameAsGeneralReader(elements);
    elements[700] = record(R"("designer": 5)");
    expectSameAsGeneralReader(elements);
    // A lone surrogate this near the front must hide the three later failures, among them one
    // found in a different slice.
    elements[3] = record(R"("designer": "\ud800")");
    expectSameAsGeneralReader(elements);
}

// Changes single records of a decoded list and checks that their neighbours keep their values,
// since equal texts may share storage after decoding.
TEST(FontsCacheReader, SharedTextsStayIndependentValues)
{
    const Result<QList<Font>> fonts = fontscache::decode(fontscache::encode(sampleFonts(30)));
    ASSERT_TRUE(fonts.ok());
    // Changes go to this copy only. The decoded list stays untouched behind it and supplies the
    // values to compare with.
    QList<Font> list = *fonts;
    const QString before = list[1].familyName;
    // The first two samples must carry the same family name. If they differed, changing one would
    // prove nothing about shared text.
    ASSERT_EQ(list[0].familyName, before);
    list[0].familyName.append(QStringLiteral(" changed"));
    list[0].supportedLanguages.append(QStringLiteral("Klingon"));
    EXPECT_EQ(list[1].familyName, before);
    EXPECT_EQ(list[1].supportedLanguages, (*fonts)[1].supportedLanguages);

    // Records of one licence share it; a record given another, or changing its axes, changes
    // only itself.
    ASSERT_TRUE(list[2].license && list[2].license == list[3].license);
    list[2].license = QStringLiteral("Another licence");
    EXPECT_EQ(list[3].license, (*fonts)[3].license);
    EXPECT_FALSE(list[2].license == list[3].license);
    // Looks for a font with at least one axis, because first() below must not be called on an
    // empty list.
    const auto variable = std::find_if(list.begin(), list.end(), [](const Font& font) {
        return font.variationAxes && !font.variationAxes->isEmpty();
    });
    ASSERT_NE(variable, list.end());
    Font copy = *variable;
    // The edit goes through a copy of the font, so it must separate the copy's axes from those
    // still held by the list and by the original result.
    copy.variationAxes.edit().first().minValue = -1;
    EXPECT_EQ(variable->variationAxes, (*fonts)[variable - list.begin()].variationAxes);
    EXPECT_FALSE(copy.variationAxes == variable->variationAxes);
}

// A fixture of its own name is needed because GoogleTest does not allow TEST and TEST_F to be
// mixed in one suite.
class FontsCacheFile : public PersistenceTest {};

// The fast parser may read a little past each record; the file is mapped, so the last records are
// read from a padded copy. Make the last record end right at a page boundary.
TEST_F(FontsCacheFile, ARecordEndingAtThePageBoundaryLoads)
{
    service().appFolderURL();
    const QList<Font> fonts = sampleFonts(3);
    QByteArray bytes = fontscache::encode(fonts);
    // The file's usual ending is a line break and a bracket. Both are cut and only the bracket is
    // put back, so the last record's brace is the second to last byte of the file.
    ASSERT_TRUE(bytes.endsWith("}\n]"));
    bytes.chop(2);
    bytes.append(']');
    const qsizetype page = 4096;
    // Fills the file up to two pages, 8192 bytes. If the trimmed text took 3000 bytes, 5192 spaces
    // would be added. A sample grown beyond two pages would make this negative, which the next
    // check catches.
    const qsizetype padding = page * 2 - bytes.size();
    ASSERT_GT(padding, 0);
    // The spaces go right behind the opening bracket, where JSON allows blanks, so the records
    // move towards the end without changing.
    bytes.insert(1, QByteArray(padding, ' '));
    ASSERT_EQ(bytes.size(), page * 2);
    ASSERT_TRUE(writeFile(dataFile("fonts_cache.json"), bytes));
    // The file was written by hand, so the version that a save would have recorded must be stored
    // as well. Otherwise the load would ignore the file and never reach the page boundary.
    Preferences::shared().setValue("Vantyr.fontsCacheParserVersion",
                                   PersistenceService::fontsCacheParserVersion);

    const std::optional<QList<Font>> loaded = service().loadFontsCache().result();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), fonts.size());
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        EXPECT_TRUE((*loaded)[i].hasSameFields(fonts[i])) << i;
    }
}
