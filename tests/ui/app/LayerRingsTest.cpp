// The alerts over the main window open with the ring on the button they open on, before any key,
// however they were opened: a click on a menu item, or the program telling of a failure.
#include "LayerOpening.h"
#include "ShellTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/kit/AppStyle.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/TagRowView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Each case opens an alert, waits until it is the active window and holds the keyboard focus, and
// then checks the focused button twice: by the style's own answer and by its pixels. The fixture
// builds a fresh, active main window for each test, and the cases share it one after another.
// Escape therefore has to hand activation back to that window before the next case starts.
class LayerRingsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Theme::apply();
        window = std::make_unique<MainWindow>();
        window->resize(1200, 760);
        window->show();
        ASSERT_TRUE(activateWindow(window->windowHandle()));
    }

    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, perhaps with a menu still open, so menus are
        // closed while the window still exists.
        closeMenus();
        window.reset();
        ShellTest::TearDown();
    }

    FontLibraryViewModel& model() const { return window->content()->viewModel(); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(LayerRingsTest, AnAlertOpensWithTheRingOnItsButton)
{
    const std::optional<Tag> tag = model().createTag(QStringLiteral("display"));
    ASSERT_TRUE(tag);
    auto* sidebar = window->content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* alert;
        // The button it opens on.
        QString button;
    };
    const Case cases[] = {
        {"\"Delete tag?\", from the tag's menu with the pointer",
         [&] {
             QWidget* row = nullptr;
             // The tag was created just before, so its row is looked up again on each try until it
             // exists and is visible.
             ASSERT_TRUE(waitUntil([&] {
                 row = sidebar->tagRow(tag->id);
                 return row && row->isVisible();
             }));
             clickThroughWindow(row, row->rect().center(), {}, Qt::RightButton);
             chooseFromOpenMenu({QStringLiteral("Delete tag")});
         },
         "sidebarAlert", QStringLiteral("Cancel")},
        {"the error alert", [&] { model().setErrorMessage(QStringLiteral("It went wrong.")); },
         nullptr, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        c.open();
        QMessageBox* alert = nullptr;
        // Without an object name in the case, any visible message box that is the active window is
        // accepted.
        ASSERT_TRUE(waitUntil([&] {
            alert = qobject_cast<QMessageBox*>(QApplication::activeWindow());
            return alert && alert->isVisible() &&
                   (!c.alert || alert->objectName() == QLatin1String(c.alert));
        }));
        QWidget* focus = nullptr;
        // Focus is awaited separately, as it may reach the alert's button only after the window
        // turns active.
        ASSERT_TRUE(waitUntil([&] {
            focus = QApplication::focusWidget();
            return focus && alert->isAncestorOf(focus);
        }));
        auto* button = qobject_cast<QPushButton*>(focus);
        ASSERT_TRUE(button);
        if (!c.button.isEmpty()) {
            EXPECT_EQ(button->text(), c.button);
        }
        EXPECT_TRUE(AppStyle::showsFocusRing(button));
        // Drawn: the button's picture changes all round once Tab takes the keyboard off it.
        flushBeforeGrab();
        const QImage ringed = button->grab().toImage();
        // With a single button Tab has no other button to go to, so the before and after pictures
        // are compared only when there are several.
        if (alert->buttons().size() > 1) {
            press(Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), button);
            flushBeforeGrab();
            // Width plus height is half the button's outline: at 80 by 30, at least 110 pixels
            // must differ.
            EXPECT_GE(changedPixels(ringed, button->grab().toImage(), 40),
                      ringed.width() + ringed.height())
                << "no ring to be seen";
        }
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    }
}
