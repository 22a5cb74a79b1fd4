// What a screen reader hears of the menus a row or a card opens, and of the field on a card:
// each context menu is named by what it is for, a submenu by its title, and the card's own field
// apart from the toolbar's "Preview text", in the window's language. Every menu is opened from the
// keyboard and every field by a click, as the user opens them.
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/CardInlineEditor.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/TagRowView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

QString heardName(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

class ScreenReaderNamesTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Theme::apply();
        window = std::make_unique<MainWindow>();
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        source = FileURL::fromFolderPath(testFacesFolder());
        model().addFolder(source);
        tag = model().createTag(QStringLiteral("display"));
        ASSERT_TRUE(tag);
        view = window->findChild<FontGridView*>();
        sidebar = window->content()->sidebarPane()->findChild<SidebarView*>();
        ASSERT_TRUE(view && sidebar);
        ASSERT_TRUE(waitUntil([&] { return showsTheTestFaces(view->grid(), model()); }, 60000));
    }

    void TearDown() override
    {
        closeMenus();
        window.reset();
        ShellTest::TearDown();
    }

    FontLibraryViewModel& model() const { return window->content()->viewModel(); }

    // The menu Shift+F10 opens where the keyboard is, by its name; and the name of the submenu
    // titled `submenu` (none: no submenu), reached with the arrows.
    std::pair<QString, QString> menuNames(const QString& submenu = {})
    {
        press(Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = openMenu();
        EXPECT_TRUE(menu);
        if (!menu) {
            return {};
        }
        const QString name = heardName(menu);
        QString inner;
        if (!submenu.isEmpty()) {
            for (int i = 0; i < 30 && !(menu->activeAction() && menu->activeAction()->menu() &&
                                        menu->activeAction()->text().remove('&') == submenu);
                 ++i) {
                press(Qt::Key_Down);
            }
            press(Qt::Key_Right);
            QMenu* opened = nullptr;
            EXPECT_TRUE(waitUntil([&] {
                opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return opened && opened != menu && opened->isVisible();
            })) << qPrintable(submenu);
            if (opened && opened != menu) {
                inner = heardName(opened);
            }
        }
        closeMenus();
        return {name, inner};
    }

    // Up through the sidebar's rows until `wanted` is selected, the list holding the keyboard.
    void walkSidebarUpTo(const SidebarSelection& wanted)
    {
        for (int i = 0; i < 20 && model().selection() != wanted; ++i) {
            press(Qt::Key_Up);
        }
        ASSERT_EQ(model().selection(), wanted);
    }

    std::unique_ptr<MainWindow> window;
    FontGridView* view = nullptr;
    SidebarView* sidebar = nullptr;
    QUrl source;
    std::optional<Tag> tag;
};

} // namespace

TEST_F(ScreenReaderNamesTest, MenusAndTheCardsFieldAreNamedInTheWindowsLanguage)
{
    struct Case {
        AppLanguage language;
        QString fontMenu, tagsSubmenu, tagMenu, sourceMenu, cardField, toolbarField;
    };
    const Case cases[] = {
        {AppLanguage::english, QStringLiteral("Font actions"), QStringLiteral("Tags"),
         QStringLiteral("Tag actions"), QStringLiteral("Source actions"),
         QStringLiteral("Card text"), QStringLiteral("Preview text")},
        {AppLanguage::russian, QStringLiteral("Действия со шрифтом"), QStringLiteral("Теги"),
         QStringLiteral("Действия с тегом"), QStringLiteral("Действия с источником"),
         QStringLiteral("Текст карточки"), QStringLiteral("Текст образца")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(appLanguageRawValue(c.language)));
        LocalizationManager::shared().setCurrentLanguage(c.language);
        ASSERT_TRUE(activateWindow(window->windowHandle()));

        // A card chosen with a click: its menu, and the submenu of its tags.
        NativeCardItem* card = view->grid()->cardAt(0);
        clickThroughWindow(card, QPoint(10, 5));
        ASSERT_TRUE(waitUntil([&] { return model().selectedFonts().size() == 1; }));
        const auto [fontMenu, tagsSubmenu] = menuNames(c.tagsSubmenu);
        EXPECT_EQ(fontMenu, c.fontMenu);
        EXPECT_EQ(tagsSubmenu, c.tagsSubmenu);

        // The sidebar's rows: a source's and a tag's.
        clickThroughWindow(sidebar->tagRow(tag->id));
        ASSERT_TRUE(
            waitUntil([&] { return model().selection() == SidebarSelection::tag(tag->id); }));
        EXPECT_EQ(menuNames().first, c.tagMenu);
        walkSidebarUpTo(SidebarSelection::folder(source));
        EXPECT_EQ(menuNames().first, c.sourceMenu);

        // Back to the library's cards: the field a click on a card's text opens.
        clickThroughWindow(sidebar->librarySection()->allFontsRow());
        ASSERT_TRUE(waitUntil([&] {
            return model().selection() == SidebarSelection::allFonts() && view->grid()->cardAt(0) &&
                   view->grid()->cardAt(0)->isVisible() && model().isFilteringIdle();
        }));
        card = view->grid()->cardAt(0);
        clickThroughWindow(card->preview());
        CardInlineEditor* editor = card->editField();
        ASSERT_TRUE(waitUntil([&] { return editor->isEditing() && editor->hasFocus(); }));
        EXPECT_EQ(heardName(editor), c.cardField);
        EXPECT_EQ(heardName(view->previewControl()->field()), c.toolbarField);
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !editor->isEditing(); }));
    }
}
