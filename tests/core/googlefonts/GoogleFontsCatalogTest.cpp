/*
 * Covers the catalogue from its JSON text to the choice of a preview file: strict decoding,
 * equality, the names files are stored under, the preview rules, and the fallback between two
 * catalogue files. The first tests work on small texts made from one sample family, the load test
 * on files in an isolated folder. The shipped tests read the real catalogue and check that its
 * data keeps the rules the code depends on, such as unique stored names and a style in each file
 * name.
 */
#include "googlefonts/GoogleFontsCatalog.h"

#include "fonts/CatalogCategoryTable.h"
#include "support/TestEnvironment.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::IsolatedTest;

namespace {

// One complete element with an extra key the decoder has to ignore. Tests edit it by text
// replacement, so its spacing and quoting matter. Replacing "Alpha Sans" changes the family name
// only, because the file names are written without the space.
const char* const kFamily = R"({
    "family": "Alpha Sans", "category": "Sans Serif", "subsets": ["latin", "cyrillic"],
    "hasCyrillic": true, "weights": ["regular", "700", "700i"], "popularity": 12,
    "license": "SIL Open Font License, 1.1", "isVariable": false, "variableFiles": [],
    "staticFiles": ["https://example.com/fonts/AlphaSans-Regular.ttf",
                    "https://example.com/fonts/AlphaSans-Bold.ttf"],
    "designer": "not a field of ours"
})";

// Takes one element or several joined by commas. The count of 99 fits no test's list, which shows
// that decoding does not compare the two.
QByteArray catalogText(const QByteArray& family)
{
    return "{\"version\": 3, \"count\": 99, \"families\": [" + family + "]}";
}

// Weights and the variable flag keep their defaults, so the preview rules have only the file names
// and their order to go by.
GoogleFont staticFamily(std::initializer_list<const char*> files)
{
    GoogleFont font;
    font.family = QStringLiteral("Family");
    for (const char* file : files) {
        font.staticFiles.append(
            QUrl(QStringLiteral("https://example.com/") + QString::fromUtf8(file)));
    }
    return font;
}

// Compares by stored name, which is percent-decoded: "Family%5Bwght%5D.ttf" reads as
// "Family[wght].ttf". A missing address becomes "none", so both outcomes fit one string
// comparison.
QString fileOf(const std::optional<QUrl>& url)
{
    return url ? googleStoreFileName(*url) : QStringLiteral("none");
}

} // namespace

TEST(GoogleFontsCatalog, DecodesAllTenFieldsAndIgnoresUnknownKeys)
{
    const auto catalog = GoogleFontsCatalog::fromJson(catalogText(kFamily));
    ASSERT_TRUE(catalog.ok()) << catalog.error().message.toStdString();
    EXPECT_EQ(catalog->version, 3);
    EXPECT_EQ(catalog->count, 99); // not checked against the list
    ASSERT_EQ(catalog->families.size(), 1);
    const GoogleFont& font = catalog->families[0];
    EXPECT_EQ(font.id(), "Alpha Sans");
    EXPECT_EQ(font.category, "Sans Serif");
    EXPECT_EQ(font.subsets, (QStringList{"latin", "cyrillic"}));
    EXPECT_TRUE(font.hasCyrillic);
    EXPECT_EQ(font.weights, (QStringList{"regular", "700", "700i"}));
    EXPECT_EQ(font.popularity, 12);
    EXPECT_EQ(font.license, "SIL Open Font License, 1.1");
    EXPECT_FALSE(font.isVariable);
    EXPECT_TRUE(font.variableFiles.isEmpty());
    EXPECT_EQ(font.staticFiles.size(), 2);

    // Encoding and decoding again gives the same catalogue.
    const auto again = GoogleFontsCatalog::fromJson(catalog->toJsonBytes());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *catalog);
}

TEST(GoogleFontsCatalog, AnyMissingOrMistypedKeyFailsTheWholeDocument)
{
    const QByteArray good = kFamily;
    // Breaks one spot of the good text at a time. The check that the spot exists matters because a
    // replacement that matches nothing would leave the document valid and the case would test
    // something else.
    const auto with = [&](const char* from, const char* to) {
        QByteArray text = good;
        EXPECT_TRUE(text.contains(from)) << from;
        return catalogText(text.replace(from, to));
    };
    // No value is converted or filled in: 12.5 is no integer, "12" and 1 are the wrong types, null
    // is neither a string nor an empty list, and an address that is malformed or empty fails like
    // a missing key.
    const QByteArray broken[] = {
        with("\"license\": \"SIL Open Font License, 1.1\",", ""),
        with("\"popularity\": 12", "\"popularity\": \"12\""),
        with("\"popularity\": 12", "\"popularity\": 12.5"),
        with("\"hasCyrillic\": true", "\"hasCyrillic\": 1"),
        with("\"subsets\": [\"latin\", \"cyrillic\"]", "\"subsets\": [\"latin\", null]"),
        with("\"variableFiles\": []", "\"variableFiles\": null"),
        with("https://example.com/fonts/AlphaSans-Bold.ttf", "https://exa mple.com/x.ttf"),
        with("https://example.com/fonts/AlphaSans-Bold.ttf", ""),
        "{\"version\": 1, \"families\": []}",
        "{\"version\": 1, \"count\": 0, \"families\": {}}",
        "not json",
        // A catalogue in the data folder is anyone's text: nested without end, it is refused.
        "{\"version\": 1, \"count\": 0, \"families\": [], \"notes\": " + QByteArray(100000, '[') +
            QByteArray(100000, ']') + "}",
    };
    for (const QByteArray& text : broken) {
        EXPECT_FALSE(GoogleFontsCatalog::fromJson(text).ok()) << text.toStdString();
    }
}

// The families are decoded as the document is read: wherever the array stands among the keys,
// whatever other keys hold, and a bad element is named by its place.
TEST(GoogleFontsCatalog, FamiliesDecodeWhereverTheyStandAndABadOneIsNamed)
{
    const QByteArray family = kFamily;
    // Only the "families" key at the top level counts. In the second text one array of that name
    // sits inside "notes" and a valid family sits inside "extra", and neither may add to the
    // single family expected.
    const struct {
        QByteArray text;
        qsizetype families;
    } good[] = {
        {"{\"families\": [" + family + ", " + family + "], \"version\": 3, \"count\": 2}", 2},
        {"{\"notes\": {\"families\": [1, 2]}, \"extra\": [[" + family +
             "]], \"version\": 3, \"count\": 1, \"families\": [" + family + "]}",
         1},
        {"{\"version\": 3, \"count\": 0, \"families\": []}", 0},
    };
    for (const auto& c : good) {
        const auto catalog = GoogleFontsCatalog::fromJson(c.text);
        ASSERT_TRUE(catalog.ok()) << c.text.toStdString();
        EXPECT_EQ(catalog->families.size(), c.families) << c.text.toStdString();
        for (const GoogleFont& font : catalog->families) {
            EXPECT_EQ(font.family, QStringLiteral("Alpha Sans"));
        }
    }

    // Two good elements come first, so the bad one has index 2, counted from zero. "{}" has the
    // right type but lacks the keys, which shows that an error inside an element is placed as
    // well.
    for (const QByteArray& element : {QByteArray("7"), QByteArray("[]"), QByteArray("{}")}) {
        const auto failed =
            GoogleFontsCatalog::fromJson(catalogText(family + ", " + family + ", " + element));
        ASSERT_FALSE(failed.ok()) << element.toStdString();
        EXPECT_TRUE(failed.error().message.contains(QLatin1String("families[2]")))
            << failed.error().message.toStdString();
    }
}

TEST(GoogleFontsCatalog, EqualityHashingAndIdentity)
{
    const auto decoded = GoogleFontsCatalog::fromJson(catalogText(kFamily));
    ASSERT_TRUE(decoded.ok());
    const GoogleFont a = decoded->families[0];
    GoogleFont b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // b is a copy, so this changes b alone and leaves a with both files.
    b.staticFiles.removeLast();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    // The id is the family name and stays the same, but equality looks at the files too. The set
    // therefore folds the repeated a and keeps b, which makes two.
    EXPECT_EQ(QSet<GoogleFont>({a, b, a}).size(), 2);
}

TEST(GoogleFontsCatalog, StoredFileNames)
{
    // The name is the last path segment, or the fragment where there is one, percent-decoded.
    // "%FF" cannot be decoded as UTF-8 and stays as written. A fragment that is present but
    // unusable is not replaced by the path: "x.ttf#..%2Fx.ttf" has no stored name although "x.ttf"
    // alone would have one.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://example.com/ofl/noto/Noto%20Sans-Regular.ttf", "Noto Sans-Regular.ttf"},
        {"https://example.com/a/Plain.ttf", "Plain.ttf"},
        {"https://example.com/a/Folder/", "Folder"},
        // An opaque address names its file in the fragment.
        {"https://example.com/s/KFOMCnqEu92F.ttf#Roboto-BoldItalic.ttf", "Roboto-BoldItalic.ttf"},
        {"https://example.com/s/x.ttf#My%20Font-Regular.ttf", "My Font-Regular.ttf"},
        {"https://example.com/a/bad%FFname.ttf", "bad%FFname.ttf"},
        // Names that would not stay one plain entry of the flat store folder cannot be stored.
        {"https://example.com/a/..%2F..%2Fevil.ttf", ""},
        {"https://example.com/a/%2F", ""},
        {"https://example.com/a/%2E%2E", ""},
        {"https://example.com/a/.", ""},
        {"https://example.com/a/nul%00.ttf", ""},
        {"https://example.com/", ""},
        {"https://example.com", ""},
        {"https://example.com/s/x.ttf#..%2Fx.ttf", ""},
        {"https://example.com/s/x.ttf#", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(googleStoreFileName(QUrl(QString::fromUtf8(c.url))), c.name) << c.url;
    }
}

TEST(GoogleFontsCatalog, PreviewFileRules)
{
    using W = FontWeight;
    // A filter without a matching file, like thin here, falls back to the default preview instead
    // of giving nothing.
    const GoogleFont regularItalicBold =
        staticFamily({"Family-Regular.ttf", "Family-Italic.ttf", "Family-Bold.ttf"});
    EXPECT_EQ(fileOf(regularItalicBold.defaultPreviewFile()), "Family-Regular.ttf");
    EXPECT_EQ(fileOf(regularItalicBold.previewFile({})), "Family-Regular.ttf");
    EXPECT_EQ(fileOf(regularItalicBold.previewFile({W::bold})), "Family-Bold.ttf");
    EXPECT_EQ(fileOf(regularItalicBold.previewFile({W::thin})), "Family-Regular.ttf");

    // SemiBold counts as bold and ExtraLight as light, and among files of one class the first
    // listed wins, so the bold filter gives SemiBold although a Bold file exists. Leaving out
    // BoldItalic makes three upright files of four.
    const GoogleFont semiboldFirst = staticFamily({"Family-ExtraLight.ttf", "Family-SemiBold.ttf",
                                                   "Family-Bold.ttf", "Family-BoldItalic.ttf"});
    EXPECT_EQ(fileOf(semiboldFirst.previewFile({W::bold})), "Family-SemiBold.ttf");
    EXPECT_EQ(fileOf(semiboldFirst.previewFile({W::light})), "Family-ExtraLight.ttf");
    EXPECT_EQ(semiboldFirst.uprightStaticFiles().size(), 3);
    EXPECT_EQ(semiboldFirst.uprightStaticFiles()[0].first, W::light);
    // No regular file: the first static file stands for the family.
    EXPECT_EQ(fileOf(semiboldFirst.defaultPreviewFile()), "Family-ExtraLight.ttf");

    // Italics never count as upright, yet the default preview still takes the first of them rather
    // than leave the family without one.
    const GoogleFont italicsOnly = staticFamily({"Family-Italic.ttf", "Family-BoldItalic.ttf"});
    EXPECT_TRUE(italicsOnly.uprightStaticFiles().isEmpty());
    EXPECT_EQ(fileOf(italicsOnly.defaultPreviewFile()), "Family-Italic.ttf");

    // While variable files are listed, the first of them answers every filter tried here, and the
    // static file is not used.
    GoogleFont variable = staticFamily({"Family-Regular.ttf"});
    variable.variableFiles = {QUrl("https://example.com/Family%5Bwght%5D.ttf"),
                              QUrl("https://example.com/Family-Italic%5Bwght%5D.ttf")};
    // Listed variable files stand for the family even when it is not marked variable.
    EXPECT_EQ(fileOf(variable.defaultPreviewFile()), "Family[wght].ttf");
    EXPECT_EQ(fileOf(variable.previewFile({W::black})), "Family[wght].ttf");
    variable.isVariable = true;
    EXPECT_EQ(fileOf(variable.previewFile({W::regular})), "Family[wght].ttf");
    // Marked variable but with no variable file, the family falls back to its static files. None
    // of them is black, so the regular one is given.
    variable.variableFiles.clear();
    EXPECT_EQ(fileOf(variable.previewFile({W::black})), "Family-Regular.ttf");

    EXPECT_EQ(fileOf(staticFamily({}).defaultPreviewFile()), "none");
}

// Supplies the isolated folders that load() needs, since the tests above decode text in memory and
// touch no file.
class GoogleFontsCatalogLoad : public IsolatedTest {};

TEST_F(GoogleFontsCatalogLoad, AFileInTheDataFolderWinsOnlyWhenItDecodes)
{
    const QString path = env().path("Vantyr/google_fonts_catalog.json");
    const QString fallback = env().path("fallback.json");
    // The two files differ in their family name, so the name that load() returns tells which file
    // was read.
    ASSERT_TRUE(vantyr::testing::writeFile(
        fallback, catalogText(QByteArray(kFamily).replace("Alpha Sans", "Fallback"))));

    const QUrl url = QUrl::fromLocalFile(path);
    EXPECT_EQ(GoogleFontsCatalog::load(url, fallback)->families[0].family, "Fallback"); // missing

    ASSERT_TRUE(vantyr::testing::writeFile(path, catalogText(kFamily)));
    EXPECT_EQ(GoogleFontsCatalog::load(url, fallback)->families[0].family, "Alpha Sans");

    // Dropping one required key makes the whole file undecodable, and load() then passes over it
    // as if it were missing.
    ASSERT_TRUE(vantyr::testing::writeFile(
        path, catalogText(QByteArray(kFamily).replace("\"popularity\": 12,", ""))));
    EXPECT_EQ(GoogleFontsCatalog::load(url, fallback)->families[0].family, "Fallback");

    // The first path still holds the damaged catalogue here, so neither place gives one and the
    // result is empty.
    EXPECT_FALSE(GoogleFontsCatalog::load(url, env().path("nothing.json")).has_value());

    // A FIFO or a device in its place is passed over without waiting on it (the quit waits
    // for this read), and left where it is.
    using vantyr::testing::SpecialFile;
    for (SpecialFile kind : {SpecialFile::fifo, SpecialFile::zeroDevice}) {
        SCOPED_TRACE(int(kind));
        // The first round removes the damaged catalogue, the second the FIFO that the first round
        // left.
        ASSERT_TRUE(QFile::remove(path));
        // Only the device may fail to be made. It is the last kind in the list, so skipping it
        // leaves no later round that would try to remove a file that is not there.
        if (!vantyr::testing::makeSpecialFile(path, kind)) {
            ASSERT_EQ(kind, SpecialFile::zeroDevice); // making a device is not permitted here
            continue;
        }
        EXPECT_EQ(GoogleFontsCatalog::load(url, fallback)->families[0].family, "Fallback");
        EXPECT_TRUE(vantyr::testing::isSpecialFile(path, kind));
    }
}

TEST(GoogleFontsCatalogShipped, DecodesWholeAndAgreesWithTheCategoryTable)
{
    // The first path does not exist and the second argument is left at its default, which leads
    // load() to the shipped catalogue.
    const auto catalog = GoogleFontsCatalog::load(QUrl::fromLocalFile("/nonexistent/catalog.json"));
    ASSERT_TRUE(catalog.has_value());
    // Decoding accepts a count that does not fit the list, so the agreement is checked here for
    // the shipped data.
    EXPECT_EQ(catalog->count, catalog->families.size());
    EXPECT_GT(catalog->families.size(), 1500);

    QSet<QString> storeNames;
    qsizetype files = 0;
    for (const GoogleFont& font : catalog->families) {
        const auto category = CatalogCategoryTable::catalogCategory(font.family);
        // Fatal, because the next line dereferences the category.
        ASSERT_TRUE(category.has_value()) << font.family.toStdString();
        EXPECT_EQ(*category, CatalogCategoryTable::categoryForCatalogName(font.category).value());
        // Each weight entry stands for one static file, so a style count taken from the weights is
        // also a file count.
        EXPECT_EQ(font.weights.size(), font.staticFiles.size()) << font.family.toStdString();
        EXPECT_TRUE(font.defaultPreviewFile().has_value());
        for (const QUrl& url : font.staticFiles) {
            // The set swallows a repeated name while the counter does not: two files stored under
            // one name would give one name but two files, and the sizes checked at the end would
            // differ.
            storeNames.insert(googleStoreFileName(url));
            ++files;
        }
    }
    // The store folder is flat: no two files of the catalogue may share a stored name.
    EXPECT_EQ(storeNames.size(), files);
}

// The shipped addresses are opaque: each names its file (and so its style) in its fragment, and a
// weight filter picks the file of that weight.
TEST(GoogleFontsCatalogShipped, EveryFileSaysItsStyleAndFiltersPickTheirWeight)
{
    const auto catalog = GoogleFontsCatalog::load(QUrl::fromLocalFile("/nonexistent/catalog.json"));
    ASSERT_TRUE(catalog.has_value());
    for (const GoogleFont& font : catalog->families) {
        // Counts the upright styles from the weight entries, while uprightStaticFiles() goes by
        // the file names, so the two sources check each other. "regular", "italic", "700" and
        // "700i" give two.
        const qsizetype upright =
            std::count_if(font.weights.cbegin(), font.weights.cend(),
                          [](const QString& w) { return !w.endsWith('i') && w != "italic"; });
        // "Noto Sans Old Italic" names a script; its upright files read as italic.
        if (!font.family.contains("Italic")) {
            EXPECT_EQ(font.uprightStaticFiles().size(), upright) << font.family.toStdString();
        }
        for (const QUrl& url : font.staticFiles) {
            const QString name = googleStoreFileName(url);
            // The family is copied first because remove() changes the string it is called on.
            // "Noto Sans" must lead to names that start with "NotoSans-".
            EXPECT_TRUE(name.startsWith(QString(font.family).remove(' ') + '-'))
                << url.toString().toStdString();
            // Italic has to be spelled with a capital wherever it occurs, so that a case-sensitive
            // search for it misses no file.
            EXPECT_EQ(name.contains("Italic"), name.toLower().contains("italic"));
        }
    }

    const auto roboto = std::find_if(catalog->families.cbegin(), catalog->families.cend(),
                                     [](const GoogleFont& f) { return f.family == "Roboto"; });
    // The iterator is dereferenced below, which is not allowed at the end of the list.
    ASSERT_NE(roboto, catalog->families.cend());
    using W = FontWeight;
    EXPECT_EQ(fileOf(roboto->defaultPreviewFile()), "Roboto-Regular.ttf");
    EXPECT_EQ(fileOf(roboto->previewFile({W::bold})), "Roboto-Bold.ttf");
    EXPECT_EQ(fileOf(roboto->previewFile({W::light})), "Roboto-Light.ttf");
    EXPECT_EQ(fileOf(roboto->previewFile({W::black})), "Roboto-Black.ttf");
    EXPECT_EQ(fileOf(roboto->previewFile({W::medium})), "Roboto-Medium.ttf");
    QStringList names;
    for (const QUrl& url : roboto->staticFiles) {
        names.append(googleStoreFileName(url));
        // With the fragment removed the address no longer gives the style, so the names collected
        // here can only come from the fragment.
        EXPECT_FALSE(url.adjusted(QUrl::RemoveFragment).toString().contains("Roboto-"));
    }
    EXPECT_TRUE(names.contains("Roboto-BoldItalic.ttf"));
    EXPECT_TRUE(names.contains("Roboto-ExtraLightItalic.ttf"));
    EXPECT_TRUE(names.contains("Roboto-Italic.ttf"));
}

TEST(GoogleFontsCatalogShipped, PopularityIsTheMonthlyDownloadFigure)
{
    const auto catalog = GoogleFontsCatalog::load(QUrl::fromLocalFile("/nonexistent/catalog.json"));
    ASSERT_TRUE(catalog.has_value());
    // value() gives 0 for a family that is not in the table, so if Roboto were missing its check
    // below would fail rather than pass unnoticed.
    QHash<QString, qint64> popularity;
    qsizetype withFigure = 0;
    for (const GoogleFont& font : catalog->families) {
        EXPECT_GE(font.popularity, 0);
        popularity.insert(font.family, font.popularity);
        withFigure += font.popularity > 0 ? 1 : 0;
    }
    // Widely used families come far ahead of rare ones; families without a package have 0.
    EXPECT_GT(popularity.value("Roboto"), 1000000);
    EXPECT_GT(popularity.value("Inter"), popularity.value("Abel"));
    // The two bounds work together: data with almost no figures fails the first, and data in which
    // no family has 0 fails the second.
    EXPECT_GT(withFigure, 400);
    EXPECT_LT(withFigure, catalog->families.size());
}
