// While a sheet or an alert is open, an activation that reaches a window it blocks (the window
// under it, a popover kept open there) hands the keyboard on to it, as the window system hands
// one out when the user clicks the window behind the sheet, or when a pop-up's close asked for one
// that lands after the sheet opened. Elsewhere the activation stays where it went.
#include "ui/kit/ModalFocus.h"
#include "support/TestEnvironment.h"
#include "support/WindowClicks.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

std::string nameOf(const QWidget* w)
{
    return w ? w->objectName().toStdString() : std::string("(none)");
}

// A window of `type` over `parent` (none: a window of its own) with a field that has its keyboard.
template <class Window>
Window* windowWithField(const QString& name, QWidget* parent, Qt::WindowType type)
{
    auto* window = new Window(parent);
    window->setObjectName(name);
    window->setWindowFlags(type);
    auto* layout = new QVBoxLayout(window);
    auto* field = new QLineEdit(window);
    field->setObjectName(name + QStringLiteral("Field"));
    layout->addWidget(field);
    field->setFocus();
    window->resize(240, 120);
    return window;
}

// Whether the window system's activation lies on `window` and the keyboard is in its field.
bool hasTheKeyboard(const QWidget* window)
{
    return QApplication::activeWindow() == window && QApplication::focusWidget() &&
           QApplication::focusWidget()->window() == window;
}

class ModalFocusTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ModalFocus::install();
    }

    // The windows of one case: the main window with a tool window over it (a popover kept open
    // under a sheet), the window-modal sheet over it, an alert over the sheet when `alert`, and
    // a window of the program's own beside them (as the About window stands).
    struct Windows {
        std::unique_ptr<QWidget> main;
        QWidget* tool = nullptr;
        QDialog* sheet = nullptr;
        QDialog* alert = nullptr;
        std::unique_ptr<QWidget> free;
    };

    static Windows open(bool alert)
    {
        Windows w;
        w.main.reset(windowWithField<QWidget>(QStringLiteral("main"), nullptr, Qt::Window));
        w.free.reset(windowWithField<QWidget>(QStringLiteral("free"), nullptr, Qt::Window));
        w.free->move(900, 500);
        w.free->show();
        w.main->show();
        w.main->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return hasTheKeyboard(w.main.get()); }));
        w.tool = windowWithField<QWidget>(QStringLiteral("tool"), w.main.get(), Qt::Tool);
        w.tool->setAttribute(Qt::WA_ShowWithoutActivating);
        w.tool->move(w.main->geometry().topRight() + QPoint(20, 0));
        w.tool->show();
        w.sheet = windowWithField<QDialog>(QStringLiteral("sheet"), w.main.get(), Qt::Dialog);
        w.sheet->open();
        EXPECT_TRUE(waitUntil([&] { return hasTheKeyboard(w.sheet); }));
        if (alert) {
            w.alert = windowWithField<QDialog>(QStringLiteral("alert"), w.sheet, Qt::Dialog);
            w.alert->open();
            EXPECT_TRUE(waitUntil([&] { return hasTheKeyboard(w.alert); }));
        }
        return w;
    }

    // For every case, `activate` has the window system's activation handed to the case's window;
    // `landed` tells once the program has heard of it and answered.
    void expectTheKeyboardInTheModalWindow(const std::function<void(QWidget*)>& activate,
                                           const std::function<bool()>& landed)
    {
        const struct {
            const char* name;
            bool alert;
            const char* activated;
            const char* keeps;
        } cases[] = {
            {"the window under the sheet", false, "main", "sheet"},
            {"a tool window over the window under the sheet", false, "tool", "sheet"},
            {"the window under a sheet with an alert over it", true, "main", "alert"},
            {"the sheet under its alert", true, "sheet", "alert"},
            {"a window the sheet does not block", false, "free", "free"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Windows w = open(c.alert);
            const auto at = [&w](const std::string& name) -> QWidget* {
                return name == "main"    ? w.main.get()
                       : name == "tool"  ? w.tool
                       : name == "sheet" ? static_cast<QWidget*>(w.sheet)
                       : name == "alert" ? static_cast<QWidget*>(w.alert)
                                         : w.free.get();
            };
            QWidget* target = at(c.activated);
            QWidget* keeper = at(c.keeps);
            activate(target);
            EXPECT_TRUE(waitUntil([&] { return landed() && hasTheKeyboard(keeper); }))
                << "the keyboard is in " << nameOf(QApplication::focusWidget()) << ", "
                << nameOf(QApplication::activeWindow()) << " is active";
            // Whatever the program does in answer has been done: it leaves the keyboard there.
            bool answered = false;
            QMetaObject::invokeMethod(
                qApp, [&] { answered = true; }, Qt::QueuedConnection);
            EXPECT_TRUE(waitUntil([&] { return answered && landed(); }));
            EXPECT_TRUE(hasTheKeyboard(keeper))
                << "the keyboard went on to " << nameOf(QApplication::focusWidget());
            if (w.alert) {
                w.alert->reject();
            }
            w.sheet->reject();
        }
    }
};

class ModalFocusOnAnXServer : public OnAnXServer<ModalFocusTest> {
protected:
    void SetUp() override
    {
        OnAnXServer<ModalFocusTest>::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_connection = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_connection));
    }
    void TearDown() override
    {
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
        OnAnXServer<ModalFocusTest>::TearDown();
    }

    // The X server's focus, as another client (the window manager) sees it.
    xcb_window_t inputFocus() const
    {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
        free(reply);
        return focus;
    }

    xcb_connection_t* m_connection = nullptr;
};

} // namespace

// The window asks for the activation, as a pop-up that closes asks it for the window under it;
// the offscreen platform hands it out at once.
TEST_F(ModalFocusTest, AnActivationOfAWindowUnderASheetOrAnAlertGoesOnToIt)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        GTEST_SKIP() << "the X server's own run is below";
    }
    int activations = 0;
    QWidget* watched = nullptr;
    struct Counter : QObject {
        std::function<bool(QObject*, QEvent*)> filter;
        bool eventFilter(QObject* o, QEvent* e) override { return filter(o, e); }
    } counter;
    counter.filter = [&](QObject* o, QEvent* e) {
        if (o == watched && e->type() == QEvent::WindowActivate) {
            ++activations;
        }
        return false;
    };
    qApp->installEventFilter(&counter);
    expectTheKeyboardInTheModalWindow(
        [&](QWidget* target) {
            watched = target;
            activations = 0;
            target->windowHandle()->requestActivate();
        },
        [&] { return activations > 0; });
    qApp->removeEventFilter(&counter);
}

// On X the X server gives the window the focus, and Qt hears of it from the server as of any
// focus the window manager gives (a click at the window behind the sheet): Qt relays the focus of
// a window under a window-modal sheet to that window's main window, which it then activates.
TEST_F(ModalFocusOnAnXServer, AnActivationOfAWindowUnderASheetOrAnAlertGoesOnToIt)
{
    expectTheKeyboardInTheModalWindow(
        [&](QWidget* target) {
            target->windowHandle()->requestActivate();
            // Once the server has it, the focus is where it was asked to be.
            ASSERT_EQ(inputFocus(), xcb_window_t(target->windowHandle()->winId()));
        },
        [&] {
            // The program answered: its active window is the one with the X server's focus.
            QWidget* active = QApplication::activeWindow();
            return active && active->windowHandle() &&
                   xcb_window_t(active->windowHandle()->winId()) == inputFocus();
        });
}
