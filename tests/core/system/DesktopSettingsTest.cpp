#include "system/DesktopSettings.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

class DesktopSettingsTest : public IsolatedTest {};

// GNOME's "enable-animations" decides, and a change while the program runs is followed. The
// desktop's own store of the test's home has the schema's default (animations on); then the
// setting is read from a key file in the test's own configuration folder.
TEST_F(DesktopSettingsTest, ReducedMotionFollowsGnomesAnimationsSetting)
{
    if (!QFile::exists(env().dataDirs() + QStringLiteral("/glib-2.0/schemas/gschemas.compiled"))) {
        GTEST_SKIP() << "the desktop's schemas (gsettings-desktop-schemas) were not installed "
                        "when the tests were built";
    }
    EXPECT_FALSE(DesktopSettings::reducesMotion());

    const QString folder = env().configHome() + QStringLiteral("/glib-2.0/settings");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/keyfile");
    DesktopSettings::readKeyFileForTesting(path);
    EXPECT_FALSE(DesktopSettings::reducesMotion());

    QFile keyfile(path);
    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly));
    keyfile.write("[org/gnome/desktop/interface]\nenable-animations=false\n");
    keyfile.close();
    EXPECT_TRUE(waitUntil([] { return DesktopSettings::reducesMotion(); }));

    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyfile.write("[org/gnome/desktop/interface]\nenable-animations=true\n");
    keyfile.close();
    EXPECT_TRUE(waitUntil([] { return !DesktopSettings::reducesMotion(); }));
}
