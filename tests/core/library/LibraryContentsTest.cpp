#include "library/LibraryContents.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

Font face(const char* path, const char* postScriptName, const char* family, const char* style)
{
    Font font;
    font.fileURL = QUrl::fromLocalFile(QString::fromUtf8(path));
    font.postScriptName = QString::fromUtf8(postScriptName);
    font.familyName = QString::fromUtf8(family);
    font.styleName = QString::fromUtf8(style);
    font.category = FontCategory::sansSerif;
    return font;
}

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

QStringList names(const QList<Font>& fonts)
{
    QStringList out;
    for (const Font& font : fonts) {
        out.append(font.postScriptName);
    }
    return out;
}

// A library of a collection file with two faces, a second copy of one of them, and a system
// font that is a copy of a library face.
class LibraryContentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LibraryRebuild::Output output;
        output.fonts = {face("/src/Family.ttc", "Fam-Regular", "Fam", "regular"),
                        face("/src/Family.ttc", "Fam-Bold", "Fam", "Bold"),
                        face("/src/Other.ttf", "Other", "Other", "Regular")};
        output.duplicates = {face("/src/copy/Other.ttf", "Other", "Other", "Regular")};
        contents.setLibrary(output, LibraryRebuild::buildIndexes(output.fonts + output.duplicates),
                            {{"/src", 2}});
        contents.setSystemFonts({face("/sys/Fam.ttf", "Fam-Regular", "Fam", "regular"),
                                 face("/sys/Fam-Italic.ttf", "Fam-Italic", "Fam", "Italic"),
                                 face("/sys/Mono.ttf", "Mono", "Mono", "Regular")});
    }

    LibraryContents contents;
};

} // namespace

TEST_F(LibraryContentsTest, LookupsPreferTheLibrary)
{
    EXPECT_EQ(names(contents.facesForFile(file("/src/Family.ttc"))),
              QStringList({"Fam-Regular", "Fam-Bold"}));
    EXPECT_EQ(names(contents.facesForFile(file("/sys/Mono.ttf"))), QStringList{"Mono"});
    EXPECT_TRUE(contents.facesForFile(file("/nowhere.ttf")).isEmpty());
    EXPECT_EQ(names(contents.libraryFaces(file("/src/copy/Other.ttf"))), QStringList{"Other"});
    EXPECT_TRUE(contents.libraryFaces(file("/sys/Mono.ttf")).isEmpty());
    EXPECT_EQ(contents.fontsByURL().value(file("/src/Family.ttc")).postScriptName, "Fam-Regular");
    EXPECT_EQ(contents.collectionFaces().keys(), QList<QUrl>{file("/src/Family.ttc")});

    // Library order, then duplicates, then system fonts.
    EXPECT_EQ(names(contents.fontsOfFiles(
                  {file("/sys/Mono.ttf"), file("/src/copy/Other.ttf"), file("/src/Family.ttc")})),
              QStringList({"Fam-Regular", "Fam-Bold", "Other", "Mono"}));
    EXPECT_EQ(contents.familiesOfFiles({file("/src/Other.ttf"), file("/sys/Mono.ttf")}),
              (QSet<QString>{"Other", "Mono"}));
    EXPECT_EQ(contents.libraryFamilyCount(), 2);
    EXPECT_EQ(contents.systemFamilyCount(), 2);

    // A folder URL counts with or without its trailing "/".
    EXPECT_EQ(contents.folderFamilyCount(file("/src/")), 2);
    EXPECT_EQ(contents.folderFamilyCount(file("/src")), 2);
    EXPECT_EQ(contents.folderFamilyCount(file("/elsewhere/")), 0);
}

TEST_F(LibraryContentsTest, FamilyMembersTakeEachFaceOnceByStyle)
{
    // The library's Fam-Regular wins over the system's; styles sort without regard to case.
    const QList<Font> members = contents.familyMembers("Fam");
    EXPECT_EQ(names(members), QStringList({"Fam-Bold", "Fam-Italic", "Fam-Regular"}));
    EXPECT_EQ(members[2].fileURL, file("/src/Family.ttc"));
    EXPECT_TRUE(contents.familyMembers("fam").isEmpty()) << "family names match exactly";

    // A variable roman and italic that share their PostScript name are two faces.
    Font roman = face("/sys/Var-roman.ttf", "Var", "Var", "Regular");
    roman.variationAxes = QList<VariationAxis>{{"wght", "Weight", 100, 900, 400}};
    Font italic = face("/sys/Var-italic.ttf", "Var", "Var", "Italic");
    italic.variationAxes = roman.variationAxes;
    italic.isItalic = true;
    contents.setSystemFonts(contents.systemFonts() + QList<Font>{roman, italic});
    const QList<Font> variable = contents.familyMembers("Var");
    ASSERT_EQ(variable.size(), 2);
    EXPECT_EQ(variable[0].fileURL, file("/sys/Var-italic.ttf"));
    EXPECT_EQ(variable[1].fileURL, file("/sys/Var-roman.ttf"));
}

TEST_F(LibraryContentsTest, ACategoryReachesEveryListAndTable)
{
    // Tables made before the change follow it, as do those made after.
    ASSERT_EQ(contents.fontsByURL().value(file("/src/Family.ttc")).category,
              FontCategory::sansSerif);
    contents.setCategory("Fam", FontCategory::serif);
    for (const QList<Font>* list :
         {&contents.libraryFonts(), &contents.duplicates(), &contents.systemFonts()}) {
        for (const Font& font : *list) {
            EXPECT_EQ(font.category == FontCategory::serif, font.familyName == "Fam")
                << qPrintable(font.postScriptName);
        }
    }
    EXPECT_EQ(contents.fontsByURL().value(file("/src/Family.ttc")).category, FontCategory::serif);
    EXPECT_EQ(contents.collectionFaces().value(file("/src/Family.ttc")).last().category,
              FontCategory::serif);
    EXPECT_EQ(contents.facesForFile(file("/sys/Fam-Italic.ttf")).first().category,
              FontCategory::serif);
    EXPECT_EQ(contents.libraryFaces(file("/src/Other.ttf")).first().category,
              FontCategory::sansSerif);
}

TEST(LatestJob, StartingAJobStopsTheOneBefore)
{
    LatestJob job;
    const LatestJob::Ticket first = job.start();
    EXPECT_TRUE(job.isCurrent(first.generation));
    EXPECT_FALSE(first.cancelled->load());

    const LatestJob::Ticket second = job.start();
    EXPECT_TRUE(first.cancelled->load());
    EXPECT_FALSE(job.isCurrent(first.generation));
    EXPECT_TRUE(job.isCurrent(second.generation));

    // Once delivered there is nothing left to stop: a later stop leaves the flag alone.
    job.done();
    job.stop();
    EXPECT_FALSE(second.cancelled->load());
    EXPECT_FALSE(job.isCurrent(second.generation));

    const LatestJob::Ticket third = job.start();
    job.stop();
    EXPECT_TRUE(third.cancelled->load());
    EXPECT_FALSE(job.isCurrent(third.generation));
}

// The records the import read stand in for those of the same files, and the other files keep
// theirs; before the first rebuild (whose records come from the cache file) nothing is taken.
TEST(LibraryScans, RecordsReadElsewhereReplaceThoseOfTheirFiles)
{
    LibraryScans scans;
    scans.addParsedRecords({face("/in/New.ttf", "New", "New", "Regular")});
    EXPECT_TRUE(scans.parsedRecords.isEmpty());

    scans.parsedRecordsLoaded = true;
    scans.parsedRecords = {face("/src/Family.ttc", "Fam-Regular", "Fam", "regular"),
                           face("/src/Family.ttc", "Fam-Bold", "Fam", "Bold"),
                           face("/in/Replaced.ttf", "Old", "Old", "Regular")};
    const QList<Font> kept = scans.parsedRecords;
    scans.addParsedRecords({face("/in/Replaced.ttf", "Newer", "Newer", "Regular"),
                            face("/in/New.ttf", "New", "New", "Regular")});
    EXPECT_EQ(names(scans.parsedRecords), QStringList({"Fam-Regular", "Fam-Bold", "Newer", "New"}));
    EXPECT_EQ(names(kept), QStringList({"Fam-Regular", "Fam-Bold", "Old"}));
}
