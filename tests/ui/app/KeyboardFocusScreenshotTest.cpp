// Pictures of the focus rings the keyboard brings to the sidebar and the toolbar: a row of the
// sidebar's list, "+ New tag", the add button and the search field's clear button, in both
// languages and both schemes, kept under the build folder.
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarEmptyCard.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::tabTo;
using vantyr::testing::waitUntil;

namespace {

// Adds nothing to ShellTest beyond a suite name of its own. The test copies two fonts into a
// folder, then for each scheme and language opens a new window, walks the keyboard from the
// sidebar to the toolbar with real key events, and at each stop checks the focus ring and saves a
// picture. The stops share one window and its focus, so their order matters.
class KeyboardFocusScreenshot : public ShellTest {};

// The part of the window around `widget`, `margin` wider on every side.
QImage around(QWidget* window, const QWidget* widget, int margin)
{
    // Grabs from the window, not the widget, so whatever is drawn just outside the widget's edges
    // is in the picture. A 100x20 widget at (30, 50) with margin 4 gives a 108x28 area at (26,
    // 46).
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(r.adjusted(-margin, -margin, margin, margin)).toImage();
}

} // namespace

TEST_F(KeyboardFocusScreenshot, RingsOfTheSidebarAndTheToolbar)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QString folder = env().path(QStringLiteral("Fonts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Copied once, ahead of the loops: QFile::copy refuses to overwrite an existing file, so a
    // second copy in a later pass would fail the assertion.
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file),
                        folder + QLatin1Char('/') + QLatin1String(file)));
    }
    for (const char* scheme : {"Light", "Dark"}) {
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(scheme) + " " + language);
            // Scheme and language are set before the window is built, so it is created under both.
            useScheme(QLatin1String(scheme) == QLatin1String("Dark"));
            useLanguage(language);
            MainWindow window;
            window.resize(1300, 700);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ASSERT_TRUE(vantyr::testing::activateWindow(window.windowHandle()));
            FontLibraryViewModel& model = window.content()->viewModel();
            // A later pass may find the folder already in the library; it is added only when there
            // is none.
            if (model.folders().isEmpty()) {
                model.addFolder(FileURL::fromFolderPath(folder));
            }
            auto* sidebar = window.content()->sidebarPane()->findChild<SidebarView*>();
            auto* search = window.findChild<SearchField*>();
            ASSERT_TRUE(sidebar && search);
            ASSERT_TRUE(waitUntil([&] { return search->field()->isVisible(); }));
            const QString suffix = QStringLiteral("%1-%2").arg(
                QString::fromLatin1(scheme).toLower(), QString::fromLatin1(language));
            // The image is an argument, so it is grabbed before the ring is checked, and a missing
            // ring still leaves a picture to look at. A name such as "add-button" in the first
            // pass becomes "keyboard-add-button-light-en".
            const auto shoot = [&](const QWidget* target, const QImage& image, const char* name) {
                EXPECT_TRUE(AppStyle::showsFocusRing(target)) << name;
                vantyr::testing::saveScreenshot(
                    image, QStringLiteral("keyboard-%1-%2").arg(QLatin1String(name), suffix));
            };

            // The list's selected row, after a Tab and the arrows there and back (a row of the
            // library without fonts would leave the toolbar out).
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            ASSERT_TRUE(tabTo(&window, sidebar->list()));
            QTest::keyClick(window.windowHandle(), Qt::Key_Down);
            QTest::keyClick(window.windowHandle(), Qt::Key_Up);
            QCoreApplication::processEvents();
            shoot(sidebar->list(), around(&window, sidebar->list(), 0), "sidebar-row");

            auto* newTag = sidebar->findChild<SidebarEmptyCard*>("sidebarTagsEmpty")->button();
            ASSERT_TRUE(tabTo(&window, newTag));
            // Grabs the button's parent, so the ring is seen in its surroundings.
            shoot(newTag, around(&window, newTag->parentWidget(), 4), "new-tag-button");

            auto* add = sidebar->findChild<QWidget*>("sidebarAddButton");
            ASSERT_TRUE(tabTo(&window, add));
            shoot(add, around(&window, add, 40), "add-button");

            ASSERT_TRUE(tabTo(&window, search->field()));
            // "Deja" begins the names of both copied font files, so the search should still match
            // them while the clear button is pictured.
            QTest::keyClicks(search->field(), QStringLiteral("Deja"));
            ASSERT_TRUE(tabTo(&window, search->clearButton()));
            shoot(search->clearButton(), around(&window, search, 8), "search-clear");
            // Empties the query so that the pass does not end with a search in force.
            model.setSearchText(QString());
        }
    }
}
