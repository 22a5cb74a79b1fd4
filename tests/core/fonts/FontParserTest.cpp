#include "fonts/FontParser.h"
#include "fonts/ScriptCoverage.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
// After fontconfig.h, on which it builds.
#include <fontconfig/fcfreetype.h>

using namespace vantyr;
using vantyr::testing::fixturePath;
using vantyr::testing::LogCapture;

namespace {

QUrl fixtureURL(const QString& name)
{
    return FileURL::fromPath(fixturePath(QStringLiteral("fonts/") + name));
}

std::unique_ptr<FontFace> fixture(const char* name)
{
    auto face =
        FontFace::open(fixturePath(QStringLiteral("fonts/") + QLatin1String(name)), 0, 12.0);
    EXPECT_TRUE(face) << name;
    return face;
}

const QString dejaVuSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString microHei = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

} // namespace

class FontParserTest : public vantyr::testing::IsolatedTest {};

TEST_F(FontParserTest, RecordsOfFixtureFaces)
{
    struct Case {
        const char* file;
        const char* family;
        const char* style;
        const char* postScript;
        FontWeight weight;
        bool italic;
    };
    const std::vector<Case> cases{
        // Typographic family and subfamily win over the legacy names.
        {"Names-Light.ttf", "Fixture Names", "Light", "FixtureNames-Light", FontWeight::light,
         false},
        // Weight class 7 is read as 700.
        {"Legacy-Regular.ttf", "Fixture Legacy", "Regular", "FixtureLegacy-Regular",
         FontWeight::bold, false},
        // No weight class: the weight comes from the traits. Leaning 12 degrees is italic.
        {"Slanted-Regular.ttf", "Fixture Slanted", "Regular", "FixtureSlanted-Regular",
         FontWeight::regular, true},
        // 1.2 degrees is a slant of 0.04: upright.
        {"NearlyUpright-Regular.ttf", "Fixture Upright", "Regular", "FixtureUpright-Regular",
         FontWeight::regular, false},
        {"FlaggedItalic-Italic.ttf", "Fixture Flagged", "Italic", "FixtureFlagged-Italic",
         FontWeight::regular, true},
        // Weight class 700, strokes of a hairline: corrected to thin.
        {"Hairline-Bold.ttf", "Fixture Hairline", "Bold", "FixtureHairline-Bold", FontWeight::thin,
         false},
        {"SpacedName-Regular.ttf", "Fixture Spaced", "Regular", "Spaced Name-Regular",
         FontWeight::regular, false},
        // Missing names get the defaults. FreeType skips empty name records, so an empty family
        // reads as a missing one.
        {"Nameless-Regular.ttf", "Unknown", "Regular", "FixtureNameless-Regular",
         FontWeight::regular, false},
        {"EmptyFamily-Regular.ttf", "Unknown", "Regular", "FixtureEmpty-Regular",
         FontWeight::regular, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QUrl url = fixtureURL(QLatin1String(c.file));
        const QList<Font> fonts = FontParser::parseFile(url);
        ASSERT_EQ(fonts.size(), 1);
        const Font& font = fonts.first();
        EXPECT_EQ(font.fileURL, url);
        EXPECT_EQ(font.familyName, c.family);
        EXPECT_EQ(font.styleName, c.style);
        EXPECT_EQ(font.postScriptName, c.postScript);
        EXPECT_EQ(font.weight, c.weight);
        EXPECT_EQ(font.isItalic, c.italic);
        EXPECT_EQ(font.fileModificationDate, FontParser::fileModificationDate(url));
        EXPECT_FALSE(font.variationAxes);
    }

    const Font names = FontParser::parseFile(fixtureURL(QStringLiteral("Names-Light.ttf"))).first();
    EXPECT_EQ(names.copyright, "Copyright 2024 Vantyr fixtures");
    EXPECT_EQ(names.designer, "A. Designer");
    EXPECT_EQ(names.manufacturer, "Vantyr fixtures");
    EXPECT_EQ(names.license, "Fixture licence");
    EXPECT_EQ(names.trademark, "Fixture trademark");
    const Font legacy =
        FontParser::parseFile(fixtureURL(QStringLiteral("Legacy-Regular.ttf"))).first();
    EXPECT_FALSE(legacy.designer);
    EXPECT_FALSE(legacy.license);
}

// A face whose file stores no PostScript name is read like any other, under the name fontconfig
// gives it (its full name, else its family, with "-" for the characters such a name may not
// hold); only a face with no name at all to make one from gives no record. Neither is logged.
TEST_F(FontParserTest, FacesThatStoreNoPostScriptName)
{
    struct Case {
        const char* file;
        const char* postScript; // nullptr: no record
        const char* family;
    };
    const Case cases[] = {
        // Old symbol fonts: only the Macintosh Roman and Microsoft Symbol character maps.
        {"Symbol-Regular.ttf", "Fixture-Symbol-Logo", "Fixture Symbol Logo"},
        // No full name: the family stands in.
        {"NoPostScript-Regular.ttf", "Fixture-NoPS", "Fixture NoPS"},
        {"Unnamed-Regular.ttf", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        const QList<Font> fonts = FontParser::parseFile(fixtureURL(QLatin1String(c.file)));
        EXPECT_TRUE(log.lines().isEmpty());
        if (c.postScript == nullptr) {
            EXPECT_TRUE(fonts.isEmpty());
            continue;
        }
        ASSERT_EQ(fonts.size(), 1);
        EXPECT_EQ(fonts.first().postScriptName, QLatin1String(c.postScript));
        EXPECT_EQ(fonts.first().familyName, QLatin1String(c.family));
        EXPECT_EQ(fonts.first().styleName, QStringLiteral("Regular"));
    }
    // The symbol font's characters are found where such fonts keep them.
    const auto symbol = fixture("Symbol-Regular.ttf");
    EXPECT_NE(symbol->glyphForCharacter(U'A'), 0u);
    EXPECT_EQ(symbol->postScriptName(), QStringLiteral("Fixture-Symbol-Logo"));
    // fontconfig names the face the same way.
    FcPattern* pattern = FcFreeTypeQuery(
        reinterpret_cast<const FcChar8*>(
            QFile::encodeName(fixturePath(QStringLiteral("fonts/Symbol-Regular.ttf"))).constData()),
        0, nullptr, nullptr);
    ASSERT_NE(pattern, nullptr);
    FcChar8* fontconfigName = nullptr;
    ASSERT_EQ(FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &fontconfigName), FcResultMatch);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(fontconfigName)),
              symbol->postScriptName());
    FcPatternDestroy(pattern);
}

// Names as the file gives them: blanks around them stay.
TEST_F(FontParserTest, NamesKeepTheBlanksTheFileGivesThem)
{
    const QList<Font> fonts = FontParser::parseFile(fixtureURL(QStringLiteral("Blanks-Bold.ttf")));
    ASSERT_EQ(fonts.size(), 1);
    EXPECT_EQ(fonts.first().familyName, QStringLiteral(" Fixture Blanks "));
    EXPECT_EQ(fonts.first().styleName, QStringLiteral("Bold "));
}

// A file that holds no font gives nothing, and says nothing.
TEST_F(FontParserTest, FilesWithoutAFontGiveNoRecordAndNoLogLine)
{
    const QStringList files{QStringLiteral("empty.ttf"), QStringLiteral("not-a-font.ttf"),
                            QStringLiteral("truncated.otf"), QStringLiteral("bad-offset.ttc"),
                            QStringLiteral("missing.ttf")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        LogCapture log;
        EXPECT_TRUE(FontParser::parseFile(fixtureURL(file)).isEmpty());
        EXPECT_TRUE(log.lines().isEmpty());
    }
    // A folder is no font either.
    EXPECT_TRUE(
        FontParser::parseFile(FileURL::fromPath(fixturePath(QStringLiteral("fonts")))).isEmpty());
}

TEST_F(FontParserTest, NamedPipeWithAFontNameIsTurnedAwayWithoutWaitingForAWriter)
{
    // Opening a pipe for reading waits for a writer: parsing one must not hang.
    const QString pipe = env().home() + QStringLiteral("/Pipe.ttf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(FontParser::parseFile(FileURL::fromPath(pipe)).isEmpty());
    EXPECT_EQ(FontFace::faceCount(pipe), 0);
}

TEST_F(FontParserTest, FileDateAgreesWithTheFolderWalksDate)
{
    // The library compares the date its folder walk reads (from QFileInfo) with the date the
    // parser stored: they must agree to the last bit, links and sub-millisecond times included.
    const QString file = env().home() + QStringLiteral("/A.ttf");
    ASSERT_TRUE(QFile::copy(dejaVuSans, file));
    const QString link = env().home() + QStringLiteral("/Link.ttf");
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()),
              0);
    const QString dangling = env().home() + QStringLiteral("/Dangling.ttf");
    ASSERT_EQ(::symlink("/nonexistent/B.ttf", QFile::encodeName(dangling).constData()), 0);
    const QString missing = env().home() + QStringLiteral("/Missing.ttf");
    for (const struct timespec& when :
         {timespec{1700000000, 999999999}, timespec{86400, 1}, timespec{-86400 * 400, 123456789}}) {
        const struct timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        for (const QString& path : {file, link, dangling, missing}) {
            const std::optional<Date> parsed =
                FontParser::fileModificationDate(FileURL::fromPath(path));
            EXPECT_EQ(parsed, FontParser::modificationDateOf(QFileInfo(path)))
                << qPrintable(path) << " at " << when.tv_sec;
            EXPECT_EQ(parsed.has_value(), path == file || path == link) << qPrintable(path);
            if (parsed) {
                const QList<Font> records = FontParser::parseFile(FileURL::fromPath(path));
                ASSERT_EQ(records.size(), 1);
                EXPECT_EQ(records.first().fileModificationDate, parsed) << qPrintable(path);
            }
        }
    }
}

TEST_F(FontParserTest, CollectionGivesEveryFaceInOrder)
{
    const QUrl url = fixtureURL(QStringLiteral("Three.ttc"));
    const QList<Font> fonts = FontParser::parseFile(url);
    ASSERT_EQ(fonts.size(), 3);
    EXPECT_EQ(fonts[0].postScriptName, "FixtureNames-Light");
    EXPECT_EQ(fonts[1].postScriptName, "FixtureLegacy-Regular");
    EXPECT_EQ(fonts[2].postScriptName, "FixtureSlanted-Regular");
    EXPECT_TRUE(fonts[2].isItalic);
    for (const Font& font : fonts) {
        EXPECT_EQ(font.fileURL, url);
    }
    EXPECT_NE(fonts[0].id(), fonts[1].id());

    // A face that cannot be read is left out; the others keep their order, and one line says so.
    LogCapture log;
    const QList<Font> partial = FontParser::parseFile(fixtureURL(QStringLiteral("OneBadFace.ttc")));
    ASSERT_EQ(partial.size(), 2);
    EXPECT_EQ(partial[0].postScriptName, "FixtureNames-Light");
    EXPECT_EQ(partial[1].postScriptName, "FixtureSlanted-Regular");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("vantyr.parser"),
                        QStringLiteral("1 of 3 faces of OneBadFace.ttc can't be read")),
              1);

    ASSERT_TRUE(QFileInfo::exists(microHei)) << "fonts-wqy-microhei is missing: run scripts/setup";
    const QList<Font> cjk = FontParser::parseFile(FileURL::fromPath(microHei));
    ASSERT_EQ(cjk.size(), 2);
    EXPECT_EQ(cjk[0].familyName, "WenQuanYi Micro Hei");
    EXPECT_EQ(cjk[1].familyName, "WenQuanYi Micro Hei Mono");
    EXPECT_EQ(cjk[0].supportedLanguages,
              (QStringList{"Latin", "Cyrillic", "Greek", "Japanese", "Chinese", "Korean"}));
}

TEST_F(FontParserTest, VariationAxesKeepOnlyAxesThatChangeTheDrawing)
{
    const auto variable = fixture("Variable-Regular.ttf");
    const auto axes = FontParser::readVariationAxes(*variable);
    ASSERT_TRUE(axes);
    // wdth has equal bounds, XTRA changes nothing.
    ASSERT_EQ(axes->size(), 1);
    EXPECT_EQ(axes->first(), (VariationAxis{"wght", "Weight", 100, 900, 400}));
    const QList<FontVariationAxisInfo> declared = variable->variationAxes();
    EXPECT_TRUE(FontParser::axisChangesOutlines(*variable, declared[0]));
    EXPECT_FALSE(FontParser::axisChangesOutlines(*variable, declared[2]));

    // Its only glyph is .notdef: nothing to probe, so no axes although .notdef varies.
    EXPECT_FALSE(FontParser::readVariationAxes(*fixture("Lonely-Regular.ttf")));
    EXPECT_FALSE(FontParser::readVariationAxes(*fixture("Geometry-Regular.ttf")));
    const QList<Font> fonts =
        FontParser::parseFile(fixtureURL(QStringLiteral("Variable-Regular.ttf")));
    ASSERT_EQ(fonts.size(), 1);
    EXPECT_EQ(fonts.first().variationAxes, axes);

    EXPECT_EQ(FontParser::axisTag(0x77676874), "wght");
    EXPECT_EQ(FontParser::axisTag(fontTag("XTRA")), "XTRA");
}

TEST_F(FontParserTest, WeightClassFromTheOs2Table)
{
    EXPECT_EQ(FontParser::os2WeightClass(*fixture("Hairline-Bold.ttf")), 700);
    EXPECT_EQ(FontParser::os2WeightClass(*fixture("Legacy-Regular.ttf")), 7);
    EXPECT_EQ(FontParser::os2WeightClass(*fixture("Slanted-Regular.ttf")), 0);
}

// Noto Sans as its full family comes: the normal width from Debian's files, the narrow faces
// (which Debian does not ship) made from them with the same names and widths as Noto's own.
TEST_F(FontParserTest, WidthClassFromTheOs2Table)
{
    struct Case {
        QString path;
        const char* style;
        quint8 widthClass;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"), "Regular", 5},
        {QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-Italic.ttf"), "Italic", 5},
        {fixturePath(QStringLiteral("fonts/NotoSansFixture-Condensed.ttf")), "Condensed", 3},
        {fixturePath(QStringLiteral("fonts/NotoSansFixture-SemiCondensed.ttf")), "SemiCondensed",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QList<Font> fonts = FontParser::parseFile(FileURL::fromPath(c.path));
        ASSERT_EQ(fonts.size(), 1);
        EXPECT_EQ(fonts.first().familyName, "Noto Sans");
        EXPECT_EQ(fonts.first().styleName, c.style);
        EXPECT_EQ(fonts.first().weight, FontWeight::regular);
        EXPECT_EQ(fonts.first().widthClass, c.widthClass);
        // What the parser reads is what the record keeps.
        const Result<Font> stored = fontFromJson(toJson(fonts.first()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->widthClass, c.widthClass);
    }
}

TEST_F(FontParserTest, ScriptCoverage)
{
    struct Case {
        const char* file;
        bool cyrillic;
        QStringList languages;
    };
    const std::vector<Case> cases{
        {"CyrillicCaps-Regular.ttf", true, {"Cyrillic"}},
        {"CyrillicSmall-Regular.ttf", true, {"Cyrillic"}},
        // А and Я without Б: listed, but not Cyrillic by the three-letter test.
        {"CyrillicNoBe-Regular.ttf", false, {"Cyrillic"}},
        // A without z: capitals-only Latin is not listed.
        {"LatinCaps-Regular.ttf", false, {}},
        {"Geometry-Regular.ttf", false, {"Latin"}},
    };
    for (const Case& c : cases) {
        const auto face = fixture(c.file);
        EXPECT_EQ(ScriptCoverage::supportsCyrillic(*face), c.cyrillic) << c.file;
        EXPECT_EQ(ScriptCoverage::supportedLanguages(*face), c.languages) << c.file;
    }
    EXPECT_TRUE(ScriptCoverage::coversAll(*fixture("Geometry-Regular.ttf"), u""));
    EXPECT_FALSE(ScriptCoverage::coversAll(*fixture("Geometry-Regular.ttf"), u"Iq"));

    const auto dejaVu = FontFace::open(dejaVuSans, 0, 12);
    ASSERT_TRUE(dejaVu);
    EXPECT_EQ(ScriptCoverage::supportedLanguages(*dejaVu),
              (QStringList{"Latin", "Cyrillic", "Greek", "Arabic", "Hebrew"}));
    EXPECT_TRUE(ScriptCoverage::supportsCyrillic(*dejaVu));
}

TEST_F(FontParserTest, ParseAllKeepsEachFilesFacesTogether)
{
    EXPECT_TRUE(FontParser::parseAll({}).isEmpty());

    QList<QUrl> urls;
    for (int i = 0; i < 20; ++i) {
        urls.append(fixtureURL(QStringLiteral("Three.ttc")));
        urls.append(fixtureURL(QStringLiteral("not-a-font.ttf")));
        urls.append(fixtureURL(QStringLiteral("Names-Light.ttf")));
    }
    LogCapture log;
    const QList<Font> fonts = FontParser::parseAll(urls);
    EXPECT_EQ(fonts.size(), 20 * 4);    // duplicates are parsed again, not removed
    EXPECT_TRUE(log.lines().isEmpty()); // a file that holds no font is skipped without a word
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        if (fonts[i].postScriptName == "FixtureLegacy-Regular") {
            ASSERT_GT(i, 0);
            ASSERT_LT(i + 1, fonts.size());
            EXPECT_EQ(fonts[i - 1].fileURL, fonts[i].fileURL);
            EXPECT_EQ(fonts[i + 1].postScriptName, "FixtureSlanted-Regular");
        }
    }
}

TEST_F(FontParserTest, ParseAllStopsStartingFilesWhenAsked)
{
    QList<QUrl> urls;
    for (int i = 0; i < 200; ++i) {
        urls.append(fixtureURL(QStringLiteral("Geometry-Regular.ttf")));
    }
    std::atomic<int> asked{0};
    const QList<Font> fonts = FontParser::parseAll(urls, [&] { return ++asked > 3; });
    // Three files are kept; the fourth that finished and every file still in flight are not.
    EXPECT_EQ(fonts.size(), 3);
    EXPECT_LE(asked.load(), 3 + FontParser::concurrencyLimit());
}

TEST_F(FontParserTest, ConcurrencyLimit)
{
    EXPECT_EQ(FontParser::concurrencyLimit(0), 2);
    EXPECT_EQ(FontParser::concurrencyLimit(1), 2);
    EXPECT_EQ(FontParser::concurrencyLimit(2), 4);
    EXPECT_EQ(FontParser::concurrencyLimit(8), 16);
    EXPECT_GE(FontParser::concurrencyLimit(), 2);
}
