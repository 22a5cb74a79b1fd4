#include "ShellTestSupport.h"

#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;

// Pictures of the main window in both languages, kept under the build folder for a look by eye.
// Runs under Xvfb (the "ui_app_screenshots" test); elsewhere it is skipped.
class MainWindowScreenshot : public ShellTest {};

TEST_F(MainWindowScreenshot, BothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QString folder = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
    QDir().mkpath(folder);
    for (const char* language : {"en", "ru"}) {
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        Preferences::shared().setValue("detailPanelWidth", 320.0);
        MainWindow window;
        window.resize(1200, 800);
        window.show();
        // As the library model starts an import: its title in the interface language.
        window.content()->viewModel().setOperationProgress(
            FontLibraryViewModel::OperationProgress{L("Importing fonts..."), 3, 10});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        const QString path =
            folder + QStringLiteral("/main-window-%1.png").arg(QString::fromLatin1(language));
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(path)) << qPrintable(path);
        EXPECT_EQ(window.content()->sidebarPane()->width(), 220);
        EXPECT_EQ(window.content()->detailPane()->width(), 320);
        EXPECT_EQ(window.content()->progressOverlay()->titleText(),
                  language == std::string("ru") ? QStringLiteral("Импорт шрифтов...")
                                                : QStringLiteral("Importing fonts..."));
        window.content()->viewModel().setOperationProgress(std::nullopt);
    }
}
