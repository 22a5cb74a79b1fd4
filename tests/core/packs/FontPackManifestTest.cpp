/*
 * Checks how a pack's manifest.json is read and judged, by writing small zip archives and passing
 * them to readFontPackManifest. A result is either a decoded FontPackManifest or a FontPackError,
 * whose kind separates a file that is no pack, a damaged manifest and a format that is too new.
 * The tests go from decoding rules through optional fields, unsuitable files and odd paths to the
 * size limit and the wording of errors. Messages are compared word for word in English, so the
 * fixture sets the language before each test.
 */
#include "basics/FileURL.h"
#include "packs/FontPack.h"
#include "support/LogCapture.h"
#include "support/PackArchives.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Fixture that fixes the language and builds one-member packs, so that a test only has to supply
// the manifest text.
class FontPackManifestTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // The reset follows the preference, so that a language picked up earlier does not outlast
        // the change; the expected messages below hold for English only.
        LocalizationManager::shared().resetForTesting();
    }

    // A pack whose manifest.json holds `text`.
    QUrl packWith(const QByteArray& text, const QString& name = QStringLiteral("p.vantyr"))
    {
        // Calls that keep the default name write to the same path, so a pack has to be read before
        // the next one is built. The write is checked with EXPECT because a fatal ASSERT cannot be
        // used in a function that returns a value.
        const QString path = env().path(name);
        EXPECT_TRUE(ZipWriter().file(QStringLiteral("manifest.json"), text).write(path));
        return FileURL::fromPath(path);
    }
};

using Kind = FontPackError::Kind;

} // namespace

// Every rule of the strict decoding, and the format rule that follows it: a manifest that does
// not decode is damaged whatever its format says.
TEST_F(FontPackManifestTest, DecodesStrictlyAndRefusesNewerFormats)
{
    const QByteArray entry = R"({"slug":"inter","name":"Inter","files":["Inter.ttf"]})";
    struct Case {
        const char* what;
        QByteArray text;
        std::optional<Kind> error; // nothing: reads
    };
    // Some cases work in pairs. Format 2 with a full manifest is too new, while format 5 without
    // fonts is damaged, since decoding comes before the format check. Unknown keys are accepted,
    // so the 100000 nested arrays under "extra" are refused for their depth and not for their key;
    // they must yield an error and not exhaust the stack.
    const QList<Case> cases = {
        {"format 1", R"({"format":1,"name":"P","fonts":[)" + entry + "]}", std::nullopt},
        {"format 0", R"({"format":0,"name":"P","fonts":[]})", std::nullopt},
        {"negative format", R"({"format":-3,"name":"P","fonts":[]})", std::nullopt},
        {"format 2", R"({"format":2,"name":"P","fonts":[]})", Kind::formatTooNew},
        {"format 5 without fonts", R"({"format":5,"name":"P"})", Kind::manifestUnreadable},
        {"format as text", R"({"format":"1","name":"P","fonts":[]})", Kind::manifestUnreadable},
        {"format as fraction", R"({"format":1.5,"name":"P","fonts":[]})", Kind::manifestUnreadable},
        {"null name", R"({"format":1,"name":null,"fonts":[]})", Kind::manifestUnreadable},
        {"entry without files", R"({"format":1,"name":"P","fonts":[{"slug":"a","name":"A"}]})",
         Kind::manifestUnreadable},
        {"null slug", R"({"format":1,"name":"P","fonts":[{"slug":null,"name":"A","files":[]}]})",
         Kind::manifestUnreadable},
        {"variable as text",
         R"({"format":1,"name":"P","fonts":[{"slug":"a","name":"A","files":[],)"
         R"("faces":[{"postScriptName":"A-Regular","variable":"yes"}]}]})",
         Kind::manifestUnreadable},
        {"file name that is a number",
         R"({"format":1,"name":"P","fonts":[{"slug":"a","name":"A","files":[3]}]})",
         Kind::manifestUnreadable},
        {"shortName as number", R"({"format":1,"name":"P","shortName":7,"fonts":[]})",
         Kind::manifestUnreadable},
        {"not JSON", "format: 1", Kind::manifestUnreadable},
        {"an array", "[1,2]", Kind::manifestUnreadable},
        {"an unknown key nested without end",
         R"({"format":1,"name":"P","fonts":[],"extra":)" + QByteArray(100000, '[') +
             QByteArray(100000, ']') + "}",
         Kind::manifestUnreadable},
        {"unknown keys everywhere",
         R"({"format":1,"name":"P","extra":{"x":1},"fonts":[{"slug":"a","name":"A","files":[],)"
         R"("more":true,"faces":[{"postScriptName":"A-Regular","family":"A","z":[]}]}]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PackResult<FontPackManifest> result = readFontPackManifest(packWith(c.text));
        if (!c.error) {
            // The streamed message is evaluated only when the check fails, so error() is not asked
            // of a result that succeeded.
            EXPECT_TRUE(result.ok()) << qPrintable(result.error().message());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, *c.error);
    }
    const PackResult<FontPackManifest> tooNew =
        readFontPackManifest(packWith(R"({"format":2,"name":"P","fonts":[]})"));
    // The expected error is built with the refused format number, 2, which the message for the
    // user leaves out.
    EXPECT_EQ(tooNew.error(), FontPackError::formatTooNew(2));
    EXPECT_EQ(
        tooNew.error().message(),
        QStringLiteral("This pack was made by a newer version of Vantyr. Please update the app."));
    // An empty object is valid JSON but lacks the required keys, so it counts as damaged and not
    // as a missing manifest.
    EXPECT_EQ(readFontPackManifest(packWith("{}")).error().message(),
              QStringLiteral("The pack is damaged and can't be read."));
}

// What is kept, what stays absent (not empty) and what the source name becomes.
TEST_F(FontPackManifestTest, KeepsOptionalFieldsAbsentAndTrimsTheShortName)
{
    // In a raw literal the \n after "Grotesk Pack" stays a backslash and an n, which JSON decodes
    // to a line break; trimming must remove it along with the blanks. The literal's real line
    // breaks fall between JSON tokens and mean nothing.
    const QByteArray text = R"({"format":1,"name":" Grotesk ","packId":"grotesk",
        "author":"A","created":"2024-03-07","shortName":"  Grotesk Pack \n",
        "fonts":[{"slug":"one","name":"One","files":["One.ttf"],"faces":null},
                 {"slug":"two","name":"Two","files":[],"faces":[]},
                 {"slug":"three","name":"Three","files":[],
                  "faces":[{"postScriptName":"Three-Bold","variable":true}]}]})";
    const PackResult<FontPackManifest> result = readFontPackManifest(packWith(text));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().message());
    const FontPackManifest& m = result.value();
    EXPECT_EQ(m.name, QStringLiteral(" Grotesk "));
    EXPECT_EQ(m.packId, QStringLiteral("grotesk"));
    EXPECT_EQ(m.created, QStringLiteral("2024-03-07"));
    EXPECT_FALSE(m.note.has_value());
    ASSERT_EQ(m.fonts.size(), 3);
    // The three entries differ in "faces": null reads as absent, [] as present but empty, and a
    // list with one face as one element.
    EXPECT_FALSE(m.fonts[0].faces.has_value());
    ASSERT_TRUE(m.fonts[1].faces.has_value());
    EXPECT_TRUE(m.fonts[1].faces->isEmpty());
    ASSERT_EQ(m.fonts[2].faces->size(), 1);
    EXPECT_EQ(m.fonts[2].faces->first().variable, true);
    EXPECT_FALSE(m.fonts[2].faces->first().family.has_value());
    EXPECT_EQ(m.sourceName(), QStringLiteral("Grotesk Pack"));

    // A copy, because m refers to the result's constant value. A short name that is absent or only
    // blanks falls back to the full name, which keeps its outer blanks.
    FontPackManifest other = m;
    for (const std::optional<QString>& shortName :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("   "))}) {
        other.shortName = shortName;
        EXPECT_EQ(other.sourceName(), QStringLiteral(" Grotesk "));
    }
}

// Anything that is not a zip archive with a manifest is "not a pack", told the same way, and
// nothing hangs on a FIFO handed over as a pack.
TEST_F(FontPackManifestTest, FilesThatAreNotPacksSayNotAPack)
{
    const QString text = env().path(QStringLiteral("notes.vantyr"));
    ASSERT_TRUE(writeFile(text, "just some text\n"));
    const QString noManifest = env().path(QStringLiteral("fonts-only.vantyr"));
    ASSERT_TRUE(ZipWriter().file(QStringLiteral("fonts/a/A.ttf"), "x").write(noManifest));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would stall the test.
    const QString fifo = env().path(QStringLiteral("pipe.vantyr"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The last path is a real zip whose manifest.json has zero bytes: it is reported as missing,
    // unlike the "{}" manifest above, which is damaged.
    for (const QString& path :
         {text, noManifest, fifo, env().path(QStringLiteral("missing.vantyr")),
          FileURL::path(packWith(QByteArray(), QStringLiteral("empty.vantyr")))}) {
        SCOPED_TRACE(qPrintable(path));
        const PackResult<FontPackManifest> result = readFontPackManifest(FileURL::fromPath(path));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::manifestMissing);
        EXPECT_EQ(fontPackErrorMessage(result.error()),
                  QStringLiteral("This file isn't a Vantyr pack."));
    }
}

// The quotes, dollar sign, semicolon, backticks and ampersand must reach the reader as plain
// characters of the path; if a shell interpreted them, the pack would not be found under its name.
TEST_F(FontPackManifestTest, PathsWithShellCharactersReadLikeAnyOther)
{
    const QByteArray text = R"({"format":1,"name":"Odd","fonts":[]})";
    for (const QString& name : {QStringLiteral("my \"fonts\" $HOME; rm -rf x.vantyr"),
                                QStringLiteral("Шрифты `id` & co.vantyr")}) {
        const PackResult<FontPackManifest> result = readFontPackManifest(packWith(text, name));
        ASSERT_TRUE(result.ok()) << qPrintable(name);
        EXPECT_EQ(result.value().name, QStringLiteral("Odd"));
    }
}

// A manifest of exactly the limit is read; one byte more is refused as damaged, with the limit
// in the log, and nothing beyond the limit is ever held.
TEST_F(FontPackManifestTest, ManifestSizeLimit)
{
    const QByteArray body = R"({"format":1,"name":"Big","fonts":[]})";
    QByteArray exact = body;
    // JSON allows blanks after the closing brace, so the padding changes the size and nothing
    // else; the one extra blank below can fail only because of the limit.
    exact.append(QByteArray(fontPackManifestByteLimit - body.size(), ' '));
    ASSERT_EQ(exact.size(), fontPackManifestByteLimit);
    EXPECT_TRUE(readFontPackManifest(packWith(exact, QStringLiteral("exact.vantyr"))).ok());

    LogCapture log;
    const PackResult<FontPackManifest> over =
        readFontPackManifest(packWith(exact + ' ', QStringLiteral("over.vantyr")));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, Kind::manifestUnreadable);
    // Malformed JSON gives the same error kind, so the log line is what shows that size was the
    // cause. The number is 16 * 1024 * 1024 written out, and has to change together with
    // fontPackManifestByteLimit.
    EXPECT_EQ(log.count(QStringLiteral("vantyr.pack"),
                        QStringLiteral("manifest is larger than 16777216 bytes")),
              1);
}

// An unpack failure puts fixed words before its detail, whereas other() passes its text through
// unchanged.
TEST_F(FontPackManifestTest, ErrorMessages)
{
    EXPECT_EQ(FontPackError::unpackFailed(QStringLiteral("unzip 9")).message(),
              QStringLiteral("Couldn't unpack: unzip 9"));
    EXPECT_EQ(FontPackError::nothingToInstall().message(),
              QStringLiteral("Nothing selected to add."));
    EXPECT_EQ(fontPackErrorMessage(FontPackError::other(QStringLiteral("Disk full"))),
              QStringLiteral("Disk full"));
}
