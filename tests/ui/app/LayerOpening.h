#pragma once

#include "support/PackArchives.h"
#include "support/TestEnvironment.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <gtest/gtest.h>

// How the tests of the layers over the main window (sheets, alerts, windows) open them as the
// user does.
namespace vantyr::testing {

// An item of a menu of `window`'s menu bar, chosen with two clicks.
inline void chooseFromMenuBar(MainWindow& window, const char* menuName, const char* actionName)
{
    QMenu* menu = window.menuNamed(QString::fromLatin1(menuName));
    QMenuBar* bar = window.menuBar();
    ASSERT_TRUE(menu && bar);
    clickThroughWindow(bar, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_EQ(openMenu(), menu);
    QAction* item = window.namedAction(QString::fromLatin1(actionName));
    ASSERT_TRUE(item);
    clickThroughWindow(menu, menu->actionGeometry(item).center());
}

// The items named `path` of the menu that just opened and of the submenus they open, clicked one
// after another.
inline void chooseFromOpenMenu(const QStringList& path)
{
    QMenu* menu = openMenu();
    for (const QString& text : path) {
        ASSERT_TRUE(menu) << qPrintable(text);
        QAction* item = menuItem(menu, text);
        ASSERT_TRUE(item) << qPrintable(text);
        // A chosen command may take its menu with it.
        QMenu* submenu = item->menu();
        clickThroughWindow(menu, menu->actionGeometry(item).center());
        if (submenu) {
            ASSERT_TRUE(waitUntil([&] {
                return QApplication::activePopupWidget() == submenu && submenu->isVisible();
            }));
            menu = submenu;
        }
    }
}

// A pack of one family ("Grotesk", DejaVu Sans as its one font) written to `path`.
inline bool writeOneFamilyPack(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ZipWriter()
        .manifest(packManifest(QStringLiteral("Grotesk"), QStringLiteral("grotesk"),
                               {{"sans", "Sans", {"DejaVu-Sans"}}}))
        .copy(QStringLiteral("fonts/sans/DejaVuSans.ttf"),
              dejaVuPath(QStringLiteral("DejaVuSans.ttf")))
        .write(path);
}

} // namespace vantyr::testing
