#include "library/LibraryFiles.h"

#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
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
    void SetUp() override
    {
        IsolatedTest::SetUp();
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
    }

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
          QStringLiteral("D/five.TTF"), QStringLiteral("z.otf"), QStringLiteral("E/F/six.ttf"),
          QStringLiteral("G/Été.otf"), QStringLiteral("G/seven.ttf.bak"),
          QStringLiteral("G/eight.in.name.OtF"), QStringLiteral("G/nine.tt"),
          QStringLiteral("G/ten.ttƒ"), QStringLiteral("H/I/J/eleven.ttc"),
          QStringLiteral("twelve.ttf"), QStringLiteral("K/thirteen.otf")}) {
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
        if (it.fileInfo().isFile() &&
            LibraryFiles::fontFileExtensions().contains(it.fileInfo().suffix().toLower())) {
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
    EXPECT_EQ(paths.size(), 613);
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

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QList<QUrl> filesToRead(const LibraryFiles::ImportCopyResult& result)
{
    QList<QUrl> files;
    for (const LibraryFiles::ImportedFile& file : result.files) {
        files.append(file.file);
    }
    return files;
}

} // namespace

TEST_F(LibraryFilesTest, ImportCopyReusesIdenticalFilesAndNumbersOtherClashes)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/Text.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/Same.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", imported + "/Same.ttf"));
    // Other fonts under the same names get numbered names.
    ASSERT_TRUE(writeFile(source + "/Other/Text.ttf", "one font"));
    ASSERT_TRUE(writeFile(source + "/Third/Text.ttf", "another font"));
    ASSERT_TRUE(writeFile(source + "/NoExt", "one"));
    ASSERT_TRUE(writeFile(imported + "/NoExt", "two"));
    // Each file holds "a font" named by its contents.
    const auto contentNames = [](const QUrl& url) {
        return QSet<QString>{QString::fromLatin1(readFile(FileURL::path(url)).left(32))};
    };

    const auto first = LibraryFiles::copyFilesForImport(
        {FileURL::fromPath(source + "/Text.ttf"), FileURL::fromPath(source + "/Same.ttf"),
         FileURL::fromPath(source + "/Other/Text.ttf"),
         FileURL::fromPath(source + "/Third/Text.ttf"), FileURL::fromPath(source + "/NoExt")},
        FileURL::fromFolderPath(imported), contentNames);
    EXPECT_EQ(names(filesToRead(first), imported),
              (QStringList{"Text.ttf", "Same.ttf", "Text-2.ttf", "Text-3.ttf", "NoExt-2"}));
    EXPECT_TRUE(first.replacedFiles.isEmpty());
    EXPECT_EQ(readFile(imported + "/Text-3.ttf"), QByteArray("another font"));

    // The same files again copy nothing: each meets its identical copy on the way.
    const auto second = LibraryFiles::copyFilesForImport(
        {FileURL::fromPath(source + "/Third/Text.ttf"), FileURL::fromPath(source + "/Text.ttf")},
        FileURL::fromFolderPath(imported), contentNames);
    EXPECT_EQ(names(filesToRead(second), imported), (QStringList{"Text-3.ttf", "Text.ttf"}));
    for (const LibraryFiles::ImportedFile& file : second.files) {
        EXPECT_EQ(file.kind, LibraryFiles::ImportedFile::Kind::existing);
    }
    EXPECT_EQ(QDir(imported).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(LibraryFilesTest, ImportCopyFallsBackToTheSourceWhenTheFolderCannotBeWritten)
{
    const QString source = folder("src");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/A.ttf"));
    const QUrl missingFolder = FileURL::fromFolderPath(env().path("no/such/folder"));
    const auto result = LibraryFiles::copyFilesForImport(
        {FileURL::fromPath(source + "/A.ttf")}, missingFolder, LibraryFiles::postScriptNamesInFile);
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(result.files[0].kind, LibraryFiles::ImportedFile::Kind::notCopied);
    EXPECT_EQ(result.files[0].file, FileURL::fromPath(source + "/A.ttf"));
    EXPECT_EQ(result.files[0].reason, QStringLiteral("No such file or directory"));
}

// What is no regular font file is refused before anything is written: a named pipe (which would
// block the reader for good), a link to a device, a folder, a cut-off font, a large sparse file of
// nothing, a text, a missing file, a name that is not UTF-8. The folder stays empty.
TEST_F(LibraryFilesTest, ImportCopyRefusesWhatIsNoRegularFontFileWithoutCopyingIt)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/x.ttf").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", source + "/zero.ttf"));
    QDir().mkpath(source + "/Folder.ttf");
    ASSERT_TRUE(writeFile(source + "/Cut.ttf", readFile(dejaVu + "DejaVuSans.ttf").left(100)));
    {
        QFile sparse(source + "/Huge.ttf");
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(2) << 30));
    }
    ASSERT_TRUE(writeFile(source + "/Notes.ttf", "plain text"));
    const QUrl latin1 = FileURL::fromPathBytes(QFile::encodeName(source) + "/caf\xe9.ttf");

    struct Case {
        QUrl source;
        QString reason;
    };
    const QList<Case> cases = {
        {FileURL::fromPath(source + "/x.ttf"), "not a regular file"},
        {FileURL::fromPath(source + "/zero.ttf"), "not a regular file"},
        {FileURL::fromPath(source + "/Folder.ttf"), "not a regular file"},
        {FileURL::fromPath(source + "/Cut.ttf"), "not a font file"},
        {FileURL::fromPath(source + "/Huge.ttf"), "not a font file"},
        {FileURL::fromPath(source + "/Notes.ttf"), "not a font file"},
        {FileURL::fromPath(source + "/Missing.ttf"), "No such file or directory"},
        {latin1, "its name is not valid UTF-8"},
    };
    QList<QUrl> sources;
    for (const Case& c : cases) {
        sources.append(c.source);
    }
    const auto result = LibraryFiles::copyFilesForImport(sources, FileURL::fromFolderPath(imported),
                                                         LibraryFiles::postScriptNamesInFile);
    ASSERT_EQ(result.files.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(FileURL::readableName(cases[i].source).toStdString());
        EXPECT_EQ(result.files[i].kind, LibraryFiles::ImportedFile::Kind::refused);
        EXPECT_EQ(result.files[i].reason, cases[i].reason);
        EXPECT_TRUE(result.files[i].file.isEmpty());
    }
    EXPECT_EQ(entries(imported), QStringList());
}

// The import folder's disk runs full halfway (a small tmpfs where the test may mount one, and a
// file-size limit everywhere): what fits is copied whole, the rest is read from where it lies,
// nothing half-written stays, and the summary counts only the copies as imported and says why the
// rest was not copied.
TEST_F(LibraryFilesTest, AFullDiskDuringAnImportIsToldAndNeverCountedAsImported)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    // Small fonts first, then large ones that no longer fit.
    const QStringList fonts = {"DejaVuSansMono.ttf", "DejaVuSerif.ttf", "DejaVuSans.ttf",
                               "DejaVuSans-Bold.ttf"};
    QList<QUrl> sources;
    for (const QString& name : fonts) {
        ASSERT_TRUE(copyInto(dejaVu + name, source + "/" + name));
        sources.append(FileURL::fromPath(source + "/" + name));
    }
    enum class Filling { tmpfs, sizeLimit };
    const auto scenario = [&](Filling filling) -> QString {
        if (filling == Filling::tmpfs) {
            if (!mountSmallTmpfs(imported, 1 << 20)) {
                return QStringLiteral("cannot mount");
            }
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(700 * 1024), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return QStringLiteral("file size limit");
            }
        }
        const auto copied = LibraryFiles::copyFilesForImport(
            sources, FileURL::fromFolderPath(imported), LibraryFiles::postScriptNamesInFile);
        const LibraryFiles::ImportResult result =
            LibraryFiles::readImportedFiles(sources, copied, [](qsizetype) {});
        QStringList problems;
        qint64 copies = 0;
        for (qsizetype i = 0; i < copied.files.size(); ++i) {
            const auto& file = copied.files[i];
            if (file.kind == LibraryFiles::ImportedFile::Kind::copied) {
                ++copies;
                if (readFile(FileURL::path(file.file)) != readFile(FileURL::path(sources[i]))) {
                    problems << "a copy is not whole";
                }
            } else if (file.kind != LibraryFiles::ImportedFile::Kind::notCopied ||
                       file.file != sources[i]) {
                problems << "a failed copy is not read from its source";
            }
        }
        if (copies == 0 || copies == sources.size()) {
            problems << QStringLiteral("%1 of the files were copied").arg(copies);
        }
        if (entries(imported).size() != copies) {
            problems << "the folder holds " + entries(imported).join(", ");
        }
        if (result.fonts.size() != sources.size() || !result.failedNames.isEmpty()) {
            problems << "every font is read";
        }
        if (result.notCopied != sources.size() - copies || result.imported(4) != copies) {
            problems << "the counts";
        }
        const QString reason =
            filling == Filling::tmpfs ? "No space left on device" : "File too large";
        const QString expected =
            QStringLiteral("Imported %1 of 4 fonts. %2 could not be copied into the library (%3) "
                           "and are used from where they lie.")
                .arg(copies)
                .arg(4 - copies)
                .arg(reason);
        if (LibraryFiles::importSummary(result, 4) != expected) {
            problems << "the summary: " + LibraryFiles::importSummary(result, 4).value_or("none");
        }
        return problems.join("; ");
    };
    const QString onTmpfs = runInChild([&] { return scenario(Filling::tmpfs); });
    if (onTmpfs != QLatin1String("cannot mount")) {
        EXPECT_EQ(onTmpfs, QString()) << "on a full tmpfs";
    }
    EXPECT_EQ(runInChild([&] { return scenario(Filling::sizeLimit); }), QString())
        << "under a file-size limit";
}

TEST(LibraryFiles, ReadableNamesShowTheBytesThatAreNotUtf8)
{
    EXPECT_EQ(FileURL::readableName(FileURL::fromPathBytes("/tmp/caf\xe9 d\xe9j\xe0.ttf")),
              QStringLiteral("caf\\xE9 d\\xE9j\\xE0.ttf"));
    EXPECT_FALSE(FileURL::hasUTF8Path(FileURL::fromPathBytes("/tmp/caf\xe9.ttf")));
    // UTF-8 names, and a stray byte inside one, read as they are.
    EXPECT_EQ(FileURL::readableName(FileURL::fromPathBytes("/tmp/Шрифт \xf0\x9f\x98\x80.ttf")),
              QStringLiteral("Шрифт 😀.ttf"));
    EXPECT_TRUE(FileURL::hasUTF8Path(FileURL::fromPath(QStringLiteral("/tmp/Шрифт.ttf"))));
    EXPECT_EQ(FileURL::readableName(FileURL::fromPathBytes("/tmp/\xd0\xa8\xd0.ttf")),
              QStringLiteral("Ш\\xD0.ttf"));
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
    EXPECT_EQ(names(filesToRead(result), imported), (QStringList{"Text.ttf", "Text-2.ttf"}));
    EXPECT_EQ(names(result.replacedFiles, imported), (QStringList{"Text.ttf"}));
    EXPECT_EQ(readFile(imported + "/Text.ttf"), readFile(source + "/new/Text.ttf"));
    EXPECT_EQ(readFile(imported + "/Text-2.ttf"), readFile(source + "/other/Text.ttf"));
    // The earlier version went to the Trash, and no temporary file is left behind.
    EXPECT_EQ(readFile(env().dataHome() + "/Trash/files/Text.ttf"),
              readFile(dejaVu + "DejaVuSans.ttf"));
    EXPECT_EQ(QDir(imported).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

namespace {

QStringList families(const QList<Font>& fonts)
{
    QStringList out;
    for (const Font& font : fonts) {
        if (!out.contains(font.familyName)) {
            out.append(font.familyName);
        }
    }
    return out;
}

} // namespace

// Sources of one name are copied one after the other, each read before the next is looked at:
// when the reader comes to a file, the one before lies copied in the folder, and the test takes
// that copy away there and then; the fonts it held were read all the same.
TEST_F(LibraryFilesTest, ImportFilesCopiesAndReadsEachFileBeforeTheNextOfItsName)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    const QStringList fonts = {"DejaVuSansMono.ttf", "DejaVuSerif.ttf", "DejaVuSans.ttf"};
    QList<QUrl> sources;
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        const QString path = source + QStringLiteral("/%1/Text.ttf").arg(i);
        ASSERT_TRUE(copyInto(dejaVu + fonts[i], path));
        sources.append(FileURL::fromPath(path));
    }
    QList<QStringList> folderAtAsk;
    const LibraryFiles::PostScriptNameReader reader = [&](const QUrl& url) {
        if (const qsizetype i = sources.indexOf(url); i >= 0) {
            folderAtAsk.append(entries(imported));
            if (i > 0) {
                QFile::remove(imported + "/Text.ttf");
            }
        }
        return LibraryFiles::postScriptNamesInFile(url);
    };
    QList<QStringList> folderAtProgress;
    QList<qsizetype> heard;
    const LibraryFiles::ImportResult result = LibraryFiles::importFiles(
        sources, FileURL::fromFolderPath(imported), reader,
        [&](qsizetype done) {
            heard.append(done);
            folderAtProgress.append(entries(imported));
        },
        [] { return false; });

    EXPECT_EQ(folderAtAsk, (QList<QStringList>{{}, {"Text.ttf"}, {"Text.ttf"}}));
    EXPECT_EQ(heard, (QList<qsizetype>{1, 2, 3}));
    EXPECT_EQ(folderAtProgress, (QList<QStringList>{{"Text.ttf"}, {"Text.ttf"}, {"Text.ttf"}}));
    EXPECT_EQ(families(result.fonts),
              (QStringList{"DejaVu Sans Mono", "DejaVu Serif", "DejaVu Sans"}));
    EXPECT_EQ(result.fonts.value(0).fileURL, FileURL::fromPath(imported + "/Text.ttf"));
    EXPECT_EQ(readFile(imported + "/Text.ttf"), readFile(dejaVu + "DejaVuSans.ttf"));
    EXPECT_EQ(result.handled, 3);
    EXPECT_TRUE(result.failedNames.isEmpty());
    EXPECT_EQ(result.imported(3), 3);
}

// Files of different names are copied side by side: the reader, asked for the first file, sees
// the second file asked for too before it answers. Names that a clash may number (Text-2.ttf
// beside two files named Text.ttf) are settled in the sources' order all the same, and the
// result lists every font in that order.
TEST_F(LibraryFilesTest, ImportFilesCopiesFilesOfDifferentNamesSideBySide)
{
    if (QThread::idealThreadCount() < 2) {
        GTEST_SKIP() << "one core: the files are copied one after the other";
    }
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSansMono.ttf", source + "/First.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", source + "/Second.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/a/Text.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif-Bold.ttf", source + "/b/Text.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans-Bold.ttf", source + "/Text-2.ttf"));
    const QList<QUrl> sources = {
        FileURL::fromPath(source + "/First.ttf"), FileURL::fromPath(source + "/Second.ttf"),
        FileURL::fromPath(source + "/a/Text.ttf"), FileURL::fromPath(source + "/b/Text.ttf"),
        FileURL::fromPath(source + "/Text-2.ttf")};
    std::atomic<bool> secondAsked = false;
    std::atomic<bool> firstSawSecond = false;
    const LibraryFiles::PostScriptNameReader reader = [&](const QUrl& url) {
        if (url == sources[0]) {
            firstSawSecond = waitUntil([&] { return secondAsked.load(); });
        } else if (url == sources[1]) {
            secondAsked = true;
        }
        return LibraryFiles::postScriptNamesInFile(url);
    };
    QList<qsizetype> heard;
    const LibraryFiles::ImportResult result = LibraryFiles::importFiles(
        sources, FileURL::fromFolderPath(imported), reader,
        [&](qsizetype done) { heard.append(done); }, [] { return false; });

    EXPECT_TRUE(firstSawSecond);
    EXPECT_EQ(heard, (QList<qsizetype>{1, 2, 3, 4, 5}));
    QStringList files;
    for (const Font& font : result.fonts) {
        files.append(FileURL::lastPathComponent(font.fileURL));
    }
    // As one after the other: Text.ttf, then Text-2.ttf for the other font of that name, and
    // Text-2-2.ttf for the file that was named so already.
    EXPECT_EQ(files,
              (QStringList{"First.ttf", "Second.ttf", "Text.ttf", "Text-2.ttf", "Text-2-2.ttf"}));
    EXPECT_EQ(readFile(imported + "/Text-2.ttf"), readFile(source + "/b/Text.ttf"));
    EXPECT_EQ(readFile(imported + "/Text-2-2.ttf"), readFile(source + "/Text-2.ttf"));
    EXPECT_EQ(result.handled, 5);
}

// A stop while many files are copied side by side: no file is begun after it, those under way
// are finished, and everything in the folder is whole and among the fonts read; nothing else is.
TEST_F(LibraryFilesTest, AStopDuringAnImportLeavesOnlyWholeCopiesThatWereRead)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    const QByteArray font = readFile(dejaVu + "DejaVuSansMono.ttf");
    const int count = 4 * QThread::idealThreadCount() + 8;
    QList<QUrl> sources;
    for (int i = 0; i < count; ++i) {
        const QString path = source + QStringLiteral("/Mono-%1.ttf").arg(i);
        ASSERT_TRUE(writeFile(path, font));
        sources.append(FileURL::fromPath(path));
    }
    std::atomic<qsizetype> done = 0;
    QList<qsizetype> heard;
    const LibraryFiles::ImportResult result = LibraryFiles::importFiles(
        sources, FileURL::fromFolderPath(imported), LibraryFiles::postScriptNamesInFile,
        [&](qsizetype n) {
            heard.append(n);
            done = n;
        },
        [&] { return done.load() >= 3; });

    const QStringList copies = entries(imported);
    EXPECT_GE(result.handled, 3);
    EXPECT_LT(result.handled, count);
    EXPECT_EQ(copies.size(), result.handled);
    QList<qsizetype> expected;
    for (qsizetype n = 1; n <= result.handled; ++n) {
        expected.append(n);
    }
    EXPECT_EQ(heard, expected);
    QStringList read;
    for (const Font& font : result.fonts) {
        read.append(FileURL::lastPathComponent(font.fileURL));
    }
    EXPECT_EQ(read.size(), copies.size());
    for (const QString& copy : copies) {
        EXPECT_TRUE(read.contains(copy)) << qPrintable(copy);
        EXPECT_EQ(readFile(imported + "/" + copy), font) << qPrintable(copy);
    }
}

// A file in the middle that fails, or a stop there: the files before it are copied and read, the
// failed one leaves nothing in the folder and is told, the files after it are imported as well
// (or, after a stop, left alone: files of one name, which are copied one after the other), and
// the summary counts what is in the folder.
TEST_F(LibraryFilesTest, ImportFilesLeavesWhatCameBeforeAFailureOrAStopInTheMiddle)
{
    const QString source = folder("src");
    const QString imported = folder("Imported Fonts");
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSansMono.ttf", source + "/Mono.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/Large.ttf"));
    ASSERT_TRUE(writeFile(source + "/Notes.ttf", "plain text"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", source + "/Serif.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSans.ttf", source + "/x/Mono.ttf"));
    ASSERT_TRUE(copyInto(dejaVu + "DejaVuSerif.ttf", source + "/y/Mono.ttf"));
    const QUrl mono = FileURL::fromPath(source + "/Mono.ttf");
    const QUrl serif = FileURL::fromPath(source + "/Serif.ttf");

    struct Case {
        const char* what;
        QUrl middle;
        // A limit on the size of the files written, 0 for none.
        qint64 fileSizeLimit;
        bool stopAfterFirst;
        QStringList folderAfter;
        QStringList families;
        QStringList failed;
        qint64 notCopied;
        qsizetype handled;
        QString summary;
    };
    const QList<Case> cases = {
        {"no font",
         FileURL::fromPath(source + "/Notes.ttf"),
         0,
         false,
         {"Mono.ttf", "Serif.ttf"},
         {"DejaVu Sans Mono", "DejaVu Serif"},
         {"Notes.ttf: not a font file"},
         0,
         3,
         "Imported 2 of 3 fonts. Failed: 1 (Notes.ttf: not a font file)"},
        {"a missing file",
         FileURL::fromPath(source + "/Gone.ttf"),
         0,
         false,
         {"Mono.ttf", "Serif.ttf"},
         {"DejaVu Sans Mono", "DejaVu Serif"},
         {"Gone.ttf: No such file or directory"},
         0,
         3,
         "Imported 2 of 3 fonts. Failed: 1 (Gone.ttf: No such file or directory)"},
        // The large file's copy fails where the two small ones fit: it is used where it lies.
        {"a copy that fails",
         FileURL::fromPath(source + "/Large.ttf"),
         600 * 1024,
         false,
         {"Mono.ttf", "Serif.ttf"},
         {"DejaVu Sans Mono", "DejaVu Sans", "DejaVu Serif"},
         {},
         1,
         3,
         "Imported 2 of 3 fonts. 1 could not be copied into the library (File too large) and are "
         "used from where they lie."},
        {"a stop",
         FileURL::fromPath(source + "/x/Mono.ttf"),
         0,
         true,
         {"Mono.ttf"},
         {"DejaVu Sans Mono"},
         {},
         0,
         1,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& entry : entries(imported)) {
            QFile::remove(imported + "/" + entry);
        }
        std::optional<ScopedFileSizeLimit> limit;
        if (c.fileSizeLimit > 0) {
            limit.emplace(c.fileSizeLimit);
            ASSERT_TRUE(limit->isSet());
        }
        qsizetype done = 0;
        const QUrl last = c.stopAfterFirst ? FileURL::fromPath(source + "/y/Mono.ttf") : serif;
        const LibraryFiles::ImportResult result = LibraryFiles::importFiles(
            {mono, c.middle, last}, FileURL::fromFolderPath(imported),
            LibraryFiles::postScriptNamesInFile, [&](qsizetype n) { done = n; },
            [&] { return c.stopAfterFirst && done >= 1; });
        limit.reset();

        EXPECT_EQ(entries(imported), c.folderAfter);
        EXPECT_EQ(readFile(imported + "/Mono.ttf"), readFile(source + "/Mono.ttf"));
        EXPECT_EQ(families(result.fonts), c.families);
        EXPECT_EQ(result.failedNames, c.failed);
        EXPECT_EQ(result.notCopied, c.notCopied);
        EXPECT_EQ(result.handled, c.handled);
        EXPECT_EQ(done, c.handled);
        EXPECT_EQ(LibraryFiles::importSummary(result, 3).value_or(QString()), c.summary);
    }
}
