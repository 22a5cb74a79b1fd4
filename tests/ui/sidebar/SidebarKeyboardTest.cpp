// The sidebar's list from the keyboard, in a real main window: keys go in as the window system
// delivers them, so the window's own arrow-key handling sees them first, as it does for the user.
#include "SidebarTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/SourceTreeNode.h"
#include "ui/sidebar/TagRowView.h"

#include <QAccessible>
#include <QScrollArea>

using namespace vantyr;
using vantyr::testing::press;

namespace {

QUrl sub(const QUrl& folder, const QString& relative)
{
    return FileURL::fromFolderPath(FileURL::path(folder) + QLatin1Char('/') + relative);
}

QAccessible::State stateOf(QWidget* row)
{
    return QAccessible::queryAccessibleInterface(row)->state();
}

// The row of `folder` that shows in the sidebar's tree; none when none does.
QWidget* shownRow(const SidebarView* view, const QUrl& folder)
{
    for (SourceTreeNode* node : view->findChildren<SourceTreeNode*>()) {
        if (node->folder() == folder && node->isVisible()) {
            return node->row();
        }
    }
    return nullptr;
}

} // namespace

// A source "Client" whose folders Sans (holding Mono) and Serif all hold fonts, and a tag below
// the tree. With the keyboard on the source, the arrows work the tree as GNOME's and KDE's trees
// do: Right opens a closed folder and then goes to its first child, Left closes an open folder
// and goes from a closed one to its parent, Up and Down walk the rows that show.
TEST_F(SidebarTest, TheArrowsOpenCloseAndWalkTheSourceTree)
{
    const QUrl client = fontFolder(
        QStringLiteral("Client"),
        {{QStringLiteral("Sans/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
         {QStringLiteral("Sans/Mono/DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono.ttf")},
         {QStringLiteral("Serif/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    const QUrl sans = sub(client, QStringLiteral("Sans"));
    const QUrl mono = sub(client, QStringLiteral("Sans/Mono"));
    const QUrl serif = sub(client, QStringLiteral("Serif"));
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(vantyr::testing::activateWindow(window.windowHandle()));
    FontLibraryViewModel& m = window.content()->viewModel();
    const Tag tag = *m.createTag(QStringLiteral("posters"));
    QSignalSpy rebuilt(&m, &FontLibraryViewModel::libraryRebuilt);
    m.addFolder(client);
    ASSERT_TRUE(waitFor([&] { return rebuilt.count() > 0; }));
    auto* view = window.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_NE(view, nullptr);
    SourceTreeNode* root = view->sourceNode(client);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitFor([&] { return root->visibleSubfolders().size() == 2; }));

    // A click on the source row gives the list the keyboard, on that row.
    vantyr::testing::clickThroughWindow(root->row());
    ASSERT_EQ(m.selection(), SidebarSelection::folder(client));
    ASSERT_EQ(QApplication::focusWidget(), view->list());
    EXPECT_TRUE(stateOf(root->row()).expandable);
    EXPECT_TRUE(stateOf(root->row()).collapsed);

    const auto selected = [&] { return m.selection(); };
    // The keyboard's current row, with the ring around it, follows the selection.
    const auto onRow = [&](const QUrl& folder) {
        return waitFor([&] {
            QWidget* row = shownRow(view, folder);
            return row && view->keyboard()->currentRow() == row;
        });
    };

    // Right opens the source and stays on it; Right again goes to its first folder.
    press(Qt::Key_Right);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(selected(), SidebarSelection::folder(client));
    EXPECT_TRUE(stateOf(root->row()).expanded);
    press(Qt::Key_Right);
    EXPECT_EQ(selected(), SidebarSelection::folder(sans));
    EXPECT_TRUE(onRow(sans));
    SourceTreeNode* sansNode = root->childNode(sans);
    ASSERT_NE(sansNode, nullptr);
    ASSERT_TRUE(waitFor([&] { return sansNode->hasVisibleChildren(); }));

    // Sans opens too; Down walks into it and on through the rows that show, to the tag.
    press(Qt::Key_Right);
    EXPECT_TRUE(sansNode->isExpanded());
    EXPECT_EQ(selected(), SidebarSelection::folder(sans));
    ASSERT_TRUE(waitFor([&] { return sansNode->childNode(mono) != nullptr; }));
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), SidebarSelection::folder(mono));
    EXPECT_TRUE(onRow(mono));
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), SidebarSelection::folder(serif));
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), SidebarSelection::tag(tag.id));
    EXPECT_TRUE(waitFor([&] { return view->keyboard()->currentRow() == view->tagRow(tag.id); }));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(selected(), SidebarSelection::folder(mono));

    // Left from a folder without an open tree goes to its parent, then closes that parent.
    press(Qt::Key_Left);
    EXPECT_EQ(selected(), SidebarSelection::folder(sans));
    press(Qt::Key_Left);
    EXPECT_FALSE(sansNode->isExpanded());
    EXPECT_EQ(selected(), SidebarSelection::folder(sans));
    press(Qt::Key_Left);
    EXPECT_EQ(selected(), SidebarSelection::folder(client));
    press(Qt::Key_Left);
    EXPECT_FALSE(root->isExpanded());
    EXPECT_TRUE(stateOf(root->row()).collapsed);
    EXPECT_EQ(selected(), SidebarSelection::folder(client));
    // A closed source has no parent: Left leaves everything as it is.
    press(Qt::Key_Left);
    EXPECT_EQ(selected(), SidebarSelection::folder(client));
    EXPECT_TRUE(onRow(client));
    EXPECT_EQ(QApplication::focusWidget(), view->list());

    // With the tree closed, Down passes over its folders.
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), SidebarSelection::tag(tag.id));
}

// A folder's chevron closes the tree above the selected folder without selecting anything; the
// arrows then go on from the row that stands for it, the closed folder.
TEST_F(SidebarTest, TheArrowsGoOnFromTheClosedFolderThatHidesTheSelection)
{
    const QUrl client =
        fontFolder(QStringLiteral("Client"),
                   {{QStringLiteral("Sans/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
                    {QStringLiteral("Serif/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    const QUrl other =
        fontFolder(QStringLiteral("Other"),
                   {{QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono.ttf")}});
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(vantyr::testing::activateWindow(window.windowHandle()));
    FontLibraryViewModel& m = window.content()->viewModel();
    QSignalSpy rebuilt(&m, &FontLibraryViewModel::libraryRebuilt);
    m.addFolder(client);
    m.addFolder(other);
    ASSERT_TRUE(waitFor([&] { return m.folders().size() == 2 && rebuilt.count() > 0; }));
    auto* view = window.content()->sidebarPane()->findChild<SidebarView*>();
    SourceTreeNode* root = view->sourceNode(client);
    ASSERT_TRUE(waitFor([&] { return root->visibleSubfolders().size() == 2; }));
    vantyr::testing::clickThroughWindow(root->row()->chevron());
    ASSERT_TRUE(waitFor([&] { return root->childNode(sub(client, QStringLiteral("Serif"))); }));
    vantyr::testing::clickThroughWindow(
        root->childNode(sub(client, QStringLiteral("Serif")))->row());
    ASSERT_EQ(m.selection(), SidebarSelection::folder(sub(client, QStringLiteral("Serif"))));

    vantyr::testing::clickThroughWindow(root->row()->chevron());
    ASSERT_FALSE(root->isExpanded());
    EXPECT_EQ(m.selection(), SidebarSelection::folder(sub(client, QStringLiteral("Serif"))));
    press(Qt::Key_Down);
    EXPECT_EQ(m.selection(), SidebarSelection::folder(other));
}
