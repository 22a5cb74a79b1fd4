// A destructive item of the grid screen's menus ("Delete preset") in the program's own style:
// its title and its symbol in red, and both white on the accent while the item is chosen.
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/ShellTestSupport.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Pixels of `image` within `tolerance` (the largest channel difference) of `colour`.
int pixelsNear(const QImage& image, const QColor& colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += colourDistance(image.pixel(x, y), colour.rgb()) < tolerance ? 1 : 0;
        }
    }
    return n;
}

class DestructiveMenuItemTest : public ShellTest {};

} // namespace

TEST_F(DestructiveMenuItemTest, TheChosenItemShowsItsSymbolWhiteAsItsTitle)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The program's own style, which draws the chosen item on the accent.
        useScheme(dark);
        GridContextMenu menu;
        QAction* remove = menu.addDestructiveAction(QStringLiteral("trash"), L("Delete preset"));
        menu.popup(QPoint(200, 200));
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
        ASSERT_EQ(menu.activeAction(), nullptr);
        const QRect item = menu.actionGeometry(remove);
        // The symbol's part of the item, before the title: a square at its leading edge.
        const QImage idle = menu.grab(item).toImage();
        const QImage idleSymbol = idle.copy(0, 0, item.height(), idle.height());
        EXPECT_GT(pixelsNear(idle, Palette::destructiveRed(), 60), 40) << "title and symbol red";
        EXPECT_GT(pixelsNear(idleSymbol, Palette::destructiveRed(), 60), 15) << "the symbol red";

        press(Qt::Key_Down);
        ASSERT_EQ(menu.activeAction(), remove);
        const QImage chosen = menu.grab(item).toImage();
        const QImage chosenSymbol = chosen.copy(0, 0, item.height(), chosen.height());
        EXPECT_LT(pixelsNear(chosen, Palette::destructiveRed(), 60), 5) << "no red on the accent";
        EXPECT_GT(pixelsNear(chosenSymbol, Qt::white, 40), 15) << "the symbol white";
        saveScreenshot(chosen, QStringLiteral("destructive-menu-item-chosen-%1")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        menu.close();
    }
}
