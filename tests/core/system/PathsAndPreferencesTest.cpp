/*
 * Checks how the program's folders and settings file follow the environment, how stored settings
 * survive a reload, and that a posted notification reaches only observers of its name. The path
 * tests change a variable or an override and then ask AppPaths again, so they need its answers to
 * follow each change. The settings tests share one Preferences object and tell homes apart by the
 * values it gives back. The notification test uses no fixture, as it touches no files.
 */
#include "basics/Environment.h"
#include "support/TestEnvironment.h"
#include "system/AppPaths.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::IsolatedTest;

class PathsAndPreferences : public IsolatedTest {};

TEST_F(PathsAndPreferences, PathsFollowTheXdgVariables)
{
    EXPECT_EQ(AppPaths::applicationSupportDirectories(), QStringList{env().dataHome()});
    EXPECT_EQ(AppPaths::userFontsDirectory(), env().dataHome() + "/fonts");
    EXPECT_EQ(AppPaths::preferencesFile(), env().configHome() + "/Vantyr/Vantyr.conf");
    EXPECT_EQ(AppPaths::runtimeDirectory(), env().runtimeHome() + "/vantyr");
    EXPECT_TRUE(AppPaths::documentsDirectories().first().startsWith(env().home()));

    // Unset, not empty: the path must then come from the home folder.
    Environment::setForTesting("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(AppPaths::dataHome(), env().home() + "/.local/share");
}

TEST_F(PathsAndPreferences, OverridesCanHideADirectoryKind)
{
    // An empty list counts as an override: it yields no folders instead of falling back to the
    // environment's.
    AppPaths::setOverridesForTesting({QStringList{}, QStringList{}});
    EXPECT_TRUE(AppPaths::applicationSupportDirectories().isEmpty());
    EXPECT_TRUE(AppPaths::documentsDirectories().isEmpty());
}

TEST_F(PathsAndPreferences, PreferencesReadDefaultsAndPersist)
{
    Preferences& prefs = Preferences::shared();
    EXPECT_EQ(prefs.stringValue("appLanguage"), "ru");
    EXPECT_FALSE(prefs.boolValue("hasMigratedToTags"));
    // Asked after the read above, so this also shows that reading a default stores nothing.
    EXPECT_FALSE(prefs.contains("hasMigratedToTags"));
    EXPECT_FALSE(prefs.value("noSuchKey").isValid());

    prefs.setValue("hasMigratedToTags", true);
    prefs.setValue("Vantyr.fontsCacheParserVersion", 21);
    // Written out before the store is reset, so that the reads below have a file to come from.
    prefs.sync();
    prefs.resetForTesting();
    EXPECT_TRUE(prefs.boolValue("hasMigratedToTags"));
    EXPECT_EQ(prefs.intValue("Vantyr.fontsCacheParserVersion"), 21);
    EXPECT_TRUE(QFile::exists(env().configHome() + "/Vantyr/Vantyr.conf"));

    prefs.remove("hasMigratedToTags");
    EXPECT_FALSE(prefs.boolValue("hasMigratedToTags"));
}

// The store keeps its file open between reads; a test that moves HOME gets the new home's file,
// and the old home's values are written before it goes.
TEST_F(PathsAndPreferences, PreferencesFollowAMovedHome)
{
    Preferences& prefs = Preferences::shared();
    prefs.setValue("appLanguage", "en");
    const QString outerFile = AppPaths::preferencesFile();
    {
        // Lives only to the closing brace; the outer home is back after it, and "fr" must not have
        // followed.
        vantyr::testing::ScopedHome inner;
        EXPECT_NE(AppPaths::preferencesFile(), outerFile);
        EXPECT_EQ(prefs.stringValue("appLanguage"), "ru");
        prefs.setValue("appLanguage", "fr");
    }
    EXPECT_EQ(prefs.stringValue("appLanguage"), "en");
    EXPECT_TRUE(QFile::exists(outerFile));
}

TEST(NotificationCenterTest, DeliversOnlyTheObservedName)
{
    QObject context;
    QList<QVariant> seen;
    NotificationCenter::shared().observe(Notifications::activatedFontsChanged, &context,
                                         [&](const QVariant& object) { seen.append(object); });
    // Posted first: delivered by mistake, it would make two entries with 1 in front. The check
    // follows without an event loop, so delivery must happen within post().
    NotificationCenter::shared().post(Notifications::shortcutAction, 1);
    NotificationCenter::shared().post(Notifications::activatedFontsChanged, 2);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().toInt(), 2);
}
TEST_F(PathsAndPreferences, WithoutASessionRuntimeFolderOnlyAPrivateFolderOfOurOwnIsUsed)
{
    const QString tmp = env().path("tmp");
    QDir().mkpath(tmp);
    Environment::setForTesting("TMPDIR", QFile::encodeName(tmp));
    Environment::setForTesting("XDG_RUNTIME_DIR", std::nullopt);
    // For user id 1000 the name ends in "vantyr-runtime-1000".
    const QString expected = tmp + QStringLiteral("/vantyr-runtime-%1").arg(getuid());

    // Someone placed a link under the expected name: it must not be followed.
    const QString elsewhere = env().path("elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, expected));
    const QString chosen = AppPaths::runtimeHome();
    EXPECT_NE(chosen, expected);
    EXPECT_TRUE(chosen.startsWith(tmp + "/vantyr-runtime-"));
    const QFileInfo info(chosen);
    EXPECT_TRUE(info.isDir() && !info.isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(chosen).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The answer must stay the same between calls, or a later start would look for the socket in
    // another folder.
    EXPECT_EQ(AppPaths::runtimeHome(), chosen);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // Our own folder under the expected name is used, and made private.
    QFile::remove(expected);
    ASSERT_TRUE(QDir().mkpath(expected));
    // Set explicitly so that the umask plays no part; the call below must narrow 0755 to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    // The expected name wins again although the folder chosen earlier still exists.
    EXPECT_EQ(AppPaths::runtimeHome(), expected);
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another user's folder under the expected name is not used (needs root to set up).
    if (getuid() == 0) {
        // Root can write to this folder anyway, so only a look at its owner can rule it out.
        ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
        EXPECT_NE(AppPaths::runtimeHome(), expected);
    }
}
