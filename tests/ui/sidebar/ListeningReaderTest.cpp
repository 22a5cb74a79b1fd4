// What a screen reader that listens takes for the place of the keyboard: only the accessibility
// events the program sends, not a fresh read of the window. Wherever the keyboard comes into the
// sidebar's list, the last word is of the row it is on, not of "Sidebar items" around it; the
// About window opens with the keyboard on its version line, not on nothing.
#include "ui/app/ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/HeardEvents.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/AboutWindow.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowChrome.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using vantyr::testing::HeardEvents;
using vantyr::testing::press;
using vantyr::testing::waitUntil;

namespace {

class ListeningReaderTest : public ShellTest {
protected:
    void TearDown() override
    {
        vantyr::testing::closeMenus();
        delete AuxWindows::existing(QStringLiteral("about"));
        window.reset();
        ShellTest::TearDown();
    }

    MainWindow& showWindow()
    {
        window = std::make_unique<MainWindow>();
        window->resize(1300, 800);
        window->show();
        EXPECT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        return *window;
    }

    SidebarView* sidebar() const
    {
        return window->content()->sidebarPane()->findChild<SidebarView*>();
    }

    // Whether the keyboard is in the sidebar's list and the last focus a listening reader was
    // told of is its current row.
    bool heardOnTheRow(const HeardEvents& heard) const
    {
        QWidget* row = sidebar()->keyboard()->currentRow();
        const auto focus = heard.lastFocus();
        return QApplication::focusWidget() == sidebar()->list() && row && focus &&
               focus->object == row;
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ListeningReaderTest, TheKeyboardComingIntoTheSidebarIsHeardOnItsRow)
{
    // The program's style, which presses a button on Return.
    Theme::apply();
    HeardEvents heard;
    MainWindow& w = showWindow();
    FontLibraryViewModel& model = w.content()->viewModel();
    const Tag tag = *model.createTag(QStringLiteral("posters"));
    model.addFolder(FileURL::fromFolderPath(testFacesFolder()));
    auto* grid = w.findChild<FontGridView*>();
    ASSERT_TRUE(waitUntil([&] { return grid->grid() && showsTheTestFaces(grid->grid(), model); }));
    const auto why = [&] {
        QWidget* focus = QApplication::focusWidget();
        return (focus ? std::string(focus->metaObject()->className()) + " " +
                            focus->objectName().toStdString()
                      : std::string("no focus")) +
               "\n" + heard.describe().toStdString();
    };

    // The window opens with the keyboard in the list.
    ASSERT_TRUE(waitUntil([&] { return heardOnTheRow(heard); })) << why();

    // Tab round the window and back into the list.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), sidebar()->list());
    heard.clear();
    ASSERT_TRUE(vantyr::testing::tabTo(&w, sidebar()->list()));
    EXPECT_TRUE(waitUntil([&] { return heardOnTheRow(heard); })) << why();

    // The sidebar hidden, then shown again from the toolbar's toggle with the keyboard in it.
    vantyr::testing::clickThroughWindow(
        sidebar()->findChild<QWidget*>(QStringLiteral("sidebarHideButton")));
    ASSERT_TRUE(waitUntil([&] { return grid->sidebarToggle()->isVisible(); }));
    ASSERT_TRUE(vantyr::testing::tabTo(&w, grid->sidebarToggle()));
    heard.clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return heardOnTheRow(heard); })) << why();

    // Escape on "Delete tag?", opened from the tag row's menu.
    for (int i = 0; i < 12 && model.selection() != SidebarSelection::tag(tag.id); ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(model.selection(), SidebarSelection::tag(tag.id));
    press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = vantyr::testing::openMenu();
    ASSERT_TRUE(menu);
    for (int i = 0; i < 12 && (!menu->activeAction() ||
                               menu->activeAction()->text() != QStringLiteral("Delete tag"));
         ++i) {
        press(Qt::Key_Down);
    }
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sidebar()->currentAlert() != nullptr; }));
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::activeWindow() == sidebar()->currentAlert(); }));
    heard.clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sidebar()->currentAlert() == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return heardOnTheRow(heard); })) << why();
    EXPECT_EQ(model.selection(), SidebarSelection::tag(tag.id));
}

TEST_F(ListeningReaderTest, TheAboutWindowOpensHeardOnItsVersionLine)
{
    Theme::apply();
    MainWindow& w = showWindow();
    HeardEvents heard;
    // Help › About Vantyr, from the keyboard.
    QAction* about = w.namedAction(QStringLiteral("aboutAction"));
    ASSERT_TRUE(about);
    press(Qt::Key_F10);
    QMenu* help = w.menuNamed(QStringLiteral("helpMenu"));
    ASSERT_TRUE(help);
    for (int i = 0; i < 10 && QApplication::activePopupWidget() != help; ++i) {
        ASSERT_TRUE(vantyr::testing::openMenu());
        press(Qt::Key_Right);
    }
    ASSERT_EQ(vantyr::testing::openMenu(), help);
    for (int i = 0; i < 20 && help->activeAction() != about; ++i) {
        press(Qt::Key_Down);
    }
    press(Qt::Key_Return);
    QWidget* window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        window = AuxWindows::existing(QStringLiteral("about"));
        return window && window->isVisible();
    }));
    ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
    auto* aboutWindow = static_cast<AboutWindow*>(window);
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == aboutWindow->versionLabel(); }));
    ASSERT_TRUE(heard.lastFocus());
    EXPECT_EQ(heard.lastFocus()->object, aboutWindow->versionLabel());
    EXPECT_EQ(heard.lastFocus()->name, AboutWindow::versionLine());
    // Escape still closes it.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return AuxWindows::existing(QStringLiteral("about")) == nullptr; }));
}

// The About window as it opens from the keyboard, its version line ringed, in both languages.
TEST_F(ListeningReaderTest, TheAboutWindowFromTheKeyboardInBothLanguagesScreenshot)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server";
    }
    Theme::apply();
    FocusVisibility::install();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        AboutWindow* about = AboutWindow::open();
        ASSERT_TRUE(about);
        ASSERT_TRUE(vantyr::testing::activateWindow(about->windowHandle()));
        ASSERT_TRUE(waitUntil([&] { return about->versionLabel()->hasFocus(); }));
        press(Qt::Key_Right);
        EXPECT_TRUE(AppStyle::showsFocusRing(about->versionLabel()));
        QCoreApplication::sendPostedEvents();
        vantyr::testing::saveScreenshot(about->grab().toImage(),
                                        QStringLiteral("about-keyboard-%1").arg(language));
        about->close();
        ASSERT_TRUE(
            waitUntil([] { return AuxWindows::existing(QStringLiteral("about")) == nullptr; }));
    }
}
