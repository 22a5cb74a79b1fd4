// Shared main() of every test program: a QApplication on the offscreen platform, run inside a
// temporary home so that nothing a test does can reach the real user's files.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Screenshot runs ask for xcb; without an X server they fall back to offscreen and skip.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    vantyr::testing::ScopedHome processHome;
    // A session bus that refuses at once. Without one, libdbus "autolaunches" a bus through the X
    // server, which the screenshot programs share: when several start at the same moment, one of
    // them can wait for dbus-launch for ever, inside the first accessibility update on xcb. Nor
    // may a test talk to the real user's session; a test that needs a bus starts its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(processHome.path(QStringLiteral("no-session-bus"))));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantyr"));
    QApplication::setOrganizationName(QStringLiteral("Vantyr"));
    return RUN_ALL_TESTS();
}
