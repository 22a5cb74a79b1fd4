#include "ShellTestSupport.h"

#include "ui/app/AboutWindow.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;

// Pictures of the shell in both languages, kept under the build folder for a look by eye: the
// main window with the progress overlay, every menu of the menu bar, the About window and the
// question asked when quitting during an operation. Runs on an X server (the "ui_app_screenshots"
// test); elsewhere it is skipped.
class MainWindowScreenshot : public ShellTest {
protected:
    static QString folder()
    {
        const QString path = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
        QDir().mkpath(path);
        return path;
    }
    static void save(const QImage& image, const QString& name, const char* language)
    {
        ASSERT_FALSE(image.isNull()) << qPrintable(name);
        const QString path =
            folder() + QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(language));
        EXPECT_TRUE(image.save(path)) << qPrintable(path);
    }
    // No label may need more room than it was given.
    static void expectNoClippedLabel(const QWidget* window, const char* what)
    {
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) {
                continue;
            }
            EXPECT_LE(label->sizeHint().width(), label->width())
                << what << ": " << qPrintable(label->text());
        }
    }
};

TEST_F(MainWindowScreenshot, BothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        Preferences::shared().setValue("detailPanelWidth", 320.0);
        MainWindow window;
        window.resize(1200, 800);
        window.show();
        // As the library model starts an import: its title in the interface language.
        window.content()->viewModel().setOperationProgress(
            FontLibraryViewModel::OperationProgress{L("Importing fonts..."), 3, 10});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Laid out at the stored pane widths before the picture is taken.
        ASSERT_TRUE(vantyr::testing::waitUntil([&] {
            return window.content()->sidebarPane()->width() == 220 &&
                   window.content()->detailPane()->width() == 320;
        }));
        QCoreApplication::sendPostedEvents();
        save(window.grab().toImage(), QStringLiteral("main-window"), language);
        EXPECT_EQ(window.content()->sidebarPane()->width(), 220);
        EXPECT_EQ(window.content()->detailPane()->width(), 320);
        EXPECT_EQ(window.content()->progressOverlay()->titleText(),
                  language == std::string("ru") ? QStringLiteral("Импорт шрифтов...")
                                                : QStringLiteral("Importing fonts..."));
        expectNoClippedLabel(window.content()->progressOverlay(), "progress overlay");
        window.content()->viewModel().setOperationProgress(std::nullopt);

        // Every menu, opened under its title, side by side in one picture.
        QList<QImage> menus;
        for (QAction* title : window.menuBar()->actions()) {
            QMenu* menu = title->menu();
            ASSERT_NE(menu, nullptr);
            menu->popup(window.mapToGlobal(window.menuBar()->actionGeometry(title).bottomLeft()));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            QCoreApplication::sendPostedEvents();
            menus << menu->grab().toImage();
            menu->hide();
        }
        int width = 0;
        int height = 0;
        for (const QImage& m : menus) {
            width += m.width() + 12;
            height = std::max(height, m.height());
        }
        QImage strip(width, height, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        int x = 0;
        for (const QImage& m : menus) {
            painter.drawImage(x, 0, m);
            x += m.width() + 12;
        }
        painter.end();
        save(strip, QStringLiteral("menus"), language);

        AboutWindow* about = AboutWindow::open();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        QCoreApplication::sendPostedEvents();
        save(about->grab().toImage(), QStringLiteral("about"), language);
        expectNoClippedLabel(about, "About window");
        about->close();

        std::unique_ptr<QMessageBox> question(AppDelegate::makeOperationQuestion(&window));
        question->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question.get()));
        QCoreApplication::sendPostedEvents();
        save(question->grab().toImage(), QStringLiteral("quit-question"), language);
        question->hide();
    }
}
