// The detail panel's Tab stops show the keyboard's ring, in the light and the dark scheme: the
// scroll area that scrolls the panel and the "Show in File Manager" link. Its hairlines between
// the sections are nothing a screen reader reads.
#include "DetailTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/kit/AppStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// (Named for the X server pass, which keeps the pictures.)
class DetailPanelFocusScreenshot : public DetailTest {};

// Blue must exceed red by more than 40, so (60, 120, 220) passes with 160 while a neutral grey
// gives 0 however light or dark it is. That lets one test serve both schemes.
bool bluish(const QColor& c)
{
    return c.blue() - c.red() > 40;
}

// Every accessible under `node`, as a screen reader walks them.
void collect(QAccessibleInterface* node, QList<QAccessibleInterface*>& into, int depth = 0)
{
    // A child index may yield no interface, so null ends the branch here. The root is at depth 0
    // and nodes down to depth 40 are kept, which also bounds the recursion if the tree is deeper
    // than expected.
    if (!node || depth > 40) {
        return;
    }
    into.append(node);
    for (int i = 0; i < node->childCount(); ++i) {
        collect(node->child(i), into, depth + 1);
    }
}

} // namespace

TEST_F(DetailPanelFocusScreenshot, TheScrollAreaAndTheRevealLinkDrawTheRingInBothSchemes)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Library/DejaVu"));
    ASSERT_FALSE(fonts.isEmpty());
    for (const bool dark : {false, true}) {
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + language);
            // Scheme and language are set before the panel is constructed, so each of the four
            // combinations gets a panel built under them.
            useScheme(dark);
            useLanguage(language);
            DetailPanelView panel;
            panel.resize(340, 600);
            panel.show();
            // Qt gives the keyboard focus to a widget only in the active window, so the Tab
            // presses below depend on this.
            ASSERT_TRUE(activateWindow(panel.windowHandle()));
            DetailPanelInputs inputs;
            inputs.font = fonts.first();
            panel.setInputs(inputs);
            QScrollArea* scroll = panel.scrollArea();
            auto* reveal = panel.findChild<QPushButton*>(QStringLiteral("revealButton"));
            ASSERT_TRUE(reveal);
            const QString suffix = QStringLiteral("%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"), QLatin1String(language));

            // The scroll area: the ring along its left edge, halfway down, only while there.
            const QPoint edge = scroll->mapTo(&panel, QPoint(1, scroll->height() / 2));
            // The whole panel is grabbed, not the scroll area alone, so anything painted over that
            // edge counts too.
            const auto scrollRing = [&] {
                flushBeforeGrab();
                return bluish(panel.grab().toImage().pixelColor(edge));
            };
            // The baseline: without it, an edge that is bluish anyway would pass the check after
            // Tab.
            EXPECT_FALSE(scrollRing());
            ASSERT_TRUE(tabTo(&panel, scroll));
            EXPECT_TRUE(scrollRing());
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                saveScreenshot(panel.grab().toImage(),
                               QStringLiteral("detail-scroll-keyboard-") + suffix);
            }

            // The link: drawn with the ring once Tab reaches it, and without it before.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            flushBeforeGrab();
            // Taken while the keyboard is still on the scroll area, so the later picture of the
            // link differs by what focus brings.
            const QImage resting = reveal->grab().toImage();
            ASSERT_TRUE(tabTo(&panel, reveal));
            EXPECT_FALSE(scrollRing());
            flushBeforeGrab();
            const QImage ringed = reveal->grab().toImage();
            // Width plus height is about half the outline: a 200 by 30 link needs 230 changed
            // pixels, and a full one-pixel outline has 456.
            EXPECT_GE(changedPixels(ringed, resting, 40), ringed.width() + ringed.height())
                << "no ring to be seen";
            // The count alone would accept a change of any colour, so the edge is checked for the
            // ring's blue.
            EXPECT_TRUE(bluish(ringed.pixelColor(1, ringed.height() / 2))) << "at its edge";
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                // Leaves 12 pixels around the link on every side: the corner moves out by 12 and
                // the size grows by 24.
                const QRect around(reveal->mapTo(&panel, QPoint(0, 0)) - QPoint(12, 12),
                                   reveal->size() + QSize(24, 24));
                saveScreenshot(panel.grab(around).toImage(),
                               QStringLiteral("detail-reveal-keyboard-") + suffix);
            }
        }
    }
}

TEST_F(DetailPanelFocusScreenshot, TheHairlinesBetweenTheSectionsAreNotHeard)
{
    const QList<Font> fonts = installFont(variableSource, QStringLiteral("Library/Inter"));
    ASSERT_FALSE(fonts.isEmpty());
    DetailPanelView panel;
    panel.resize(340, 900);
    DetailPanelInputs inputs;
    inputs.font = fonts.first();
    panel.setInputs(inputs);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QList<QFrame*> dividers = panel.findChildren<QFrame*>(QStringLiteral("divider"));
    // Guards the loop below: with no dividers in the panel, their absence from the tree would
    // prove nothing.
    ASSERT_GE(dividers.size(), 4);
    QList<QAccessibleInterface*> heard;
    collect(QAccessible::queryAccessibleInterface(&panel), heard);
    ASSERT_GT(heard.size(), 20);
    bool revealHeard = false;
    for (QAccessibleInterface* node : heard) {
        QObject* object = node->object();
        // An accessible interface need not have a QObject behind it, and the name checks below
        // dereference it.
        ASSERT_TRUE(object);
        EXPECT_NE(object->objectName(), QStringLiteral("divider"));
        EXPECT_NE(object->objectName(), QStringLiteral("detailScrollRing"));
        // Catches an unnamed frame under any other object name; a border that has an accessible
        // name is allowed.
        EXPECT_FALSE(node->role() == QAccessible::Border && node->text(QAccessible::Name).isEmpty())
            << qPrintable(object->objectName()) << " is heard as an unnamed frame";
        revealHeard = revealHeard || object->objectName() == QLatin1String("revealButton");
    }
    EXPECT_TRUE(revealHeard) << "the panel's controls are heard as before";
}
