#include "library/LibraryFiles.h"

#include "fonts/FontParser.h"
#include "platform/FileURL.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

QStringList names(const QList<QUrl>& urls, const QString& root)
{
    QStringList out;
    for (const QUrl& url : urls) {
        out.append(FileURL::path(url).mid(root.size() + 1));
    }
    return out;
}

bool copyInto(const QString& source, const QString& destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    return QFile::copy(source, destination);
}

class LibraryFilesTest : public IsolatedTest {
protected:
    QString folder(const QString& name)
    {
        const QString path = env().path(name);
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

TEST_F(LibraryFilesTest, ScanFindsFontFilesBelowAFolderAndLeavesTheRestOut)
{
    const QString root = folder(QStringLiteral("Fonts"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/DejaVuSans.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans-Bold.ttf", root + "/Sub/Deeper/BOLD.TTF"));
    ASSERT_TRUE(writeFile(root + "/notes.txt", "x"));
    ASSERT_TRUE(writeFile(root + "/Other.woff", "x"));
    ASSERT_TRUE(writeFile(root + "/Collection.otc", "x"));
    ASSERT_TRUE(writeFile(root + "/Coll.ttc", "x"));
    ASSERT_TRUE(writeFile(root + "/Face.otf", "x"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/.Hidden.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/.hiddenfolder/In.ttf"));
    // A folder whose name looks like a font file is not a font file.
    QDir().mkpath(root + "/Folder.ttf");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", root + "/Folder.ttf/Inner.ttf"));
    // Links: to a font file (kept under the link's own name), to nothing (kept), to a folder
    // with a font name (left out), and to a folder outside (not followed).
    const QString outside = folder(QStringLiteral("Outside"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", outside + "/Serif.ttf"));
    ASSERT_TRUE(QFile::link(outside + "/Serif.ttf", root + "/Link.ttf"));
    ASSERT_TRUE(QFile::link(outside + "/Missing.ttf", root + "/Broken.ttf"));
    ASSERT_TRUE(QFile::link(outside, root + "/LinkedFolder.ttf"));
    ASSERT_TRUE(QFile::link(outside, root + "/LinkedFolder"));

    QStringList found =
        names(LibraryFiles::scanFolderForFonts(FileURL::fromFolderPath(root)), root);
    found.sort();
    EXPECT_EQ(found, (QStringList{"Broken.ttf", "Coll.ttc", "DejaVuSans.ttf", "Face.otf",
                                  "Folder.ttf/Inner.ttf", "Link.ttf", "Sub/Deeper/BOLD.TTF"}));
}

TEST_F(LibraryFilesTest, ScanKeepsTheOrderAndDatesOfARecursiveListing)
{
    // Scan order decides which copy of a PostScript name is the library's, and the dates decide
    // whether cached records are reused: both must be what a recursive directory iterator and
    // the parser's own date lookup give, whatever way the walk is made.
    const QString root = folder(QStringLiteral("Tree"));
    for (const QString& name :
         {QStringLiteral("b.ttf"), QStringLiteral("A/one.otf"), QStringLiteral("A/B/two.ttc"),
          QStringLiteral("A/B/C/three.ttf"), QStringLiteral("A/four.ttf"),
          QStringLiteral("D/five.TTF"), QStringLiteral("z.otf"), QStringLiteral("E/F/six.ttf")}) {
        ASSERT_TRUE(writeFile(root + "/" + name, "x"));
    }
    for (int index = 0; index < 600; ++index) { // more than one slice of the date lookups
        ASSERT_TRUE(writeFile(root + QStringLiteral("/Many/f%1.ttf").arg(index), "x"));
    }
    QFile older(root + "/A/B/two.ttc");
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    ASSERT_TRUE(older.setFileTime(QDateTime::fromMSecsSinceEpoch(1'234'567'890'123),
                                  QFileDevice::FileModificationTime));
    older.close();
    // A pipe with a font's name is no font file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/A/pipe.ttf").constData(), 0600), 0);

    QStringList expected;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isFile()) {
            expected.append(path.mid(root.size() + 1));
        }
    }
    const QList<LibraryFiles::FoundFontFile> found =
        LibraryFiles::scanFolderForFontFiles(FileURL::fromFolderPath(root));
    QStringList paths;
    for (const LibraryFiles::FoundFontFile& file : found) {
        paths.append(FileURL::path(file.url).mid(root.size() + 1));
        EXPECT_EQ(file.modified, FontParser::fileModificationDate(file.url))
            << qPrintable(paths.last());
    }
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(paths.size(), 608);
}

TEST_F(LibraryFilesTest, ScanOfAMissingOrUnreadableFolderGivesNothing)
{
    EXPECT_TRUE(
        LibraryFiles::scanFolderForFonts(FileURL::fromFolderPath(env().path("nope"))).isEmpty());
    const QString file = env().path("plain.ttf");
    ASSERT_TRUE(writeFile(file, "x"));
    EXPECT_TRUE(LibraryFiles::scanFolderForFonts(FileURL::fromFolderPath(file)).isEmpty());
}

TEST(LibraryFiles, NumberedNames)
{
    EXPECT_EQ(LibraryFiles::numberedFileName("Font.otf", "_", 1), "Font_1.otf");
    EXPECT_EQ(LibraryFiles::numberedFileName("Font.Bold.ttf", "-", 2), "Font.Bold-2.ttf");
    EXPECT_EQ(LibraryFiles::numberedFileName("Font", "_", 1), "Font_1");
    EXPECT_EQ(LibraryFiles::numberedFileName(".Font", "_", 3), ".Font_3");
}

TEST_F(LibraryFilesTest, ExportNumbersClashesAndNeverReplacesAFile)
{
    const QString source = folder("src");
    const QString out = folder("out");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/Font.ttf"));
    ASSERT_TRUE(writeFile(out + "/Font.ttf", "existing"));
    ASSERT_TRUE(writeFile(out + "/Font_1.ttf", "existing too"));
    // A link that points nowhere still takes its name.
    ASSERT_TRUE(QFile::link(out + "/gone", out + "/Font_2.ttf"));

    const QUrl written = LibraryFiles::exportFile(FileURL::fromPath(source + "/Font.ttf"),
                                                  FileURL::fromFolderPath(out), "DejaVu Sans Book");
    EXPECT_EQ(FileURL::path(written), out + "/Font_3.ttf");
    EXPECT_EQ(readFile(out + "/Font.ttf"), QByteArray("existing"));
    EXPECT_EQ(readFile(out + "/Font_1.ttf"), QByteArray("existing too"));
    EXPECT_EQ(readFile(out + "/Font_3.ttf"), readFile(source + "/Font.ttf"));

    // Without an extension the counter ends the name.
    ASSERT_TRUE(writeFile(source + "/Plain", "plain"));
    ASSERT_TRUE(writeFile(out + "/Plain", "taken"));
    EXPECT_EQ(FileURL::path(LibraryFiles::exportFile(FileURL::fromPath(source + "/Plain"),
                                                     FileURL::fromFolderPath(out), "Plain")),
              out + "/Plain_1");

    // A source that is gone fails without leaving anything behind.
    EXPECT_TRUE(LibraryFiles::exportFile(FileURL::fromPath(source + "/Gone.ttf"),
                                         FileURL::fromFolderPath(out), "Gone")
                    .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out + "/Gone.ttf"));
}

TEST_F(LibraryFilesTest, CopyIntoFolderCountsCopiedExistingAndFailed)
{
    const QString source = folder("src");
    const QString target = folder("target");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/A.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", source + "/B.ttf"));
    ASSERT_TRUE(writeFile(target + "/B.ttf", "older"));

    const auto counts = LibraryFiles::copyFilesIntoFolder(
        {FileURL::fromPath(source + "/A.ttf"), FileURL::fromPath(source + "/B.ttf"),
         FileURL::fromPath(source + "/Missing.ttf")},
        FileURL::fromFolderPath(target));
    EXPECT_EQ(counts, (LibraryFiles::CopyCounts{1, 1, 1}));
    EXPECT_EQ(readFile(target + "/A.ttf"), readFile(source + "/A.ttf"));
    EXPECT_EQ(readFile(target + "/B.ttf"), QByteArray("older"));
}

TEST(LibraryFiles, FontFileExtensionsIgnoreCase)
{
    const QList<QUrl> urls = {FileURL::fromPath("/a/X.TTF"),   FileURL::fromPath("/a/y.otf"),
                              FileURL::fromPath("/a/z.Ttc"),   FileURL::fromPath("/a/w.otc"),
                              FileURL::fromPath("/a/v.woff2"), FileURL::fromPath("/a/ttf")};
    EXPECT_EQ(LibraryFiles::fontFileURLs(urls), urls.mid(0, 3));
}

TEST_F(LibraryFilesTest, ImportCopyReusesIdenticalFilesAndNumbersOtherClashes)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/Text.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/Same.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", imported + "/Same.ttf"));
    // Files whose fonts cannot be listed never replace anything: they get numbered names.
    ASSERT_TRUE(writeFile(source + "/Other/Text.ttf", "not a font"));
    ASSERT_TRUE(writeFile(source + "/Third/Text.ttf", "not a font either"));
    ASSERT_TRUE(writeFile(source + "/NoExt", "one"));
    ASSERT_TRUE(writeFile(imported + "/NoExt", "two"));
    const auto noNames = [](const QUrl&) { return QSet<QString>(); };

    const auto first = LibraryFiles::copyFilesForImport(
        {FileURL::fromPath(source + "/Text.ttf"), FileURL::fromPath(source + "/Same.ttf"),
         FileURL::fromPath(source + "/Other/Text.ttf"),
         FileURL::fromPath(source + "/Third/Text.ttf"), FileURL::fromPath(source + "/NoExt")},
        FileURL::fromFolderPath(imported), noNames);
    EXPECT_EQ(names(first.filesToRead, imported),
              (QStringList{"Text.ttf", "Same.ttf", "Text-2.ttf", "Text-3.ttf", "NoExt-2"}));
    EXPECT_TRUE(first.replacedFiles.isEmpty());
    EXPECT_EQ(readFile(imported + "/Text-3.ttf"), QByteArray("not a font either"));

    // The same files again copy nothing: each meets its identical copy on the way.
    const auto second = LibraryFiles::copyFilesForImport(
        {FileURL::fromPath(source + "/Third/Text.ttf"), FileURL::fromPath(source + "/Text.ttf")},
        FileURL::fromFolderPath(imported), noNames);
    EXPECT_EQ(names(second.filesToRead, imported), (QStringList{"Text-3.ttf", "Text.ttf"}));
    EXPECT_EQ(QDir(imported).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(LibraryFilesTest, ImportCopyFallsBackToTheSourceWhenTheFolderCannotBeWritten)
{
    const QString source = folder("src");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/A.ttf"));
    const QUrl missingFolder = FileURL::fromFolderPath(env().path("no/such/folder"));
    const auto result =
        LibraryFiles::copyFilesForImport({FileURL::fromPath(source + "/A.ttf")}, missingFolder,
                                         [](const QUrl&) { return QSet<QString>(); });
    EXPECT_EQ(result.filesToRead, (QList<QUrl>{FileURL::fromPath(source + "/A.ttf")}));
}

TEST_F(LibraryFilesTest, ImportCopyReplacesANewVersionOfTheSameFontsAndNumbersDifferentOnes)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", imported + "/Text.ttf"));
    // A new version: the same faces, other bytes.
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/new/Text.ttf"));
    {
        QFile file(source + "/new/Text.ttf");
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(16, '\0'));
    }
    // Another font that happens to have the same file name.
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", source + "/other/Text.ttf"));

    EXPECT_EQ(LibraryFiles::postScriptNamesInFile(FileURL::fromPath(source + "/new/Text.ttf")),
              (QSet<QString>{"DejaVuSans"}));
    const auto result = LibraryFiles::copyFilesForImport(
        {FileURL::fromPath(source + "/new/Text.ttf"),
         FileURL::fromPath(source + "/other/Text.ttf")},
        FileURL::fromFolderPath(imported), LibraryFiles::postScriptNamesInFile);
    EXPECT_EQ(names(result.filesToRead, imported), (QStringList{"Text.ttf", "Text-2.ttf"}));
    EXPECT_EQ(names(result.replacedFiles, imported), (QStringList{"Text.ttf"}));
    EXPECT_EQ(readFile(imported + "/Text.ttf"), readFile(source + "/new/Text.ttf"));
    EXPECT_EQ(readFile(imported + "/Text-2.ttf"), readFile(source + "/other/Text.ttf"));
    // The earlier version went to the Trash, and no temporary file is left behind.
    EXPECT_EQ(readFile(env().dataHome() + "/Trash/files/Text.ttf"),
              readFile(dejaVu + "DejaVuSans.ttf"));
    EXPECT_EQ(QDir(imported).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(LibraryFilesTest, ADropBringsEveryRegularFontFileOnce)
{
    const QString root = folder("drop");
    auto touch = [&](const QString& relative) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return QUrl::fromLocalFile(path);
    };
    const QUrl loose = touch("Loose.otf");
    const QUrl inner = touch("Pack/Inner.ttf");
    const QUrl deep = touch("Pack/Sub/Deep.TTC");
    touch("Pack/readme.txt");
    // A folder named like a font is walked like any folder, never taken as a file.
    const QUrl hidden = touch("Named.ttf/Hidden.ttf");
    ASSERT_TRUE(QFile::link(FileURL::path(inner), root + "/Link.ttf"));
    const QList<QUrl> files = LibraryFiles::droppedFontFiles(
        {loose, QUrl::fromLocalFile(root + "/Pack"), loose,
         QUrl::fromLocalFile(root + "/Named.ttf"), QUrl::fromLocalFile(root + "/Link.ttf"),
         QUrl::fromLocalFile(root + "/missing.ttf"), QUrl("https://example.com/remote.ttf")});
    // The link names a file already taken, so it adds nothing; a folder's files follow the
    // folder's place in the drop.
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files.first(), loose);
    EXPECT_EQ(QSet<QUrl>(files.begin() + 1, files.begin() + 3), (QSet<QUrl>{inner, deep}));
    EXPECT_EQ(files.last(), hidden);
}
