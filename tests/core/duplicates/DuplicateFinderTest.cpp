/*
 * Checks the search for duplicate fonts from the ranking of two copies up to the plan of what goes
 * to the trash. The first tests build copies by hand and compare order, identity and folder
 * prefixes. The fixture's tests write files under an isolated home, describe them with font
 * records and pass both through findGroups, which returns groups whose first copy is the one to
 * keep. A group in which no other copy may go is dropped. The last test gives hand-made groups to
 * plan, which settles conflicts between groups that share files.
 */
#include "duplicates/DuplicateFinder.h"

#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::writeFile;

namespace {

// A copy as the search would deliver it, without any file behind it. A presentation copy also gets
// canTrash false, which matches what the search reports for such folders; a test that needs
// another fixed copy sets canTrash itself.
DuplicateCopy copy(const char* path, std::optional<double> modified = std::nullopt,
                   bool marked = false, bool managed = false, bool presentation = false)
{
    DuplicateCopy c;
    c.url = FileURL::fromPath(QString::fromUtf8(path));
    if (modified) {
        c.modified = Date::fromSecondsSinceReferenceDate(*modified);
    }
    c.isMarked = marked;
    c.isManagedCopy = managed;
    c.isPresentation = presentation;
    c.canTrash = !presentation;
    return c;
}

// Keeps the order of the copies, so comparing the result with a list checks the ranking as well as
// the members.
QStringList paths(const QList<DuplicateCopy>& copies)
{
    QStringList list;
    for (const DuplicateCopy& c : copies) {
        list.append(FileURL::path(c.url));
    }
    return list;
}

// Font files of the test under its home (the cover search never climbs above the home), made
// of arbitrary bytes: the search reads records and the file system, never the fonts themselves.
class DuplicateFinderTest : public vantyr::testing::IsolatedTest {
protected:
    QString file(const QString& relative, const QByteArray& bytes = "font bytes")
    {
        const QString path = env().home() + QStringLiteral("/Fonts/") + relative;
        // EXPECT, not ASSERT: ASSERT returns without a value on failure, which a function that
        // returns a path cannot do.
        EXPECT_TRUE(writeFile(path, bytes)) << qPrintable(path);
        return path;
    }

    // The names come from the arguments, not from the file at the path, so a test can claim any
    // face for arbitrary bytes. Without `modified` the record has no date and ranks as the oldest.
    static Font record(const QString& path, const QString& postScriptName,
                       const QString& family = QStringLiteral("Inter"),
                       const QString& style = QStringLiteral("Regular"),
                       std::optional<double> modified = std::nullopt, bool variable = false)
    {
        Font font;
        font.fileURL = FileURL::fromPath(path);
        font.postScriptName = postScriptName;
        font.familyName = family;
        font.styleName = style;
        if (modified) {
            font.fileModificationDate = Date::fromSecondsSinceReferenceDate(*modified);
        }
        // Two variable records get equal axes and so count as the same face, until a test changes
        // the axes of one of them.
        if (variable) {
            font.variationAxes = QList<VariationAxis>{
                {QStringLiteral("wght"), QStringLiteral("Weight"), 100, 900, 400}};
        }
        return font;
    }

    QList<DuplicateGroup> find(const QList<Font>& fonts, const QSet<QString>& marked = {},
                               const QList<QUrl>& managed = {}, const QList<QUrl>& skipped = {})
    {
        // New caches for each search: a test adds cover images between two searches, and what an
        // earlier one remembered about a folder must not hide them.
        DuplicateFinder::CoverCaches caches;
        return DuplicateFinder::findGroups(fonts, marked, managed, skipped, caches);
    }
};

} // namespace

TEST(DuplicateCopyTest, KeepOrderDecidesByMarksPlaceDateAndPath)
{
    struct Case {
        const char* what;
        DuplicateCopy better;
        DuplicateCopy worse;
    };
    // The rows give the weaker copy the later date or the smaller path wherever a stronger rule
    // should decide, so a comparison that looked at dates too early would fail. Marks come first,
    // then presentation, then the place outside managed folders, then the date, then the path. The
    // date -1e9 lies about 32 years before 2001 and still beats no date at all. Paths compare by
    // character code, which puts /A before /a.
    const Case cases[] = {
        {"later date first", copy("/b/F.otf", 200), copy("/a/F.otf", 100)},
        {"a copy without a date is the oldest", copy("/b/F.otf", -1e9), copy("/a/F.otf")},
        {"equal dates: smaller path", copy("/a/F.otf", 100), copy("/b/F.otf", 100)},
        {"no dates: upper case before lower case", copy("/A/x.otf"), copy("/a/x.otf")},
        {"marked inside a managed folder beats unmarked outside", copy("/z/F.otf", 1, true, true),
         copy("/a/F.otf", 900)},
        {"marked beats presentation", copy("/z/F.otf", 1, true),
         copy("/a/F.otf", 900, false, false, true)},
        {"presentation beats plain", copy("/z/F.otf", 1, false, false, true),
         copy("/a/F.otf", 900)},
        {"outside the managed folders first", copy("/z/F.otf", 1),
         copy("/a/F.otf", 900, false, true)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DuplicateCopy::keepOrder(c.better, c.worse)) << c.what;
        // Both directions are checked, and a copy against itself below: a sort needs a strict
        // order, in which two copies never each come before the other and none comes before
        // itself.
        EXPECT_FALSE(DuplicateCopy::keepOrder(c.worse, c.better)) << c.what;
    }
    const DuplicateCopy same = copy("/a/F.otf", 100);
    EXPECT_FALSE(DuplicateCopy::keepOrder(same, same));
}

TEST(DuplicateGroupTest, IdentityIgnoresCopyOrderAndRemovableCopiesSkipWhatMayNotGo)
{
    DuplicateGroup group;
    group.copies = {copy("/b/F.otf"), copy("/a/F.otf")};
    // The identity is the sorted paths joined by line breaks. It has to stay the same when a new
    // date or mark reorders the copies, because plan takes the groups to leave out by this text.
    EXPECT_EQ(group.id(), QStringLiteral("/a/F.otf\n/b/F.otf"));
    std::swap(group.copies[0], group.copies[1]);
    EXPECT_EQ(group.id(), QStringLiteral("/a/F.otf\n/b/F.otf"));

    DuplicateGroup guarded;
    guarded.copies = {copy("/k/F.otf"), copy("/p/F.otf", 1, false, false, true), copy("/c/F.ttc")};
    guarded.copies[2].canTrash = false;
    // Nothing is left to remove: /k is the copy to keep, /p is a presentation copy and /c was just
    // barred from the trash. Only the plain /x added next may go.
    EXPECT_TRUE(guarded.removableCopies(guarded.copies[0].url).isEmpty());
    guarded.copies.append(copy("/x/F.otf"));
    EXPECT_EQ(paths(guarded.removableCopies(guarded.copies[0].url)), QStringList{"/x/F.otf"});
}

TEST(DuplicateFinderPrefixTest, PrefixesMatchWholeFolders)
{
    const QStringList prefixes =
        DuplicateFinder::folderPrefixes({FileURL::fromFolderPath(QStringLiteral("/Fonts/Packs"))});
    // The slash at the end is what keeps /Fonts/Packs2 from matching.
    EXPECT_EQ(prefixes, QStringList{"/Fonts/Packs/"});
    EXPECT_TRUE(urlIsUnderAnyPrefix(FileURL::fromPath("/Fonts/Packs/x.otf"), prefixes));
    // The path is cleaned of its .. before the comparison. An empty list of prefixes matches
    // nothing, while an empty prefix matches a path anywhere.
    EXPECT_TRUE(urlIsUnderAnyPrefix(FileURL::fromPath("/Fonts/Packs/../Packs/x.otf"), prefixes));
    EXPECT_FALSE(urlIsUnderAnyPrefix(FileURL::fromPath("/Fonts/Packs2/x.otf"), prefixes));
    EXPECT_FALSE(urlIsUnderAnyPrefix(FileURL::fromPath("/Fonts/Packs/x.otf"), {}));
    EXPECT_TRUE(urlIsUnderAnyPrefix(FileURL::fromPath("/anything.otf"), {QString()}));
}

TEST_F(DuplicateFinderTest, SameFileInThreeFoldersIsOneGroupRankedByMarkDateAndPath)
{
    // The three contents differ in bytes and length: copies are the same face by their records,
    // not by equal contents. The lengths 4, 8 and 2 also show below that fileSize belongs to the
    // right copy, since the records carry no size.
    const QString a = file("A/Inter-Regular.otf", "aaaa");
    const QString b = file("B/Inter-Regular.otf", "bbbbbbbb");
    const QString c = file("C/Inter-Regular.otf", "cc");
    const QString other = file("A/Other-Bold.otf");
    const QList<Font> fonts = {record(a, "Inter-Regular", "Inter", "Regular", 100),
                               record(other, "Other-Bold", "Other", "Bold", 100),
                               record(b, "Inter-Regular", "Inter", "Regular", 300),
                               record(c, "Inter-Regular", "Inter", "Regular", 200)};

    QList<DuplicateGroup> groups = find(fonts);
    ASSERT_EQ(groups.size(), 1);
    const DuplicateGroup& group = groups.first();
    EXPECT_EQ(group.postScriptName, QStringLiteral("Inter-Regular"));
    EXPECT_EQ(group.displayName, QStringLiteral("Inter Regular"));
    EXPECT_EQ(group.styleCount, 1);
    EXPECT_FALSE(group.isVariable);
    // Dates 300, 200 and 100 give B, C, A; the records were passed in another order.
    EXPECT_EQ(paths(group.copies), (QStringList{b, c, a}));
    EXPECT_EQ(group.copies[0].fileSize, 8);
    EXPECT_EQ(group.copies[2].fileSize, 4);

    // A mark outranks the date; the program's own folder ranks last.
    groups = find(fonts, {a}, {FileURL::fromFolderPath(env().home() + "/Fonts/B")});
    ASSERT_EQ(groups.size(), 1);
    // A has the oldest date, 100, but is marked. B has the newest, 300, but lies in the managed
    // folder, so C with 200 passes it.
    EXPECT_EQ(paths(groups.first().copies), (QStringList{a, c, b}));
    EXPECT_TRUE(groups.first().copies[0].isMarked);
    EXPECT_TRUE(groups.first().copies[2].isManagedCopy);

    // Skipping a folder takes its copy out of the search.
    groups = find(fonts, {}, {},
                  {FileURL::fromFolderPath(env().home() + "/Fonts/B"),
                   FileURL::fromFolderPath(env().home() + "/Fonts/C")});
    // Only A is left, and one copy makes no group.
    EXPECT_TRUE(groups.isEmpty());
}

TEST_F(DuplicateFinderTest, RecordsThatAreNotDistinctExistingFilesOfOneKindAreNoCopies)
{
    const QString real = file("A/Inter-Regular.otf");
    const QString linkFolder = env().home() + QStringLiteral("/Fonts/Link");
    ASSERT_TRUE(QFile::link(env().home() + QStringLiteral("/Fonts/A"), linkFolder));
    // Both links lead to the file in A, one through a linked folder and one directly. Counted as
    // copies, they would let the only real file be trashed in favour of a link to it.
    const QString throughLink = linkFolder + QStringLiteral("/Inter-Regular.otf");
    const QString fileLink = env().home() + QStringLiteral("/Fonts/Inter-link.otf");
    ASSERT_TRUE(QFile::link(real, fileLink));
    const QString variable = file("V/Inter-Regular.otf");
    const QString gone = env().home() + QStringLiteral("/Fonts/Gone/Inter-Regular.otf");
    const QString noName1 = file("N1/Untitled.ttf");
    const QString noName2 = file("N2/Untitled.ttf");

    const QList<Font> fonts = {
        record(real, "Inter-Regular"),
        record(throughLink, "Inter-Regular"),
        record(fileLink, "Inter-Regular"),
        record(variable, "Inter-Regular", "Inter", "Regular", std::nullopt, true),
        record(gone, "Inter-Regular"),
        // Records without a PostScript name (a file not read yet) say nothing about the face.
        record(noName1, QString(), "Untitled", "Regular"),
        record(noName2, QString(), "Untitled", "Regular"),
    };
    // The first three records are one file, the variable font is another kind of face, the next
    // file does not exist, and the last two have no PostScript name to be matched by.
    EXPECT_TRUE(find(fonts).isEmpty());

    // With a second real file the first path of the linked file stands for it.
    const QString second = file("B/Inter-Regular.otf");
    QList<Font> more = fonts;
    more.append(record(second, "Inter-Regular", "Inter", "Regular", 500));
    const QList<DuplicateGroup> groups = find(more);
    ASSERT_EQ(groups.size(), 1);
    // The new file has a date, 500, and the linked one has none, so the new one leads. The linked
    // file appears once, under the path of its first record.
    EXPECT_EQ(paths(groups.first().copies), (QStringList{second, real}));
}

// Debian's Inter names the default instances of its roman and its italic variable file alike
// ("Inter"). Only the roman's second copy is a copy; the italic is another face.
TEST_F(DuplicateFinderTest, FacesThatShareOnlyTheirPostScriptNameAreNoCopies)
{
    // Needs the variable Inter fonts installed at this place; the test fails without them. The
    // records come from the real parser here, so the names and axes are those the fonts carry.
    const QString inter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/");
    QList<Font> fonts;
    QStringList romans;
    for (const QString& name :
         {QStringLiteral("A/Inter-italic.var.ttf"), QStringLiteral("A/Inter-roman.var.ttf"),
          QStringLiteral("B/Inter-roman.var.ttf")}) {
        // mid(2) cuts off "A/" or "B/", so both romans are written from the same installed file.
        QFile source(inter + name.mid(2));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString path = file(name, source.readAll());
        const QList<Font> faces = FontParser::parseFile(FileURL::fromPath(path));
        ASSERT_EQ(faces.size(), 1) << qPrintable(path);
        ASSERT_EQ(faces.first().postScriptName, QStringLiteral("Inter"));
        fonts.append(faces);
        if (name.contains(QStringLiteral("roman"))) {
            romans.append(path);
        }
    }
    const QList<DuplicateGroup> groups = find(fonts);
    ASSERT_EQ(groups.size(), 1);
    // Which of the two romans ranks first is not the question here, so the found paths are sorted.
    // The expected list already is, as A was written before B.
    QStringList found = paths(groups.first().copies);
    found.sort();
    EXPECT_EQ(found, romans);
    EXPECT_EQ(groups.first().postScriptName, QStringLiteral("Inter"));
    EXPECT_TRUE(groups.first().isVariable);
    EXPECT_EQ(groups.first().displayName, QStringLiteral("Inter Regular"));

    // Records that differ in nothing but their style are no copies either.
    const QString first = file("S/One.otf");
    const QString second = file("S/Two.otf");
    // This one differs in the style's name and in the italic flag; the next pair differs in the
    // style's name alone.
    Font oblique = record(second, "Same", "Same", "Oblique");
    oblique.isItalic = true;
    EXPECT_TRUE(find({record(first, "Same", "Same", "Regular"), oblique}).isEmpty());
    EXPECT_TRUE(
        find({record(first, "Same", "Same", "Regular"), record(second, "Same", "Same", "Book")})
            .isEmpty());
    Font narrow = record(second, "Same", "Same", "Regular", std::nullopt, true);
    // The minimum goes from 100 to 300, a different range of weights. The last search uses the
    // same two files with equal axes and finds a group, so the axis alone kept this pair apart.
    narrow.variationAxes.edit().first().minValue = 300;
    EXPECT_TRUE(
        find({record(first, "Same", "Same", "Regular", std::nullopt, true), narrow}).isEmpty());
    EXPECT_EQ(find({record(first, "Same", "Same", "Regular", std::nullopt, true),
                    record(second, "Same", "Same", "Regular", std::nullopt, true)})
                  .size(),
              1);
}

TEST_F(DuplicateFinderTest, CollectionsPresentationAndSystemCopiesStay)
{
    // A family duplicated as two collections: one group titled by the family, dropped because
    // neither collection may go.
    const QString ttc1 = file("One/Family.ttc");
    // The upper-case ending must count as a collection too. Otherwise this file could be trashed
    // and the search would return a group.
    const QString ttc2 = file("Two/Family.TTC");
    QList<Font> collections;
    for (const char* style : {"Bold", "Italic", "Regular", "Light"}) {
        for (const QString& path : {ttc1, ttc2}) {
            // Every face of the family is recorded in both collections, which is how a parsed
            // collection yields several records with one path.
            collections.append(record(path, QStringLiteral("Family-") + style,
                                      QStringLiteral("Family"), QString::fromUtf8(style)));
        }
    }
    EXPECT_TRUE(find(collections).isEmpty());
    // The same faces as single files in two folders: one group per face, titled with the style.
    QList<Font> singles;
    for (const char* style : {"Bold", "Italic", "Regular", "Light"}) {
        for (const char* folder : {"S1", "S2"}) {
            const QString name = QStringLiteral("Family-") + style;
            singles.append(record(file(QString::fromUtf8(folder) + "/" + name + ".otf"), name,
                                  QStringLiteral("Family"), QString::fromUtf8(style)));
        }
    }
    QStringList titles;
    for (const DuplicateGroup& group : find(singles)) {
        titles.append(group.displayName);
        EXPECT_EQ(group.styleCount, 1);
    }
    // The groups come sorted by title: Light stands before Regular, though the records were made
    // the other way round.
    EXPECT_EQ(titles,
              (QStringList{"Family Bold", "Family Italic", "Family Light", "Family Regular"}));
    // A collection beside a single file of one of its faces: the single file may go.
    QList<Font> mixed = {record(ttc1, "Family-Bold", "Family", "Bold", 900),
                         record(file("S3/Family-Bold.otf"), "Family-Bold", "Family", "Bold", 1)};
    QList<DuplicateGroup> groups = find(mixed);
    ASSERT_EQ(groups.size(), 1);
    // The collection leads with its date of 900 against 1. It may not go even so, because trashing
    // it would take its other faces along; the single file is enough to keep the group.
    EXPECT_FALSE(groups.first().copies.first().canTrash);
    EXPECT_TRUE(groups.first().copies.last().canTrash);

    // A folder that presents the family with its named cover keeps its copy, even when older.
    const QString shown = file("Shown/Inter-Regular.otf");
    writeFile(env().home() + QStringLiteral("/Fonts/Shown/Inter cover-01.png"), "png");
    const QString plain = file("Plain/Inter-Regular.otf");
    groups = find({record(plain, "Inter-Regular", "Inter", "Regular", 900),
                   record(shown, "Inter-Regular", "Inter", "Regular", 1)});
    ASSERT_EQ(groups.size(), 1);
    // The plain copy is far newer, 900 against 1, so only the cover beside the other file can have
    // put that one first.
    EXPECT_EQ(paths(groups.first().copies), (QStringList{shown, plain}));
    EXPECT_TRUE(groups.first().copies.first().isPresentation);
    EXPECT_FALSE(groups.first().copies.first().canTrash);
    // ... unless the other copy is marked; then nothing may go and there is no group.
    EXPECT_TRUE(find({record(plain, "Inter-Regular", "Inter", "Regular", 900),
                      record(shown, "Inter-Regular", "Inter", "Regular", 1)},
                     {plain})
                    .isEmpty());
    // Numbered images two folders up make a presentation folder as well.
    writeFile(env().home() + QStringLiteral("/Fonts/Show2/02.jpg"), "jpg");
    // The font lies in Show2/Fonts/OTF and the image in Show2, so the search has to climb two
    // folders to find it.
    const QString deep = file("Show2/Fonts/OTF/Inter-Regular.otf");
    groups = find({record(plain, "Inter-Regular", "Inter", "Regular", 900),
                   record(deep, "Inter-Regular", "Inter", "Regular", 1)});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(paths(groups.first().copies).first(), deep);

    // A file of the system's font folders belongs to its package: it is never offered.
    const QString system = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(QFile::exists(system));
    const QString mine = file("Mine/DejaVuSans.ttf");
    const QString mine2 = file("Mine2/DejaVuSans.ttf");
    // The system's file gets the latest date, 2e9, and so is the copy to keep. Both files under
    // the home may go, listed by date: Mine2 with 2 before Mine with 1.
    groups = find({record(system, "DejaVuSans", "DejaVu Sans", "Book", 2e9),
                   record(mine, "DejaVuSans", "DejaVu Sans", "Book", 1),
                   record(mine2, "DejaVuSans", "DejaVu Sans", "Book", 2)});
    ASSERT_EQ(groups.size(), 1);
    const DuplicateGroup& dejaVu = groups.first();
    EXPECT_EQ(FileURL::path(dejaVu.copies.first().url), system);
    EXPECT_EQ(paths(dejaVu.removableCopies(dejaVu.copies.first().url)), (QStringList{mine2, mine}));
    groups = find({record(system, "DejaVuSans", "DejaVu Sans", "Book", 1),
                   record(mine, "DejaVuSans", "DejaVu Sans", "Book", 2e9)});
    // With the dates turned round the file in the home would be kept, and the only other copy is
    // the system's, which may not go. So no group remains.
    EXPECT_TRUE(groups.isEmpty());
}

TEST_F(DuplicateFinderTest, NamesSharedByTheSameFilesMergeAndGroupsSortByTitle)
{
    // Two faces that always come together (a family copied as a whole in one file each way).
    QList<Font> fonts;
    for (const char* folder : {"X", "Y"}) {
        const QString path = file(QString::fromUtf8(folder) + "/Pair.otf");
        // Each file holds both faces, B recorded before A. Two separate groups would offer the
        // same two files twice, so they merge into one.
        fonts.append(record(path, "Pair-B", "Pair", "B"));
        fonts.append(record(path, "Pair-A", "Pair", "A"));
    }
    for (const char* family : {"Font 10", "font 9", "Alpha"}) {
        for (const char* folder : {"X", "Y"}) {
            const QString name = QString::fromUtf8(family).remove(' ');
            fonts.append(record(file(QString::fromUtf8(folder) + "/" + name + ".otf"), name,
                                QString::fromUtf8(family), QStringLiteral("Regular")));
        }
    }
    const QList<DuplicateGroup> groups = find(fonts);
    QStringList titles;
    for (const DuplicateGroup& group : groups) {
        titles.append(group.displayName);
    }
    // Titles sort without regard to case and with numbers by value, so 9 comes before 10; by plain
    // characters "Font 10" would come before "font 9".
    EXPECT_EQ(titles, (QStringList{"Alpha Regular", "font 9 Regular", "Font 10 Regular", "Pair"}));
    const DuplicateGroup& pair = groups.last();
    // A merged group stands for two styles, so its title is the family alone, without a style. Its
    // PostScript name is the first by name, Pair-A, not the first recorded.
    EXPECT_EQ(pair.styleCount, 2);
    EXPECT_EQ(pair.postScriptName, QStringLiteral("Pair-A"));
    EXPECT_EQ(pair.familyName, QStringLiteral("Pair"));
}

TEST(DuplicatePlanTest, NoFileIsBothKeptAndTrashedOrTrashedTwice)
{
    // g1 keeps /k1 and lists /shared; g2 keeps /shared and lists /x; g3 lists /shared and /y.
    DuplicateGroup g1;
    g1.copies = {copy("/k1/F.otf"), copy("/shared/F.otf")};
    DuplicateGroup g2;
    g2.copies = {copy("/shared/F.otf"), copy("/x/F.otf")};
    DuplicateGroup g3;
    g3.copies = {copy("/k3/G.otf"), copy("/y/G.otf"), copy("/y2/G.otf")};
    DuplicateGroup g4;
    g4.copies = {copy("/k4/G.otf"), copy("/y/G.otf")};
    // Writes each pair as "trash -> keep", so a comparison covers both files and the order of the
    // plan.
    auto planned = [](const QList<DuplicatePair>& pairs) {
        QStringList lines;
        for (const DuplicatePair& pair : pairs) {
            lines.append(FileURL::path(pair.trash) + " -> " + FileURL::path(pair.keep));
        }
        return lines;
    };
    const QList<DuplicateGroup> groups = {g1, g2, g3, g4};
    // g1 would trash /shared, but g2 keeps it, so g1 adds nothing and /x goes in favour of
    // /shared. g3 trashes /y and /y2. g4 lists /y again, which is already planned, and a second
    // entry would try to trash a file that is gone.
    EXPECT_EQ(planned(DuplicateFinder::plan(groups, {})),
              (QStringList{"/x/F.otf -> /shared/F.otf", "/y/G.otf -> /k3/G.otf",
                           "/y2/G.otf -> /k3/G.otf"}));
    // Leaving g2 out protects every file of it, the kept copy of g1's plan included.
    EXPECT_EQ(planned(DuplicateFinder::plan(groups, {g2.id()})),
              (QStringList{"/y/G.otf -> /k3/G.otf", "/y2/G.otf -> /k3/G.otf"}));
    // Leaving g3 out protects /y, which g4 would list.
    EXPECT_EQ(planned(DuplicateFinder::plan(groups, {g3.id()})),
              (QStringList{"/x/F.otf -> /shared/F.otf"}));
    // With every group left out there is nothing to trash.
    EXPECT_TRUE(DuplicateFinder::plan(groups, {g1.id(), g2.id(), g3.id(), g4.id()}).isEmpty());
}
