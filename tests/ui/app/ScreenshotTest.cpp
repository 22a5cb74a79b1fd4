#include "ShellTestSupport.h"

#include "support/Screenshots.h"
#include "ui/app/AboutWindow.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/OperationProgressOverlay.h"
#include "ui/app/QtTranslations.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::inkIn;

// Pictures of the shell in both languages, kept under the build folder: the main window with the
// progress overlay, every menu of the menu bar, the About window and the question asked when
// quitting during an operation. Each picture is checked too: every shown text, picture and button
// carries ink inside its own place, no text needs more room than it was given, and every menu
// entry is drawn whole. Runs on an X server (the "ui_app_screenshots" test); elsewhere it is
// skipped.
class MainWindowScreenshot : public ShellTest {
protected:
    static void save(const QImage& image, const QString& name, const char* language)
    {
        vantyr::testing::saveScreenshot(
            image, QStringLiteral("%1-%2").arg(name, QString::fromLatin1(language)));
    }
    static QRect frameIn(const QWidget* widget, const QWidget* root)
    {
        return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    }
    // Every shown label (text or picture) and button under `root` lies inside it and has ink in
    // the picture of `root`; no one-line label needs more room than it was given, no button
    // less than its text needs. Returns how many parts were checked.
    static int expectInkedAndWhole(const QImage& image, const QWidget* root, const char* what)
    {
        int parts = 0;
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            const bool picture = !label->pixmap().isNull();
            if (!label->isVisibleTo(root) || (label->text().isEmpty() && !picture)) {
                continue;
            }
            ++parts;
            const QString name = picture ? QStringLiteral("picture") : label->text();
            const QRect frame = frameIn(label, root);
            EXPECT_TRUE(root->rect().contains(frame)) << what << ": " << qPrintable(name);
            EXPECT_GT(inkIn(image, frame), 15) << what << ": " << qPrintable(name);
            if (!picture && !label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width())
                    << what << ": " << qPrintable(name);
            } else if (!picture) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << what << ": " << qPrintable(name);
            }
        }
        for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(root)) {
                continue;
            }
            ++parts;
            const QRect frame = frameIn(button, root);
            EXPECT_TRUE(root->rect().contains(frame)) << what << ": " << qPrintable(button->text());
            EXPECT_GT(inkIn(image, frame.adjusted(3, 3, -3, -3)), 15)
                << what << ": " << qPrintable(button->text());
            if (qobject_cast<const QPushButton*>(button)) {
                EXPECT_LE(button->sizeHint().width(), button->width())
                    << what << ": " << qPrintable(button->text());
            }
        }
        return parts;
    }
    // Every entry of an open menu has ink, and none runs into the menu's right margin.
    static void expectWholeEntries(const QImage& image, const QMenu* menu)
    {
        EXPECT_LE(menu->sizeHint().width(), menu->width()) << qPrintable(menu->title());
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            SCOPED_TRACE(qPrintable(action->text()));
            const QRect entry = menu->actionGeometry(action);
            EXPECT_GT(inkIn(image, entry.adjusted(4, 2, -4, -2)), 30);
            // Inside the menu's frame, which runs along the first and last entries.
            EXPECT_EQ(
                inkIn(image, QRect(entry.right() - 6, entry.top() + 2, 4, entry.height() - 4)), 0);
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
        const QImage shot = window.grab().toImage();
        save(shot, QStringLiteral("main-window"), language);
        EXPECT_EQ(window.content()->sidebarPane()->width(), 220);
        EXPECT_EQ(window.content()->detailPane()->width(), 320);
        EXPECT_EQ(window.content()->progressOverlay()->titleText(),
                  language == std::string("ru") ? QStringLiteral("Импорт шрифтов...")
                                                : QStringLiteral("Importing fonts..."));
        // The whole window: sidebar, empty detail panel and the overlay's card over them.
        EXPECT_GE(expectInkedAndWhole(shot, &window, "main window"), 10);
        QWidget* card = window.content()->progressOverlay()->panel();
        const QRect cardFrame = frameIn(card, &window);
        const QImage cardShot = shot.copy(cardFrame);
        EXPECT_EQ(expectInkedAndWhole(cardShot, card, "progress overlay"), 2);
        for (const char* part : {"progressSpinner", "progressBar"}) {
            const QWidget* widget = card->findChild<QWidget*>(QString::fromLatin1(part));
            ASSERT_NE(widget, nullptr) << part;
            EXPECT_GT(inkIn(cardShot, frameIn(widget, card).adjusted(2, 2, -2, -2)), 100) << part;
        }
        // The card stands in the middle of the window's content.
        const QRect content = frameIn(window.content(), &window);
        EXPECT_NEAR(cardFrame.center().x(), content.center().x(), 2);
        EXPECT_NEAR(cardFrame.center().y(), content.center().y(), 2);
        // Every menu title of the bar is drawn.
        for (QAction* title : window.menuBar()->actions()) {
            const QRect place = window.menuBar()->actionGeometry(title).translated(
                window.menuBar()->mapTo(&window, QPoint(0, 0)));
            EXPECT_GT(inkIn(shot, place.adjusted(2, 2, -2, -2)), 20) << qPrintable(title->text());
        }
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
            expectWholeEntries(menus.last(), menu);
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
        const QImage aboutShot = about->grab().toImage();
        save(aboutShot, QStringLiteral("about"), language);
        // The icon, the name, the version and the line about the program.
        EXPECT_GE(expectInkedAndWhole(aboutShot, about, "About window"), 4);
        about->close();

        std::unique_ptr<QMessageBox> question(AppDelegate::makeOperationQuestion(&window));
        question->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question.get()));
        QCoreApplication::sendPostedEvents();
        const QImage questionShot = question->grab().toImage();
        save(questionShot, QStringLiteral("quit-question"), language);
        // The icon, the question, its explanation and both answers.
        EXPECT_GE(expectInkedAndWhole(questionShot, question.get(), "quit question"), 5);
        question->hide();
    }
}
