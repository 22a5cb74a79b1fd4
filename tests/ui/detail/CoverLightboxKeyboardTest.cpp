// The cover viewer from the keyboard alone: while it is open, Tab and Shift+Tab go round its
// own buttons (close, previous, next), each ringed and named, and never reach the window behind
// it. Every key goes in at the window as the window system delivers it.
#include "DetailTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/detail/CoverLightboxView.h"
#include "ui/kit/AppStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QTest>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class CoverLightboxKeyboardTest : public DetailTest {
protected:
    void TearDown() override
    {
        window.reset();
        DetailTest::TearDown();
    }

    void showWindow()
    {
        // The program's own style, which presses a focused button on Return as it starts with.
        Theme::apply();
        FontImagesCache::shared().invalidate();
        window = std::make_unique<MainWindow>();
        window->resize(1100, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(activateWindow(window->windowHandle()));
    }

    FontLibraryViewModel& model() { return window->content()->viewModel(); }
    CoverLightboxView* lightbox() { return window->content()->coverLightbox(); }

    // Opens the viewer on `count` covers and waits until it stands over the window with the
    // keyboard.
    void openViewer(int count)
    {
        QList<QUrl> urls;
        for (const QString& path : writeCovers(QStringLiteral("Pictures"), QStringLiteral("Any"),
                                               count, QSize(300, 200))) {
            urls.append(QUrl::fromLocalFile(path));
        }
        model().openCoverLightbox(urls, 0);
        ASSERT_TRUE(waitUntil([&] { return lightbox() && lightbox()->hasFocus(); }));
        ASSERT_TRUE(waitUntil([&] { return lightbox()->layerOpacity() == 1.0; }));
    }

    // How many pixels around `button` are of the accent's hue: the ring's, which nothing else
    // there is (the buttons are white over the dimmed window).
    int accentPixels(const QWidget* button)
    {
        flushBeforeGrab();
        const QRect r(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        const QImage image = window->grab(r).toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.blue() - c.red() > 40 ? 1 : 0;
            }
        }
        return n;
    }

    static QString nameOf(const QWidget* w)
    {
        return QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))
            ->text(QAccessible::Name);
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(CoverLightboxKeyboardTest, TabGoesRoundTheViewersButtonsInBothLanguagesScreenshot)
{
    struct Case {
        const char* language;
        QString close, previous, next;
    };
    const Case cases[] = {
        {"en", QStringLiteral("Close"), QStringLiteral("Previous cover"),
         QStringLiteral("Next cover")},
        {"ru", QStringLiteral("Закрыть"), QStringLiteral("Предыдущая обложка"),
         QStringLiteral("Следующая обложка")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        showWindow();
        openViewer(3);
        CoverLightboxView* viewer = lightbox();
        const QList<QWidget*> buttons = {viewer->closeButton(), viewer->previousButton(),
                                         viewer->nextButton()};
        const QStringList names = {c.close, c.previous, c.next};
        int unringed[3];
        for (int i = 0; i < 3; ++i) {
            unringed[i] = accentPixels(buttons[i]);
        }

        // Tab from the viewer itself: close, previous, next, and round again; the window behind
        // never gets the keyboard.
        for (int i = 0; i < 8; ++i) {
            press(Qt::Key_Tab);
            QWidget* expected = buttons[i % 3];
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus, expected) << i << " " << (focus ? qPrintable(nameOf(focus)) : "none");
            EXPECT_TRUE(AppStyle::showsFocusRing(focus));
            EXPECT_EQ(nameOf(focus), names[i % 3]);
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(focus);
            EXPECT_EQ(heard->role(), QAccessible::Button);
            EXPECT_TRUE(heard->state().focusable);
            EXPECT_TRUE(heard->state().focused);
            EXPECT_GT(accentPixels(focus), unringed[i % 3] + 20) << "the ring shows";
            for (int other = 0; other < 3; ++other) {
                if (buttons[other] != focus) {
                    EXPECT_LE(accentPixels(buttons[other]), unringed[other] + 2)
                        << "no ring where the keyboard is not";
                }
            }
        }
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            flushBeforeGrab();
            saveScreenshot(window->grab().toImage(),
                           QStringLiteral("lightbox-keyboard-") + QLatin1String(c.language));
        }
        // The keyboard is on previous: Shift+Tab goes back to close and round to next.
        ASSERT_EQ(QApplication::focusWidget(), viewer->previousButton());
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), viewer->closeButton());
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), viewer->nextButton());
        // Return presses the button the keyboard is on; the keyboard stays on it.
        press(Qt::Key_Return);
        EXPECT_EQ(model().coverLightbox()->index, 1);
        EXPECT_EQ(QApplication::focusWidget(), viewer->nextButton());
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), viewer->closeButton());
        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !model().coverLightbox() && !lightbox(); }));
        window.reset();
    }
}

TEST_F(CoverLightboxKeyboardTest, WithOneCoverTabStaysOnTheCloseButton)
{
    showWindow();
    openViewer(1);
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        for (int i = 0; i < 3; ++i) {
            press(Qt::Key_Tab, modifiers);
            EXPECT_EQ(QApplication::focusWidget(), lightbox()->closeButton());
        }
    }
    // Escape still closes, with the keyboard on the button.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !model().coverLightbox() && !lightbox(); }));
}

// Space presses the viewer's button the keyboard is on, as it presses every button, and the
// viewer stays; with the keyboard on the viewer itself, where it opens, Space closes it.
TEST_F(CoverLightboxKeyboardTest, SpacePressesTheButtonTheKeyboardIsOnAndClosesTheViewerElsewhere)
{
    showWindow();
    openViewer(3);
    CoverLightboxView* viewer = lightbox();
    ASSERT_TRUE(tabTo(window.get(), viewer->nextButton(), 4));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return model().coverLightbox()->index == 1; }));
    EXPECT_EQ(QApplication::focusWidget(), viewer->nextButton());
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), viewer->previousButton());
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return model().coverLightbox()->index == 0; }));
    EXPECT_EQ(lightbox(), viewer);
    EXPECT_EQ(viewer->layerOpacity(), 1.0) << "the viewer began to close";

    // The close button closes it, by Space as by a click.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), viewer->closeButton());
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !model().coverLightbox() && !lightbox(); }));

    // Opened again, the keyboard is on the viewer itself: Space closes it.
    openViewer(3);
    ASSERT_EQ(QApplication::focusWidget(), lightbox());
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !model().coverLightbox() && !lightbox(); }));
}
