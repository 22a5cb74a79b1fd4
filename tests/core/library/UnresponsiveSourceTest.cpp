#include "LibraryModelTestSupport.h"

#include "support/LogCapture.h"
#include "support/UnansweringFolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using vantyr::testing::LibraryModelTest;
using vantyr::testing::LogCapture;
using vantyr::testing::readFile;
using vantyr::testing::UnansweringFolder;
using vantyr::testing::waitUntil;

// A source folder on a mount whose server stopped answering: every look at it waits until the
// test lets it answer.
class UnresponsiveSource : public LibraryModelTest {
protected:
    void stopAnswering(const QUrl& folder)
    {
        m_folder = std::make_unique<UnansweringFolder>(FileURL::path(folder));
    }
    void answerAgain() { m_folder->answerAgain(); }
    int looksAtTheFolder() const { return m_folder->looks(); }

    void TearDown() override
    {
        m_folder.reset();
        LibraryModelTest::TearDown();
    }

private:
    std::unique_ptr<UnansweringFolder> m_folder;
};

// A start with a source that does not answer is not held up by it: the source stands in the
// sidebar's list as not answering, the library holds the other source's fonts, the saved
// activation of one of its fonts stays saved without being turned on, and the records of its
// fonts stay in the cache. Once it answers, its fonts come back from those records, unparsed,
// and the saved activation is turned on.
TEST_F(UnresponsiveSource, AStartDoesNotWaitForItAndItComesBackWhenItAnswers)
{
    const QUrl local = fontFolder("Local", {{"Sans.ttf", "DejaVuSans.ttf"}});
    const QUrl nas =
        fontFolder("NAS", {{"Serif.ttf", "DejaVuSerif.ttf"}, {"Mono.ttf", "DejaVuSansMono.ttf"}});
    const QUrl serif = FileURL::fromPath(SourceList::folderPath(nas) + "/Serif.ttf");
    {
        FontLibraryViewModel& first = libraryOf({local, nas});
        ASSERT_EQ(first.allFontsCache().size(), 3);
        first.activateFont(first.fontsByURL().value(serif));
        ASSERT_TRUE(first.activatedFonts().contains(serif));
    }
    restart();
    const QByteArray cached = readFile(dataFile("fonts_cache.json"));
    ASSERT_TRUE(cached.contains("NAS/Serif.ttf"));

    stopAnswering(nas);
    LogCapture log;
    FontLibraryViewModel& model = makeModel();
    EXPECT_EQ(model.folders(), (QList<QUrl>{local, nas}));
    EXPECT_EQ(model.unresponsiveSources(), QSet<QUrl>{nas});
    ASSERT_TRUE(waitUntil([&] {
        return !model.isScanningLibrary() &&
               postScriptNames(model.allFontsCache()) == QStringList{"DejaVuSans"};
    }));
    EXPECT_EQ(model.fontCount(nas), 0);
    EXPECT_FALSE(FileWatcherService::shared().isWatching(nas));
    // Its saved activation waits for it.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Restored 0 of 1 activated font(s)"); }));
    EXPECT_TRUE(model.unrestoredActivationPaths.contains(FileURL::path(serif)));
    EXPECT_FALSE(model.activatedFonts().contains(serif));
    EXPECT_TRUE(PersistenceService::shared().loadActivatedFonts().contains(serif));
    // The availability checks that follow do not look at it again while its look waits, and
    // keep it marked.
    QSignalSpy checked(&model, &FontLibraryViewModel::unavailableSourcesChanged);
    model.checkUnavailableSources();
    ASSERT_TRUE(waitUntil([&] { return checked.count() > 0; }));
    EXPECT_EQ(model.unresponsiveSources(), QSet<QUrl>{nas});
    EXPECT_TRUE(model.unavailableSources().isEmpty());
    EXPECT_EQ(looksAtTheFolder(), 1);
    // The sources are saved with it, and the cache keeps what was read of it.
    model.renameFolder(local, "Mine");
    const QByteArray folders = readFile(dataFile("folders.json"));
    EXPECT_TRUE(folders.contains("Mine") && folders.contains("/NAS")) << folders.toStdString();
    EXPECT_EQ(readFile(dataFile("fonts_cache.json")), cached);

    answerAgain();
    ASSERT_TRUE(waitUntil([&] {
        return model.unresponsiveSources().isEmpty() && !model.isScanningLibrary() &&
               model.allFontsCache().size() == 3;
    }));
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 0);
    EXPECT_GT(model.fontCount(nas), 0);
    EXPECT_TRUE(waitUntil([&] { return model.activatedFonts().contains(serif); }));
    EXPECT_FALSE(model.unrestoredActivationPaths.contains(FileURL::path(serif)));
    EXPECT_TRUE(FileWatcherService::shared().isWatching(nas));
}

// A source that stops answering while the program runs is marked once its look has waited
// FolderLooks::answerWait, and not taken for a missing one; the rebuilds that follow leave it
// out instead of waiting on it. A folder that answers only once the check is over comes back.
TEST_F(UnresponsiveSource, OneThatStopsAnsweringIsMarkedAndLeftOutUntilItAnswers)
{
    const QUrl local = fontFolder("Local", {{"Sans.ttf", "DejaVuSans.ttf"}});
    const QUrl nas = fontFolder("NAS", {{"Serif.ttf", "DejaVuSerif.ttf"}});
    FontLibraryViewModel& model = libraryOf({local, nas});
    ASSERT_EQ(model.allFontsCache().size(), 2);
    // The looks of the checks so far have answered.
    QSignalSpy checked(&model, &FontLibraryViewModel::unavailableSourcesChanged);
    model.checkUnavailableSources();
    ASSERT_TRUE(waitUntil([&] { return checked.count() > 0; }));

    stopAnswering(nas);
    model.checkUnavailableSources();
    ASSERT_TRUE(waitUntil([&] { return model.unresponsiveSources() == QSet<QUrl>{nas}; }));
    EXPECT_TRUE(model.unavailableSources().isEmpty());
    EXPECT_TRUE(model.liesInUnresponsiveSource(
        FileURL::fromFolderPath(SourceList::folderPath(nas) + "/x")));
    EXPECT_FALSE(model.liesInUnresponsiveSource(local));

    // A change elsewhere rebuilds the library without it, and with no look at it.
    ASSERT_TRUE(copyFont("DejaVuSans-Bold.ttf", SourceList::folderPath(local) + "/Bold.ttf"));
    model.rebuildFontCache();
    ASSERT_TRUE(waitUntil([&] {
        return !model.isScanningLibrary() && postScriptNames(model.allFontsCache()) ==
                                                 QStringList({"DejaVuSans", "DejaVuSans-Bold"});
    }));
    EXPECT_EQ(looksAtTheFolder(), 1);
    EXPECT_EQ(model.unresponsiveSources(), QSet<QUrl>{nas});

    answerAgain();
    ASSERT_TRUE(waitUntil([&] {
        return model.unresponsiveSources().isEmpty() && !model.isScanningLibrary() &&
               model.allFontsCache().size() == 3;
    }));
    EXPECT_EQ(model.lastRebuildStats().filesParsed, 0);
}
