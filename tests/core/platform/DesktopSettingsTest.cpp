#include "platform/DesktopSettings.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

class DesktopSettingsTest : public IsolatedTest {};

// GNOME's "enable-animations" decides, and a change while the program runs is followed. The
// settings are read from a key file in the test's own configuration folder.
TEST_F(DesktopSettingsTest, ReducedMotionFollowsGnomesAnimationsSetting)
{
    if (!QFile::exists(QStringLiteral(
            "/usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml"))) {
        GTEST_SKIP() << "the desktop's schemas are not installed";
    }
    qputenv("GSETTINGS_BACKEND", "keyfile");
    const QString folder =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/glib-2.0/settings");
    QDir().mkpath(folder);
    EXPECT_FALSE(DesktopSettings::reducesMotion());

    QFile keyfile(folder + QStringLiteral("/keyfile"));
    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly));
    keyfile.write("[org/gnome/desktop/interface]\nenable-animations=false\n");
    keyfile.close();
    EXPECT_TRUE(waitUntil([] { return DesktopSettings::reducesMotion(); }, 10000));
}
