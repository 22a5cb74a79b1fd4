#include "LibraryModelTestSupport.h"

#include "library/LibraryFiles.h"

#include <QSignalSpy>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::LibraryModelTest;
using vantyr::testing::waitUntil;

namespace {

// Names as an old archiver writes them, in the Windows Cyrillic code page: not UTF-8.
const QByteArray kCp1251File = "\xcf\xf0\xe8\xec\xe5\xf0.ttf"; // "Пример.ttf"
const QByteArray kCp1251Folder = "\xd8\xf0\xe8\xf4\xf2\xfb";   // "Шрифты"
// How the user is shown them.
const QString kCp1251FileShown = QStringLiteral("\\xCF\\xF0\\xE8\\xEC\\xE5\\xF0.ttf");
const QString kCp1251FolderShown = QStringLiteral("\\xD8\\xF0\\xE8\\xF4\\xF2\\xFB");

bool copyRaw(const QString& source, const QByteArray& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    const int fd = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

} // namespace

class UndecodableNames : public LibraryModelTest {
protected:
    // A source with one ordinary font and three fonts whose paths are not UTF-8 (one named so,
    // two in a folder named so), plus a hidden one and a text file, which never count.
    QUrl mixedSource()
    {
        const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
        const QByteArray root = QFile::encodeName(FileURL::path(folder)) + '/';
        const QString dejaVu = vantyr::testing::debianDejaVu + "DejaVuSerif.ttf";
        EXPECT_TRUE(copyRaw(dejaVu, root + kCp1251File));
        EXPECT_EQ(::mkdir((root + kCp1251Folder).constData(), 0755), 0);
        EXPECT_TRUE(copyRaw(dejaVu, root + kCp1251Folder + "/A.ttf"));
        EXPECT_TRUE(copyRaw(dejaVu, root + kCp1251Folder + "/B.OTF"));
        EXPECT_TRUE(copyRaw(dejaVu, root + kCp1251Folder + "/readme.txt"));
        EXPECT_TRUE(copyRaw(dejaVu, root + "." + kCp1251File));
        return folder;
    }
};

TEST_F(UndecodableNames, TheScanLeavesThemOutAndCountsAndNamesThem)
{
    const QUrl folder = mixedSource();
    LibraryFiles::UndecodableFiles skipped;
    const QList<QUrl> found = LibraryFiles::scanFolderForFonts(folder, &skipped);
    EXPECT_EQ(found, QList<QUrl>{FileURL::fromPath(FileURL::path(folder) + "/Sans.ttf")});
    EXPECT_EQ(skipped.count, 3);
    QStringList names = skipped.names;
    names.sort();
    EXPECT_EQ(names, (QStringList{kCp1251FileShown, kCp1251FolderShown + "/A.ttf",
                                  kCp1251FolderShown + "/B.OTF"}));

    // Only the first few are named; all are counted.
    const QByteArray root = QFile::encodeName(FileURL::path(folder)) + '/';
    for (int i = 0; i < 2 * LibraryFiles::UndecodableFiles::namesKept; ++i) {
        ASSERT_TRUE(copyRaw(vantyr::testing::debianDejaVu + "DejaVuSerif.ttf",
                            root + kCp1251Folder + "/\xe9" + QByteArray::number(i) + ".ttf"));
    }
    LibraryFiles::UndecodableFiles many;
    LibraryFiles::scanFolderForFonts(folder, &many);
    EXPECT_EQ(many.count, 3 + 2 * LibraryFiles::UndecodableFiles::namesKept);
    EXPECT_EQ(many.names.size(), LibraryFiles::UndecodableFiles::namesKept);
}

// Such names cannot be carried through the library's data files, which keep paths as text, nor
// the text paths files are opened and turned on by, so the files stay out; the user is told, in
// the window's language, how many of which folder, which, and why: each folder once, and again
// when its number changes.
TEST_F(UndecodableNames, TheUserIsToldHowManyOfWhichFolderWhichAndWhyOncePerChange)
{
    const QUrl mixed = mixedSource();
    const QUrl other = fontFolder("Other", {{"Mono.ttf", "DejaVuSansMono.ttf"}});
    const QByteArray otherRoot = QFile::encodeName(FileURL::path(other)) + '/';
    const QString dejaVu = vantyr::testing::debianDejaVu + "DejaVuSerif.ttf";
    ASSERT_TRUE(copyRaw(dejaVu, otherRoot + kCp1251File));
    const QUrl clean = fontFolder("Clean", {{"Bold.ttf", "DejaVuSans-Bold.ttf"}});

    struct Language {
        AppLanguage language;
        const char* format;
    };
    // clang-format off
    for (const Language& l : {
             Language{AppLanguage::english, "Font files left out of the library in the folder “%1”: %2 (%3). Their names are not valid UTF-8 (for example, Cyrillic names from an old archive); rename them to add them."},
             Language{AppLanguage::russian, "Файлов шрифтов из папки «%1», не добавленных в библиотеку: %2 (%3). Их имена не в кодировке UTF-8 (например, кириллические имена из старого архива); переименуйте их, чтобы добавить."}}) {
        // clang-format on
        SCOPED_TRACE(appLanguageRawValue(l.language).toStdString());
        LocalizationManager::shared().setCurrentLanguage(l.language);
        const QString format = QString::fromUtf8(l.format);
        // The line told of `folder`: its number, then the files in the order the walk met them,
        // which are `names`.
        auto expectTold = [&](const QString& line, const QUrl& folder, int count,
                              QStringList names) {
            const QString path = FileURL::path(folder);
            const qsizetype open = line.indexOf(QStringLiteral(" ("), line.indexOf(path));
            const qsizetype close = line.indexOf(QStringLiteral(")."), open);
            ASSERT_TRUE(open > 0 && close > open) << line.toStdString();
            const QStringList walked = line.mid(open + 2, close - open - 2).split(", ");
            EXPECT_EQ(line, format.arg(path).arg(count).arg(walked.join(", ")));
            QStringList sorted = walked;
            sorted.sort();
            names.sort();
            EXPECT_EQ(sorted, names);
        };
        FontLibraryViewModel& model = makeModel();
        for (const QUrl& source : {mixed, other, clean}) {
            model.addFolder(source);
        }
        ASSERT_TRUE(waitForLibrary(model));
        EXPECT_EQ(postScriptNames(model.allFontsCache()),
                  (QStringList{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono"}));
        EXPECT_EQ(model.lastRebuildStats().filesWithUndecodableNames, 4);
        ASSERT_TRUE(model.errorMessage());
        const QStringList lines = model.errorMessage()->split('\n');
        ASSERT_EQ(lines.size(), 2) << model.errorMessage()->toStdString();
        expectTold(
            lines[0], mixed, 3,
            {kCp1251FileShown, kCp1251FolderShown + "/A.ttf", kCp1251FolderShown + "/B.OTF"});
        expectTold(lines[1], other, 1, {kCp1251FileShown});

        // The same files again: nothing new to say.
        model.setErrorMessage(std::nullopt);
        QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
        model.rebuildFontCache();
        ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 1; }, 60000));
        EXPECT_FALSE(model.errorMessage());

        // One more in one folder: only that folder is told of again.
        const QByteArray extra = otherRoot + "\xc0" + QByteArray::number(int(l.language)) + ".otf";
        ASSERT_TRUE(copyRaw(dejaVu, extra));
        model.rebuildFontCache();
        ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 2; }, 60000));
        ASSERT_TRUE(model.errorMessage());
        expectTold(*model.errorMessage(), other, 2,
                   {kCp1251FileShown, "\\xC0" + QString::number(int(l.language)) + ".otf"});
        ASSERT_EQ(::unlink(extra.constData()), 0);
        restart();
    }
}
