#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"

#include <gtest/gtest.h>

using namespace vantyr;

TEST(MainWindowTest, OpensTitledVantyr)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Vantyr");
    EXPECT_EQ(window.objectName(), "mainWindow");
}

TEST(MainWindowTest, RefusesToStartWithoutADisplay)
{
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    EXPECT_FALSE(VantyrApp::hasDisplay());
    char name[] = "vantyr";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(VantyrApp::run(1, argv), 1);
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    for (int i = 0; i < 3; ++i) {
        if (!saved[i].isNull()) {
            qputenv(names[i], saved[i]);
        }
    }
}
