// Shared main() of every test program: a QApplication on the offscreen platform, run inside a
// temporary home so that nothing a test does can reach the real user's files.
#include "support/TestEnvironment.h"

#include <QApplication>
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantyr"));
    QApplication::setOrganizationName(QStringLiteral("Vantyr"));
    return RUN_ALL_TESTS();
}
