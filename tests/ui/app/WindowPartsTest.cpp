/*
 * Checks the overlay that covers a window during an operation, and the about window. The overlay
 * test feeds one overlay three progress values and reads back its texts and bar share. The about
 * test shows one window directly and waits until it is gone, then goes through open(), whose
 * window has to stay. Both switch the shared LocalizationManager to Russian last, so the English
 * texts have to be checked before that.
 */
#include "ShellTestSupport.h"

#include "ui/app/AboutWindow.h"
#include "ui/app/OperationProgressOverlay.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;

class OverlayTest : public ShellTest {};

TEST_F(OverlayTest, ShowsTitleCountAndBarAndSwallowsClicks)
{
    QWidget window;
    window.resize(800, 600);
    int clicks = 0;
    QPushButton behind(QStringLiteral("behind"), &window);
    behind.setGeometry(10, 10, 100, 30);
    QObject::connect(&behind, &QPushButton::clicked, [&] { ++clicks; });
    auto* overlay = new OperationProgressOverlay(&window);
    overlay->setProgress({QStringLiteral("Importing fonts..."), 3, 10});
    window.show();
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_EQ(overlay->titleText(), "Importing fonts...");
    EXPECT_EQ(overlay->countText(), "3 of 10");
    EXPECT_DOUBLE_EQ(overlay->barFraction(), 0.3);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 20));
    // (20, 20) lies inside the button, which spans 100 by 30 from (10, 10). The click goes to the
    // overlay's child there, or to the overlay itself if it has none.
    QTest::mouseClick(overlay->childAt(QPoint(20, 20)) ? overlay->childAt(QPoint(20, 20)) : overlay,
                      Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);

    overlay->setProgress({QStringLiteral("Exporting"), 0, 0});
    // A total of 0 must give an empty bar, not a division by zero.
    EXPECT_EQ(overlay->countText(), "0 of 0");
    EXPECT_DOUBLE_EQ(overlay->barFraction(), 0.0);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    overlay->setProgress({QStringLiteral("x"), 3, 10});
    EXPECT_EQ(overlay->countText(), QStringLiteral("3 из 10"));
}

class AboutWindowTest : public ShellTest {};

TEST_F(AboutWindowTest, OpensOnlyWhenAskedAndOnce)
{
    // A window that comes up without a request closes at once.
    auto* unasked = new AboutWindow();
    unasked->show();
    // QPointer turns null when the window is deleted, so the wait below needs deletion, not just
    // hiding.
    QPointer<AboutWindow> guardUnasked(unasked);
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return !guardUnasked; }));

    AboutWindow* first = AboutWindow::open();
    ASSERT_TRUE(first);
    // An unasked window closes through a posted call; this one must still stand after it.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(AppState::shared().requestedAuxWindows().contains("about"));
    EXPECT_EQ(first->width(), 360);
    EXPECT_LE((first->geometry().center() -
               QGuiApplication::primaryScreen()->availableGeometry().center())
                  .manhattanLength(),
              10);
    EXPECT_EQ(first->versionLabel()->text(),
              QStringLiteral("Version %1 (1)")
                  .arg(QCoreApplication::applicationVersion().isEmpty()
                           ? "1.0"
                           : QCoreApplication::applicationVersion()));
    // Asking again brings the same window forward.
    EXPECT_EQ(AboutWindow::open(), first);
    // The first request was gone once its window was up; this second one is still in the set.
    EXPECT_TRUE(AppState::shared().requestedAuxWindows().contains("about"));
    first->close();

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    EXPECT_TRUE(AboutWindow::versionLine().startsWith(QStringLiteral("Версия ")));
}
