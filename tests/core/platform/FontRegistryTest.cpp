/*
 * Checks turning fonts on and off for the user, the session or this process alone, using real
 * files and fontconfig. Most tests copy a fixture font into the test's folder, register it and
 * then look from two sides: QFontDatabase shows what this process has, the freshFontconfig helpers
 * what a newly started program would find. User and session registrations are symbolic links to
 * the font, while the process scope leaves no link. Caches are rebuilt after a call has returned,
 * so a test waits for the updates before it checks that a cache is current. All tests share one
 * registry object per process, which is reset around each of them.
 */
#include "platform/FontRegistry.h"
#include "platform/FileURL.h"
#include "platform/SystemFontList.h"
#include "support/Fontconfig.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <sys/stat.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The family names stored inside the fixture fonts. Lookups go by these, so the tests can give the
// copied files whatever names they need.
const QString kAlpha = QStringLiteral("Vantyr Test Alpha");
const QString kBeta = QStringLiteral("Vantyr Test Beta");

// Starts and ends each test with a reset of the shared registry, so registrations known to one
// test do not carry over into the next.
class FontRegistryTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The reset follows the base set-up, so the registry is first used in this test's own
        // environment.
        FontRegistry::resetSharedForTesting();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the registry is reset while the base class's environment is still
        // in place.
        FontRegistry::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // Asks for the shared object at each call instead of keeping a reference, which a reset could
    // leave pointing at the old one.
    FontRegistry& registry() { return FontRegistry::shared(); }

    // A copy of a fixture font at `relative` under the test's source folder.
    QString source(const QString& fixture, const QString& relative)
    {
        const QString path = env().path(QStringLiteral("sources/") + relative);
        // QFile::copy creates no folders, so the parent has to be made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy does not overwrite. A second call with the same relative path would leave
        // the first font there, so each font in a test needs a path of its own.
        QFile::copy(fixturePath(QStringLiteral("activation/") + fixture), path);
        return path;
    }

    // Turns success into 0, so that an outcome can be compared with an error code in one line. The
    // error is read only after a failure.
    static int code(const Result<void>& result) { return result ? 0 : result.error().code; }
};

TEST_F(FontRegistryTest, UserScopeIsSeenByANewProgramAndGoneAfterUnregistering)
{
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Alpha.ttf"));
    ASSERT_FALSE(freshFontconfigFamilies().contains(kAlpha));
    // Asking Qt here also makes it read its font list before the link exists. Otherwise the family
    // could reach this process through fontconfig, and the check further down would not show that
    // registering added it.
    ASSERT_FALSE(QFontDatabase::families().contains(kAlpha));

    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    const QString link = registry().linkPath(font, FontScope::user);
    EXPECT_TRUE(FileURL::isInside(link, FontRegistry::userFolder()));
    // The link points at the font where it lies; the file is not copied into the registry's
    // folder.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), font);
    EXPECT_TRUE(registry().isRegistered(font, FontScope::user));
    // The list gives the fonts' own paths, not those of the links.
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{font});
    // A program started at once sees the font while the caches are still being rebuilt.
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    // Afterwards the caches of every changed folder are current, so a new program reads instead
    // of scanning.
    registry().waitForCacheUpdates();
    // Fontconfig keeps a cache for each folder, so a current one for the upper folder says nothing
    // about the subfolder that holds the link. All three levels are checked.
    for (const QString& folder : {QFileInfo(link).absolutePath(), FontRegistry::userFolder(),
                                  env().dataHome() + QStringLiteral("/fonts")}) {
        EXPECT_TRUE(hasCurrentFontconfigCache(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    EXPECT_TRUE(freshFontconfigFamilies().contains(kAlpha));
    // This process sees it too, without a restart.
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));

    // Registering twice is reported with a code of its own, not passed over as a success.
    EXPECT_EQ(code(registry().registerFont(font, FontScope::user)),
              FontRegistryError::alreadyRegistered);

    ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(link).absolutePath())) << "empty subfolders go";
    registry().waitForCacheUpdates();
    // The user folder outlives its emptied subfolder, and its cache has to reflect that the
    // subfolder has gone.
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    EXPECT_FALSE(freshFontconfigFamilies().contains(kAlpha));
    EXPECT_TRUE(QFileInfo::exists(font)) << "the font file itself is never touched";

    EXPECT_EQ(code(registry().unregisterFont(font, FontScope::user)),
              FontRegistryError::notRegistered);
}

// Both files are called Font.ttf, so the link's place has to depend on the whole path. With the
// file name alone the second font would collide with the first.
TEST_F(FontRegistryTest, FilesWithTheSameNameFromDifferentFoldersGetTheirOwnLinks)
{
    const QString a =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("one/Font.ttf"));
    const QString b =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("two/Font.ttf"));
    {
        // Groups the changes until the block ends. The checks stand outside it so that they see
        // the batch closed.
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().registerFont(a, FontScope::user));
        ASSERT_TRUE(registry().registerFont(b, FontScope::user));
    }
    EXPECT_NE(registry().linkPath(a, FontScope::user), registry().linkPath(b, FontScope::user));
    QStringList families = freshFontconfigFamilies();
    EXPECT_TRUE(families.contains(kAlpha));
    EXPECT_TRUE(families.contains(kBeta));

    // Taking one font away must leave the link and the family of its namesake alone.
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
    // Capturing starts before any work, so a helper that fails during adding or removing is
    // counted at the end.
    LogCapture log;
    QStringList fonts;
    QSet<QString> folders;
    for (int i = 0; i < 40; ++i) {
        // Odd numbers get Alpha and even ones Beta, twenty files of each. The differing paths
        // spread their links over subfolders.
        fonts.append(source(i % 2 ? QStringLiteral("VantyrTestAlpha-Regular.ttf")
                                  : QStringLiteral("VantyrTestBeta-Regular.ttf"),
                            QStringLiteral("many/%1.ttf").arg(i)));
    }
    {
        FontRegistry::Batch batch;
        for (const QString& font : std::as_const(fonts)) {
            ASSERT_TRUE(registry().registerFont(font, FontScope::user));
            folders.insert(QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath());
        }
    }
    // Guards the test's premise: if the links fell into only a few subfolders, there would be
    // little to read side by side.
    ASSERT_GE(folders.size(), 8);
    registry().waitForCacheUpdates();
    for (const QString& folder : std::as_const(folders)) {
        EXPECT_TRUE(hasCurrentFontconfigCache(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    // Families would not do as proof, since the 40 files share just two of them. Fontconfig lists
    // the links, so the comparison uses the file each link resolves to.
    QSet<QString> listed;
    for (const ListedFont& font : freshFontconfigList()) {
        listed.insert(font.resolvedFile);
    }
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
    // Current caches alone do not show that every helper succeeded, so the log is searched for the
    // failure line as well.
    EXPECT_EQ(log.count(QStringLiteral("vantyr.activation"), QStringLiteral("helper failed")), 0);
}

// Linking alone makes the file reach other programs; registering afterwards finds the link made
// and adds the font to this one.
TEST_F(FontRegistryTest, ALinkedFileIsRegisteredWhenAskedForAfterwards)
{
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Alpha.ttf"));
    // The name ends like a font's but the content is plain text, so the refusal shows that the
    // suffix is not enough.
    const QString text = env().path(QStringLiteral("sources/readme.ttf"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    file.close();

    EXPECT_EQ(code(registry().linkFont(text, FontScope::user)),
              FontRegistryError::unrecognizedFormat);
    // The process scope has no link folder, so a request to link for it is refused, with the same
    // code as an unusable path.
    EXPECT_EQ(code(registry().linkFont(font, FontScope::process)),
              FontRegistryError::invalidFilePath);
    ASSERT_TRUE(registry().linkFont(font, FontScope::user));
    EXPECT_TRUE(registry().isRegistered(font, FontScope::user));
    registry().waitForCacheUpdates();
    EXPECT_TRUE(freshFontconfigSeesFile(font));

    // Here the code does not mean that nothing happened. The link was there already, hence
    // alreadyRegistered, yet the font must be available in this process afterwards. A caller that
    // links first has to expect this code.
    EXPECT_EQ(code(registry().registerFont(font, FontScope::user)),
              FontRegistryError::alreadyRegistered);
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{font});
}

TEST_F(FontRegistryTest, RefusedFilesLeaveNothingBehind)
{
    const QString notAFont = env().path(QStringLiteral("sources/Broken.ttf"));
    ASSERT_TRUE(writeFile(notAFont, "this is not a font"));
    const QString folderNamedTtf = env().path(QStringLiteral("sources/Folder.ttf"));
    QDir().mkpath(folderNamedTtf);
    // This file belongs to the installed system, not to the test: DejaVu has to be present at this
    // path.
    const QString systemFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString alpha =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    // The session scope is chosen so that one of the registry's own links exists while the user
    // folder stays absent, which is checked after the table.
    ASSERT_TRUE(registry().registerFont(alpha, FontScope::session));
    const QString ownLink = registry().linkPath(alpha, FontScope::session);

    // Each path has its own reason to be refused. The last one is a link the registry made itself;
    // accepting it would create a link to a link.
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
        // Ends the test if a path was accepted, because the lines below read an error that exists
        // only after a failure.
        ASSERT_FALSE(result) << c.path.toStdString();
        EXPECT_EQ(result.error().code, c.code) << c.path.toStdString();
        EXPECT_FALSE(result.error().message.isEmpty());
    }
    // The refusals must come before anything is created, so not even the empty folder may be
    // there.
    EXPECT_FALSE(QFileInfo::exists(FontRegistry::userFolder()));
    EXPECT_EQ(code(registry().unregisterFont(systemFont, FontScope::user)),
              FontRegistryError::systemRequired);
    // System fonts can still be drawn in previews of this process.
    EXPECT_TRUE(registry().registerFont(systemFont, FontScope::process));
    // The process scope lifts the rule about system fonts only. The file must still exist and be a
    // font.
    EXPECT_EQ(code(registry().registerFont(env().path(QStringLiteral("sources/Missing.ttf")),
                                           FontScope::process)),
              FontRegistryError::fileNotFound);
    EXPECT_EQ(code(registry().registerFont(notAFont, FontScope::process)),
              FontRegistryError::unrecognizedFormat);
}

// Adding needs write access to the user folder and removing needs it to the link's subfolder, so
// both are locked and both errors are tried.
TEST_F(FontRegistryTest, ReadOnlyLinkFolderGivesAClearErrorAndChangesNothing)
{
    const QString first =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("1/A.ttf"));
    ASSERT_TRUE(registry().registerFont(first, FontScope::user));
    const QString firstBucket =
        QFileInfo(registry().linkPath(first, FontScope::user)).absolutePath();
    // A second font whose link would go into another, not yet existing subfolder.
    QString second;
    // The subfolder follows from the font's path, so sources/2/0/B.ttf, sources/2/1/B.ttf and so
    // on are tried until one would land elsewhere. linkPath needs no file at the path, so only the
    // chosen candidate is copied.
    for (int i = 0; second.isEmpty() && i < 100; ++i) {
        const QString candidate = env().path(QStringLiteral("sources/2/%1/B.ttf").arg(i));
        if (QFileInfo(registry().linkPath(candidate, FontScope::user)).absolutePath() !=
            firstBucket) {
            second = source(QStringLiteral("VantyrTestBeta-Regular.ttf"),
                            QStringLiteral("2/%1/B.ttf").arg(i));
        }
    }
    // If all hundred candidates shared the first font's subfolder, the test would stop here
    // instead of checking the wrong folder below.
    ASSERT_FALSE(second.isEmpty());

    const QByteArray top = QFile::encodeName(FontRegistry::userFolder());
    const QByteArray bucket = QFile::encodeName(firstBucket);
    // Mode 0555 takes away the right to write: the upper folder then accepts no new subfolder, and
    // the lower one does not let its link be removed.
    ASSERT_EQ(::chmod(top.constData(), 0555), 0);
    ASSERT_EQ(::chmod(bucket.constData(), 0555), 0);
    {
        // The calls that have to fail run while this object lives. Its block ends before the modes
        // are put back.
        PermissionBitsApply permissionBits;
        const Result<void> added = registry().registerFont(second, FontScope::user);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().code, FontRegistryError::insufficientPermissions);
        // The message has to name the folder that refused. For adding that is the user folder, as
        // the new subfolder would be created in it; for removing it is the subfolder holding the
        // link.
        EXPECT_TRUE(added.error().message.contains(FontRegistry::userFolder()))
            << added.error().message.toStdString();

        const Result<void> removed = registry().unregisterFont(first, FontScope::user);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().code, FontRegistryError::insufficientPermissions);
        EXPECT_TRUE(removed.error().message.contains(firstBucket));
    }
    ::chmod(top.constData(), 0755);
    ::chmod(bucket.constData(), 0755);

    // Only the first font's subfolder is listed, so the failed registration left no half-made one
    // behind.
    EXPECT_EQ(QDir(FontRegistry::userFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(firstBucket).fileName()});
    // A removal that failed must leave the font on everywhere: as a link, for new programs and in
    // this process.
    EXPECT_TRUE(registry().isRegistered(first, FontScope::user));
    EXPECT_FALSE(registry().isRegistered(second, FontScope::user));
    const QStringList families = freshFontconfigFamilies();
    EXPECT_TRUE(families.contains(kAlpha));
    EXPECT_FALSE(families.contains(kBeta));
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha)) << "still on in this process";
}

TEST_F(FontRegistryTest, SessionScopeIsListedByOurFragment)
{
    // Characters that mean something in XML must not break the fragment.
    const QString runtime = env().path(QStringLiteral("run & <user>"));
    QDir().mkpath(runtime);
    // The session's links lie below this folder, so the variable is set before the first
    // registration.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString font =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));

    ASSERT_TRUE(registry().registerFont(font, FontScope::session));
    EXPECT_TRUE(FileURL::isInside(registry().linkPath(font, FontScope::session),
                                  runtime + QStringLiteral("/vantyr/fonts")));
    const QByteArray fragment = readFile(FontRegistry::sessionConfigFile());
    // The expected text is escaped here by hand. The ampersand is replaced first; done last, it
    // would escape the ampersands that the other two replacements bring in.
    EXPECT_TRUE(fragment.contains(
        "<dir>" +
        QFile::encodeName(runtime).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") +
        "/vantyr/fonts</dir>"))
        << fragment.toStdString();
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    // The scopes are kept apart: being on for the session does not count as being on for the user.
    EXPECT_FALSE(registry().isRegistered(font, FontScope::user));

    ASSERT_TRUE(registry().unregisterFont(font, FontScope::session));
    EXPECT_FALSE(freshFontconfigSeesFile(font));
    EXPECT_TRUE(QFileInfo::exists(FontRegistry::sessionConfigFile())) << "kept for the next time";
}

TEST_F(FontRegistryTest, ProcessScopeRegistersForThisProgramOnly)
{
    const QString font =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("G.ttf"));
    ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("Vantyr Test Gamma")));
    ASSERT_TRUE(registry().registerFont(font, FontScope::process));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Vantyr Test Gamma")));
    EXPECT_EQ(code(registry().registerFont(font, FontScope::process)),
              FontRegistryError::alreadyRegistered);
    // No link folder appears and a new program does not list the font, so this registration
    // reaches no further than the process.
    EXPECT_FALSE(QFileInfo::exists(FontRegistry::userFolder()));
    EXPECT_FALSE(freshFontconfigSeesFile(font));

    ASSERT_TRUE(registry().unregisterFont(font, FontScope::process));
    EXPECT_FALSE(QFontDatabase::families().contains(QStringLiteral("Vantyr Test Gamma")));
    EXPECT_EQ(code(registry().unregisterFont(font, FontScope::process)),
              FontRegistryError::notRegistered);
}

TEST_F(FontRegistryTest, LinksToFilesThatAreGoneAreRemoved)
{
    const QString kept =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    const QString moved =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));
    const QString deleted =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("C.ttf"));
    {
        // All three fonts go in together; two of them then lose their files, so one link stays
        // good and two dangle.
        FontRegistry::Batch batch;
        for (const QString& font : {kept, moved, deleted}) {
            ASSERT_TRUE(registry().registerFont(font, FontScope::user));
        }
    }
    // A renamed font and a deleted one look the same from the link's side, since its target is
    // missing in both cases.
    ASSERT_TRUE(QFile::rename(moved, moved + QStringLiteral(".moved")));
    ASSERT_TRUE(QFile::remove(deleted));

    EXPECT_EQ(registry().removeDanglingLinks(FontScope::user), 2);
    EXPECT_EQ(registry().registeredPaths(FontScope::user), QStringList{kept});
    // isSymLink is true for a dangling link as well, whereas exists follows the link and would be
    // false either way. Only this form proves that the link itself has gone.
    EXPECT_FALSE(QFileInfo(registry().linkPath(moved, FontScope::user)).isSymLink());
    registry().waitForCacheUpdates();
    EXPECT_TRUE(hasCurrentFontconfigCache(FontRegistry::userFolder()));
    // A second pass finds nothing left to remove, so the clean-up can be repeated.
    EXPECT_EQ(registry().removeDanglingLinks(FontScope::user), 0);

    // A file that comes back can be registered again.
    ASSERT_TRUE(QFile::rename(moved + QStringLiteral(".moved"), moved));
    EXPECT_TRUE(registry().registerFont(moved, FontScope::user));

    // A stale link found under the name a font needs is replaced.
    const QString again =
        source(QStringLiteral("VantyrTestGamma-Regular.ttf"), QStringLiteral("D.ttf"));
    // linkPath names the place before anything is there, which lets the test plant a dead link
    // exactly where the new one has to go.
    const QString link = registry().linkPath(again, FontScope::user);
    QDir().mkpath(QFileInfo(link).absolutePath());
    // A symbolic link can be made without its target, and nothing was ever put at this path.
    ASSERT_TRUE(QFile::link(env().path(QStringLiteral("nowhere/D.ttf")), link));
    EXPECT_TRUE(registry().registerFont(again, FontScope::user));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), again);
}

// The registrations of one file in several scopes share a single font in this process. It stays
// loaded as long as one scope holds it and goes with the last.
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
        // In a batch, turning the font off in one scope and on in another counts as a hand-over,
        // so the loaded font is kept. The next block does the same in the other direction.
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().unregisterFont(font, FontScope::process));
        ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    }
    {
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
        ASSERT_TRUE(registry().registerFont(font, FontScope::process));
    }
    // No batch is needed here: the process scope holds the font throughout, so the session's link
    // can come and go without a change in this process.
    ASSERT_TRUE(registry().registerFont(font, FontScope::session));
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::session));
    registry().waitForCacheUpdates();
    // Counted only after the wait, so a signal sent during the cache updates would be noticed too.
    EXPECT_EQ(reread.count(), 0);
    EXPECT_TRUE(registry().isRegistered(font, FontScope::process));
    EXPECT_FALSE(registry().isRegistered(font, FontScope::user));
    EXPECT_TRUE(QFontDatabase::families().contains(gamma));

    // The last scope lets go, and only now may the family disappear from this process.
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::process));
    registry().waitForCacheUpdates();
    EXPECT_FALSE(QFontDatabase::families().contains(gamma));
    EXPECT_EQ(registry().registeredPaths(FontScope::process), QStringList{});
}

TEST_F(FontRegistryTest, FontsThisProcessFoundAtItsStartNeedNoApplicationFont)
{
    // Turned on before this process first asked fontconfig for its fonts, as in an earlier run.
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("Alpha.ttf"));
    QSignalSpy added(qApp, &QGuiApplication::fontDatabaseChanged);
    // QFontDatabase must not be asked before this call. Its first use reads fontconfig's list, and
    // the new link has to be in that list already.
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
    EXPECT_EQ(added.count(), 0) << "the font came through fontconfig";

    // Once its link has gone, a reload of fontconfig would lose it: turned on again, the font
    // is added to this process like any other.
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
    registry().waitForCacheUpdates();
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    // This is the total since the spy was made. Only the second registration adds the font to this
    // process, so there is one signal.
    EXPECT_EQ(added.count(), 1);
    EXPECT_TRUE(QFontDatabase::families().contains(kAlpha));
}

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
    // The system call replaces the existing file in one step, while QFile::rename refuses when the
    // target exists.
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(font).constData()),
              0);
    {
        // The same pair of calls as in a hand-over between scopes, but the path now holds another
        // font. Keeping the loaded one would leave Alpha on show, so it has to be read again.
        FontRegistry::Batch batch;
        ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
        ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    }
    registry().waitForCacheUpdates();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(kBeta));
    EXPECT_FALSE(families.contains(kAlpha));
    EXPECT_TRUE(freshFontconfigFamilies().contains(kBeta));
}

TEST_F(FontRegistryTest, FlatFolderKeepsEveryLinkInOnePlace)
{
    // Set before anything is registered, because it decides where links go: directly into the user
    // folder instead of a subfolder.
    registry().setSpreadsLinks(false);
    const QString font =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    ASSERT_TRUE(registry().registerFont(font, FontScope::user));
    EXPECT_EQ(QFileInfo(registry().linkPath(font, FontScope::user)).absolutePath(),
              FontRegistry::userFolder());
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    ASSERT_TRUE(registry().unregisterFont(font, FontScope::user));
    // An emptied subfolder is cleared away after unregistering, but here the link's parent is the
    // user folder itself, which has to stay.
    EXPECT_TRUE(QFileInfo::exists(FontRegistry::userFolder()));
}

TEST_F(FontRegistryTest, OurOwnFoldersAreNeverListedAsSystemFonts)
{
    const QString user =
        source(QStringLiteral("VantyrTestAlpha-Regular.ttf"), QStringLiteral("A.ttf"));
    const QString session =
        source(QStringLiteral("VantyrTestBeta-Regular.ttf"), QStringLiteral("B.ttf"));
    // One font in each scope, so that both of the registry's folders hold a link that could
    // wrongly turn up in the list.
    ASSERT_TRUE(registry().registerFont(user, FontScope::user));
    ASSERT_TRUE(registry().registerFont(session, FontScope::session));
    // A font the user installed by hand in the same font folder is the system's business.
    const QString ownInstall = env().dataHome() + QStringLiteral("/fonts/Mine/G.ttf");
    QDir().mkpath(QFileInfo(ownInstall).absolutePath());
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("activation/VantyrTestGamma-Regular.ttf")),
                            ownInstall));

    const QStringList files = SystemFontList::fontFiles();
    // These two checks also keep the loop below meaningful, as it would pass on an empty list.
    EXPECT_TRUE(files.contains(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    EXPECT_TRUE(files.contains(ownInstall));
    for (const QString& file : files) {
        EXPECT_FALSE(FontRegistry::isInsideOwnFolders(file)) << file.toStdString();
    }
    EXPECT_TRUE(freshFontconfigSeesFile(user)) << "while other programs do see them";
}

} // namespace
