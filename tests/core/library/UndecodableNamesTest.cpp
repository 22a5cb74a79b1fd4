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

TEST_F(UndecodableNames, TheScanLeavesThemOutAndCountsThem)
{
    const QUrl folder = mixedSource();
    qint64 skipped = 0;
    const QList<QUrl> found = LibraryFiles::scanFolderForFonts(folder, &skipped);
    EXPECT_EQ(found, QList<QUrl>{FileURL::fromPath(FileURL::path(folder) + "/Sans.ttf")});
    EXPECT_EQ(skipped, 3);
}

TEST_F(UndecodableNames, TheUserIsToldHowManyAndWhyOncePerChange)
{
    const QUrl folder = mixedSource();
    FontLibraryViewModel& model = makeModel();
    model.addFolder(folder);
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
    EXPECT_EQ(model.lastRebuildStats().filesWithUndecodableNames, 3);
    ASSERT_TRUE(model.errorMessage());
    // clang-format off
    EXPECT_EQ(*model.errorMessage(), "3 font files were left out of the library because their names are not valid UTF-8 (for example, Cyrillic names from an old archive). Rename them to add them.");
    // clang-format on

    // The same files again: nothing new to say.
    model.setErrorMessage(std::nullopt);
    QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
    model.rebuildFontCache();
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 1; }, 60000));
    EXPECT_FALSE(model.errorMessage());
}
