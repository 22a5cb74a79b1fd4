/*
 * Drives the library rebuild over real font files copied into a test folder, and its table
 * functions over records made up in memory. A typical test starts with a rebuild that has no
 * earlier records, so the files it finds are parsed; the records that come out, keyed by file, go
 * into the next rebuild, and the names seen by CountingParser then show which files were read
 * again. A test that compares those names takes a fresh parser for each pass, since nothing
 * empties the list. The table tests touch no disk, so their paths need not exist.
 */
#include "library/LibraryRebuild.h"

#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "library/SourceList.h"
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <atomic>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The fonts must be installed here: a missing one makes copyInto return false, and the ASSERT
// around it ends the test. The final slash matters, as file names are appended directly.
const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

// Makes the parent folders first, because QFile::copy does not create them. It does not overwrite
// either, so a destination that already exists gives false. A failed mkpath needs no check of its
// own, since the copy then fails too.
bool copyInto(const QString& source, const QString& destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    return QFile::copy(source, destination);
}

// The real parser, recording which files it was asked to read.
struct CountingParser {
    // Names stand in the order of the calls, so a test that expects more than one name sorts the
    // list before it compares.
    QStringList parsedNames;
    // Guards the appends, so that the function may be called from several threads at once. The
    // tests read the list without it, once the rebuild has returned.
    QMutex mutex;

    // The returned function holds a pointer to this object, so the parser must outlive the rebuild
    // it is given to.
    LibraryRebuild::ParseFunction function()
    {
        return [this](const QList<QUrl>& urls, const std::function<bool()>& stop) {
            {
                // The inner scope frees the lock before the parsing starts; held any longer, it
                // would make parallel calls wait for each other.
                QMutexLocker lock(&mutex);
                for (const QUrl& url : urls) {
                    parsedNames.append(FileURL::lastPathComponent(url));
                }
            }
            return FontParser::parseAll(urls, stop);
        };
    }
};

// A record of the tables' tests: only the file and the names count there.
Font record(const char* path, const char* family, const char* postScript)
{
    Font font;
    font.fileURL = FileURL::fromPath(QString::fromUtf8(path));
    font.familyName = QString::fromUtf8(family);
    font.postScriptName = QString::fromUtf8(postScript);
    return font;
}

// Keeps the order of the list, so comparing two results without sorting them checks the order of
// the records as well.
QStringList postScriptNames(const QList<Font>& fonts)
{
    QStringList names;
    for (const Font& font : fonts) {
        names.append(font.postScriptName);
    }
    return names;
}

class LibraryRebuildTest : public IsolatedTest {
protected:
    // Runs a rebuild that nobody stops: its flag is false and stays so. Overrides and held records
    // are left at their defaults; tests that need them build their own Input.
    std::optional<LibraryRebuild::Output> rebuild(const QList<QUrl>& sources,
                                                  const LibraryRebuild::RecordsByFile& previous,
                                                  CountingParser& parser)
    {
        LibraryRebuild::Input input;
        input.sources = sources;
        input.previous = previous;
        return LibraryRebuild::run(input, parser.function(), FontParser::fileModificationDate,
                                   std::make_shared<std::atomic<bool>>(false));
    }
};

} // namespace

TEST_F(LibraryRebuildTest, ReusesUnchangedFilesAndParsesTouchedAndNewOnes)
{
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/A/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", root + "/A/Serif.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSansMono.ttf", root + "/B/Mono.ttf"));
    const QList<QUrl> sources = {FileURL::fromFolderPath(root)};

    CountingParser cold;
    const auto first = rebuild(sources, {}, cold);
    ASSERT_TRUE(first);
    cold.parsedNames.sort();
    EXPECT_EQ(cold.parsedNames, (QStringList{"Mono.ttf", "Sans.ttf", "Serif.ttf"}));
    EXPECT_EQ(first->filesFound, 3);
    EXPECT_EQ(first->fonts.size(), 3);
    // No earlier records were given, so a first rebuild reports a change although nobody touched
    // the files.
    EXPECT_TRUE(first->recordsChanged);

    // Nothing changed: nothing is parsed and the records are the same.
    CountingParser warm;
    const auto second = rebuild(sources, LibraryRebuild::recordsByFile(first->records), warm);
    ASSERT_TRUE(second);
    EXPECT_TRUE(warm.parsedNames.isEmpty());
    EXPECT_EQ(second->filesReused, 3);
    EXPECT_FALSE(second->recordsChanged);
    // Compared unsorted on purpose: reuse has to keep the fonts in their order, not just the same
    // set.
    EXPECT_EQ(postScriptNames(second->fonts), postScriptNames(first->fonts));

    // A touched file and a new one are read; a removed one is gone.
    ASSERT_TRUE(fileops::setModificationDate(root + "/A/Serif.ttf",
                                             QDateTime::currentDateTime().addSecs(-3600)));
    // One file comes as another goes, so the folder holds three files before and after. The change
    // has to show in the files themselves, not in their number.
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans-Bold.ttf", root + "/B/Bold.ttf"));
    ASSERT_TRUE(QFile::remove(root + "/B/Mono.ttf"));
    CountingParser third;
    const auto after = rebuild(sources, LibraryRebuild::recordsByFile(second->records), third);
    ASSERT_TRUE(after);
    third.parsedNames.sort();
    EXPECT_EQ(third.parsedNames, (QStringList{"Bold.ttf", "Serif.ttf"}));
    // Of the three files now there, Bold is new and Serif has another date, which leaves Sans as
    // the one reused.
    EXPECT_EQ(after->filesReused, 1);
    EXPECT_TRUE(after->recordsChanged);
    QStringList names = postScriptNames(after->fonts);
    names.sort();
    EXPECT_EQ(names, (QStringList{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif"}));
}

// A source that does not answer is not walked: the records of its files stay as they were, after
// the walked ones, for the cache and the next rebuild, and none of its fonts is in the library.
// Held by the folder, not by a name that starts the same.
TEST_F(LibraryRebuildTest, TheRecordsOfASourceThatDoesNotAnswerAreKeptAndItsFontsLeftOut)
{
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/A/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", root + "/NAS/Serif.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSansMono.ttf", root + "/NAS2/Mono.ttf"));
    const QUrl a = FileURL::fromFolderPath(root + "/A");
    const QUrl nas = FileURL::fromFolderPath(root + "/NAS");
    const QUrl nas2 = FileURL::fromFolderPath(root + "/NAS2");
    CountingParser cold;
    // The order of the sources sets the order of the records: Sans, Serif, Mono. The checks below
    // depend on it.
    const auto first = rebuild({a, nas, nas2}, {}, cold);
    ASSERT_TRUE(first);

    // Gives the records to be walked first and the held ones second. The path of Mono.ttf under
    // NAS2 begins with the same characters as the NAS folder, so a plain comparison of prefixes
    // would hold it too.
    const auto [walked, held] = LibraryRebuild::splitHeld(first->records, {nas});
    EXPECT_EQ(postScriptNames(walked), (QStringList{"DejaVuSans", "DejaVuSansMono"}));
    EXPECT_EQ(postScriptNames(held), QStringList{"DejaVuSerif"});
    // With no source held, all records land in the first part, in their old order.
    EXPECT_EQ(postScriptNames(LibraryRebuild::splitHeld(first->records, {}).first),
              postScriptNames(first->records));

    // The folder is gone meanwhile, as far as a walk could tell: the rebuild never looks.
    ASSERT_TRUE(QDir(root + "/NAS").removeRecursively());
    LibraryRebuild::Input input;
    // The silent source is left out here, and its records travel in held instead. As a walked
    // source its folder would yield no files now, and the record of Serif would be lost.
    input.sources = {a, nas2};
    input.previous = LibraryRebuild::recordsByFile(walked);
    input.held = held;
    CountingParser warm;
    const auto second =
        LibraryRebuild::run(input, warm.function(), FontParser::fileModificationDate,
                            std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(second);
    EXPECT_TRUE(warm.parsedNames.isEmpty());
    // The output has one record more than previous had, yet that is no change, because the extra
    // one came in through held.
    EXPECT_FALSE(second->recordsChanged);
    // Counts the walked files, Sans and Mono; the held Serif is not among them.
    EXPECT_EQ(second->filesFound, 2);
    EXPECT_EQ(postScriptNames(second->fonts), (QStringList{"DejaVuSans", "DejaVuSansMono"}));
    // Serif stood in the middle after the first rebuild and is last now, since held records follow
    // the walked ones.
    EXPECT_EQ(postScriptNames(second->records),
              (QStringList{"DejaVuSans", "DejaVuSansMono", "DejaVuSerif"}));
    // QHash::value gives 0 for a missing key as well, so this holds whether the folder has a zero
    // entry or none.
    EXPECT_EQ(LibraryRebuild::folderFamilyCounts(second->fonts, {a, nas, nas2})
                  .value(SourceList::folderPath(nas)),
              0);
}

// A warm start of a large library waits on every extra look at a file: the dates the folder
// walk read are the ones compared, and a file is not looked at again. A link to a font counts
// with its target's date, as the parser records it.
TEST_F(LibraryRebuildTest, AWarmRebuildComparesTheDatesTheWalkReadWithoutLookingAgain)
{
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/A/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", root + "/B/Serif.ttf"));
    // The link sits in the test folder and points at the installed font, so the walk meets a file
    // whose date belongs to its target.
    ASSERT_TRUE(QFile::link(dejaVu + "DejaVuSansMono.ttf", root + "/B/Mono.ttf"));
    const QList<QUrl> sources = {FileURL::fromFolderPath(root)};
    // Atomic so that the count stays right if the rebuild asks for dates from several threads.
    std::atomic<int> looks{0};
    // Passes each question on to the real function, so counting does not change the answer.
    const LibraryRebuild::ModificationDateFunction counted = [&looks](const QUrl& url) {
        ++looks;
        return FontParser::fileModificationDate(url);
    };
    const auto rebuildCounting = [&](const LibraryRebuild::RecordsByFile& previous,
                                     CountingParser& parser) {
        LibraryRebuild::Input input;
        input.sources = sources;
        input.previous = previous;
        return LibraryRebuild::run(input, parser.function(), counted,
                                   std::make_shared<std::atomic<bool>>(false));
    };

    CountingParser cold;
    const auto first = rebuildCounting({}, cold);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->filesFound, 3);
    for (const Font& font : first->records) {
        // For the link too, the recorded date must equal what the real function gives. If the two
        // differed, the next rebuild would take the file for a changed one.
        EXPECT_EQ(font.fileModificationDate, FontParser::fileModificationDate(font.fileURL));
    }

    CountingParser warm;
    // The first rebuild may have asked for dates; only those of the later passes are to be
    // counted.
    looks = 0;
    const auto second = rebuildCounting(LibraryRebuild::recordsByFile(first->records), warm);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filesReused, 3);
    EXPECT_TRUE(warm.parsedNames.isEmpty());
    EXPECT_EQ(looks.load(), 0);

    // A touched file is still seen as changed.
    ASSERT_TRUE(fileops::setModificationDate(root + "/A/Sans.ttf",
                                             QDateTime::currentDateTime().addSecs(-3600)));
    CountingParser touched;
    const auto third = rebuildCounting(LibraryRebuild::recordsByFile(second->records), touched);
    ASSERT_TRUE(third);
    EXPECT_EQ(touched.parsedNames, QStringList{QStringLiteral("Sans.ttf")});
    // The counter was not set back after the second pass, so zero here covers both passes, the one
    // with a changed file included.
    EXPECT_EQ(looks.load(), 0);
}

// A walk confirms the cached records only when a rebuild over it would reuse every one of them
// as it stands, in its place.
TEST_F(LibraryRebuildTest, AWalkConfirmsCachedRecordsOnlyWhenEveryFileIsAsTheyHaveIt)
{
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/A/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", root + "/B/Serif.ttf"));
    const QList<QUrl> sources = {FileURL::fromFolderPath(root)};
    CountingParser parser;
    const auto built = rebuild(sources, {}, parser);
    ASSERT_TRUE(built);
    const QList<Font> records = built->records;
    // Must stop the test on failure, because the cases below index records 0 and 1.
    ASSERT_EQ(records.size(), 2);
    // Reads the folder anew at each call, so a change made between two calls is seen. The stop
    // function always answers false, which is why the result is dereferenced without a check.
    const auto walk = [&] { return *LibraryRebuild::scanSources(sources, [] { return false; }); };
    EXPECT_TRUE(LibraryRebuild::walkConfirms(records, walk()));

    QList<Font> undated = records;
    undated[1].fileModificationDate.reset();
    QList<Font> reordered = {records[1], records[0]};
    LibraryRebuild::ScannedFiles undatedWalk = walk();
    undatedWalk.dates[0].reset();
    // Each case spoils one side only, either the records or the walk, and leaves the other as the
    // confirmed pair above had it. A case that fails therefore points at a single condition.
    const struct {
        const char* what;
        QList<Font> records;
        LibraryRebuild::ScannedFiles walked;
    } unconfirmed[] = {
        {"a record without a date", undated, walk()},
        {"records in another order", reordered, walk()},
        {"a record of a file the walk did not find", records + QList<Font>{records[0]}, walk()},
        {"a file the records lack", records.mid(0, 1), walk()},
        {"a file whose date the walk could not read", records, undatedWalk},
    };
    for (const auto& c : unconfirmed) {
        EXPECT_FALSE(LibraryRebuild::walkConfirms(c.records, c.walked)) << c.what;
    }

    // A file touched since, and one added since.
    ASSERT_TRUE(fileops::setModificationDate(root + "/B/Serif.ttf",
                                             QDateTime::currentDateTime().addSecs(-3600)));
    EXPECT_FALSE(LibraryRebuild::walkConfirms(records, walk()));
    // The parser is used a second time here, which does no harm as its names are not compared in
    // this test.
    const auto touched = rebuild(sources, LibraryRebuild::recordsByFile(records), parser);
    ASSERT_TRUE(touched);
    // The rebuild took over the new date of Serif, so its records match the walk again. The old
    // list in records would still fail.
    EXPECT_TRUE(LibraryRebuild::walkConfirms(touched->records, walk()));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSansMono.ttf", root + "/B/Mono.ttf"));
    // Both recorded files are as they were; the added Mono.ttf alone is enough to refuse.
    EXPECT_FALSE(LibraryRebuild::walkConfirms(touched->records, walk()));
}

// The kept file is the one called "Copy of Sans.ttf", so neither the file's name nor the
// alphabetical order of the folders decides, but the order in which the sources are given.
TEST_F(LibraryRebuildTest, SecondCopiesOfAPostScriptNameAreSetAsideInScanOrder)
{
    const QString first = env().path("First");
    const QString second = env().path("Second");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", first + "/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", second + "/Copy of Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", second + "/Serif.ttf"));
    CountingParser parser;
    // The second source is listed first, so its copy is the library's.
    const auto output = rebuild({FileURL::fromFolderPath(second), FileURL::fromFolderPath(first),
                                 FileURL::fromFolderPath(second + "/")},
                                {}, parser);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->filesFound, 3); // the source named twice is read once
    ASSERT_EQ(output->duplicates.size(), 1);
    EXPECT_EQ(FileURL::path(output->duplicates.first().fileURL), first + "/Sans.ttf");
    QStringList kept;
    for (const Font& font : output->fonts) {
        // Cuts off the folder and the slash after it, leaving a bare file name for files directly
        // in the second folder.
        kept.append(FileURL::path(font.fileURL).mid(second.size() + 1));
    }
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"Copy of Sans.ttf", "Serif.ttf"}));
}

// Debian's Inter gives the default instances of its roman and its italic variable file the same
// PostScript name, "Inter": they are two faces, not two copies of one.
TEST_F(LibraryRebuildTest, FilesThatShareOnlyTheirPostScriptNameAreNoCopies)
{
    // This test needs the variable Inter fonts installed here as well as the DejaVu ones used
    // elsewhere; without them the first copy fails and the test ends.
    const QString inter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/");
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(inter + "Inter-italic.var.ttf", root + "/A/Inter-italic.var.ttf"));
    ASSERT_TRUE(copyInto(inter + "Inter-roman.var.ttf", root + "/B/Inter-roman.var.ttf"));
    ASSERT_TRUE(copyInto(inter + "Inter-roman.var.ttf", root + "/C/Inter-roman.var.ttf"));
    CountingParser parser;
    const auto output = rebuild({FileURL::fromFolderPath(root)}, {}, parser);
    ASSERT_TRUE(output);

    // Whichever file the walk meets first, the library keeps the italic and one roman.
    QStringList kept;
    for (const Font& font : output->fonts) {
        EXPECT_EQ(font.postScriptName, "Inter");
        // The label comes from the parsed record and not from the file name, so it shows that the
        // parser told the two faces apart.
        kept.append(FileURL::lastPathComponent(font.fileURL) +
                    (font.isItalic ? " italic" : " upright"));
    }
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"Inter-italic.var.ttf italic", "Inter-roman.var.ttf upright"}));
    // The second copy of the roman file is a copy.
    ASSERT_EQ(output->duplicates.size(), 1);
    // Both roman files have the same name, so the check holds whichever of them was set aside.
    EXPECT_EQ(FileURL::lastPathComponent(output->duplicates.first().fileURL),
              "Inter-roman.var.ttf");
}

TEST_F(LibraryRebuildTest, UserCategoriesApplyToEveryCopy)
{
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/Sub/Sans.ttf"));
    LibraryRebuild::Input input;
    input.sources = {FileURL::fromFolderPath(root)};
    // The key is a family name. Both files hold the same font, so this one entry has to reach the
    // kept font and the duplicate alike.
    input.overrides.insert(QStringLiteral("DejaVu Sans"), FontCategory::script);
    CountingParser parser;
    const auto output =
        LibraryRebuild::run(input, parser.function(), FontParser::fileModificationDate, nullptr);
    ASSERT_TRUE(output);
    ASSERT_EQ(output->fonts.size(), 1);
    ASSERT_EQ(output->duplicates.size(), 1);
    EXPECT_EQ(output->fonts.first().category, FontCategory::script);
    EXPECT_EQ(output->duplicates.first().category, FontCategory::script);
    // The records kept for reuse are the parser's own.
    EXPECT_NE(output->records.first().category, FontCategory::script);
}

// The flag is set before the rebuild begins, and the result is an empty optional rather than a
// partial output. Callers can tell this from an empty library, which would still be a value.
TEST_F(LibraryRebuildTest, ACancelledRebuildGivesNothing)
{
    const QString root = env().path("Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/Sans.ttf"));
    CountingParser parser;
    LibraryRebuild::Input input;
    input.sources = {FileURL::fromFolderPath(root)};
    EXPECT_FALSE(LibraryRebuild::run(input, parser.function(), FontParser::fileModificationDate,
                                     std::make_shared<std::atomic<bool>>(true)));
}

TEST(LibraryIndexes, FolderCountsCollectionFacesAndLookups)
{
    const auto font = record;
    const QList<Font> fonts = {
        font("/Fonts/A/a.otf", "Alpha", "Alpha-Regular"),
        font("/Fonts/A/b.otf", "Alpha", "Alpha-Bold"),
        font("/Fonts/A/Deep/c.ttf", "Beta", "Beta-Regular"),
        font("/Fonts/Coll.TTC", "Gamma", "Gamma-One"),
        font("/Fonts/Coll.TTC", "Gamma", "Gamma-Two"),
        font("/Fonts/Coll.TTC", "Gamma", "Gamma-One"),
        font("/Fonts/Other.otc", "Delta", "Delta-One"),
        font("/Elsewhere/d.ttf", "Epsilon", "Epsilon"),
    };
    // Counts distinct families, each folder including those below it. /Fonts has Alpha, Beta,
    // Gamma and Delta, so 4; /Fonts/A has Alpha and Beta, so 2. Deep lies in both sources and
    // still counts Beta once, while /Elsewhere lies in neither and gets no entry.
    const QHash<QString, qint64> counts = LibraryRebuild::folderFamilyCounts(
        fonts, {FileURL::fromFolderPath("/Fonts"), FileURL::fromFolderPath("/Fonts/A/Deep/")});
    EXPECT_EQ(counts,
              (QHash<QString, qint64>{{"/Fonts", 4}, {"/Fonts/A", 2}, {"/Fonts/A/Deep", 1}}));

    const auto faces = LibraryRebuild::collectionFaces(fonts);
    // The two are Coll.TTC and Other.otc: capitals in the ending do not matter, and a collection
    // with a single face is listed too.
    ASSERT_EQ(faces.size(), 2);
    EXPECT_EQ(postScriptNames(faces.value(FileURL::fromPath("/Fonts/Coll.TTC"))),
              (QStringList{"Gamma-One", "Gamma-Two"}));

    const auto indexes = LibraryRebuild::buildIndexes(fonts);
    QList<Font> collection;
    // The index stores positions in the list it was built from, here 3, 4 and 5, so it is only of
    // use together with that same list. Unlike collectionFaces it keeps the repeated Gamma-One.
    for (const qsizetype position :
         indexes.facesByFile.value(FileURL::fromPath("/Fonts/Coll.TTC"))) {
        collection.append(fonts[position]);
    }
    EXPECT_EQ(postScriptNames(collection), (QStringList{"Gamma-One", "Gamma-Two", "Gamma-One"}));
}

TEST(LibraryArrangement, ARepeatedFaceAmongThousandsIsSetAsideWhereverItSits)
{
    const auto records = [](qsizetype count) {
        QList<Font> fonts;
        for (qsizetype i = 0; i < count; ++i) {
            Font font;
            font.fileURL = FileURL::fromPath(QStringLiteral("/Fonts/%1.otf").arg(i));
            // Four faces share a family: face 8500 is "Style 0" of "Family 2125", and face 3 is
            // "Style 3" of "Family 0".
            font.familyName = QStringLiteral("Family %1").arg(i / 4);
            font.styleName = QStringLiteral("Style %1").arg(i % 4);
            font.postScriptName = QStringLiteral("Face-%1").arg(i);
            fonts.append(font);
        }
        return fonts;
    };
    const QList<Font> distinct = records(9000);
    QList<Font> repeated = distinct;
    // The first face again near the end, and a name repeated by another face (no copy).
    repeated[8500].postScriptName = distinct[3].postScriptName;
    // With the PostScript name and the style of face 3, this face counts as its copy, although the
    // family names still differ.
    repeated[8500].styleName = distinct[3].styleName;
    repeated[8700].postScriptName = distinct[20].postScriptName;
    // Faces 8700 and 20 both have "Style 0", since both numbers divide by 4, so the italic flag is
    // what keeps this one from being a copy.
    repeated[8700].isItalic = true;

    const LibraryRebuild::Arranged none = LibraryRebuild::arrange(distinct, {});
    EXPECT_EQ(none.fonts.size(), distinct.size());
    EXPECT_TRUE(none.duplicates.isEmpty());

    const LibraryRebuild::Arranged one = LibraryRebuild::arrange(repeated, {});
    ASSERT_EQ(one.duplicates.size(), 1);
    EXPECT_EQ(one.duplicates.first().fileURL, repeated[8500].fileURL);
    ASSERT_EQ(one.fonts.size(), repeated.size() - 1);
    // Taking out position 8500 moves each later face up by one, so 8501 now stands at 8500 and
    // 8700 at 8699; the order is otherwise kept.
    EXPECT_EQ(one.fonts[8500].fileURL, repeated[8501].fileURL);
    EXPECT_EQ(one.fonts[8699].fileURL, repeated[8700].fileURL);
}

TEST(LibraryIndexes, FolderCountsHoldWhereverAFoldersFilesAndAFamilysFacesSit)
{
    // The path doubles as the PostScript name, which makes each face within a case unique.
    const auto font = [](const char* path, const char* family) {
        return record(path, family, path);
    };
    using Counts = QHash<QString, qint64>;
    // The cases mix up the order of the files, so a count that relied on a folder's files or a
    // family's faces standing together would fail. In the first, Alpha lies in both /F/A and /F/B:
    // each folder has 2 families, but /F has 3, not 4.
    const struct {
        const char* what;
        QList<Font> fonts;
        QStringList sources;
        Counts expected;
    } cases[] = {
        {"a folder's files apart",
         {font("/F/A/1.otf", "Alpha"), font("/F/B/2.otf", "Beta"), font("/F/A/3.otf", "Gamma"),
          font("/F/B/4.otf", "Alpha")},
         {"/F"},
         {{"/F", 3}, {"/F/A", 2}, {"/F/B", 2}}},
        {"a family's faces apart and in several folders",
         {font("/F/A/1.otf", "Alpha"), font("/F/A/2.otf", "Beta"), font("/F/A/3.otf", "Alpha"),
          font("/F/B/4.otf", "Alpha")},
         {"/F"},
         {{"/F", 2}, {"/F/A", 2}, {"/F/B", 1}}},
        {"files in the source itself between its folders",
         {font("/F/1.otf", "Alpha"), font("/F/A/2.otf", "Beta"), font("/F/3.otf", "Beta"),
          font("/F/A/B/4.otf", "Gamma"), font("/F/5.otf", "Delta")},
         {"/F"},
         {{"/F", 4}, {"/F/A", 2}, {"/F/A/B", 1}}},
        {"nested sources and files outside every source",
         {font("/F/A/B/1.otf", "Alpha"), font("/G/2.otf", "Beta"), font("/F/A/B/3.otf", "Beta"),
          font("/F/4.otf", "Gamma")},
         {"/F/A", "/F/A/B/"},
         {{"/F/A", 2}, {"/F/A/B", 2}}},
        {"the root as a source",
         {font("/X/1.otf", "Alpha"), font("/2.otf", "Beta"), font("/X/Y/3.otf", "Beta")},
         {"/"},
         {{"/X", 2}, {"/X/Y", 1}}},
    };
    for (const auto& c : cases) {
        QList<QUrl> sources;
        for (const QString& source : c.sources) {
            sources.append(FileURL::fromFolderPath(source));
        }
        // Compares the whole map, so a folder too many fails as well. With "/" as the source there
        // is no entry for the root itself.
        EXPECT_EQ(LibraryRebuild::folderFamilyCounts(c.fonts, sources), c.expected) << c.what;
    }
}

TEST_F(LibraryRebuildTest, SystemScanLeavesOutExcludedFoldersAndReadsLinkedFilesOnce)
{
    const QString system = env().path("system");
    const QString user = env().path("user");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", system + "/truetype/Sans.ttf"));
    // The folder has to exist before the link is made, as QFile::link does not create it.
    ASSERT_TRUE(QDir().mkpath(system + "/other"));
    ASSERT_TRUE(QFile::link(system + "/truetype/Sans.ttf", system + "/other/Sans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", user + "/Serif.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSansMono.ttf", user + "/Vantyr/ab/Mono.ttf"));

    CountingParser parser;
    const auto output = LibraryRebuild::scanSystemFonts({system, user, env().path("missing")},
                                                        {user + "/Vantyr"}, {}, parser.function(),
                                                        FontParser::fileModificationDate, nullptr);
    ASSERT_TRUE(output);
    QStringList names = postScriptNames(output->records);
    names.sort();
    // Sans is reachable by two paths and appears once; Mono lies below the excluded folder and
    // does not appear.
    EXPECT_EQ(names, (QStringList{"DejaVuSans", "DejaVuSerif"}));
    QStringList folders = output->folderDates.keys();
    folders.sort();
    // A folder that holds nothing but a link is listed like the others. The missing folder and the
    // excluded one, with its subfolder, have no entry, and the missing one does not make the scan
    // fail.
    EXPECT_EQ(folders, (QStringList{system, system + "/other", system + "/truetype", user}));
    // The same map, dates included, can be had without parsing a font.
    EXPECT_EQ(LibraryRebuild::systemFolderDates({system, user}, {user + "/Vantyr"}),
              output->folderDates);
}
