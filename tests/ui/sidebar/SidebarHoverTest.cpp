#include "SidebarTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/sidebar/SourceTreeNode.h"
#include "ui/sidebar/TagRowView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// A sidebar row's plate and its "⋯" follow the window system's pointer once a menu or an alert
// has closed. While the menu is open it holds the pointer (an X server grabs it for the pop-up),
// and an alert blocks the window: the row the pointer was on never hears that it went elsewhere.
class SidebarHoverOnAnXServer : public OnAnXServer<SidebarTest> {};

TEST_F(SidebarHoverOnAnXServer, OnlyTheRowUnderThePointerKeepsItsHoverOnceAMenuOrAnAlertCloses)
{
    const QUrl source =
        fontFolder(QStringLiteral("Work Fonts"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    addSource(source);
    const Tag tag = *model().createTag(QStringLiteral("headline"));
    SidebarView& view = sidebar();
    ASSERT_TRUE(waitFor([&] { return view.sourceNode(source) && view.tagRow(tag.id); }));
    FolderRow* folder = view.sourceNode(source)->row();
    TagRowView* tagRow = view.tagRow(tag.id);
    ASSERT_NE(folder->menuButton(), nullptr);
    auto folderShowsHover = [&] {
        return folder->isHovered() || folder->menuButton()->isVisible();
    };

    enum class Opening { contextMenu, moreButton, alertFromTheMenu };
    const struct {
        const char* how;
        Opening opening;
        bool escape; // else a click on the tag row
    } cases[] = {
        {"the context menu, Escape", Opening::contextMenu, true},
        {"the context menu, a click elsewhere", Opening::contextMenu, false},
        {"the ⋯ menu, Escape", Opening::moreButton, true},
        {"the ⋯ menu, a click elsewhere", Opening::moreButton, false},
        {"an alert from the context menu, Escape", Opening::alertFromTheMenu, true},
    };
    // The tag row's start, which the menus, opened at the pointer or under "⋯", do not cover.
    const QPoint elsewhere(16, tagRow->height() / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        RealPointer::moveTo(folder);
        ASSERT_TRUE(
            waitFor([&] { return folder->isHovered() && folder->menuButton()->isVisible(); }));
        ASSERT_FALSE(tagRow->isHovered());
        QPointer<QMenu> menu;
        bool closed = false;
        // What the user does once the menu is up. "⋯" runs its menu in a loop of its own, inside
        // the click that opened it.
        auto whileOpen = [&] {
            menu = openMenu();
            if (!menu) {
                return;
            }
            QPointer<QWidget> alert;
            if (c.opening == Opening::alertFromTheMenu) {
                QAction* remove = menuItem(menu, QStringLiteral("Remove from library"));
                if (!remove) {
                    return;
                }
                clickThroughWindow(menu, menu->actionGeometry(remove).center());
                waitFor([&] {
                    alert = view.currentAlert();
                    return alert && alert->isVisible();
                });
                if (!alert) {
                    return;
                }
            }
            RealPointer::moveTo(tagRow, elsewhere);
            if (alert) {
                QTest::keyClick(alert, Qt::Key_Escape);
                waitFor([&] { return !alert || !alert->isVisible(); });
            } else if (c.escape) {
                QTest::keyClick(menu, Qt::Key_Escape);
            } else {
                clickThroughWindow(tagRow, elsewhere);
            }
            closed = waitFor([&] { return !menu || !menu->isVisible(); });
        };
        if (c.opening == Opening::moreButton) {
            QMenu* more = folder->menuButton()->menu();
            ASSERT_NE(more, nullptr);
            QMetaObject::Connection shown = QObject::connect(
                more, &QMenu::aboutToShow, more, [&] { QTimer::singleShot(0, more, whileOpen); });
            clickThroughWindow(folder->menuButton());
            QObject::disconnect(shown);
        } else {
            clickThroughWindow(folder, folder->rect().center(), {}, Qt::RightButton);
            whileOpen();
        }
        ASSERT_TRUE(closed);
        EXPECT_TRUE(waitFor([&] { return !folderShowsHover() && tagRow->isHovered(); }))
            << "folder row hovered " << folder->isHovered() << ", its ⋯ shown "
            << folder->menuButton()->isVisible() << ", tag row hovered " << tagRow->isHovered();
        ASSERT_EQ(model().folders().size(), 1);
    }
}
