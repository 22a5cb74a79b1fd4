/*
 * Checks how font records become a lookup index and how requests are answered from it. build()
 * files the records under PostScript name, full name, family with face, and family, with the
 * copies of a face in order of preference. resolve() tries the requested name first, then family
 * and face, and passes over files that are gone at that moment. Most records are written by hand
 * over copies of one fixture font, so the names under test come from the record and not from the
 * file; the last test parses installed fonts instead.
 */
#include "AutoActivationTestSupport.h"

#include "fonts/FontParser.h"

using namespace vantyr;
using namespace vantyr::testing;

namespace {

using AutoActivationIndexTest = AutoActivationTest;

// The folders whose copies rank behind a copy kept elsewhere, unless marked. They are passed to
// build() as its third argument.
QList<QUrl> managedFolders(ScopedHome& home)
{
    return {FileURL::fromFolderPath(home.path(QStringLiteral("data/Imported Fonts"))),
            FileURL::fromFolderPath(home.path(QStringLiteral("data/Packs")))};
}

TEST_F(AutoActivationIndexTest, RanksCopiesStaticFirstThenMarkedThenOwnFoldersThenNewerThenPath)
{
    // Own.ttf lies outside the managed folders and the imported copy inside one. Packs2 only
    // shares its first letters with Packs, so a plain prefix comparison of paths would wrongly
    // count it as managed.
    const QString own = QStringLiteral("fonts/Own.ttf");
    const QString imported = QStringLiteral("data/Imported Fonts/Own.ttf");
    const QString sibling = QStringLiteral("data/Packs2/Own.ttf");
    // The last number of a record is its date in seconds, larger being newer. In the first case
    // the imported copy is newer, 10 against 5, and still loses, which shows that the folder
    // outranks the date. The marked case turns the dates round in the same way.
    const struct {
        const char* name;
        QList<Font> fonts;
        QStringList marked;
        QStringList expected;
    } cases[] = {
        {"own folder before the imported copy",
         {font(imported, "Own", "Regular", "Own-Regular", 10),
          font(own, "Own", "Regular", "Own-Regular", 5)},
         {},
         {own, imported}},
        {"a marked imported copy first",
         {font(own, "Own", "Regular", "Own-Regular", 10),
          font(imported, "Own", "Regular", "Own-Regular", 5)},
         {imported},
         {imported, own}},
        {"Packs2 is not Packs: the newer file first",
         {font(own, "Own", "Regular", "Own-Regular", 5),
          font(sibling, "Own", "Regular", "Own-Regular", 10)},
         {},
         {sibling, own}},
        {"static before variable, even when only the variable one is marked",
         {font("fonts/Var.ttf", "Own", "Regular", "Own-Regular", 10, true),
          font(own, "Own", "Regular", "Own-Regular", 5)},
         {QStringLiteral("fonts/Var.ttf")},
         {own, QStringLiteral("fonts/Var.ttf")}},
        {"equal dates: the smaller path",
         {font("fonts/b/Own.ttf", "Own", "Regular", "Own-Regular", 5),
          font("fonts/a/Own.ttf", "Own", "Regular", "Own-Regular", 5)},
         {},
         {QStringLiteral("fonts/a/Own.ttf"), QStringLiteral("fonts/b/Own.ttf")}},
        {"no date after a dated copy",
         {font("fonts/a/Own.ttf", "Own", "Regular", "Own-Regular"),
          font("fonts/b/Own.ttf", "Own", "Regular", "Own-Regular", -1e9)},
         {},
         {QStringLiteral("fonts/b/Own.ttf"), QStringLiteral("fonts/a/Own.ttf")}},
    };
    for (const auto& c : cases) {
        QSet<QString> marked;
        for (const QString& relative : c.marked) {
            // The table holds relative paths because the home is known only while the test runs;
            // build() compares marks with full paths.
            marked.insert(env().path(relative));
        }
        QStringList expected;
        for (const QString& relative : c.expected) {
            expected << env().path(relative);
        }
        const AutoActivationIndex index =
            AutoActivationIndex::build(c.fonts, marked, managedFolders(env()));
        // One ranking has to hold in all four maps, or the copy served would depend on how a
        // program words its request.
        EXPECT_EQ(paths(index.byPostScript.value("own-regular")), expected) << c.name;
        EXPECT_EQ(paths(index.byFullName.value("own regular")), expected) << c.name;
        EXPECT_EQ(
            paths(index.byFamilyFace.value(AutoActivationIndex::familyFaceKey("Own", "Regular"))),
            expected)
            << c.name;
        // A family holds one list per face, and that list holds the copies. All records here share
        // one PostScript name, so there is a single face.
        ASSERT_EQ(index.byFamily.value("own").size(), 1) << c.name;
        EXPECT_EQ(paths(index.byFamily.value("own").first()), expected) << c.name;
    }
}

TEST_F(AutoActivationIndexTest, KeysKeepInnerSpacesAndSkipEmptyNames)
{
    const QList<Font> fonts = {
        font("fonts/Inter.ttf", "  Inter ", "Bold", "Inter-Bold"),
        font("fonts/Blank.ttf", "Blank", "Regular", "   "),
        font("fonts/Nameless.ttf", "", "Regular", "Nameless-Regular"),
        font("fonts/NoPS.ttf", "NoPS", "Regular", ""),
        // A decomposed accent finds the composed key.
        font("fonts/Cafe.ttf", QStringLiteral("Cafe\u0301"), "Regular", "Cafe-Regular"),
    };
    const AutoActivationIndex index = AutoActivationIndex::build(fonts, {}, {});

    // The full name joins family and style with a space before trimming: "  Inter " and "Bold"
    // give "  Inter  Bold", and only the outer blanks go. Two spaces therefore stay inside the
    // key.
    EXPECT_TRUE(index.byFullName.contains(QStringLiteral("inter  bold")));
    // Here the family is trimmed by itself, and a null character parts it from the face, so that a
    // space inside either name can't shift the border between them.
    EXPECT_TRUE(index.byFamilyFace.contains(QStringLiteral("inter") + QChar(0) + "bold"));
    EXPECT_TRUE(index.byFamily.contains("inter"));
    // Only keys are normalized; the entry keeps the name as the record spells it.
    EXPECT_EQ(index.byPostScript.value("inter-bold").first().name, QStringLiteral("  Inter  Bold"));

    // Blanks only: no PostScript key, but a face (sorted first) of its family.
    EXPECT_FALSE(index.byPostScript.contains(QString()));
    EXPECT_TRUE(index.byFullName.contains("blank regular"));
    ASSERT_EQ(index.byFamily.value("blank").size(), 1);

    // No family: the full name is the style alone; no family keys.
    EXPECT_TRUE(index.byFullName.contains("regular"));
    EXPECT_TRUE(index.byPostScript.contains("nameless-regular"));
    EXPECT_FALSE(index.byFamily.contains(QString()));
    EXPECT_FALSE(index.byFamilyFace.contains(QString()));

    // Looking through the entries catches a record without a PostScript name under whatever key it
    // might have been filed.
    for (const auto& list : index.byPostScript) {
        for (const auto& entry : list) {
            EXPECT_NE(entry.family, QStringLiteral("NoPS"));
        }
    }
    // The record spells the letter as "e" followed by U+0301, while this key has the single
    // character U+00E9.
    EXPECT_TRUE(index.byFamily.contains(QStringLiteral("caf\u00e9")));
    EXPECT_EQ(AutoActivationIndex::build({}, {}, {}), AutoActivationIndex::empty());
}

TEST_F(AutoActivationIndexTest, CollectionFilesAppearOncePerNameAndFace)
{
    const QString ttc = QStringLiteral("fonts/Pair.ttc");
    const QList<Font> fonts = {
        font(ttc, "Pair", "Regular", "Pair-Regular"),
        font(ttc, "Pair", "Bold", "Pair-Bold"),
        // Two faces of one file under one PostScript name.
        font(ttc, "Pair", "Regular", "Pair-Regular"),
    };
    const AutoActivationIndex index = AutoActivationIndex::build(fonts, {}, {});
    // The first and third records agree in path and PostScript name, so they collapse into one
    // entry.
    EXPECT_EQ(index.byPostScript.value("pair-regular").size(), 1);
    EXPECT_EQ(index.byPostScript.value("pair-bold").size(), 1);
    ASSERT_EQ(index.byFamily.value("pair").size(), 2);
    // The whole family lists the file once, at its first face (bold sorts first).
    const QList<AutoActivationIndex::Entry> family =
        index.resolve({std::nullopt, QStringLiteral("Pair"), std::nullopt});
    // Both faces lie in the same file, and a program needs its path once. "pair-bold" sorts before
    // "pair-regular", so the entry that remains carries the bold name.
    ASSERT_EQ(family.size(), 1);
    EXPECT_EQ(family.first().name, QStringLiteral("Pair Bold"));
}

TEST_F(AutoActivationIndexTest, ResolvesNamesFamiliesAndFacesToExistingFilesOnly)
{
    // The dates 20 and 10 make the copy in "new" the preferred one of the two regular files.
    const QList<Font> fonts = {
        font("fonts/new/Sans-Regular.ttf", "Sans", "Regular", "Sans-Regular", 20),
        font("fonts/old/Sans-Regular.ttf", "Sans", "Regular", "Sans-Regular", 10),
        font("fonts/Sans-Bold.ttf", "Sans", "Bold", "Sans-Bold"),
        font("fonts/Sans-Italic.ttf", "Sans", "Italic", "Sans-Italic"),
        font("fonts/Other.ttf", "Other Sans", "Regular", "OtherSans"),
    };
    const AutoActivationIndex index = AutoActivationIndex::build(fonts, {}, {});
    const auto resolve = [&index](std::optional<QString> name, std::optional<QString> family,
                                  std::optional<QString> face) {
        return paths(index.resolve({name, family, face}));
    };
    const QString newest = env().path("fonts/new/Sans-Regular.ttf");
    const QString older = env().path("fonts/old/Sans-Regular.ttf");
    const QString bold = env().path("fonts/Sans-Bold.ttf");
    const QString italic = env().path("fonts/Sans-Italic.ttf");

    // The case and the blanks around a requested name do not matter, a tab included.
    EXPECT_EQ(resolve(" sans-REGULAR\t", {}, {}), QStringList{newest});
    // This is no PostScript name, the record's being "OtherSans", so the match comes from the full
    // name.
    EXPECT_EQ(resolve("other sans regular", {}, {}), QStringList{env().path("fonts/Other.ttf")});
    // An unknown name does not end the search: family and face are tried next.
    EXPECT_EQ(resolve("Nothing", "Sans", "bold"), QStringList{bold});
    EXPECT_EQ(resolve({}, "Sans", "Black"), QStringList{}) << "a face never falls back";
    // One file per face, in the order of PostScript names: Sans-Bold, Sans-Italic, Sans-Regular.
    // The older regular copy is left out because the newer one exists.
    EXPECT_EQ(resolve({}, "Sans", {}), (QStringList{bold, italic, newest}));
    // A blank face counts as no face and gives the family, whereas the unknown face "Black" gives
    // nothing.
    EXPECT_EQ(resolve({}, "Sans", "   "), (QStringList{bold, italic, newest}));
    // A face says nothing without a family, and a blank family counts as none.
    EXPECT_EQ(resolve({}, {}, "Bold"), QStringList{});
    EXPECT_EQ(resolve({}, "  ", "Bold"), QStringList{});
    EXPECT_EQ(resolve({}, {}, {}), QStringList{});
    EXPECT_EQ(resolve("Sans", {}, {}), (QStringList{bold, italic, newest}))
        << "a name that is a family gives the family";

    // The best copy goes: the next one serves.
    ASSERT_TRUE(QFile::remove(newest));
    // The index was not rebuilt. The file is looked for at the time of the request, so the second
    // entry in the same list takes over.
    EXPECT_EQ(resolve("Sans-Regular", {}, {}), QStringList{older});
    // All copies gone: a name that is also a family gives the family (without the face).
    ASSERT_TRUE(QFile::remove(older));
    const Font familyNamed = font("fonts/Solo.ttf", "Sans-Regular", "Book", "Solo-Book");
    // The old records are reused rather than made again, because font() would copy the missing
    // files back. build() reads only records, so the dead entries are still in this index and
    // resolve() has to step over them.
    const AutoActivationIndex withFamily =
        AutoActivationIndex::build(fonts + QList<Font>{familyNamed}, {}, {});
    EXPECT_EQ(paths(withFamily.resolve({QStringLiteral("Sans-Regular"), {}, {}})),
              QStringList{env().path("fonts/Solo.ttf")});
    // A face whose files are all gone.
    EXPECT_EQ(resolve({}, "Sans", "Regular"), QStringList{});
}

TEST_F(AutoActivationIndexTest, RequestsReadOnlyNonEmptyTexts)
{
    // An empty text and a number both count as absent, though Qt could turn 12.0 into a text. A
    // key that is not part of a request, such as "path", has no effect.
    const QVariantMap attributes = {{"name", QString()},
                                    {"family", 12.0},
                                    {"face", QStringLiteral("Bold")},
                                    {"path", QStringLiteral("/etc/passwd")}};
    const AutoActivationIndex::Request request =
        AutoActivationIndex::Request::fromAttributes(attributes);
    EXPECT_EQ(request, (AutoActivationIndex::Request{std::nullopt, std::nullopt, "Bold"}));

    // The name wins and is shown untouched, blanks included; without it, family and face are
    // joined by a space, or the one present stands alone.
    const struct {
        AutoActivationIndex::Request request;
        const char* text;
    } names[] = {
        {{std::nullopt, "Inter", "Bold"}, "Inter Bold"},
        {{std::nullopt, std::nullopt, "Bold"}, "Bold"},
        {{" Inter-Bold ", "Other", "Face"}, " Inter-Bold "},
        {{}, ""},
    };
    for (const auto& c : names) {
        EXPECT_EQ(c.request.displayName(), QString::fromUtf8(c.text));
    }
}

// The families of a real font package, as the library parses them.
TEST_F(AutoActivationIndexTest, AnswersFromTheFacesOfRealFonts)
{
    const QString folder = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    QList<QUrl> files;
    // The pattern takes in the Mono files as well, which the lookups below need.
    for (const QString& name : QDir(folder).entryList({"DejaVuSans*.ttf"}, QDir::Files)) {
        files << FileURL::fromPath(folder + QLatin1Char('/') + name);
    }
    ASSERT_GE(files.size(), 4) << "fonts-dejavu-core or fonts-dejavu-extra is missing: run "
                                  "scripts/setup";
    const QList<Font> fonts = FontParser::parseAll(files);
    const AutoActivationIndex index = AutoActivationIndex::build(fonts, {}, {});

    const auto one = index.resolve({QStringLiteral("dejavusans-bold"), {}, {}});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(FileURL::lastPathComponent(one.first().url), QStringLiteral("DejaVuSans-Bold.ttf"));
    EXPECT_EQ(one.first().name, QStringLiteral("DejaVu Sans Bold"));

    const auto face = index.resolve(
        {std::nullopt, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Oblique")});
    ASSERT_EQ(face.size(), 1);
    EXPECT_EQ(FileURL::lastPathComponent(face.first().url),
              QStringLiteral("DejaVuSansMono-Oblique.ttf"));

    const auto family = index.resolve({std::nullopt, QStringLiteral("DejaVu Sans Mono"), {}});
    // Only the Mono faces count, although the index also holds the DejaVu Sans files: the family
    // must match as a whole and not by its beginning.
    EXPECT_EQ(family.size(), 4);
    QStringList names;
    for (const auto& entry : family) {
        names << entry.name;
    }
    // Ascending PostScript names: DejaVuSansMono, -Bold, -BoldOblique, -Oblique.
    EXPECT_EQ(names.first(), QStringLiteral("DejaVu Sans Mono Book"));
}

} // namespace
