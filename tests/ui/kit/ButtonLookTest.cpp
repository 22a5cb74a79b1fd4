#include "../app/ShellTestSupport.h"

#include "support/Screenshots.h"
#include "system/Preferences.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/BurstIconButton.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The largest difference between the pictures of two buttons of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            largest = std::max(largest, colourDistance(a.pixel(x, y), b.pixel(x, y)));
        }
    }
    return largest;
}

// How far the button stands out from the window behind it: the largest difference from the
// window's colour over its picture.
int standOut(const QImage& button, const QColor& window)
{
    int largest = 0;
    for (int y = 0; y < button.height(); ++y) {
        for (int x = 0; x < button.width(); ++x) {
            largest = std::max(largest, colourDistance(button.pixel(x, y), window.rgb()));
        }
    }
    return largest;
}

struct Look {
    const char* name;
    std::function<QPushButton*(QWidget*)> make;
};

// Every look a button of the program takes: the four shared ones (a chip also when chosen) and
// the standard push button as a dialog's default button and as any other.
QList<Look> looks()
{
    auto styled = [](StyledButton::Kind kind, bool active) {
        return [kind, active](QWidget* parent) -> QPushButton* {
            auto* button = new StyledButton(kind, QStringLiteral("Create"), parent);
            button->setActive(active);
            return button;
        };
    };
    return {
        {"primary", styled(StyledButton::Kind::primary, false)},
        {"secondary", styled(StyledButton::Kind::secondary, false)},
        {"chip", styled(StyledButton::Kind::chip, false)},
        {"chosen chip", styled(StyledButton::Kind::chip, true)},
        {"subtle chip", styled(StyledButton::Kind::subtleChip, false)},
        {"chosen subtle chip", styled(StyledButton::Kind::subtleChip, true)},
        {"default push button",
         [](QWidget* parent) -> QPushButton* {
             auto* button = new QPushButton(QStringLiteral("Create"), parent);
             button->setDefault(true);
             return button;
         }},
        {"push button",
         [](QWidget* parent) -> QPushButton* {
             return new QPushButton(QStringLiteral("Create"), parent);
         }},
    };
}

} // namespace

class ButtonLookTest : public ShellTest {
protected:
    // A text field and two buttons of one look after it, in a window on screen.
    struct Pair {
        std::unique_ptr<QWidget> window;
        QLineEdit* field;
        QPushButton* first;
        QPushButton* second;
    };

    // Runs `check` on a pair of every look, in the light scheme and in the dark one.
    static void forEveryLook(const std::function<void(const Look&, bool dark, Pair&)>& check)
    {
        for (const bool dark : {false, true}) {
            useScheme(dark);
            for (const Look& look : looks()) {
                SCOPED_TRACE(std::string(look.name) + (dark ? " dark" : " light"));
                Pair pair;
                pair.window = std::make_unique<QWidget>();
                auto* row = new QHBoxLayout(pair.window.get());
                pair.field = new QLineEdit(pair.window.get());
                row->addWidget(pair.field);
                pair.first = look.make(pair.window.get());
                pair.second = look.make(pair.window.get());
                for (QPushButton* button : {pair.first, pair.second}) {
                    button->setFocusPolicy(Qt::StrongFocus);
                    row->addWidget(button);
                }
                pair.window->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(pair.window.get()));
                check(look, dark, pair);
            }
        }
    }
};

TEST_F(ButtonLookTest, EveryLookDrawsItsDisabledStateInBothSchemes)
{
    forEveryLook([](const Look&, bool, Pair& pair) {
        QPushButton* enabled = pair.first;
        QPushButton* disabled = pair.second;
        disabled->setEnabled(false);
        // The pointer rests on the disabled one, which does not answer it.
        QTest::mouseMove(disabled, disabled->rect().center());
        QCoreApplication::processEvents();
        const QImage on = enabled->grab().toImage();
        const QImage off = disabled->grab().toImage();
        const QColor behind = pair.window->palette().color(QPalette::Window);
        EXPECT_GT(largestDifference(on, off), 20) << "drawn as if enabled";
        EXPECT_LT(standOut(off, behind), standOut(on, behind) * 3 / 4)
            << "the disabled one stands out as much as the enabled one";
    });
}

TEST_F(ButtonLookTest, TheKeyboardsFocusRingsEveryLookInBothSchemes)
{
    forEveryLook([](const Look& look, bool dark, Pair& pair) {
        QPushButton* focused = pair.first;
        ASSERT_TRUE(activateWindow(pair.window->windowHandle()));
        pair.field->setFocus();
        // Tab, as the user reaches a button by keyboard.
        QTest::keyClick(pair.window->windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }));
        EXPECT_TRUE(AppStyle::showsFocusRing(focused));
        QCoreApplication::processEvents();
        const QImage ringed = focused->grab().toImage();
        // A ring all round: at least half the button's edge changes clearly.
        EXPECT_GE(changedPixels(ringed, pair.second->grab().toImage(), 40),
                  ringed.width() + ringed.height())
            << "no ring to be seen";
        saveScreenshot(pair.window->grab().toImage(),
                       QStringLiteral("focus-ring-%1-%2")
                           .arg(QString::fromLatin1(look.name).replace(' ', '-'),
                                dark ? QStringLiteral("dark") : QStringLiteral("light")));
    });
}

TEST_F(ButtonLookTest, ReturnPressesTheFocusedButtonAsSpaceDoesButNotACheckBox)
{
    struct Case {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
        bool pressedByReturn;
    };
    const QList<Case> cases = {
        {"styled button",
         [](QWidget* p) {
             return new StyledButton(StyledButton::Kind::secondary, QStringLiteral("Go"), p);
         },
         true},
        {"push button outside a dialog",
         [](QWidget* p) { return new QPushButton(QStringLiteral("Go"), p); }, true},
        {"icon button",
         [](QWidget* p) {
             return new BurstIconButton(QStringLiteral("heart"), QStringLiteral("heart.fill"), p);
         },
         true},
        {"check box", [](QWidget* p) { return new QCheckBox(QStringLiteral("Go"), p); }, false},
    };
    useScheme(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        row->addWidget(field);
        QAbstractButton* button = c.make(&window);
        button->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(button);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        window.show();
        ASSERT_TRUE(activateWindow(window.windowHandle()));
        field->setFocus();
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));

        // Space always presses it.
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        EXPECT_EQ(clicks, 1);
        // Return and the keypad's Enter as GNOME and KDE do; with Ctrl held it is no press.
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTest::keyClick(window.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(window.windowHandle(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks, c.pressedByReturn ? 3 : 1);
        // Return where the button has no focus does not press it.
        field->setFocus();
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        EXPECT_EQ(clicks, c.pressedByReturn ? 3 : 1);
    }
}
