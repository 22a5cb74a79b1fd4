/*
 * Puts fonts into a QMimeData and takes them out again, through the "public.json" item and through
 * plain file URLs. The first test sends records through write and then read, so both directions
 * must agree on one format. The second fills the data by hand, to give read input such as damaged
 * JSON, or JSON and files together.
 */
#include "fonts/FontTransfer.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

Font face(const QString& path, const QString& postScriptName)
{
    Font font;
    font.fileURL = FileURL::fromPath(path);
    font.familyName = QStringLiteral("Example Sans");
    font.styleName = QStringLiteral("Bold");
    font.postScriptName = postScriptName;
    font.weight = FontWeight::bold;
    font.category = FontCategory::serif;
    // The half second is exactly representable as a double, so the JSON value can be compared for
    // equality and a loss of the fraction would show.
    font.fileModificationDate = Date::fromSecondsSinceReferenceDate(712345678.5);
    font.variationAxes = QList<VariationAxis>{};
    return font;
}

} // namespace

TEST(FontTransfer, OneFontIsOneJsonObjectAndSeveralAreAnArray)
{
    const Font a = face(QStringLiteral("/Fonts/My Fonts/A.otf"), QStringLiteral("A-Bold"));
    const Font b = face(QStringLiteral("/Fonts/B.ttc"), QStringLiteral("B-Bold"));

    QMimeData one;
    fonttransfer::write(one, {a});
    ASSERT_TRUE(one.hasFormat(QStringLiteral("public.json")));
    const Json object = Json::parse(one.data(QStringLiteral("public.json")).toStdString());
    ASSERT_TRUE(object.is_object());
    // The space in "My Fonts" has to come out percent-encoded as %20.
    EXPECT_EQ(object["fileURL"], "file:///Fonts/My%20Fonts/A.otf");
    EXPECT_EQ(object["fileModificationDate"], 712345678.5);
    const QList<Font> readOne = fonttransfer::read(one);
    ASSERT_EQ(readOne.size(), 1);
    EXPECT_TRUE(readOne.first().hasSameFields(a));

    QMimeData several;
    fonttransfer::write(several, {a, b});
    EXPECT_TRUE(Json::parse(several.data(QStringLiteral("public.json")).toStdString()).is_array());
    const QList<Font> readSeveral = fonttransfer::read(several);
    ASSERT_EQ(readSeveral.size(), 2);
    EXPECT_TRUE(readSeveral[0].hasSameFields(a));
    EXPECT_TRUE(readSeveral[1].hasSameFields(b));

    // An empty list must leave the format absent altogether, not store an empty array.
    QMimeData none;
    fonttransfer::write(none, {});
    EXPECT_FALSE(none.hasFormat(QStringLiteral("public.json")));
    EXPECT_TRUE(fonttransfer::read(none).isEmpty());
}

TEST(FontTransfer, PlainFileURLsAreImportedRecords)
{
    struct Case {
        const char* name;
        QByteArray json; // empty: no JSON item
        QList<QUrl> urls;
        // An id is the file URL, "#" and the PostScript name. A font made from a bare file URL has
        // no PostScript name, so its id ends at the "#".
        QStringList expectedIds;
    };
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/Downloads/Example Sans-Bold.otf"));
    const QUrl remote(QStringLiteral("https://example.com/A.ttf"));
    // In the first case two URLs go in and one id comes out: the https URL yields no font.
    const Case cases[] = {
        {"files only", {}, {local, remote}, {"file:///Downloads/Example%20Sans-Bold.otf#"}},
        {"damaged JSON falls back to the files",
         "{\"fileURL\": 1}",
         {local},
         {"file:///Downloads/Example%20Sans-Bold.otf#"}},
        {"not JSON at all", "nonsense", {}, {}},
        {"JSON wins over files",
         R"({"fileURL":"file:///F/C.otf","familyName":"C","styleName":"R","postScriptName":"C-R"})",
         {local},
         {"file:///F/C.otf#C-R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (!c.json.isEmpty()) {
            data.setData(QStringLiteral("public.json"), c.json);
        }
        if (!c.urls.isEmpty()) {
            data.setUrls(c.urls);
        }
        QStringList ids;
        for (const Font& font : fonttransfer::read(data)) {
            ids.append(font.id());
        }
        EXPECT_EQ(ids, c.expectedIds);
    }
    QMimeData data;
    data.setUrls({local});
    const Font imported = fonttransfer::read(data).first();
    // The family name is the file name without its extension, and it is not split at the hyphen.
    EXPECT_EQ(imported.familyName, "Example Sans-Bold");
    EXPECT_EQ(imported.category, FontCategory::unknown);
}
