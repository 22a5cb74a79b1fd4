/*
 * Tests how font files are turned on and off through links in the registry's own folders, and how
 * that shows in a newly started fontconfig program and in this process's Qt font database. The
 * fixture resets the shared registry around each test and copies fixture fonts into a source
 * folder. Tests register, link or unlink these copies, often inside a Batch whose end sets off the
 * cache work. That work runs in the background, so a test calls waitForCacheUpdates before it
 * looks at caches or at folders the worker clears, while the links themselves can be checked at
 * once.
 */
#include "systemfonts/FontRegistry.h"
#include "basics/Environment.h"
#include "basics/FileURL.h"
#include "support/Fontconfig.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "systemfonts/SystemFontList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Family names as the fixture fonts carry them inside. They tell which font is on whatever its
// file is called, which matters where one file is replaced by another under the same name.
const QString kAlpha = QStringLiteral("Vantyr Test Alpha");
const QString kBeta = QStringLiteral("Vantyr Test Beta");

// The shared registry outlives a single test, so the fixture drops its state on both sides: a test
// neither inherits links or fonts from the one before nor passes its own on.
class FontRegistryTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The reset comes after the base class's set-up here and before its tear-down below, so
        // both resets run while the test's own environment is in place.
        FontRegistry::resetSharedForTesting();
    }
    void TearDown() override
    {
        FontRegistry::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // Asked for on each use instead of being kept in a field, so no test holds on to a reference
    // from before a reset.
    FontRegistry& registry() { return FontRegistry::shared(); }

    // A copy of a fixture font at `relative` under the test's source folder.
    QString source(const QString& fixture, const QString& relative)
    {
        // QFile::copy does not overwrite, so a second call with the same `relative` would keep the
        // first fixture's content. Each copy in a test needs a path of its own.
        const QString path = env().path(QStringLiteral("sources/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(fixturePath(QStringLiteral("activation/") + fixture), path);
        return path;
    }

    // `count` copies of the Alpha and Beta fixtures in turn, each under a name of its own.
    QStringList fontCopies(int count)
    {
        QStringList fonts;
        for (int i = 0; i < count; ++i) {
            // Even numbers give Beta and odd ones Alpha: forty copies are twenty of each, and the
            // first is a Beta. The contents repeat, so only the differing paths keep the copies
            // apart in the registry.
            fonts.append(source(i % 2 ? QStringLiteral("VantyrTestAlpha-Regular.ttf")
                                      : QStringLiteral("VantyrTestBeta-Regular.ttf"),
                                QStringLiteral("many/%1.ttf").arg(i)));
        }
        return fonts;
    }

    // The font files a newly started fc-list lists, links resolved.
    static QSet<QString> listedFiles()
    {
        QSet<QString> listed;
        // fc-list comes to these fonts through the registry's links, so the resolved path is the
        // one that can be compared with the source paths the tests hold.
        for (const ListedFont& font : freshFontconfigList()) {
            listed.insert(font.resolvedFile);
        }
        return listed;
    }

    // Success becomes 0 and its error is not read, so a call that succeeds where it should be
    // refused shows up as a plain mismatch of codes.
    static int code(const Result<void>& result) { return result ? 0 : result.error().code; }
};

// Follows one font through a full round in the user scope. A new program and this process are
// asked separately, because the first learns of the font from the link and the caches, the second
// from its running Qt font database.
TEST_F(FontRegistryTest, UserScopeIsSeenByANewProgramAndGoneAfterUnregistering)
{
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Alpha.ttf"));
    ASSERT_FALSE(freshFontconfigFamilies().contains(kAlpha));
    // This also makes Qt read fontconfig's fonts before the link exists. When Alpha is found
    // further down without a restart, it must therefore have been added to the running process.
    ASSERT_FALSE(QFontDatabase::families().contains(kAlpha));

    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    const QString link = registry().linkPath(font, FontScope::user);
    EXPECT_TRUE(FileURL::isInside(link, FontRegistry::userFolder()));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), font);
    EXPECT_TRUE(registry().isRegistered(font, FontScope::user));
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{font});
    // A program started at once sees the font while the caches are still being rebuilt.
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    // Afterwards the caches of every changed folder are current, so a new program reads instead
    // of scanning.
    registry().waitForCacheUpdates();
    // The link's subfolder, the user folder and the fonts folder of the data home are all checked:
    // a new entry at one level changes that folder, and a stale cache at any of them would make a
    // new program scan again.
    for (const QString& folder : {QFileInfo(link).absolutePath(), FontRegistry::userFolder(),
                                  env().dataHome() + QStringLiteral("/fonts")}) {
        EXPECT_TRUE(hasCurrentFontconfigCache(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    EXPECT_TRUE(freshFontconfigFamilies().contains(kAlpha));
    // This process sees it too, without a restart.
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));

    // Turning a font on twice is told as an error of its own instead of passing as a success, and
    // the same holds for turning it off twice at the end of the test.
    EXPECT_EQ(code(registry().registerFont(font, FontScope::user)),
              FontRegistryError::alreadyRegistered);

    ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(link).absolutePath())) << "empty subfolders go";
    registry().waitForCacheUpdates();
    // The user folder itself stays when its last subfolder goes, so it too needs a cache that
    // matches its new, empty state.
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    EXPECT_FALSE(freshFontconfigFamilies().contains(kAlpha));
    EXPECT_TRUE(QFileInfo::exists(font)) << "the font file itself is never touched";

    EXPECT_EQ(code(registry().unregisterFont(font, FontScope::user)),
              FontRegistryError::notRegistered);
}

// Guards the naming of links: a name made from the file name alone would give both files the same
// link, and turning one off would take the other with it.
TEST_F(FontRegistryTest, FilesWithTheSameNameFromDifferentFoldersGetTheirOwnLinks)
{
    const QString a =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("one/Font.ttf"));
    const QString b =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("two/Font.ttf"));
    {
        // The inner braces end the batch before the checks, so both fonts are handled as one
        // change and the results are looked at only afterwards.
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().registerFont(a, FontScope::user));
        ASSERT_TRUE(registry().registerFont(b, FontScope::user));
    }
    EXPECT_NE(registry().linkPath(a, FontScope::user), registry().linkPath(b, FontScope::user));
    QStringList families = freshFontconfigFamilies();
    EXPECT_TRUE(families.contains(kAlpha));
    EXPECT_TRUE(families.contains(kBeta));

    // Only the link of `a` may go. Beta, whose source file is also called Font.ttf, must stay
    // listed and registered.
    ASSERT_TRUE(registry().unregisterFont(a, FontScope::user));
    families = freshFontconfigFamilies();
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_TRUE(families.contains(kBeta));
    EXPECT_TRUE(registry().isRegistered(b, FontScope::user));
}

// Many changed folders are read by helper processes side by side; their caches must be the ones
// other programs read, and every file must be listed.
TEST_F(FontRegistryTest, ManyFoldersChangedInOneBatchGetCurrentCaches)
{
    // Started before the first registration, so the count at the end covers the helpers of both
    // batches, the one that turns the fonts on and the one that turns them off.
    LogCapture log;
    const QStringList fonts = fontCopies(40);
    QSet<QString> folders;
    {
        FontRegistry::Batch batch;
        for (const QString& font : std::as_const(fonts)) {
            ASSERT_TRUE(registry().registerFont(font, FontScope::user));
            // The subfolder follows from the source path, so the folders have to be collected
            // here; how many of them forty links fill is not fixed.
            folders.insert(QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath());
        }
    }
    // A lower bound rather than an exact number. With only a few folders the test would pass
    // without trying the side-by-side reading it is for.
    ASSERT_GE(folders.size(), 8);
    registry().waitForCacheUpdates();
    for (const QString& folder : std::as_const(folders)) {
        EXPECT_TRUE(hasCurrentFontconfigCache(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    // Listed only after the caches were checked: a program that reads the fonts makes the caches
    // it finds missing itself, which would hide a folder that was never rebuilt.
    const QSet<QString> listed = listedFiles();
    for (const QString& font : std::as_const(fonts)) {
        EXPECT_TRUE(listed.contains(font)) << font.toStdString();
    }
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    EXPECT_TRUE(QFontDatabase::families().contains(kBeta));

    {
        FontRegistry::Batch batch;
        for (const QString& font : std::as_const(fonts)) {
            ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
        }
    }
    registry().waitForCacheUpdates();
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    const QStringList families = freshFontconfigFamilies();
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.activation"), QStringLiteral("helper failed")), 0);
}

// Linking alone makes the file reach other programs; registering afterwards finds the link made
// and adds the font to this one.
TEST_F(FontRegistryTest, ALinkedFileIsRegisteredWhenAskedForAfterwards)
{
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Alpha.ttf"));
    const QString text = env().path(QStringLiteral("sources/readme.ttf"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    file.close();

    // The content decides, not the name: this file ends in .ttf and is refused all the same.
    EXPECT_EQ(code(registry().linkFont(text, FontScope::user)),
              FontRegistryError::unrecognizedFormat);
    // The process scope works without links on disk, so there is nothing to link for it and a good
    // font is refused too.
    EXPECT_EQ(code(registry().linkFont(font, FontScope::process)),
              FontRegistryError::invalidFilePath);
    ASSERT_TRUE(registry().linkFont(font, FontScope::user));
    // The link alone counts as registered; isRegistered does not depend on whether this process
    // has the font as well.
    EXPECT_TRUE(registry().isRegistered(font, FontScope::user));
    registry().waitForCacheUpdates();
    EXPECT_TRUE(freshFontconfigSeesFile(font));

    // The error here does not mean that nothing happened. The link was there already, yet the call
    // still adds the font to this process, as the family check below shows.
    EXPECT_EQ(code(registry().registerFont(font, FontScope::user)),
              FontRegistryError::alreadyRegistered);
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{font});
}

// Runs through the reasons for which a file is refused and checks that a refusal comes before
// anything is written: not even the user folder may appear.
TEST_F(FontRegistryTest, RefusedFilesLeaveNothingBehind)
{
    const QString notAFont = env().path(QStringLiteral("sources/Broken.ttf"));
    ASSERT_TRUE(writeFile(notAFont, "this is not a font"));
    const QString folderNamedTtf = env().path(QStringLiteral("sources/Folder.ttf"));
    QDir().mkpath(folderNamedTtf);
    const QString systemFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString alpha =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    // Registered for the session, not for the user. This gives the table a link of the registry's
    // own to offer while the user folder stays unmade for the check after the loop.
    ASSERT_TRUE(registry().registerFont(alpha, FontScope::session));
    const QString ownLink = registry().linkPath(alpha, FontScope::session);

    // The form of the path is judged before the file is looked for: "relative/Font.ttf" and the
    // empty path give invalidFilePath, not fileNotFound. The registry's own link is refused in the
    // same way, although it leads to a good font.
    const struct {
        QString path;
        int code;
    } cases[] = {
        {env().path(QStringLiteral("sources/Missing.ttf")), FontRegistryError::fileNotFound},
        {notAFont, FontRegistryError::unrecognizedFormat},
        {folderNamedTtf, FontRegistryError::unrecognizedFormat},
        {systemFont, FontRegistryError::systemRequired},
        {QStringLiteral("relative/Font.ttf"), FontRegistryError::invalidFilePath},
        {QString(), FontRegistryError::invalidFilePath},
        {ownLink, FontRegistryError::invalidFilePath},
    };
    for (const auto& c : cases) {
        const Result<void> result = registry().registerFont(c.path, FontScope::user);
        ASSERT_FALSE(result) << c.path.toStdString();
        EXPECT_EQ(result.error().code, c.code) << c.path.toStdString();
        EXPECT_FALSE(result.error().message.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(FontRegistry::userFolder()));
    // A system font is refused in both directions, so the caller gets systemRequired here and not
    // the notRegistered it would get for an ordinary font that is off.
    EXPECT_EQ(code(registry().unregisterFont(systemFont, FontScope::user)),
              FontRegistryError::systemRequired);
    // System fonts can still be drawn in previews of this process.
    EXPECT_TRUE(registry().registerFont(systemFont, FontScope::process));
    // Leaving out the links does not leave out the checks: the process scope gives the same codes
    // for a missing file and for one that is no font.
    EXPECT_EQ(code(registry().registerFont(env().path(QStringLiteral("sources/Missing.ttf")),
                                           FontScope::process)),
              FontRegistryError::fileNotFound);
    EXPECT_EQ(code(registry().registerFont(notAFont, FontScope::process)),
              FontRegistryError::unrecognizedFormat);
}

// Tries both directions against folders that cannot be written: a new link that needs a new
// subfolder, and the removal of an existing link. After each failure the links, the registry's
// answers and this process's fonts must still agree.
TEST_F(FontRegistryTest, ReadOnlyLinkFolderGivesAClearErrorAndChangesNothing)
{
    const QString first =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("1/A.ttf"));
    ASSERT_TRUE(registry().registerFont(first, FontScope::user));
    const QString firstBucket =
        QFileInfo(registry().linkPath(first, FontScope::user)).absolutePath();
    // A second font whose link would go into another, not yet existing subfolder.
    QString second;
    // The subfolder follows from the path and cannot be chosen, so names are tried until one falls
    // elsewhere than the first font's. linkPath needs no file for its answer, and only the name
    // that fits is copied.
    for (int i = 0; second.isEmpty() && i < 100; ++i) {
        const QString candidate = env().path(QStringLiteral("sources/2/%1/B.ttf").arg(i));
        if (QFileInfo(registry().linkPath(candidate, FontScope::user)).absolutePath() !=
            firstBucket) {
            second = source(QStringLiteral("VantyrTestBeta-Regular.ttf"),
                            QStringLiteral("2/%1/B.ttf").arg(i));
        }
    }
    ASSERT_FALSE(second.isEmpty());

    const QByteArray top = QFile::encodeName(FontRegistry::userFolder());
    const QByteArray bucket = QFile::encodeName(firstBucket);
    // Mode 0555 leaves both folders readable but lets nothing be added or removed. The closed top
    // folder stops the subfolder for `second`, and the closed bucket stops the removal of the link
    // of `first`, which is why the two errors below name different folders.
    ASSERT_EQ(::chmod(top.constData(), 0555), 0);
    ASSERT_EQ(::chmod(bucket.constData(), 0555), 0);
    {
        // Both calls that must be refused run inside this guard's scope, which ends before the
        // folders are made writable again.
        PermissionBitsApply permissionBits;
        const Result<void> added = registry().registerFont(second, FontScope::user);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().code, FontRegistryError::insufficientPermissions);
        EXPECT_TRUE(added.error().message.contains(FontRegistry::userFolder()))
            << added.error().message.toStdString();

        const Result<void> removed = registry().unregisterFont(first, FontScope::user);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().code, FontRegistryError::insufficientPermissions);
        EXPECT_TRUE(removed.error().message.contains(firstBucket));
    }
    ::chmod(top.constData(), 0755);
    ::chmod(bucket.constData(), 0755);

    // The first font's subfolder is the only entry, so the failed registration left neither an
    // empty subfolder nor a stray link.
    EXPECT_EQ(QDir(FontRegistry::userFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(firstBucket).fileName()});
    EXPECT_TRUE(registry().isRegistered(first, FontScope::user));
    EXPECT_FALSE(registry().isRegistered(second, FontScope::user));
    const QStringList families = freshFontconfigFamilies();
    EXPECT_TRUE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta));
    // The font may leave this process only if its link really went; otherwise this program and the
    // others would disagree about what is on.
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha)) << "still on in this process";
}

// The session scope keeps its links under the runtime folder, which fontconfig does not read by
// itself. A configuration fragment names that folder, so the test checks the link, the text of the
// fragment and what a new program makes of both.
TEST_F(FontRegistryTest, SessionScopeIsListedByOurFragment)
{
    // Characters that mean something in XML must not break the fragment.
    const QString runtime = env().path(QStringLiteral("run & <user>"));
    QDir().mkpath(runtime);
    // Set before the registry is first asked for anything in this test, so the link folder and the
    // path written into the fragment both come from this value.
    Environment::setForTesting("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString font =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));

    ASSERT_TRUE(registry().registerFont(font, FontScope::session));
    EXPECT_TRUE(FileURL::isInside(registry().linkPath(font, FontScope::session),
                                  runtime + QStringLiteral("/vantyr/fonts")));
    const QByteArray fragment = readFile(FontRegistry::sessionConfigFile());
    // The ampersand is replaced first, or the ones brought in by the other entities would be
    // escaped again: "run & <user>" must become "run &amp; &lt;user&gt;", while the reverse order
    // would turn "<" into "&amp;lt;".
    EXPECT_TRUE(fragment.contains(
        "<dir>" +
        QFile::encodeName(runtime).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") +
        "/vantyr/fonts</dir>"))
        << fragment.toStdString();
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    // Scopes are kept apart: being on for the session does not make the same file registered for
    // the user.
    EXPECT_FALSE(registry().isRegistered(font, FontScope::user));

    ASSERT_TRUE(registry().unregisterFont(font, FontScope::session));
    // The fragment still names the folder, so the font disappears because its link is gone and not
    // because fontconfig stopped looking there.
    EXPECT_FALSE(freshFontconfigSeesFile(font));
    EXPECT_TRUE(QFileInfo::exists(FontRegistry::sessionConfigFile())) << "kept for the next time";
}

// The process scope must leave no trace outside this program: the font is in Qt's database, but
// there is no user folder and a new program does not list it.
TEST_F(FontRegistryTest, ProcessScopeRegistersForThisProgramOnly)
{
    const QString font =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("G.ttf"));
    ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("Vantyr Test Gamma")));
    ASSERT_TRUE(registry().registerFont(font, FontScope::process));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Vantyr Test Gamma")));
    // With no link on disk to find, repeated calls must still be told apart from first ones, here
    // and after the unregistering below.
    EXPECT_EQ(code(registry().registerFont(font, FontScope::process)),
              FontRegistryError::alreadyRegistered);
    EXPECT_FALSE(QFileInfo::exists(FontRegistry::userFolder()));
    EXPECT_FALSE(freshFontconfigSeesFile(font));

    ASSERT_TRUE(registry().unregisterFont(font, FontScope::process));
    EXPECT_FALSE(QFontDatabase::families().contains(QStringLiteral("Vantyr Test Gamma")));
    EXPECT_EQ(code(registry().unregisterFont(font, FontScope::process)),
              FontRegistryError::notRegistered);
}

// Covers links whose target has gone: the sweep that removes them, the return of a file that was
// swept, and a broken link that stands where a new one has to go.
TEST_F(FontRegistryTest, LinksToFilesThatAreGoneAreRemoved)
{
    const QString kept =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    const QString moved =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));
    const QString deleted =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("C.ttf"));
    {
        FontRegistry::Batch batch;
        for (const QString& font : {kept, moved, deleted}) {
            ASSERT_TRUE(registry().registerFont(font, FontScope::user));
        }
    }
    ASSERT_TRUE(QFile::rename(moved, moved + QStringLiteral(".moved")));
    ASSERT_TRUE(QFile::remove(deleted));

    // The count is of links removed. A renamed file is as gone as a deleted one, since the link
    // holds the old path, so `moved` and `deleted` make 2 and `kept` is left alone.
    EXPECT_EQ(registry().removeDanglingLinks(FontScope::user), 2);
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{kept});
    // isSymLink looks at the link itself. QFileInfo::exists follows it and would say no for a
    // broken link that is still there.
    EXPECT_FALSE(QFileInfo(registry().linkPath(moved, FontScope::user)).isSymLink());
    registry().waitForCacheUpdates();
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    // A second sweep finds nothing, so the first one removed the links and did not merely count
    // them.
    EXPECT_EQ(registry().removeDanglingLinks(FontScope::user), 0);

    // A file that comes back can be registered again.
    ASSERT_TRUE(QFile::rename(moved + QStringLiteral(".moved"), moved));
    EXPECT_TRUE(registry().registerFont(moved, FontScope::user));

    // A stale link found under the name a font needs is replaced.
    const QString again =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("D.ttf"));
    const QString link = registry().linkPath(again, FontScope::user);
    // The link is planted before the registry has made anything for this font, so its subfolder
    // may not exist yet.
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(env().path(QStringLiteral("nowhere/D.ttf")), link));
    // A link of the right name is not enough to answer alreadyRegistered: its target must be this
    // font. The broken one is replaced, as the target check below confirms.
    EXPECT_TRUE(registry().registerFont(again, FontScope::user));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), again);
}

// One file may be on in several scopes while this process holds its font once. The scopes change
// from process to user and back, with the session added and taken away, and Qt must notice none of
// it.
TEST_F(FontRegistryTest, ThisProcessKeepsOneFontPerFileAcrossScopes)
{
    const QString gamma = QStringLiteral("Vantyr Test Gamma");
    const QString font =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("G.ttf"));
    ASSERT_TRUE(registry().registerFont(font, FontScope::process));
    ASSERT_TRUE(QFontDatabase::families().contains(gamma));
    // Qt reads every font again after a font is added or removed; a hand-over does neither.
    QSignalSpy reread(qApp, &QGuiApplication::fontDatabaseChanged);
    {
        // The batch turns off and on into one hand-over. Without it the font would have no scope
        // for a moment and could be removed and added again, which Qt would announce.
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().unregisterFont(font, FontScope::process));
        ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    }
    {
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
        ASSERT_TRUE(registry().registerFont(font, FontScope::process));
    }
    // No batch is needed here: the process scope holds the font throughout, so the session scope
    // neither adds it a second time nor takes it away when it ends.
    ASSERT_TRUE(registry().registerFont(font, FontScope::session));
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::session));
    registry().waitForCacheUpdates();
    // Counted after the wait, so a change that came late with the cache work would be caught as
    // well.
    EXPECT_EQ(reread.count(), 0);
    EXPECT_TRUE(registry().isRegistered(font, FontScope::process));
    EXPECT_FALSE(registry().isRegistered(font, FontScope::user));
    EXPECT_TRUE(QFontDatabase::families().contains(gamma));

    // This was the last scope holding the font, so now it does leave Qt's database.
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::process));
    registry().waitForCacheUpdates();
    EXPECT_FALSE(QFontDatabase::families().contains(gamma));
    EXPECT_EQ(registry().registeredPaths(FontScope::process), QStringList{});
}

// Shows the other way a font reaches this process: Qt finds it by itself through fontconfig, and
// adding it once more would only cost another reading of all fonts.
TEST_F(FontRegistryTest, FontsThisProcessFoundAtItsStartNeedNoApplicationFont)
{
    // Turned on before this process first asked fontconfig for its fonts, as in an earlier run.
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Alpha.ttf"));
    QSignalSpy added(qApp, &QGuiApplication::fontDatabaseChanged);
    // Qt must not be asked for its families before this line. The question that follows is the
    // test's first, so the link is already there when it is answered; asking earlier would make
    // this the case of the test below.
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    EXPECT_EQ(added.count(), 0) << "the font came through fontconfig";

    // Once its link has gone, a reload of fontconfig would lose it: turned on again, the font
    // is added to this process like any other.
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
    registry().waitForCacheUpdates();
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    // One change over the whole round. Turning the font off had no application font to remove, and
    // turning it on again added one.
    EXPECT_EQ(added.count(), 1);
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
}

// The path and the link stay the same while the content changes, so only a registry that compares
// more than paths can tell that its font is out of date.
TEST_F(FontRegistryTest, AFileReplacedInPlaceIsReadAgain)
{
    // Qt reads fontconfig's fonts once, at its first use: before the link exists, as in a
    // program that was running when the font was turned on.
    ASSERT_FALSE(QFontDatabase::families().contains(kAlpha));
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Font.ttf"));
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    ASSERT_TRUE(QFontDatabase::families().contains(kAlpha));
    // Another font under the same name, as an import that replaces a file leaves it.
    const QString next = font + QStringLiteral(".new");
    ASSERT_TRUE(
        QFile::copy(fixturePath(QStringLiteral("activation/VantyrTestBeta-Regular.ttf")), next));
    // rename(2) replaces the target in one step, whereas QFile::rename refuses a name that is
    // taken. The font's path is thus never missing, and the link to it is never broken.
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(font).constData()),
              0);
    {
        FontRegistry::Batch batch;
        // Off and on in one batch looks just like the hand-over that keeps a loaded font in the
        // test of scopes above. Here the file behind the path is another one, so the old font must
        // be dropped and the new one read.
        ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
        ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    }
    registry().waitForCacheUpdates();
    const QStringList families = QFontDatabase::families();
    // The family tells which content Qt has read: Beta present and Alpha gone means that the new
    // font was added and the old one removed.
    EXPECT_TRUE(families.contains(kBeta));
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_TRUE(freshFontconfigFamilies().contains(kBeta));
}

// Without spreading, every link lies directly in the user folder, which changes both where
// linkPath points and what may be cleaned up afterwards.
TEST_F(FontRegistryTest, FlatFolderKeepsEveryLinkInOnePlace)
{
    // Set before the first linkPath or registration, since the choice decides the path under which
    // a link is made and later looked for.
    registry().setSpreadsLinks(false);
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    EXPECT_EQ(QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath(),
              FontRegistry::userFolder());
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
    // An emptied subfolder is removed, but here the folder that lost its last link is the top one,
    // and it stays.
    EXPECT_TRUE(QFileInfo::exists(FontRegistry::userFolder()));
}

// Fonts turned on by this program must not come back to it as system fonts. The list is checked
// against links in both the user and the session folder.
TEST_F(FontRegistryTest, OurOwnFoldersAreNeverListedAsSystemFonts)
{
    const QString user =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    const QString session =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));
    ASSERT_TRUE(registry().registerFont(user, FontScope::user));
    ASSERT_TRUE(registry().registerFont(session, FontScope::session));
    // A font the user installed by hand in the same font folder is the system's business.
    const QString ownInstall = env().dataHome() + QStringLiteral("/fonts/Mine/G.ttf");
    QDir().mkpath(QFileInfo(ownInstall).absolutePath());
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("activation/VantyrTestGamma-Regular.ttf")),
                            ownInstall));

    const QStringList files = SystemFontList::fontFiles();
    EXPECT_TRUE(files.contains(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    // This file shares the data home's fonts folder with the registry's links, so leaving out that
    // whole folder would be too coarse: only the registry's own part may be missing from the list.
    EXPECT_TRUE(files.contains(ownInstall));
    for (const QString& file : files) {
        EXPECT_FALSE(FontRegistry::isInsideOwnFolders(file)) << file.toStdString();
    }
    EXPECT_TRUE(freshFontconfigSeesFile(user)) << "while other programs do see them";
}

// Turning many fonts off takes every link folder that holds nothing but their links out of the
// fonts' tree at once; a folder that also holds a link of a font staying on, or a file of the
// user's, keeps its place and has its links removed one by one.
TEST_F(FontRegistryTest, LinkFoldersTurnedOffWholeLeaveEveryProgramsListAtOnce)
{
    const QStringList fonts = fontCopies(40);
    {
        FontRegistry::Batch batch;
        for (const QString& font : std::as_const(fonts)) {
            ASSERT_TRUE(registry().registerFont(font, FontScope::user));
        }
    }
    registry().waitForCacheUpdates();
    // Works from the path alone, so it still gives the folder after the link has gone. The checks
    // below rely on that to see that the folder went too.
    auto folderOf = [this](const QString& font) {
        return QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath();
    };
    // The first font stays on; the folder of another one also holds a file of the user's.
    const QString keeper = fonts.first();
    const QString shared = folderOf(keeper);
    QString withFile;
    // Takes the first font whose folder differs from the keeper's, so that the two reasons for a
    // folder to stay, a link still wanted and a file of the user's, are tried on separate folders.
    for (const QString& font : std::as_const(fonts)) {
        if (folderOf(font) != shared) {
            withFile = folderOf(font);
            break;
        }
    }
    ASSERT_FALSE(withFile.isEmpty());
    ASSERT_TRUE(writeFile(withFile + QStringLiteral("/notes.txt"), "mine"));
    const QString neverOn =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("never.ttf"));
    const QString systemFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

    // The keeper is left out, so off.at(i) is fonts.at(i + 1) for the first 39 entries. The three
    // paths with nothing to unlink follow at 39, 40 and 41, which are the places counted back from
    // the end below.
    QStringList off = fonts.mid(1);
    off << neverOn << systemFont << QStringLiteral("relative.ttf");
    // One answer for each path, in the order given. False is no failure: it means the link was not
    // taken out with its folder and, if there is one, is still in place.
    const QList<bool> removed = registry().unlinkWholeFolders(off, FontScope::user);
    ASSERT_EQ(removed.size(), off.size());
    QStringList left;
    for (qsizetype i = 0; i < fonts.size() - 1; ++i) {
        const QString& font = off.at(i);
        const bool staysPut = folderOf(font) == shared || folderOf(font) == withFile;
        EXPECT_EQ(removed.at(i), !staysPut) << font.toStdString();
        EXPECT_EQ(registry().isRegistered(font, FontScope::user), staysPut) << font.toStdString();
        // What stayed is kept for unlinkFonts further down, which finishes the job link by link.
        if (staysPut) {
            left.append(font);
        } else {
            EXPECT_FALSE(QFileInfo::exists(folderOf(font))) << font.toStdString();
        }
    }
    EXPECT_FALSE(removed.at(off.size() - 3)) << "never on";
    EXPECT_FALSE(removed.at(off.size() - 2)) << "a system font";
    EXPECT_FALSE(removed.at(off.size() - 1)) << "not a path";
    ASSERT_FALSE(left.isEmpty());
    // Without this the test could pass even if hardly a folder went whole. The three paths that
    // were never on are taken off, so the comparison is with the 39 fonts.
    ASSERT_LT(left.size(), off.size() - 3) << "most folders went whole";
    const QDir top(FontRegistry::userFolder());
    // The folders were not deleted but now stand under a hidden name in the user folder.
    // QDir::Hidden is needed to see them, as entryList leaves out names that begin with a dot.
    EXPECT_FALSE(top.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral(".vantyr-off-"))
                     .isEmpty())
        << "their links go with the next cache update";

    // Another program started now lists only what is still linked, before any cache update.
    QSet<QString> listed = listedFiles();
    for (const QString& font : std::as_const(fonts)) {
        EXPECT_EQ(listed.contains(font), font == keeper || left.contains(font))
            << font.toStdString();
    }

    // Works in the folders that had to stay, and answers for each path as well: all of these links
    // were still there, so all must be true.
    const QList<bool> oneByOne = registry().unlinkFonts(left, FontScope::user);
    EXPECT_EQ(oneByOne, QList<bool>(left.size(), true));
    // The hidden folders wait for this update. It must be asked for and waited for before the
    // checks below can expect them gone.
    registry().updateCaches();
    registry().waitForCacheUpdates();
    EXPECT_EQ(top.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral(".vantyr-off-")),
              QStringList());
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{keeper});
    // The folder lost all its links but keeps its place because of this file, which is not the
    // registry's to remove.
    EXPECT_EQ(readFile(withFile + QStringLiteral("/notes.txt")), "mine");
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    listed = listedFiles();
    for (const QString& font : std::as_const(fonts)) {
        EXPECT_EQ(listed.contains(font), font == keeper) << font.toStdString();
        EXPECT_TRUE(QFileInfo::exists(font)) << "the font file itself is never touched";
    }
}

// A run ended before the cache update removed a folder it took out leaves the folder hidden,
// which no program reads; the next look at our folders removes its links, and only its links.
TEST_F(FontRegistryTest, LinkFoldersLeftTakenOutByAnEndedRunGoAtTheNextLook)
{
    // Alpha is copied but never registered, so the links in the hidden folders are the only ones
    // that lead to it; if a program lists it, it has read a hidden folder.
    const QString alpha =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    const QString beta =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));
    // A font that is properly on beside the leftovers: the clean-up must pass it by. Its
    // registration also makes the user folder.
    ASSERT_TRUE(registry().registerFont(beta, FontScope::user));
    const QString top = FontRegistry::userFolder();
    // Made by hand with the prefix that folders taken out carry, so the registry has no memory of
    // them and must know them by their names alone.
    const QString emptied = top + QStringLiteral("/.vantyr-off-3f-4242-1");
    const QString withFile = top + QStringLiteral("/.vantyr-off-a0-4242-2");
    for (const QString& folder : {emptied, withFile}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(alpha, folder + QStringLiteral("/0123456789abcdef-A.ttf")));
    }
    // One link with a missing target beside one whose target exists. In a folder that was taken
    // out both kinds have to go.
    ASSERT_TRUE(QFile::link(env().path(QStringLiteral("sources/gone.ttf")),
                            emptied + QStringLiteral("/fedcba9876543210-gone.ttf")));
    ASSERT_TRUE(writeFile(withFile + QStringLiteral("/notes.txt"), "mine"));
    EXPECT_FALSE(freshFontconfigSeesFile(alpha)) << "hidden folders are read by nobody";

    // The count is 0 although one hidden link is broken: links in folders taken out are cleared
    // with their folder and not reported as dangling ones.
    EXPECT_EQ(registry().removeDanglingLinks(FontScope::user), 0);
    registry().waitForCacheUpdates();
    EXPECT_FALSE(QFileInfo::exists(emptied));
    // QDir::System makes entryList show broken links too, so a link left behind could not hide
    // from this check. The user's file remains, and with it the folder.
    EXPECT_EQ(QDir(withFile).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notes.txt")});
    EXPECT_TRUE(QFileInfo::exists(alpha)) << "the font file itself is never touched";
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{beta});
    EXPECT_TRUE(freshFontconfigSeesFile(beta));
}

// A link folder taken out while the cache worker is busy, and found again by a look at our
// folders before its turn comes, is removed once and quietly: the look never makes it seem to
// hold more than links.
TEST_F(FontRegistryTest, ATakenOutFolderFoundAgainBeforeItsTurnGoesOnceWithoutComplaint)
{
    // Link folders of several links each, and one more whose font stays on.
    QHash<QString, QStringList> byFolder;
    // Only paths are worked out here and no file is made. 3072 names give enough choice to find
    // folders that would receive several links each.
    for (int i = 0; i < 256 * 12; ++i) {
        const QString path = env().path(QStringLiteral("sources/many/%1.ttf").arg(i));
        byFolder[QFileInfo(registry().linkPath(path, FontScope::user)).absolutePath()].append(path);
    }
    QList<QStringList> fullest = byFolder.values();
    // Fullest first: the first entry becomes the keeper's folder, and the 24 after it supply the
    // fonts to turn off.
    std::sort(fullest.begin(), fullest.end(),
              [](const QStringList& a, const QStringList& b) { return a.size() > b.size(); });
    QStringList off;
    // Starting at 1 leaves out the keeper's folder, so each of these 24 holds nothing but links
    // that are turned off and can be taken out whole.
    for (const QStringList& paths : fullest.mid(1, 24)) {
        for (const QString& path : paths) {
            // The real copy goes to the very path worked out above; under another path its link
            // would fall into another folder.
            off.append(source(QStringLiteral("VantyrTestAlpha-Regular.ttf"),
                              QStringLiteral("many/") + QFileInfo(path).fileName()));
        }
    }
    const QString keeper =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"),
               QStringLiteral("many/") + QFileInfo(fullest.first().first()).fileName());
    // A FIFO in the keeper's folder holds the first cache rebuild, which reads that folder, until
    // the test gives it a writer: meanwhile every later update waits in the worker's queue.
    const QString keeperFolder =
        QFileInfo(registry().linkPath(keeper, FontScope::user)).absolutePath();
    ASSERT_TRUE(QDir().mkpath(keeperFolder));
    const QString hold = keeperFolder + QStringLiteral("/hold.ttf");
    // Opening a FIFO for reading waits until someone opens it for writing. A rebuild that opens
    // this .ttf as a font therefore stops right there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(hold).constData(), 0600), 0);
    LogCapture log;
    // Nothing stops the test before the rebuild is let go: its end waits for the worker.
    for (const Result<void>& linked :
         registry().linkFonts(off + QStringList{keeper}, FontScope::user)) {
        EXPECT_TRUE(linked);
    }
    // Renaming the folders does not need the worker, so this can finish while the first rebuild is
    // still held.
    const QList<bool> taken = registry().unlinkWholeFolders(off, FontScope::user);
    EXPECT_EQ(taken, QList<bool>(off.size(), true));
    // This update is queued behind the held rebuild, so the hidden folders are sure to be still
    // there when the next call looks at the user folder.
    registry().updateCaches();
    // The folders taken out still wait for the worker, and are found again.
    EXPECT_EQ(registry().removeDanglingLinks(FontScope::user), 0);
    EXPECT_TRUE(waitUntil([&] {
        // With O_NONBLOCK, opening a FIFO for writing fails as long as nobody has it open for
        // reading. Success thus proves that the rebuild has arrived, and closing the writer gives
        // it an end of file, so it goes on.
        const int writer = ::open(QFile::encodeName(hold).constData(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) {
            return false;
        }
        ::close(writer);
        return true;
    })) << "the first rebuild reads the keeper's folder";
    // Removed before the final wait and listing, as a later reader of this folder would stop at
    // the FIFO again.
    QFile::remove(hold);
    registry().waitForCacheUpdates();

    // A complaint would mean that the worker met a folder it could not empty, for instance because
    // the same folder was dealt with twice.
    EXPECT_EQ(log.count(QStringLiteral("vantyr.activation"), QStringLiteral("holds more than")), 0);
    // Hidden and system entries are asked for, so neither a folder under its hidden name nor a
    // broken link could remain unseen beside the keeper's folder.
    EXPECT_EQ(QDir(FontRegistry::userFolder())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(keeperFolder).fileName()});
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{keeper});
    const QSet<QString> listed = listedFiles();
    EXPECT_TRUE(listed.contains(keeper));
    for (const QString& font : std::as_const(off)) {
        EXPECT_FALSE(listed.contains(font)) << font.toStdString();
    }
}

// Links made on other threads as files come (an import's copies) are the registry's like any
// other: each is answered as linking it here would answer it, and once the main thread has noted
// them, the caches of their folders are rebuilt at the end of the batch; folders not noted are
// left for whoever changes them next.
TEST_F(FontRegistryTest, LinksMadeOnOtherThreadsAreRebuiltOnceNoted)
{
    const QStringList fonts = fontCopies(40);
    const QString missing = env().path(QStringLiteral("sources/Missing.ttf"));
    // Given its full size before the threads start: each thread writes only its own elements and
    // nothing moves, so the results need no lock.
    std::vector<FontRegistry::PlacedLinks> placed(size_t(fonts.size()));
    FontRegistry::PlacedLinks refused;
    {
        // The batch belongs to the main thread and spans both the threads and the noting, so the
        // folders noted below are rebuilt together when it ends.
        FontRegistry::Batch batch(registry());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // `t` is captured by value because the loop goes on changing it. Each thread takes
            // every fourth font: with t = 1 that is 1, 5 and so on up to 37, ten in all.
            threads.emplace_back([&, t] {
                for (qsizetype i = t; i < fonts.size(); i += 4) {
                    placed[size_t(i)] = registry().placeUserLinks({fonts.at(i)});
                }
            });
        }
        // Joined before a result is read or noted; notePlacedLinks is called from the main thread
        // only.
        for (std::thread& thread : threads) {
            thread.join();
        }
        refused = registry().placeUserLinks({missing});
        for (qsizetype i = 0; i < fonts.size(); ++i) {
            ASSERT_EQ(placed[size_t(i)].results.size(), 1);
            EXPECT_TRUE(placed[size_t(i)].results.first()) << fonts.at(i).toStdString();
            // The link counts as soon as it is made. Noting it matters for the caches, not for
            // whether the font is registered.
            EXPECT_TRUE(registry().isRegistered(fonts.at(i), FontScope::user));
        }
        ASSERT_EQ(refused.results.size(), 1);
        EXPECT_EQ(code(refused.results.first()), FontRegistryError::fileNotFound);
        // Linked again, a file is told as linked already.
        EXPECT_EQ(code(registry().placeUserLinks({fonts.first()}).results.first()),
                  FontRegistryError::alreadyRegistered);
        // All but the last are noted.
        for (qsizetype i = 0; i + 1 < fonts.size(); ++i) {
            registry().notePlacedLinks(placed[size_t(i)]);
        }
        // A result without a link may be noted too, so a caller need not sort out the refused
        // files first.
        registry().notePlacedLinks(refused);
    }
    registry().waitForCacheUpdates();
    // Looked up without reading any folder: a program that reads the fonts makes the caches it
    // finds missing itself.
    const auto cached = [this](const QString& font) {
        return hasCurrentFontconfigCache(
            QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath());
    };
    const QString lastFolder =
        QFileInfo(registry().linkPath(fonts.last(), FontScope::user)).absolutePath();
    for (qsizetype i = 0; i + 1 < fonts.size(); ++i) {
        EXPECT_TRUE(cached(fonts.at(i))) << fonts.at(i).toStdString();
    }
    // The last font may share its folder with a font that was noted, and then the cache is rebuilt
    // anyway. Its absence can be expected only if no noted link lies in that folder.
    bool lastFolderNoted = false;
    for (qsizetype i = 0; i + 1 < fonts.size(); ++i) {
        lastFolderNoted |=
            QFileInfo(registry().linkPath(fonts.at(i), FontScope::user)).absolutePath() ==
            lastFolder;
    }
    if (!lastFolderNoted) {
        EXPECT_FALSE(cached(fonts.last()));
    }
    // Asked last, because this listing makes missing caches itself. It also shows that a folder
    // without a cache is still read, so the font that was not noted is listed as well.
    const QSet<QString> listed = listedFiles();
    for (const QString& font : fonts) {
        EXPECT_TRUE(listed.contains(font)) << font.toStdString();
    }
}

// Many links made at once, side by side, each file answered as one link at a time answers it.
TEST_F(FontRegistryTest, LinkingManyAtOnceAnswersEachFileAsLinkingItAlone)
{
    QStringList good;
    for (int i = 0; i < 24; ++i) {
        good.append(source(QStringLiteral("VantyrTestAlpha-Regular.ttf"),
                           QStringLiteral("good/%1.ttf").arg(i)));
    }
    const QString linkedBefore =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("before.ttf"));
    // Linked before the big call, so it can serve twice in the table: its source as a file already
    // on, and its link as a path that is never accepted.
    ASSERT_TRUE(registry().linkFont(linkedBefore, FontScope::user));
    // A link of ours under the name a file's link takes, to a file that is gone: replaced.
    const QString stale =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("stale.ttf"));
    const QString staleLink = registry().linkPath(stale, FontScope::user);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(staleLink).absolutePath()));
    ASSERT_TRUE(QFile::link(env().path(QStringLiteral("sources/gone.ttf")), staleLink));
    const QString notAFont = env().path(QStringLiteral("sources/Broken.ttf"));
    ASSERT_TRUE(writeFile(notAFont, "this is not a font"));
    const QString folderNamedTtf = env().path(QStringLiteral("sources/Folder.ttf"));
    QDir().mkpath(folderNamedTtf);
    const QString fifo = env().path(QStringLiteral("sources/Pipe.ttf"));
    // Reading a FIFO without a writer would wait for ever, so this file must be refused without
    // its content being asked for.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        QString path;
        int code;
    } refused[] = {
        {env().path(QStringLiteral("sources/Missing.ttf")), FontRegistryError::fileNotFound},
        {notAFont, FontRegistryError::unrecognizedFormat},
        {folderNamedTtf, FontRegistryError::unrecognizedFormat},
        {fifo, FontRegistryError::unrecognizedFormat},
        {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
         FontRegistryError::systemRequired},
        {QStringLiteral("relative/Font.ttf"), FontRegistryError::invalidFilePath},
        {QString(), FontRegistryError::invalidFilePath},
        {registry().linkPath(linkedBefore, FontScope::user), FontRegistryError::invalidFilePath},
        {linkedBefore, FontRegistryError::alreadyRegistered},
    };
    // The order matters for the checks: the 24 good files take 0 to 23, the one with the stale
    // link 24, and the refused ones follow from 25.
    QStringList paths = good;
    paths.append(stale);
    for (const auto& c : refused) {
        paths.append(c.path);
    }
    const QList<Result<void>> results = registry().linkFonts(paths, FontScope::user);
    ASSERT_EQ(results.size(), paths.size());
    // The bound is inclusive to take in the file at good.size(), whose stale link must have been
    // replaced and not reported as an error.
    for (qsizetype i = 0; i <= good.size(); ++i) {
        EXPECT_TRUE(results.at(i))
            << paths.at(i).toStdString() << ": " << results.at(i).error().message.toStdString();
        EXPECT_TRUE(registry().isRegistered(paths.at(i), FontScope::user));
    }
    for (qsizetype i = 0; i < qsizetype(std::size(refused)); ++i) {
        // Skips the good files and the stale one, so row 0 of the table is result 25. One refusal
        // must not shift or stop the answers for the others.
        const Result<void>& result = results.at(good.size() + 1 + i);
        ASSERT_FALSE(result) << refused[i].path.toStdString();
        EXPECT_EQ(result.error().code, refused[i].code) << refused[i].path.toStdString();
        EXPECT_FALSE(result.error().message.isEmpty());
    }
    EXPECT_EQ(QFileInfo(staleLink).symLinkTarget(), stale);
    // Nothing is left beside the replaced link under a passing name either.
    EXPECT_FALSE(QFileInfo::exists(staleLink + QStringLiteral(".new")));
    QStringList expected = good;
    expected << linkedBefore << stale;
    // Sorted as text to match registeredPaths: the copies were made in number order, but 10.ttf
    // comes before 2.ttf. The file linked earlier belongs here too, although the big call answered
    // it with an error.
    expected.sort();
    EXPECT_EQ(registry().registeredPaths(FontScope::user), expected);
    // Only folders that hold a link were made.
    QStringList folders;
    for (const QString& font : std::as_const(expected)) {
        // The inner QFileInfo gives the folder of the link, the outer one only the name of that
        // folder, which is what entryList returns below.
        const QString folder =
            QFileInfo(QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath())
                .fileName();
        if (!folders.contains(folder)) {
            folders.append(folder);
        }
    }
    folders.sort();
    // A refused file must not have a folder made for it, so the list has to match exactly and not
    // just contain the expected names.
    EXPECT_EQ(QDir(FontRegistry::userFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              folders);
    registry().waitForCacheUpdates();
    const QSet<QString> listed = listedFiles();
    for (const QString& font : std::as_const(expected)) {
        EXPECT_TRUE(listed.contains(font)) << font.toStdString();
    }

    // A link folder that cannot be made: told with its name, and nothing is left behind.
    const QString top = FontRegistry::userFolder();
    QString unplaced;
    // Looks for a path whose link folder does not exist yet. Linking it has to make a folder in
    // the user folder, which is the step the mode below forbids; an existing folder would still
    // take the link.
    for (int i = 0; unplaced.isEmpty() && i < 200; ++i) {
        const QString candidate = env().path(QStringLiteral("sources/late/%1.ttf").arg(i));
        if (!QFileInfo::exists(
                QFileInfo(registry().linkPath(candidate, FontScope::user)).absolutePath())) {
            unplaced = source(QStringLiteral("VantyrTestAlpha-Regular.ttf"),
                              QStringLiteral("late/%1.ttf").arg(i));
        }
    }
    ASSERT_FALSE(unplaced.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), 0555), 0);
    // Declared outside the block so that it is checked only after the folder is writable again: a
    // failed assertion then leaves no read-only folder behind.
    Result<void> late = Result<void>{};
    {
        PermissionBitsApply permissionBits;
        late = registry().linkFonts(QStringList{unplaced}, FontScope::user).first();
    }
    ::chmod(QFile::encodeName(top).constData(), 0755);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, FontRegistryError::insufficientPermissions);
    EXPECT_TRUE(late.error().message.contains(top)) << late.error().message.toStdString();
    EXPECT_FALSE(registry().isRegistered(unplaced, FontScope::user));
}

} // namespace
