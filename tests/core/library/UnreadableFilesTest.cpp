#include "LibraryModelTestSupport.h"

#include "library/LibraryFiles.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "system/FileOperations.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantyr;
using vantyr::testing::FreshProcess;
using vantyr::testing::LibraryModelTest;
using vantyr::testing::settleBackgroundWork;
using vantyr::testing::waitUntil;

namespace {

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// A source whose files and folders this user may not read: a font without read permission, a
// folder without any permission and a folder that may be listed but not searched. Only the
// readable font joins the library; the user is told, in the window's language, which folder,
// how many and why, once per change, and nothing of it reaches the parser. (Root reads every
// file: the test runs in a process without that privilege.)
class UnreadableFiles : public LibraryModelTest {};

TEST_F(UnreadableFiles, TheUserIsToldWhichFolderHowManyAndWhy)
{
    VANTYR_RUN_IN_FRESH_PROCESS(FreshProcess::withoutFileAccessPrivileges);
    const QUrl source = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                             {"Locked.ttf", "DejaVuSerif.ttf"},
                                             {"Closed/Mono.ttf", "DejaVuSansMono.ttf"},
                                             {"Listed/Bold.ttf", "DejaVuSans-Bold.ttf"},
                                             {"Listed/Oblique.ttf", "DejaVuSans-Oblique.ttf"}});
    const QString root = FileURL::path(source);
    // The folders must be open again for the test's home to be removed.
    const auto reopen = qScopeGuard([&] {
        for (const QString& folder : {root + "/Closed", root + "/Listed"}) {
            setMode(folder, 0755);
        }
    });
    ASSERT_TRUE(setMode(root + "/Locked.ttf", 0));
    ASSERT_TRUE(setMode(root + "/Closed", 0));
    ASSERT_TRUE(setMode(root + "/Listed", 0444));
    ASSERT_FALSE(QFile(root + "/Locked.ttf").open(QIODevice::ReadOnly)) << "permissions apply";

    vantyr::testing::LogCapture log;
    FontLibraryViewModel& model = makeModel();
    model.addFolder(source);
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
    // clang-format off
    EXPECT_EQ(model.errorMessage(), std::optional<QString>(QStringLiteral(
        "A folder left out of the library: “%1/Closed”. Vantyr may not open it (permission denied); allow it to be opened to add its fonts.\n"
        "Font files left out of the library in the folder “%1”: 1. Vantyr may not read them (permission denied); allow them to be read to add them.\n"
        "Font files left out of the library in the folder “%1/Listed”: 2. Vantyr may not read them (permission denied); allow them to be read to add them.").arg(root)));
    // clang-format on
    EXPECT_EQ(log.count(QStringLiteral("vantyr.parser"), QString()), 0)
        << "the parser never meets the files";

    // The same again: nothing new to say.
    model.setErrorMessage(std::nullopt);
    QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
    model.rebuildFontCache();
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 1; }, 60000));
    EXPECT_FALSE(model.errorMessage());

    // A second locked font in one folder: only that folder is told of again, in the window's
    // language.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    ASSERT_TRUE(copyFont("DejaVuSerif-Bold.ttf", root + "/Second.ttf"));
    ASSERT_TRUE(setMode(root + "/Second.ttf", 0));
    model.rebuildFontCache();
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 2; }, 60000));
    // clang-format off
    EXPECT_EQ(model.errorMessage(), std::optional<QString>(QStringLiteral(
        "Файлов шрифтов из папки «%1», не добавленных в библиотеку: 2. Vantyr не может их прочитать (нет прав доступа); разрешите их читать, чтобы добавить.").arg(root)));
    // clang-format on

    // An import of such a file says why it is refused.
    EXPECT_EQ(LibraryFiles::importRefusal(FileURL::fromPath(root + "/Locked.ttf"),
                                          LibraryFiles::postScriptNamesInFile),
              fileops::errorText(EACCES));

    // Allowed to read them, the fonts join the library without a word.
    model.setErrorMessage(std::nullopt);
    ASSERT_TRUE(setMode(root + "/Locked.ttf", 0644));
    ASSERT_TRUE(setMode(root + "/Second.ttf", 0644));
    model.rebuildFontCache();
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 3; }, 60000));
    EXPECT_EQ(postScriptNames(model.allFontsCache()),
              (QStringList{"DejaVuSans", "DejaVuSerif", "DejaVuSerif-Bold"}));
    EXPECT_FALSE(model.errorMessage());
}

// A cache at mode 000 (a restore from another machine, a careless chmod) cannot be read: the
// start leaves it out and scans, and the cache it writes in its place can be read again by its
// owner, so the start after that reads it instead of scanning. (Root reads every file: the test
// runs in a process without that privilege.)
TEST_F(UnreadableFiles, ACacheNobodyMayReadIsWrittenAgainReadable)
{
    VANTYR_RUN_IN_FRESH_PROCESS(FreshProcess::withoutFileAccessPrivileges);
    const QUrl source = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    libraryOf({source});
    const QString cache = dataFile(QStringLiteral("fonts_cache.json"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(cache); }));
    settleBackgroundWork();

    restart();
    ASSERT_TRUE(setMode(cache, 0));
    ASSERT_FALSE(QFile(cache).open(QIODevice::ReadOnly)) << "permissions apply";
    const auto mode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(cache).constData(), &info) == 0 ? info.st_mode & 07777
                                                                        : mode_t(07777);
    };
    {
        vantyr::testing::LogCapture log;
        FontLibraryViewModel& model = makeModel();
        ASSERT_TRUE(waitForLibrary(model));
        EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
        ASSERT_TRUE(waitUntil([&] { return mode() == 0600; })) << mode();
        settleBackgroundWork();
        EXPECT_EQ(log.count(QStringLiteral("vantyr.persistence"),
                            QStringLiteral("Ignoring unreadable fonts cache: ") +
                                fileops::errorText(EACCES)),
                  1);
    }

    restart();
    const std::optional<QList<Font>> read = PersistenceService::shared().readFontsCache();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(postScriptNames(*read), QStringList{"DejaVuSans"});
}
