/*
 * Tests the kit's widgets and helpers in three ways: pure placement functions are called with
 * numbers, live widgets are driven by events sent to them, and drawn results are read back as
 * pixels. Expected values come mostly from tables whose rows lie on both sides of a limit. Much of
 * what is tested reads process-wide state, namely the shared preferences, the environment
 * overrides and the shortcut map, so a test sets the state it needs before it acts. Events sent
 * with sendEvent act before the call returns, while delays, fades and changes of window state are
 * polled with waitUntil.
 */
#include "../app/ShellTestSupport.h"

#include "basics/Environment.h"
#include "system/DesktopSettings.h"
#include "system/Preferences.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/AppTextField.h"
#include "ui/kit/BurstIconButton.h"
#include "ui/kit/FontFileDropCatcher.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PaneDivider.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"
#include "ui/kit/VisualEffectBackground.h"
#include "ui/kit/WindowChrome.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <optional>

using namespace vantyr;

// The rule has three limits. Below the collapse limit the pane closes to 0, from there up to the
// smallest open width it snaps to that width, and above the maximum it stops there. In between,
// the proposed width passes unchanged.
TEST(PaneDividerTest, ProposedWidthsSnapCollapseAndStopAtTheMaximum)
{
    struct Case {
        double proposed, sidebar, detail;
    };
    // Each row gives a proposed width and the result for the sidebar's limits and for the detail
    // panel's. Rows come in near pairs around a limit: 109.9 closes the sidebar and 110 opens it
    // at 180, while 199.9 closes the detail panel and 200 opens it at 280.
    const Case cases[] = {
        {-50, 0, 0},     {0, 0, 0},       {109.9, 0, 0},     {110, 180, 0},   {150, 180, 0},
        {179.9, 180, 0}, {180, 180, 0},   {199.9, 199.9, 0}, {200, 200, 280}, {279, 279, 280},
        {280, 280, 280}, {300, 300, 300}, {360, 360, 360},   {400, 360, 360},
    };
    for (const Case& c : cases) {
        // The arguments after the proposed width are the collapse limit, the smallest open width
        // and the maximum. The two panes differ in the first two and share the maximum of 360.
        EXPECT_DOUBLE_EQ(PaneDivider::resolvedWidth(c.proposed, 110, 180, 360), c.sidebar)
            << c.proposed;
        EXPECT_DOUBLE_EQ(PaneDivider::resolvedWidth(c.proposed, 200, 280, 360), c.detail)
            << c.proposed;
    }
}

// Drives the divider by pointer positions alone, without mouse events. The first dragChanged of a
// drag fixes the start, both the pointer and the width at that moment, and later calls add the
// distance from that start to the starting width.
TEST(PaneDividerTest, DragIsMeasuredFromItsStartAndRemembersOpenWidths)
{
    // The divider keeps neither width itself: it reads and writes these two variables through the
    // getter and setter pairs. They are declared before it, so they outlive the callbacks that
    // refer to them.
    double width = 0, last = 220;
    QWidget host;
    PaneDivider sidebar(PaneDivider::Side::sidebar,
                        {[&] { return width; }, [&](double w) { width = w; }},
                        {[&] { return last; }, [&](double w) { last = w; }}, 110, &host);
    // Opening a collapsed sidebar: nothing until 110, then 180 until 180, then the pointer.
    sidebar.dragChanged(500);
    // This call only set the start: pointer 500 at width 0. The proposed width from here on is the
    // position less 500.
    EXPECT_EQ(width, 0);
    sidebar.dragChanged(609);
    // 609 proposes 109, one short of the collapse limit of 110.
    EXPECT_EQ(width, 0);
    sidebar.dragChanged(610);
    EXPECT_EQ(width, 180);
    sidebar.dragChanged(750);
    // 750 proposes 250, which lies between 180 and 360 and so is taken as it is.
    EXPECT_EQ(width, 250);
    sidebar.dragChanged(1000);
    // 1000 proposes 500 and is held at 360. The excess is not carried over, since the next
    // position is again measured from 500.
    EXPECT_EQ(width, 360);
    // Back past the start collapses, and coming back in the same drag reopens at the pointer.
    sidebar.dragChanged(400);
    // 400 proposes -100. The drag goes on although the pane is closed, so its start must survive
    // the collapse for 800 to give 300 below.
    EXPECT_EQ(width, 0);
    sidebar.dragChanged(800);
    EXPECT_EQ(width, 300);
    // The end of the drag stores the open width and drops the start, so the next dragChanged
    // begins a new drag at its own position.
    sidebar.dragEnded();
    EXPECT_EQ(last, 300);
    // A drag that ends collapsed keeps the last open width.
    sidebar.dragChanged(100);
    // The new drag started at 100 with width 300, so -300 proposes 300 - 400 = -100 and closes the
    // pane.
    sidebar.dragChanged(-300);
    sidebar.dragEnded();
    EXPECT_EQ(width, 0);
    EXPECT_EQ(last, 300);
    // A click without movement pushes the current width through the clamp.
    width = 150;
    // The first call of a drag resolves a width too: 150 plus no movement lies between 110 and 180
    // and becomes 180. The end of the drag then remembers 180, not 150.
    sidebar.dragChanged(42);
    sidebar.dragEnded();
    EXPECT_EQ(width, 180);
    EXPECT_EQ(last, 180);

    // For the panel on the other side the distance counts with the opposite sign, and the collapse
    // limit passed in is 200 instead of 110.
    double detail = 300, detailLast = 350;
    PaneDivider detailDivider(
        PaneDivider::Side::detailPanel, {[&] { return detail; }, [&](double w) { detail = w; }},
        {[&] { return detailLast; }, [&](double w) { detailLast = w; }}, 200, &host);
    // Moving right narrows the detail panel, left widens it.
    detailDivider.dragChanged(1000);
    detailDivider.dragChanged(1030);
    // Moving right by 30 proposes 270, which is over 200 but under the smallest open width of 280.
    EXPECT_EQ(detail, 280);
    detailDivider.dragChanged(1101);
    // 1101 proposes 300 - 101 = 199, one below the collapse limit.
    EXPECT_EQ(detail, 0);
    detailDivider.dragChanged(950);
    // 50 to the left of the start proposes 350, counted from the starting width of 300 and not
    // from the closed state just before.
    EXPECT_EQ(detail, 350);
    detailDivider.dragEnded();
    EXPECT_EQ(detailLast, 350);
}

// The handle lies over the panes on both sides of the divider, also over panes made after it,
// wherever the pointer presses it.
TEST(PaneDividerTest, HandleDragsWithTheMouse)
{
    double width = 220, last = 220;
    QWidget host;
    host.resize(800, 400);
    PaneDivider divider(PaneDivider::Side::sidebar,
                        {[&] { return width; }, [&](double w) { width = w; }},
                        {[&] { return last; }, [&](double w) { last = w; }}, 110, &host);
    // The divider is a single pixel wide at x 220. The panes made next touch it on both sides and,
    // being younger siblings, are stacked above it.
    divider.setGeometry(220, 0, 1, 400);
    QWidget left(&host);
    left.setGeometry(0, 0, 220, 400);
    QWidget right(&host);
    right.setGeometry(221, 0, 579, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The second round shows that placing the handle again leaves it on top and in the same place.
    for (int round = 0; round < 2; ++round) {
        // Placed again, as every new layout of the window places it.
        divider.placeHandle();
        // One point over the left pane and two over the right one. childAt returns the topmost
        // child there, so a handle beneath a pane, or one clipped to the divider's single pixel,
        // would fail.
        for (const int x : {218, 221, 224}) {
            EXPECT_EQ(host.childAt(x, 200), divider.handle()) << x;
        }
    }
    QWidget* handle = divider.handle();
    // The handle is dereferenced from here on, so a null one must end the test.
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->width(), 8);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    // Built by hand so that the move carries the left button as held. The global position is
    // derived from the local one, so both describe the same point, 40 pixels right of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(44, 100), handle->mapToGlobal(QPointF(44, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(44, 100));
    // 220 plus the 40 pixels from 4 to 44. The release ended the drag, so the remembered width
    // follows.
    EXPECT_EQ(width, 260);
    EXPECT_EQ(last, 260);
    // Pressed through the window, where the pointer finds it.
    QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, QPoint(221, 200));
    QTest::mouseMove(host.windowHandle(), QPoint(261, 200));
    QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, QPoint(261, 200));
    // Another 40 pixels on top of 260. Only the variable had changed: nothing here laid the
    // divider out again, so its handle could still be pressed at x 221.
    EXPECT_EQ(width, 300);
}

// Both functions are plain arithmetic on the window's size, the bubble's size and the control's
// rectangle, so no window is needed. A bubble size of 0 stands for one not yet measured.
TEST(TooltipPlacementTest, CentresStayInsideAndFlipAboveNearTheBottom)
{
    // Centred on the control when there is room.
    EXPECT_DOUBLE_EQ(TooltipHost::bubbleCenterX(800, 100, QRectF(300, 10, 40, 20)), 320);
    // Not yet measured: on the control.
    EXPECT_DOUBLE_EQ(TooltipHost::bubbleCenterX(800, 0, QRectF(0, 10, 40, 20)), 20);
    // Near the edges: 8 px from the window's edge.
    EXPECT_DOUBLE_EQ(TooltipHost::bubbleCenterX(800, 100, QRectF(0, 10, 20, 20)), 58);
    // The bubble's half width of 50 and the margin of 8 leave 800 - 58 = 742 as the rightmost
    // centre, the mirror of 58 on the left. The control's own centre would be 790.
    EXPECT_DOUBLE_EQ(TooltipHost::bubbleCenterX(800, 100, QRectF(780, 10, 20, 20)), 742);
    // Wider than the window less 16: centred in the window.
    EXPECT_DOUBLE_EQ(TooltipHost::bubbleCenterX(200, 190, QRectF(10, 10, 20, 20)), 100);

    // The control ends at the window's bottom edge, yet an unmeasured bubble counts as below
    // without a test of the space.
    EXPECT_TRUE(TooltipHost::showsBelow(600, 0, QRectF(0, 590, 10, 10)));
    EXPECT_TRUE(TooltipHost::showsBelow(600, 30, QRectF(0, 500, 10, 10)));
    // 510 + 14 + 30 = 554 <= 592 below; 560 + 14 + 30 = 604 > 592 above.
    EXPECT_FALSE(TooltipHost::showsBelow(600, 30, QRectF(0, 550, 10, 10)));
    // Only the space below decides. Here 10 + 14 + 30 = 54 exceeds 40 - 8 = 32, so the answer is
    // above, although the control sits at the top and has no room there either.
    EXPECT_FALSE(TooltipHost::showsBelow(40, 30, QRectF(0, 0, 10, 10)));
}

// Adds nothing to ShellTest but a name. The tests of reduced motion and of the theme preference
// run in this group as well.
class TooltipTest : public ShellTest {};

// Follows one tooltip through its states: waiting, shown, suppressed by a press, freed by leaving,
// and shown again with its shortcut text looked up anew.
TEST_F(TooltipTest, ShowsAfterTheDelayWithTheCurrentShortcutAndHidesOnPress)
{
    QWidget content;
    content.resize(600, 400);
    TooltipHost host(&content);
    QPushButton button(QStringLiteral("x"), &content);
    button.setGeometry(100, 100, 40, 24);
    Tooltip* tip =
        Tooltip::attach(&button, QStringLiteral("Toggle Sidebar"), ShortcutAction::toggleSidebar);
    content.show();

    // The enter event is sent straight to the button, so the result does not depend on where the
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    // Entering only starts the wait. An entry here at once would mean that the delay was skipped.
    EXPECT_FALSE(host.current());
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return host.current().has_value(); }));
    EXPECT_EQ(host.current()->title, "Toggle Sidebar");
    EXPECT_EQ(host.current()->shortcut, QStringLiteral("Ctrl+T"));
    // The anchor is the button's rectangle in the coordinates of the host's content widget.
    EXPECT_EQ(host.current()->anchor, QRectF(100, 100, 40, 24));
    EXPECT_TRUE(host.bubble()->isVisible());

    // A press hides it and keeps it hidden while the pointer stays.
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_FALSE(host.current());
    EXPECT_TRUE(tip->isSuppressed());
    QApplication::sendEvent(&button, &enter);
    // Looking at the pending flag shows at once that no new wait began. A check of the current
    // entry alone would also pass while a delay was still running.
    EXPECT_FALSE(tip->isShowPending());
    EXPECT_FALSE(host.current());

    // After leaving and coming back, a remapped shortcut shows the next time.
    QEvent leave(QEvent::Leave);
    // Leaving ends the suppression. Without it the next enter would be ignored like the one above.
    QApplication::sendEvent(&button, &leave);
    auto map = KeyboardShortcutsManager::shared().shortcuts();
    // The map is a copy: it is changed here and takes effect only when handed back whole. In the
    // text, command appears as Ctrl, option as Alt, and the key in upper case.
    map.insert(ShortcutAction::toggleSidebar,
               KeyboardShortcut{"s", KeyboardShortcut::option | KeyboardShortcut::command});
    KeyboardShortcutsManager::shared().setShortcuts(map);
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return host.current().has_value(); }));
    EXPECT_EQ(host.current()->shortcut, QStringLiteral("Ctrl+Alt+S"));
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(host.current());
}

// With motion on, a bubble fades out where it stands instead of vanishing at once.
TEST_F(TooltipTest, BubbleFadesOutWhenItsControlIsLeft)
{
    // Without the variable, the preference and the desktop decide about motion. With motion
    // reduced there would be no fade to observe.
    vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", std::nullopt);
    QWidget content;
    content.resize(600, 400);
    TooltipHost host(&content);
    QPushButton button(QStringLiteral("x"), &content);
    button.setGeometry(100, 100, 40, 24);
    Tooltip::attach(&button, QStringLiteral("Export"));
    content.show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return host.current().has_value(); }));
    // Fully faded in: the bubble stands still from here.
    ASSERT_TRUE(vantyr::testing::waitUntil(
        [&] { return host.bubble()->property("fadeProgress").toDouble() == 1.0; }));
    const QRect shown = host.bubble()->geometry();

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // The host's entry is cleared at once while the bubble is still visible, so the two must be
    // checked separately: the entry says what should show, the bubble what is still being drawn.
    EXPECT_FALSE(host.current());
    EXPECT_TRUE(host.bubble()->isVisible());
    EXPECT_EQ(host.bubble()->geometry(), shown);
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return !host.bubble()->isVisible(); }));
}

// Three rules: an action missing from the map has no text, a shortcut with an empty key has none
// even if it has modifiers, and a text given literally wins over the action's shortcut.
TEST_F(TooltipTest, ShortcutTextRules)
{
    QWidget content;
    TooltipHost host(&content);
    QPushButton a(&content), b(&content), c(&content);
    auto map = KeyboardShortcutsManager::shared().shortcuts();
    map.remove(ShortcutAction::exportFont);
    map.insert(ShortcutAction::focusSearch, KeyboardShortcut{"", 1});
    KeyboardShortcutsManager::shared().setShortcuts(map);
    EXPECT_FALSE(Tooltip::attach(&a, "Export", ShortcutAction::exportFont)->shortcutText());
    EXPECT_FALSE(Tooltip::attach(&b, "Search", ShortcutAction::focusSearch)->shortcutText());
    EXPECT_EQ(Tooltip::attach(&c, "Lit", ShortcutAction::toggleSidebar, QStringLiteral("F1"))
                  ->shortcutText(),
              QStringLiteral("F1"));
}

// Whether motion is reduced follows VANTYR_REDUCE_MOTION first, then the preference
// "reduceMotion", each read again as it changes while the program runs.
TEST_F(TooltipTest, ReducedMotionFollowsTheVariableAndThePreferenceAsTheyChange)
{
    // The test's desktop has its animations on, whatever the machine's desktop says.
    ASSERT_FALSE(DesktopSettings::reducesMotion());
    // The rows run in order on the same process, so each also tests the change from the row
    // before. "1" and "0" override the preference in both directions, and "yes" is neither, so the
    // preference decides.
    const struct {
        const char* variable; // nullptr: not set
        std::optional<bool> preference;
        bool reduced;
    } cases[] = {
        {nullptr, std::nullopt, false},
        {nullptr, true, true},
        {nullptr, false, false},
        {"1", false, true},
        {"0", true, false},
        {"yes", true, true},
        {"yes", std::nullopt, false},
        {nullptr, true, true},
        {nullptr, std::nullopt, false},
    };
    for (const auto& c : cases) {
        if (c.variable) {
            vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", c.variable);
        } else {
            vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", std::nullopt);
        }
        if (c.preference) {
            Preferences::shared().setValue(QStringLiteral("reduceMotion"), *c.preference);
        } else {
            // Removing the key differs from storing false: it tests what holds when no preference
            // exists.
            Preferences::shared().remove(QStringLiteral("reduceMotion"));
        }
        EXPECT_EQ(Motion::reduceMotion(), c.reduced)
            << (c.variable ? c.variable : "unset") << " "
            << (c.preference ? (*c.preference ? "true" : "false") : "none");
    }
    // Another home's preferences are read afresh.
    vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", std::nullopt);
    Preferences::shared().setValue(QStringLiteral("reduceMotion"), true);
    EXPECT_TRUE(Motion::reduceMotion());
    {
        // The scope has a home without the preference, so the default holds. When it ends, the
        // value of the first home must be seen again, which a result cached across homes would get
        // wrong.
        vantyr::testing::ScopedHome other;
        EXPECT_FALSE(Motion::reduceMotion());
    }
    EXPECT_TRUE(Motion::reduceMotion());
}

// The theme follows the preference "appTheme" as it changes while the program runs.
TEST_F(TooltipTest, TheThemeFollowsThePreferenceAsItChanges)
{
    // The order matters here too. "Nonsense" follows "Light" and must give the system theme, not
    // keep the last valid one, and "Dark" comes before the last row so that the removal is a real
    // change.
    const struct {
        std::optional<QString> preference;
        Theme::AppTheme theme;
    } cases[] = {
        {std::nullopt, Theme::AppTheme::system},
        {QStringLiteral("Dark"), Theme::AppTheme::dark},
        {QStringLiteral("Light"), Theme::AppTheme::light},
        {QStringLiteral("Nonsense"), Theme::AppTheme::system},
        {QStringLiteral("Dark"), Theme::AppTheme::dark},
        {std::nullopt, Theme::AppTheme::system},
    };
    for (const auto& c : cases) {
        if (c.preference) {
            Preferences::shared().setValue(QStringLiteral("appTheme"), *c.preference);
        } else {
            Preferences::shared().remove(QStringLiteral("appTheme"));
        }
        EXPECT_EQ(Theme::current(), c.theme)
            << c.preference.value_or(QStringLiteral("none")).toStdString();
    }
    Preferences::shared().setValue(QStringLiteral("appTheme"), QStringLiteral("Dark"));
    EXPECT_EQ(Theme::current(), Theme::AppTheme::dark);
    {
        vantyr::testing::ScopedHome other;
        EXPECT_EQ(Theme::current(), Theme::AppTheme::system);
    }
    EXPECT_EQ(Theme::current(), Theme::AppTheme::dark);
    Preferences::shared().remove(QStringLiteral("appTheme"));
}

TEST(BurstIconButtonTest, PressesPulseBurstAndToggle)
{
    // "0" keeps the animations on whatever the preference says; the peak and the moving dots below
    // depend on them.
    vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0");
    BurstIconButton button(QStringLiteral("icon-favorites"), QStringLiteral("icon-favorites-fill"));
    button.setColors(Palette::favoriteRed(), Palette::secondaryLabel());
    int toggles = 0;
    // The signal only asks for a change and the receiver sets the state. If the button flipped
    // itself as well, the two changes would cancel out.
    QObject::connect(&button, &BurstIconButton::toggled, [&] {
        ++toggles;
        button.setActive(!button.isActive());
    });
    button.show();
    EXPECT_EQ(button.burstID(), 0);
    EXPECT_EQ(button.currentIconName(), "icon-favorites");
    // The whole 28 x 28 square takes the click, also away from the icon.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    // 27 is the last pixel of a side of 28. With the next click there are three in all, so the
    // state goes on, off, on and ends active.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(27, 27));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(14, 14));
    // The pulse is followed through its animation, since a busy machine may skip past the peak
    // between two looks at the icon.
    double peakScale = button.iconScale();
    for (auto* pulse : button.findChildren<QVariantAnimation*>()) {
        if (pulse->state() == QAbstractAnimation::Running) {
            QObject::connect(
                pulse, &QVariantAnimation::valueChanged, &button,
                [&](const QVariant& v) { peakScale = std::max(peakScale, v.toDouble()); });
        }
    }
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(button.burstID(), 3);
    EXPECT_TRUE(button.isActive());
    EXPECT_EQ(button.currentIconName(), "icon-favorites-fill");
    EXPECT_EQ(button.currentTint(), Palette::favoriteRed());
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return peakScale > 1.2; }));
    // Back to rest after 0.18 s plus the 0.22 s shrink; the dots end at their distances.
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return button.iconScale() == 1.0; }));
    // The distance is compared without regard to direction, so one condition serves all six dots.
    // The tolerance absorbs rounding in the sine and cosine.
    ASSERT_TRUE(vantyr::testing::waitUntil([&] {
        for (int i = 0; i < 6; ++i) {
            const QPointF offset = button.particleOffset(i);
            if (std::abs(std::hypot(offset.x(), offset.y()) -
                         BurstIconButton::particles()[size_t(i)].distance) > 0.01) {
                return false;
            }
        }
        return true;
    }));
    for (int i = 0; i < 6; ++i) {
        const auto& p = BurstIconButton::particles()[size_t(i)];
        const QPointF offset = button.particleOffset(i);
        EXPECT_NEAR(std::hypot(offset.x(), offset.y()), p.distance, 0.01) << i;
        // The dots stay at their final offsets but are fully faded there, so nothing remains to be
        // seen.
        EXPECT_NEAR(button.particleOpacity(i), 0.0, 0.01);
    }
    // Checks the direction, which the distances leave open: about 22.5 for the third dot. Qt's y
    // axis points down, so a positive angle turns clockwise from the right.
    EXPECT_NEAR(button.particleOffset(2).y(), 26 * std::sin(120 * M_PI / 180), 0.01);
}

TEST(BurstIconButtonTest, IconsAndDragPreviewRender)
{
    for (const char* name : {"icon-favorites", "icon-favorites-fill", "icon-activated",
                             "icon-activated-fill", "textformat", "vantyr"}) {
        EXPECT_TRUE(Icons::exists(QString::fromLatin1(name))) << name;
        const QImage image =
            Icons::tinted(QString::fromLatin1(name), Qt::red, QSize(24, 24)).toImage();
        // Counts the pixels that are not fully transparent. An icon can exist by name and still
        // draw nothing, which the check above would miss.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                painted += qAlpha(image.pixel(x, y)) > 0;
            }
        }
        EXPECT_GT(painted, 20) << name;
    }
    const QPixmap shortName = FontDragPreview::render(QStringLiteral("Inter"));
    const QPixmap longName = FontDragPreview::render(QString(300, QLatin1Char('W')));
    // Equal heights mean that a long name is not wrapped onto further lines. Its width is capped
    // instead, at 560 in all.
    EXPECT_EQ(shortName.height(), longName.height());
    EXPECT_LE(longName.width(), 16 + 40 + 8 + 480 + 16);
}

// Real files in a folder of the test's own: a drop is judged by what is on disk.
class FontFileDropCatcherTest : public ShellTest {
protected:
    // Creates the missing folders and a file of one byte below the test's home, and returns its
    // full path. The content is no real font, so the tests that use it depend on names and kinds
    // of file alone. The file is closed, and its byte written out, when the function returns.
    QString touch(const QString& relative)
    {
        const QString path = env().path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }
};

TEST_F(FontFileDropCatcherTest, TakesRegularFontFilesOnceInOrder)
{
    // Only two of the eight URLs remain. The suffix is matched without regard to case, and dropped
    // are the image, the remote address, the .woff file, the folder named like a font, the
    // repeated file and the one that does not exist.
    const QString a = touch("x/a.ttf");
    const QString c = touch("x/C.TTC");
    touch("x/b.png");
    touch("x/e.woff");
    QDir().mkpath(env().path("x/folder.ttf"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(env().path("x/b.png")),
                  QUrl::fromLocalFile(c), QUrl("https://example.com/d.otf"),
                  QUrl::fromLocalFile(env().path("x/e.woff")),
                  QUrl::fromLocalFile(env().path("x/folder.ttf")), QUrl::fromLocalFile(a),
                  QUrl::fromLocalFile(env().path("x/missing.otf"))});
    EXPECT_EQ(FontFileDropCatcher::fontFileURLs(&mime),
              (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)}));
}

TEST_F(FontFileDropCatcherTest, TakesFontDropsAndLetsOtherDragsPass)
{
    QWidget parent;
    // Qt offers a drag that the area turns down to its parent next, provided the parent accepts
    // drops.
    parent.setAcceptDrops(true);
    QWidget area(&parent);
    // Logs each call of the highlight callback in order, so that a missing or doubled change would
    // show.
    QList<bool> targeted;
    QList<QUrl> dropped;
    auto* catcher = new FontFileDropCatcher(
        &area, [&](bool on) { targeted << on; }, [&](const QList<QUrl>& urls) { dropped = urls; });

    const QString font = touch("drop/A.OTF");
    touch("drop/pack/inner.ttf");
    QMimeData fonts;
    // A font beside a folder: one usable file is enough for the whole drag to be taken.
    fonts.setUrls({QUrl::fromLocalFile(font), QUrl::fromLocalFile(env().path("drop/pack"))});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &fonts, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &fonts, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // On with the enter and off with the drop. No leave event is sent, so the drop itself must
    // clear the highlight.
    EXPECT_EQ(targeted, (QList<bool>{true, false}));
    // The font file arrives with the drop; the folder is not opened.
    EXPECT_EQ(catcher->deliveredDrops(), 1);
    EXPECT_EQ(dropped, (QList<QUrl>{QUrl::fromLocalFile(font)}));

    // A folder of fonts, an image, a folder without fonts: none is a font file, so the drag
    // passes on.
    touch("other/cover.png");
    const struct {
        const char* what;
        QList<QUrl> urls;
    } others[] = {
        {"a folder of fonts", {QUrl::fromLocalFile(env().path("drop/pack"))}},
        {"an image and a folder",
         {QUrl::fromLocalFile(env().path("other/cover.png")),
          QUrl::fromLocalFile(env().path("other"))}},
    };
    for (const auto& other : others) {
        QMimeData mime;
        mime.setUrls(other.urls);
        QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton,
                                Qt::NoModifier);
        // Ignored before it is sent, so that an accepted state afterwards can only come from a
        // handler.
        refused.ignore();
        QApplication::sendEvent(&area, &refused);
        EXPECT_FALSE(refused.isAccepted()) << other.what;
        // The drop is sent although the drag was refused, so the drop handler has to judge the
        // files for itself.
        QDropEvent refusedDrop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton,
                               Qt::NoModifier);
        refusedDrop.ignore();
        QApplication::sendEvent(&area, &refusedDrop);
        EXPECT_FALSE(refusedDrop.isAccepted()) << other.what;
    }
    // Neither the count nor the list of the first drop has changed, so the refused drops did not
    // reach the callback, not even with an empty list.
    EXPECT_EQ(catcher->deliveredDrops(), 1);
    EXPECT_EQ(dropped, (QList<QUrl>{QUrl::fromLocalFile(font)}));
    EXPECT_FALSE(targeted.last()) << "no highlight is left on";
}

class WindowChromeTest : public ShellTest {};

TEST_F(WindowChromeTest, TitlebarDoubleClickFollowsThePreference)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    // "None" is tested first, while the window is still in its normal state, so any change would
    // be visible.
    Preferences::shared().setValue("AppleActionOnDoubleClick", "None");
    TitlebarClickZone::performDoubleClickAction(&window);
    EXPECT_FALSE(window.isMaximized());
    // With no preference stored, a double click maximizes.
    Preferences::shared().remove("AppleActionOnDoubleClick");
    TitlebarClickZone::performDoubleClickAction(&window);
    // Polled because the window system may apply the new state only after the call has returned.
    EXPECT_TRUE(vantyr::testing::waitUntil([&] { return window.isMaximized(); }));
    Preferences::shared().setValue("AppleActionOnDoubleClick", "Minimize");
    TitlebarClickZone::performDoubleClickAction(&window);
    EXPECT_TRUE(vantyr::testing::waitUntil([&] { return window.isMinimized(); }));
}

TEST_F(ShellTest, AppTextFieldAndBackdropFollowTheTheme)
{
    QLineEdit field;
    AppTextField::apply(&field);
    field.resize(200, 30);
    EXPECT_EQ(field.textMargins(), QMargins(6, 6, 6, 6));
    // Taken before the theme changes: a picture of the light look, to be compared by brightness
    // and not by exact colours, apart from the background.
    const QImage light = field.grab().toImage();
    // The text background inside, a darker hairline along the top edge.
    EXPECT_EQ(light.pixelColor(100, 15).rgb(), Palette::textBackground(&field).rgb());
    EXPECT_LT(qGray(light.pixel(100, 0)), qGray(light.pixel(100, 15)));

    VisualEffectBackground backdrop;
    backdrop.resize(100, 100);
    // Lightness runs from 0 to 255, so the limits of 200 and 60 leave a wide gap between the two
    // themes without fixing a shade.
    EXPECT_GT(backdrop.topColor().lightness(), 200);
    // Storing the preference is all that happens here. The backdrop and the field must follow
    // without a call to them and before the event loop runs again.
    Preferences::shared().setValue(QStringLiteral("appTheme"), QStringLiteral("Dark"));
    EXPECT_LT(backdrop.topColor().lightness(), 60);
    EXPECT_LT(qGray(backdrop.grab().toImage().pixel(50, 50)), 60);
    const QImage dark = field.grab().toImage();
    EXPECT_LT(qGray(dark.pixel(100, 15)), 60);
    Preferences::shared().setValue(QStringLiteral("appTheme"), QStringLiteral("System"));
}

// The overflow buttons of menu bars and toolbars show Qt's own icons, read from their files only
// when first drawn or measured: the menu bar of a window is made before its first frame, which
// must not wait for every image format library to load.
TEST_F(ShellTest, ExtensionButtonsShowQtsOwnIcons)
{
    AppStyle style;
    // A plain Fusion style serves as the reference for what Qt itself would show.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon made = style.standardIcon(which);
        const QIcon own = fusion->standardIcon(which);
        // Without a real reference icon the comparisons below would hold between two empty images
        // and prove nothing.
        ASSERT_FALSE(own.isNull());
        EXPECT_FALSE(made.isNull());
        EXPECT_EQ(made.availableSizes(), own.availableSizes());
        // Both the drawn image and the reported size must agree, since a layout may ask for the
        // size without drawing.
        for (const int side : {8, 16, 24, 32}) {
            EXPECT_EQ(made.pixmap(side).toImage(), own.pixmap(side).toImage()) << side;
            EXPECT_EQ(made.actualSize(QSize(side, side)), own.actualSize(QSize(side, side)));
        }
        // A copy made before the first use draws the same.
        const QIcon copy = style.standardIcon(which);
        // The first image is asked of the second copy, so the files are read through it and not
        // through the icon the style returned.
        const QIcon later = copy;
        EXPECT_EQ(later.pixmap(16).toImage(), own.pixmap(16).toImage());
    }

    // The menu bar's own overflow button, as the program's style makes it.
    Theme::apply();
    // Made after Theme::apply, since the bar takes the button's icon from the application's style.
    // The button exists as a child although the bar is empty and not shown.
    QMenuBar bar;
    auto* overflow = bar.findChild<QToolButton*>();
    ASSERT_NE(overflow, nullptr);
    EXPECT_EQ(
        overflow->icon().pixmap(16).toImage(),
        fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage());
}
