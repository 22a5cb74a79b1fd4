#include "LibraryModelTestSupport.h"

#include "basics/Environment.h"
#include "duplicates/DuplicateFinder.h"
#include "library/AppState.h"
#include "support/LogCapture.h"
#include "system/FileOperations.h"
#include "system/NotificationCenter.h"
#include "system/Trash.h"

#include <QDirIterator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <sys/stat.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

QStringList paths(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& url : urls) {
        out.append(FileURL::path(url));
    }
    out.sort();
    return out;
}

QStringList pathsInOrder(const QList<DuplicateCopy>& copies)
{
    QStringList out;
    for (const DuplicateCopy& copy : copies) {
        out.append(FileURL::path(copy.url));
    }
    return out;
}

// The original paths of everything in a Trash folder, read from its .trashinfo files.
QStringList trashedPaths(const QString& trash)
{
    QStringList out;
    QDirIterator it(trash + QStringLiteral("/info"), {QStringLiteral("*.trashinfo")}, QDir::Files);
    while (it.hasNext()) {
        const QString info = QString::fromUtf8(readFile(it.next()));
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Path="))) {
                out.append(QUrl::fromPercentEncoding(line.mid(5).toUtf8()));
            }
        }
    }
    out.sort();
    return out;
}

class DuplicatesModelTest : public LibraryModelTest {
protected:
    // A path under the test's font folders, inside the home (where the cover search stops).
    QString fonts(const QString& relative) const
    {
        return const_cast<DuplicatesModelTest*>(this)->env().home() + QStringLiteral("/Fonts/") +
               relative;
    }

    // Copies a font to `relative`, `daysAgo` days old; `extra` bytes at its end make another
    // version of the same file.
    QString place(const QString& source, const QString& relative, int daysAgo, int extra = 0)
    {
        const QString path = fonts(relative);
        EXPECT_TRUE(copyFont(source, path)) << qPrintable(path);
        if (extra > 0) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray(extra, '\0'));
        }
        fileops::setModificationDate(path, QDateTime::currentDateTime().addDays(-daysAgo));
        return path;
    }

    // Runs a move to its end (the completion may come at once or from the background).
    static std::optional<DuplicateTrashResult> move(FontLibraryViewModel& model,
                                                    const QList<DuplicatePair>& plan)
    {
        std::optional<DuplicateTrashResult> result;
        model.moveDuplicatesToTrash(plan, [&result](const DuplicateTrashResult& r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
        return result;
    }

    static DuplicatePair pair(const QString& trash, const QString& keep)
    {
        return {FileURL::fromPath(trash), FileURL::fromPath(keep)};
    }

    QString homeTrash() const { return Trash::homeTrashPath(); }
};

} // namespace

// What the search reads of the user's marks and of the sources (the folders themselves are
// tested with auto-activation, which reads them too).
TEST_F(DuplicatesModelTest, AFileMarkedInEveryWayCountsOnceAndAStalePauseSkipsNothing)
{
    const QString sans = place("DejaVuSans.ttf", "Studio/Sans.ttf", 1);
    FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(fonts("Studio"))});
    const Font record = model.fontsByURL().value(FileURL::fromPath(sans));
    model.setFavorite(true, {record});
    model.activateFont(record);
    for (const char* name : {"one", "two"}) {
        const std::optional<Tag> tag = model.createTag(QString::fromLatin1(name));
        ASSERT_TRUE(tag);
        model.addFonts({record}, tag->id);
    }
    EXPECT_EQ(model.currentMarkedPaths(), QSet<QString>{sans});

    model.setPausedSources({FileURL::fromFolderPath(fonts("Gone"))});
    EXPECT_EQ(paths(model.managedAndSkippedFolders().skipped),
              QStringList{FileURL::path(PersistenceService::shared().googleFontsFolderURL())});
}

// The golden folders: the same file in three folders, two versions of one family, a collection
// beside a single file of one of its faces and a second copy of it, copies of a font the
// system's font folder holds, and a file with no name to read a face by in two folders.
TEST_F(DuplicatesModelTest, GoldenFoldersGroupMoveAndCarryOver)
{
    const QString a = place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 30);
    const QString b = place("DejaVuSans.ttf", "Studio/B/DejaVuSans.ttf", 1);
    const QString c = place("DejaVuSans.ttf", "Studio/C/DejaVuSans.ttf", 10);
    const QString serif1 = place("DejaVuSerif.ttf", "Studio/v1/DejaVuSerif.ttf", 400);
    const QString serifBold1 = place("DejaVuSerif-Bold.ttf", "Studio/v1/DejaVuSerif-Bold.ttf", 400);
    const QString serif2 = place("DejaVuSerif.ttf", "Studio/v2/DejaVuSerif.ttf", 2, 64);
    const QString serifBold2 =
        place("DejaVuSerif-Bold.ttf", "Studio/v2/DejaVuSerif-Bold.ttf", 2, 64);
    const QString ttc = place(fixturePath("fonts/Three.ttc"), "Studio/Collection/Three.ttc", 1);
    place(fixturePath("fonts/Three.ttc"), "Studio/Collection 2/Three.ttc", 5);
    const QString legacy =
        place(fixturePath("fonts/Legacy-Regular.ttf"), "Studio/Singles/Legacy-Regular.ttf", 50);
    const QString mono1 = place("DejaVuSansMono.ttf", "Studio/Mono 1/DejaVuSansMono.ttf", 3);
    const QString mono2 = place("DejaVuSansMono.ttf", "Studio/Mono 2/DejaVuSansMono.ttf", 4);
    place(fixturePath("fonts/Unnamed-Regular.ttf"), "Studio/Unnamed 1/Unnamed.ttf", 1);
    place(fixturePath("fonts/Unnamed-Regular.ttf"), "Studio/Unnamed 2/Unnamed.ttf", 2);
    const QString systemMono = debianDejaVu + QStringLiteral("DejaVuSansMono.ttf");

    // The system's DejaVu folder is a source too, read only.
    FontLibraryViewModel& model = libraryOf(
        {FileURL::fromFolderPath(fonts("Studio")), FileURL::fromFolderPath(debianDejaVu)});
    auto record = [&model](const QString& path) {
        return model.fontsByURL().value(FileURL::fromPath(path));
    };
    ASSERT_FALSE(record(a).postScriptName.isEmpty());

    // The user's marks on three copies of one font: a tag on A, the favourite mark on B, C on
    // and in the recent fonts.
    const std::optional<Tag> tag = model.createTag(QStringLiteral("brand"));
    ASSERT_TRUE(tag);
    model.addFonts({record(a)}, tag->id);
    model.setFavorite(true, {record(b)});
    model.activateFont(record(c));
    ASSERT_TRUE(model.isActivated(record(c)));
    model.noteRecentFont(FileURL::fromPath(serif1), false);
    model.noteRecentFont(FileURL::fromPath(c), false);
    model.saveRecentFontsNow();

    const QList<DuplicateGroup> groups = searchDuplicates(model);
    QStringList titles;
    for (const DuplicateGroup& group : groups) {
        titles.append(group.displayName);
    }
    EXPECT_EQ(titles, (QStringList{"DejaVu Sans Book", "DejaVu Sans Mono Book", "DejaVu Serif Bold",
                                   "DejaVu Serif Book", "Fixture Legacy Regular"}));
    ASSERT_EQ(groups.size(), 5);
    const QString systemSans = debianDejaVu + QStringLiteral("DejaVuSans.ttf");
    // All three copies are marked, so the newest stays; the system's copy never goes.
    EXPECT_EQ(pathsInOrder(groups[0].copies), (QStringList{b, c, a, systemSans}));
    EXPECT_EQ(pathsInOrder(groups[0].removableCopies(groups[0].copies[0].url)),
              (QStringList{c, a}));
    EXPECT_EQ(pathsInOrder(groups[1].copies), (QStringList{mono1, mono2, systemMono}));
    EXPECT_EQ(pathsInOrder(groups[2].copies).mid(0, 2), (QStringList{serifBold2, serifBold1}));
    EXPECT_EQ(pathsInOrder(groups[3].copies).mid(0, 2), (QStringList{serif2, serif1}));
    EXPECT_EQ(groups[3].copies[0].fileSize, groups[3].copies[1].fileSize + 64);
    // The newest collection stays; the other collection stays too, the single file goes.
    EXPECT_EQ(pathsInOrder(groups[4].copies).first(), ttc);
    EXPECT_EQ(pathsInOrder(groups[4].removableCopies(groups[4].copies[0].url)),
              QStringList{legacy});

    const QList<DuplicatePair> plan = DuplicateFinder::plan(groups, {});
    QStringList planned;
    for (const DuplicatePair& p : plan) {
        planned.append(FileURL::path(p.trash));
    }
    EXPECT_EQ(planned, (QStringList{c, a, mono2, serifBold1, serif1, legacy}));

    LogCapture log;
    QList<qint64> progress;
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, [&] {
        progress.append(model.operationProgress() ? model.operationProgress()->total : -1);
    });
    const std::optional<DuplicateTrashResult> result = move(model, plan);
    ASSERT_TRUE(result);
    EXPECT_EQ(paths(result->moved),
              paths({FileURL::fromPath(c), FileURL::fromPath(a), FileURL::fromPath(mono2),
                     FileURL::fromPath(serif1), FileURL::fromPath(serifBold1),
                     FileURL::fromPath(legacy)}));
    EXPECT_TRUE(result->problems.isEmpty()) << qPrintable(result->problems.join('\n'));
    EXPECT_EQ(progress, (QList<qint64>{6, -1}));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.app"), "duplicates: moved 6 to Trash, failed 0"), 1);

    // The files are in the user's Trash with what a file manager needs to put them back.
    QStringList expectedInTrash{a, c, legacy, mono2, serifBold1, serif1};
    expectedInTrash.sort();
    EXPECT_EQ(trashedPaths(homeTrash()), expectedInTrash);
    for (const QString& gone : {a, c, mono2, serif1, serifBold1, legacy}) {
        EXPECT_FALSE(QFile::exists(gone)) << qPrintable(gone);
    }
    EXPECT_TRUE(QFile::exists(systemSans));

    // What the user set up now belongs to the copy that stays, in memory and on disk.
    const QUrl bURL = FileURL::fromPath(b);
    EXPECT_EQ(model.tags().first().fontURLs, QSet<QUrl>{bURL});
    EXPECT_EQ(PersistenceService::shared().loadTags().first().fontURLs, QSet<QUrl>{bURL});
    EXPECT_EQ(PersistenceService::shared().loadFavorites(), QSet<QUrl>{bURL});
    EXPECT_EQ(paths(model.activatedFonts().keys()), QStringList{b});
    EXPECT_EQ(FontActivationService::shared().activatedFonts(), QSet<QUrl>{bURL});
    EXPECT_EQ(paths(PersistenceService::shared().loadActivatedFonts()), QStringList{b});
    EXPECT_EQ(model.recentFontURLs(), (QList<QUrl>{bURL, FileURL::fromPath(serif2)}));
    EXPECT_EQ(PersistenceService::shared().loadRecentFonts(),
              (QList<QUrl>{bURL, FileURL::fromPath(serif2)}));

    // The library follows: the moved files are gone and a new search finds nothing more to do.
    ASSERT_TRUE(waitForLibrary(model));
    ASSERT_TRUE(waitUntil([&] { return !model.fontsByURL().contains(FileURL::fromPath(a)); }));
    for (const QString& gone : {a, c, mono2, serif1, serifBold1, legacy}) {
        EXPECT_FALSE(model.fontsByURL().contains(FileURL::fromPath(gone))) << qPrintable(gone);
    }
    EXPECT_TRUE(searchDuplicates(model).isEmpty());
}

TEST_F(DuplicatesModelTest, AMoveThatFailsHalfWayKeepsTheRestConsistent)
{
    const QString a = place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 30);
    const QString b = place("DejaVuSans.ttf", "Studio/B/DejaVuSans.ttf", 1);
    const QString c = place("DejaVuSans.ttf", "Studio/C/DejaVuSans.ttf", 10);
    FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(fonts("Studio"))});
    const Font aFont = model.fontsByURL().value(FileURL::fromPath(a));
    const Font cFont = model.fontsByURL().value(FileURL::fromPath(c));
    const std::optional<Tag> tag = model.createTag(QStringLiteral("brand"));
    ASSERT_TRUE(tag);
    model.addFonts({aFont, cFont}, tag->id);
    model.activateFont(cFont);
    model.setFavorite(true, {model.fontsByURL().value(FileURL::fromPath(b))});

    const QList<DuplicatePair> plan = DuplicateFinder::plan(searchDuplicates(model), {});
    ASSERT_EQ(plan.size(), 2);
    // The first file to go disappears behind the program's back before the move.
    ASSERT_TRUE(QFile::remove(c));
    const std::optional<DuplicateTrashResult> result = move(model, plan);
    ASSERT_TRUE(result);
    EXPECT_EQ(paths(result->moved), QStringList{a});
    EXPECT_EQ(result->problems, QStringList{"Couldn't move 1 files to the Trash: DejaVuSans.ttf"});
    EXPECT_EQ(trashedPaths(homeTrash()), QStringList{a});
    // Both files' data went to the kept copy; the library lists only what is there.
    const QUrl bURL = FileURL::fromPath(b);
    EXPECT_EQ(model.tags().first().fontURLs, QSet<QUrl>{bURL});
    EXPECT_EQ(paths(model.activatedFonts().keys()), QStringList{b});
    ASSERT_TRUE(waitUntil([&] { return !model.fontsByURL().contains(FileURL::fromPath(a)); }));
    EXPECT_EQ(paths(model.fontsByURL().keys()), QStringList{b});
}

// Mending: a file whose Trash would lie on another file system (here the data home, and with it
// the home's Trash, is on a separate mount) is reported and kept with everything the user set.
TEST_F(DuplicatesModelTest, AFileWithoutAUsableTrashStaysWithItsData)
{
    struct stat shm;
    struct stat home;
    if (::stat("/dev/shm", &shm) != 0 ||
        ::stat(QFile::encodeName(env().home()).constData(), &home) != 0 ||
        shm.st_dev == home.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    }
    QTemporaryDir otherMount(QStringLiteral("/dev/shm/vantyr-test-XXXXXX"));
    ASSERT_TRUE(otherMount.isValid());
    // Everything that writes to the data home is gone before the folder is.
    using Self = std::remove_pointer_t<decltype(this)>;
    struct BackHome {
        Self* test;
        ~BackHome()
        {
            test->restart();
            Environment::resetForTesting("XDG_DATA_HOME");
        }
    } backHome{this};
    Environment::setForTesting("XDG_DATA_HOME", QFile::encodeName(otherMount.path()));
    restart();

    const QString a = place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 30);
    const QString b = place("DejaVuSans.ttf", "Studio/B/DejaVuSans.ttf", 1);
    FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(fonts("Studio"))});
    const QUrl aURL = FileURL::fromPath(a);
    model.setFavorite(true, {model.fontsByURL().value(aURL)});
    model.setFavorite(true, {model.fontsByURL().value(FileURL::fromPath(b))});
    const std::optional<Tag> tag = model.createTag(QStringLiteral("brand"));
    ASSERT_TRUE(tag);
    model.addFonts({model.fontsByURL().value(aURL)}, tag->id);
    EXPECT_FALSE(Trash::canTake(a));

    const QList<DuplicatePair> plan = DuplicateFinder::plan(searchDuplicates(model), {});
    ASSERT_EQ(plan, QList<DuplicatePair>{pair(a, b)});
    QSignalSpy progress(&model, &FontLibraryViewModel::operationProgressChanged);
    const std::optional<DuplicateTrashResult> result = move(model, plan);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->moved.isEmpty());
    EXPECT_EQ(result->problems, QStringList{"Couldn't move 1 files to the Trash: DejaVuSans.ttf"});
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(model.tags().first().fontURLs, QSet<QUrl>{aURL});
    EXPECT_TRUE(model.favoriteFonts().contains(aURL));
    EXPECT_EQ(progress.count(), 0);
}

TEST_F(DuplicatesModelTest, PlansThatCannotStartEndAtOnceAndBadPairsAreSkipped)
{
    // Plain files will do: the move neither reads nor lists them.
    auto file = [this](const QString& relative) {
        const QString path = fonts(relative);
        EXPECT_TRUE(writeFile(path, "x"));
        return path;
    };
    FontLibraryViewModel& model = makeModel();
    auto now = [&model](const QList<DuplicatePair>& plan) {
        std::optional<DuplicateTrashResult> result;
        model.moveDuplicatesToTrash(plan, [&](const DuplicateTrashResult& r) { result = r; });
        return result;
    };

    std::optional<DuplicateTrashResult> result = now({});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->moved.isEmpty());
    EXPECT_TRUE(result->problems.isEmpty());

    const QString keep = file("K/F.otf");
    const QString extra = file("X/F.otf");
    model.setOperationProgress(FontLibraryViewModel::OperationProgress{"Busy", 0, 1});
    result = now({pair(extra, keep)});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->problems,
              QStringList{"Wait for the current operation to finish, then try again."});
    EXPECT_TRUE(QFile::exists(extra));
    model.setOperationProgress(std::nullopt);

    result = now({pair(extra, fonts("Gone/F.otf"))});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->problems,
              QStringList{"Nothing was moved: the copies to keep are no longer in place."});

    // Three pairs, one keeping a missing file; a pair whose file is another pair's kept copy
    // through a link; two pairs moving one file by two paths (only the first moves, uncounted);
    // a kept copy that is a dangling link.
    const QString x2 = file("X2/F.otf");
    const QString x3 = file("X3/F.otf");
    const QString keepLink = fonts("K/link.otf");
    ASSERT_TRUE(QFile::link(keep, keepLink));
    const QString x3Link = fonts("X3/link.otf");
    ASSERT_TRUE(QFile::link(x3, x3Link));
    const QString dangling = fonts("K/dangling.otf");
    ASSERT_TRUE(QFile::link(fonts("K/nothing.otf"), dangling));
    LogCapture log;
    result = move(model, {pair(extra, keep), pair(x2, fonts("Gone/F.otf")), pair(keepLink, keep),
                          pair(x3, keep), pair(x3Link, keep), pair(x2, dangling)});
    ASSERT_TRUE(result);
    EXPECT_EQ(paths(result->moved), paths({FileURL::fromPath(extra), FileURL::fromPath(x3)}));
    EXPECT_EQ(result->problems,
              QStringList{"Skipped 3 files: the copy to keep was missing or the file is kept in "
                          "another group."});
    EXPECT_TRUE(QFile::exists(x2));
    EXPECT_TRUE(QFile::exists(keep));
    EXPECT_TRUE(fileops::itemStatus(x3Link).exists);
}

TEST_F(DuplicatesModelTest, ProgressCountsEveryTwentyFilesAndClearsAfterTheLast)
{
    FontLibraryViewModel& model = makeModel();
    const QString keep = fonts("K/F.otf");
    ASSERT_TRUE(writeFile(keep, "x"));
    QList<DuplicatePair> plan;
    for (int i = 0; i < 45; ++i) {
        const QString extra = fonts(QStringLiteral("X/F%1.otf").arg(i));
        ASSERT_TRUE(writeFile(extra, "x"));
        plan.append(pair(extra, keep));
    }
    QList<std::optional<qint64>> seen;
    QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, [&] {
        seen.append(model.operationProgress() ? std::optional(model.operationProgress()->current)
                                              : std::nullopt);
    });
    const std::optional<DuplicateTrashResult> result = move(model, plan);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->moved.size(), 45);
    EXPECT_EQ(seen, (QList<std::optional<qint64>>{0, 20, 40, std::nullopt}));
    EXPECT_FALSE(AppState::shared().operationInProgress());
    EXPECT_EQ(trashedPaths(homeTrash()).size(), 45);
}

TEST_F(DuplicatesModelTest, CarryOverMovesEachKindOfDataOnceAndReportsKeptCopiesLeftOff)
{
    const QString a = place("DejaVuSans.ttf", "S/A/DejaVuSans.ttf", 30);
    const QString b = place("DejaVuSans.ttf", "S/B/DejaVuSans.ttf", 20);
    const QString c = place("DejaVuSans.ttf", "S/C/DejaVuSans.ttf", 10);
    const QString d = place("DejaVuSerif.ttf", "S/D/DejaVuSerif.ttf", 10);
    const QString outside = place("DejaVuSans.ttf", "Outside/DejaVuSans.ttf", 1);
    FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(fonts("S"))});
    const QUrl aURL = FileURL::fromPath(a);
    const QUrl bURL = FileURL::fromPath(b);
    const QUrl cURL = FileURL::fromPath(c);
    const QUrl dURL = FileURL::fromPath(d);
    auto record = [&](const QUrl& url) { return model.fontsByURL().value(url); };

    // Pairs that carry nothing change nothing.
    QSignalSpy tagsSpy(&model, &FontLibraryViewModel::tagsChanged);
    QSignalSpy favoritesSpy(&model, &FontLibraryViewModel::favoriteFontsChanged);
    QSignalSpy activationSpy(&model, &FontLibraryViewModel::activatedFontsChanged);
    QSignalSpy recentSpy(&model, &FontLibraryViewModel::recentFontURLsChanged);
    int notices = 0;
    QObject observer;
    NotificationCenter::shared().observe(Notifications::activatedFontsChanged, &observer,
                                         [&notices](const QVariant&) { ++notices; });
    EXPECT_TRUE(model.carryOverUserData({{aURL, bURL}, {cURL, bURL}}).isEmpty());
    EXPECT_EQ(tagsSpy.count() + favoritesSpy.count() + activationSpy.count() + recentSpy.count(),
              0);
    EXPECT_EQ(notices, 0);

    // Tags: a file that goes in two tags; a kept copy already in one of them.
    const std::optional<Tag> one = model.createTag(QStringLiteral("one"));
    const std::optional<Tag> two = model.createTag(QStringLiteral("two"));
    ASSERT_TRUE(one && two);
    model.addFonts({record(aURL)}, one->id);
    model.addFonts({record(aURL), record(bURL)}, two->id);
    // Favourites: both copies; activation: both copies that go, a group of three.
    model.setFavorite(true, {record(aURL), record(bURL)});
    model.setActivation(true, {record(aURL), record(cURL)});
    ASSERT_EQ(model.activatedFonts().size(), 2);
    // Recent fonts: [a, d, b] becomes [b, d].
    model.setRecentFontURLs({aURL, dURL, bURL});
    tagsSpy.clear();
    favoritesSpy.clear();
    activationSpy.clear();
    recentSpy.clear();
    notices = 0;

    EXPECT_TRUE(model.carryOverUserData({{aURL, bURL}, {cURL, bURL}}).isEmpty());
    EXPECT_EQ(model.tags()[0].fontURLs, QSet<QUrl>{bURL});
    EXPECT_EQ(model.tags()[1].fontURLs, QSet<QUrl>{bURL});
    EXPECT_EQ(PersistenceService::shared().loadTags()[0].fontURLs, QSet<QUrl>{bURL});
    EXPECT_EQ(tagsSpy.count(), 1);
    EXPECT_EQ(model.favoriteFonts(), QSet<QUrl>{bURL});
    EXPECT_EQ(PersistenceService::shared().loadFavorites(), QSet<QUrl>{bURL});
    EXPECT_EQ(paths(model.activatedFonts().keys()), QStringList{b});
    EXPECT_EQ(FontActivationService::shared().activatedFonts(), QSet<QUrl>{bURL});
    EXPECT_EQ(paths(PersistenceService::shared().loadActivatedFonts()), QStringList{b});
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(model.recentFontURLs(), (QList<QUrl>{bURL, dURL}));
    EXPECT_EQ(PersistenceService::shared().loadRecentFonts(), (QList<QUrl>{bURL, dURL}));
    EXPECT_EQ(recentSpy.count(), 1);

    model.activateFont(record(aURL));
    ASSERT_TRUE(model.activatedFonts().contains(aURL));

    // Mending: a kept copy that the library has no record of cannot stay on quietly: its name
    // comes back for the user, once per pair that tried, and the copy that goes is off anyway.
    LogCapture log;
    const QUrl outsideURL = FileURL::fromPath(outside);
    EXPECT_EQ(model.carryOverUserData({{aURL, outsideURL}, {bURL, outsideURL}}),
              (QStringList{"DejaVuSans.ttf", "DejaVuSans.ttf"}));
    EXPECT_FALSE(model.activatedFonts().contains(aURL));
    EXPECT_FALSE(model.activatedFonts().contains(bURL));
    EXPECT_FALSE(model.activatedFonts().contains(outsideURL));
    EXPECT_EQ(
        log.count(QStringLiteral("vantyr.app"), "duplicates: couldn't activate the kept copy"), 2);
}

TEST_F(DuplicatesModelTest, ASavedActivationStillToRestoreIsSettledByTheCarryOver)
{
    const QString a = place("DejaVuSans.ttf", "S/A/DejaVuSans.ttf", 30);
    const QString c = place("DejaVuSans.ttf", "S/C/DejaVuSans.ttf", 10);
    const QUrl aURL = FileURL::fromPath(a);
    const QUrl cURL = FileURL::fromPath(c);
    {
        FontLibraryViewModel& first = libraryOf({FileURL::fromFolderPath(fonts("S"))});
        first.activateFont(first.fontsByURL().value(cURL));
        ASSERT_TRUE(first.activatedFonts().contains(cURL));
    }
    restart();
    // The new model restores its saved activations only once the event loop runs, and has not
    // read its library yet: the copy that goes is pending, the kept copy has no record.
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(model.unrestoredActivationPaths.contains(c));
    EXPECT_EQ(model.carryOverUserData({{cURL, aURL}}), QStringList{"DejaVuSans.ttf"});
    EXPECT_FALSE(model.unrestoredActivationPaths.contains(c));
    EXPECT_FALSE(model.activatedFonts().contains(aURL));
    EXPECT_TRUE(PersistenceService::shared().loadActivatedFonts().isEmpty());
}

TEST_F(DuplicatesModelTest, AKeptCopyLeftOffIsNamedInTheResult)
{
    const QString a = place("DejaVuSans.ttf", "S/A/DejaVuSans.ttf", 30);
    const QString outside = place("DejaVuSans.ttf", "Outside/Kept.ttf", 1);
    FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(fonts("S"))});
    model.activateFont(model.fontsByURL().value(FileURL::fromPath(a)));
    const std::optional<DuplicateTrashResult> result = move(model, {pair(a, outside)});
    ASSERT_TRUE(result);
    EXPECT_EQ(paths(result->moved), QStringList{a});
    EXPECT_EQ(result->problems,
              QStringList{"Couldn't turn on the kept copy: Kept.ttf. Turn it on by hand."});
}

// The user's tag and favourite mark on a copy that went to the Trash belong to the copy that
// stays, also after a restart of the program.
TEST_F(DuplicatesModelTest, TagsAndFavouritesCarriedOverSurviveARestart)
{
    const QString older = place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 30);
    const QString newer = place("DejaVuSans.ttf", "Studio/B/DejaVuSans.ttf", 1);
    const QUrl studio = FileURL::fromFolderPath(fonts("Studio"));
    QUuid tagID;
    {
        FontLibraryViewModel& model = libraryOf({studio});
        const Font marked = model.fontsByURL().value(FileURL::fromPath(older));
        ASSERT_FALSE(marked.postScriptName.isEmpty());
        const std::optional<Tag> tag = model.createTag(QStringLiteral("brand"));
        ASSERT_TRUE(tag);
        tagID = tag->id;
        model.addFonts({marked}, tag->id);
        model.setFavorite(true, {marked});
        // A marked older copy still goes when the newer one is kept by choice.
        const QList<DuplicatePair> plan = {pair(older, newer)};
        const std::optional<DuplicateTrashResult> result = move(model, plan);
        ASSERT_TRUE(result);
        ASSERT_EQ(paths(result->moved), QStringList{older});
        model.flushPendingSaves();
    }
    restart();
    FontLibraryViewModel& model = libraryOf({studio});
    const QUrl kept = FileURL::fromPath(newer);
    ASSERT_EQ(model.tags().size(), 1);
    EXPECT_EQ(model.tags().first().id, tagID);
    EXPECT_EQ(model.tags().first().fontURLs, QSet<QUrl>{kept});
    EXPECT_EQ(model.favoriteFonts(), QSet<QUrl>{kept});
    ASSERT_TRUE(waitUntil([&] { return model.tagFamilyCounts().value(tagID) == 1; }));
    // Shown under the tag and among the favourites.
    model.setSelection(SidebarSelection::tag(tagID));
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle() && !model.fonts().isEmpty(); }));
    EXPECT_EQ(model.fonts().first().fileURL, kept);
    model.setSelection(SidebarSelection::favorites());
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle() && !model.fonts().isEmpty(); }));
    EXPECT_EQ(model.fonts().first().fileURL, kept);
}

// The activation carried over to the kept copy is saved under the family's name, as the one it
// replaces was: "DejaVu Sans", never a name made from the file or the PostScript name, also when
// the activation was restored from the saved list at the start, and again after the next start.
TEST_F(DuplicatesModelTest, TheCarriedOverActivationKeepsTheFamilyName)
{
    const QString a = place("DejaVuSans.ttf", "S/A/DejaVuSans.ttf", 30);
    const QString b = place("DejaVuSans.ttf", "S/B/DejaVuSans.ttf", 10);
    const QUrl records = FileURL::fromPath(dataFile("activated_fonts.json"));
    auto saved = [&] {
        QStringList out;
        for (const ActivatedFont& record :
             PersistenceService::shared().loadJSONActivatedFonts(records).value_or(
                 QList<ActivatedFont>())) {
            out << record.path + " | " + record.postScriptName + " | " + record.familyName;
        }
        return out;
    };
    {
        FontLibraryViewModel& first = libraryOf({FileURL::fromFolderPath(fonts("S"))});
        first.activateFont(first.fontsByURL().value(FileURL::fromPath(a)));
        ASSERT_EQ(saved(), QStringList{a + " | DejaVuSans | DejaVu Sans"});
    }
    restart();
    {
        FontLibraryViewModel& model = makeModel();
        ASSERT_TRUE(waitForLibrary(model));
        ASSERT_TRUE(waitUntil([&] { return model.unrestoredActivationPaths.isEmpty(); }));
        const std::optional<DuplicateTrashResult> result = move(model, {pair(a, b)});
        ASSERT_TRUE(result);
        EXPECT_EQ(paths(result->moved), QStringList{a});
        EXPECT_EQ(saved(), QStringList{b + " | DejaVuSans | DejaVu Sans"});
        ASSERT_TRUE(waitForLibrary(model));
    }
    restart();
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitUntil([&] { return model.unrestoredActivationPaths.isEmpty(); }));
    EXPECT_EQ(model.activatedFonts().value(FileURL::fromPath(b)).familyName, "DejaVu Sans");
    EXPECT_EQ(saved(), QStringList{b + " | DejaVuSans | DejaVu Sans"});
}
