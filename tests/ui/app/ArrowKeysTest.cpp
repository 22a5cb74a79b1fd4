// The arrow keys walk the cards and the sidebar only while nothing else has the keyboard: an
// open popover or menu, a sheet and a field being typed in keep them, and use them themselves.
// Every key goes in at the window as the window system delivers it (to the open pop-up first).
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/CardInlineEditor.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::clickThroughWindow;
using vantyr::testing::closeMenus;
using vantyr::testing::openMenu;
using vantyr::testing::press;
using vantyr::testing::waitUntil;

namespace {

std::string nameOf(const QWidget* w)
{
    return w ? w->metaObject()->className() + std::string(" ") + w->objectName().toStdString()
             : std::string("(none)");
}

} // namespace

class ArrowKeysTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const QString root = testFacesFolder();
        window = std::make_unique<MainWindow>();
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        model().addFolder(FileURL::fromFolderPath(root));
        view = window->findChild<FontGridView*>();
        ASSERT_TRUE(view);
        // The filter popover's chips can be chosen once the counts are in.
        ASSERT_TRUE(waitUntil(
            [&] {
                return showsTheTestFaces(view->grid(), model()) &&
                       model().filterCounts().total == 3;
            },
            60000));
        // The first card chosen with a click, as the user starts.
        clickThroughWindow(view->grid()->cardAt(0), QPoint(10, 5));
        ASSERT_TRUE(waitUntil([&] { return model().selectedFonts().size() == 1; }));
        selected = model().selectedFonts();
        sidebar = model().selection();
        // The keys do reach the cards while nothing else has the keyboard.
        press(Qt::Key_Right);
        EXPECT_NE(model().selectedFonts(), selected);
        press(Qt::Key_Left);
        ASSERT_EQ(model().selectedFonts(), selected);
    }

    void TearDown() override
    {
        closeMenus();
        window.reset();
        ShellTest::TearDown();
    }

    FontLibraryViewModel& model() const { return window->content()->viewModel(); }

    // Neither the card nor the sidebar selection went anywhere.
    void expectNothingMoved(const char* after)
    {
        EXPECT_EQ(model().selectedFonts(), selected)
            << "the cards' selection moved after " << after;
        EXPECT_EQ(model().selection(), sidebar) << "the sidebar's selection moved after " << after;
    }

    static QWidget* focus() { return QApplication::focusWidget(); }

    std::unique_ptr<MainWindow> window;
    FontGridView* view = nullptr;
    QList<Font> selected;
    SidebarSelection sidebar;
};

TEST_F(ArrowKeysTest, AnOpenPopoverKeepsTheArrowsAndMovesItsOwnHighlight)
{
    model().setSortMode(FontSortMode::name);

    // Sort: the popover starts on the key in use; the arrows walk its rows.
    clickThroughWindow(view->sortButton());
    ASSERT_TRUE(waitUntil([&] { return view->showSortPopover(); }));
    auto* sort = qobject_cast<SortPopoverContent*>(view->sortPopover()->content());
    ASSERT_TRUE(sort);
    ASSERT_TRUE(waitUntil([&] { return focus() == sort->row(FontSortMode::name); }))
        << nameOf(focus());
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), sort->row(FontSortMode::dateAdded)) << nameOf(focus());
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), sort->row(FontSortMode::styleCount)) << nameOf(focus());
    press(Qt::Key_Right);
    EXPECT_TRUE(view->sortPopover()->isAncestorOf(focus())) << nameOf(focus());
    expectNothingMoved("the sort popover's keys");
    press(Qt::Key_Escape);
    ASSERT_FALSE(view->showSortPopover());

    // Filters: the arrows go from chip to chip.
    clickThroughWindow(view->filterButton());
    ASSERT_TRUE(waitUntil([&] { return view->showFilterPopover(); }));
    auto* filters = qobject_cast<FilterPopoverContent*>(view->filterPopover()->content());
    ASSERT_TRUE(filters);
    ASSERT_TRUE(waitUntil([&] { return focus() && view->filterPopover()->isAncestorOf(focus()); }))
        << nameOf(focus());
    QWidget* first = focus();
    press(Qt::Key_Right);
    EXPECT_NE(focus(), first);
    EXPECT_TRUE(view->filterPopover()->isAncestorOf(focus())) << nameOf(focus());
    press(Qt::Key_Down);
    press(Qt::Key_Left);
    press(Qt::Key_Up);
    expectNothingMoved("the filter popover's keys");
    press(Qt::Key_Escape);
    ASSERT_FALSE(view->showFilterPopover());

    // Text samples: the arrows go from sample to sample.
    clickThroughWindow(view->previewControl()->sampleButton());
    ASSERT_TRUE(waitUntil([&] { return view->showTextPicker(); }));
    auto* picker = qobject_cast<TextPickerPopover*>(view->textPicker()->content());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().first(); })) << nameOf(focus());
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), picker->rows().at(1)) << nameOf(focus());
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), picker->rows().at(2)) << nameOf(focus());
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), picker->rows().at(1)) << nameOf(focus());
    expectNothingMoved("the text sample picker's keys");
    press(Qt::Key_Escape);
    ASSERT_FALSE(view->showTextPicker());

    // The sidebar's "+": a click there puts the keys in the sidebar, whose rows stay put.
    auto* sidebarView = window->findChild<SidebarView*>();
    ASSERT_TRUE(sidebarView);
    auto* add = sidebarView->findChild<QWidget*>(QStringLiteral("sidebarAddButton"));
    ASSERT_TRUE(add);
    clickThroughWindow(add);
    ASSERT_TRUE(waitUntil([&] { return sidebarView->addPopover(); }));
    ASSERT_EQ(model().keyboardZone(), KeyboardZone::sidebar);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right}) {
        press(key);
    }
    EXPECT_TRUE(sidebarView->addPopover() && sidebarView->addPopover()->isVisible());
    expectNothingMoved("the sidebar popover's keys");
}

TEST_F(ArrowKeysTest, AMenuASheetAndFieldsKeepTheArrows)
{
    // A card's menu: the arrows walk its items.
    NativeCardItem* card = view->grid()->cardAt(0);
    clickThroughWindow(card, QPoint(10, 5), Qt::NoModifier, Qt::RightButton);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    press(Qt::Key_Down);
    QAction* highlighted = menu->activeAction();
    EXPECT_TRUE(highlighted);
    press(Qt::Key_Down);
    EXPECT_NE(menu->activeAction(), highlighted);
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    expectNothingMoved("the card menu's keys");
    closeMenus();

    // The search field moves its caret.
    QLineEdit* search = view->searchField()->field();
    clickThroughWindow(search);
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    QTest::keyClicks(search, QStringLiteral("Vantyr"));
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(search->cursorPosition(), 4);
    search->clear();
    ASSERT_TRUE(waitUntil([&] { return view->grid()->families().size() == 3; }));
    expectNothingMoved("the search field's keys");

    // The text typed on a card moves its caret.
    card = view->grid()->cardAt(0);
    clickThroughWindow(card->preview());
    CardInlineEditor* editor = card->editField();
    ASSERT_TRUE(waitUntil([&] { return editor->isEditing() && editor->hasFocus(); }));
    const int end = int(editor->text().size());
    ASSERT_EQ(editor->cursorPosition(), end);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(editor->cursorPosition(), end - 2);
    press(Qt::Key_Right);
    EXPECT_EQ(editor->cursorPosition(), end - 1);
    expectNothingMoved("the card editor's keys");
    press(Qt::Key_Return);
    ASSERT_FALSE(editor->isEditing());

    // A sheet: the custom sample sheet over the picker, its language menu on the keyboard.
    clickThroughWindow(view->previewControl()->sampleButton());
    ASSERT_TRUE(waitUntil([&] { return view->showTextPicker(); }));
    auto* picker = qobject_cast<TextPickerPopover*>(view->textPicker()->content());
    clickThroughWindow(picker->footerAddButton());
    AddCustomPresetSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->findChild<AddCustomPresetSheet*>();
        return sheet && sheet->isVisible() && QApplication::activeWindow() == sheet;
    }));
    ASSERT_TRUE(waitUntil([&] { return sheet->textField()->hasFocus(); }));
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), sheet->languageMenu()) << nameOf(focus());
    press(Qt::Key_Down);
    EXPECT_EQ(sheet->languageMenu()->currentText(), QStringLiteral("RU"));
    press(Qt::Key_Right);
    press(Qt::Key_Up);
    expectNothingMoved("the sheet's keys");
    sheet->cancel();
}
