/*
 * Clicks and types in the view's own widgets, then reads the outcome from the model, so a check
 * covers the widget, its wiring and the stored state together. The view and the tests share that
 * model: where a test changes it directly, it calls refresh() before reading the selection bar or
 * the header again. Menus and the sheet are reached by object name or accessor, and waits cover
 * the places where one opens or closes after the click.
 */
#include "FontGridViewTestSupport.h"

#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FamilyHeaderBar.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/SelectionActionBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// What acts on several fonts at once: the selection bar and the family header.

TEST_F(FontGridViewTest, SelectionBarActsOnTheSelection)
{
    // Three neighbouring fonts serve as the selection throughout; the favourite, tag and clear
    // steps build on each other, so their order matters.
    const QList<Font> fonts = variedFonts();
    showFonts(fonts);
    FontGridView& v = makeView();
    model->setSelectedFonts({fonts.at(3)});
    v.refresh();
    EXPECT_FALSE(v.selectionBar()->isVisible()) << "one font shows no bar";
    const QList<Font> chosen = {fonts.at(3), fonts.at(4), fonts.at(5)};
    model->setSelectedFonts(chosen);
    v.refresh();
    // This pointer is used to the end of the test, so the view must keep one bar through its
    // refreshes.
    SelectionActionBar* bar = v.selectionBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countText(), QStringLiteral("3 selected"));
    // Compared in order. No chosen font is a favourite yet, so the unfavourite button is missing
    // here.
    EXPECT_EQ(bar->shownButtons(),
              (QStringList{"selectionActivate", "selectionFavorite", "selectionTag",
                           "selectionExport", "selectionClear"}));
    // It floats 48 above the bottom, centred.
    EXPECT_EQ(bar->geometry().bottom() + 1, v.height() - 48);
    // QRect::center() rounds down: a bar 400 wide at x 200 in a view 800 wide has its centre at
    // (200 + 599) / 2 = 399, against 400.
    EXPECT_LE(std::abs(bar->geometry().center().x() - v.width() / 2), 1);

    // A mixed selection offers both favourite buttons.
    model->setFavorite(true, {fonts.at(3)});
    v.refresh();
    EXPECT_TRUE(bar->button("selectionFavorite")->isVisibleTo(bar));
    EXPECT_TRUE(bar->button("selectionUnfavorite")->isVisibleTo(bar));
    // On a mixed selection the button sets rather than toggles: the font that was already a
    // favourite must remain one.
    click(bar->button("selectionFavorite"));
    for (const Font& f : chosen) {
        EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
    }
    v.refresh();
    EXPECT_FALSE(bar->button("selectionFavorite")->isVisibleTo(bar));
    EXPECT_EQ(model->selectedFonts(), chosen) << "the selection stays";

    // The tag menu: a new tag for the selection, through the sheet.
    bar->openTagMenu();
    ASSERT_TRUE(bar->tagPopover());
    auto* create = bar->tagPopover()->findChild<PaintedButton*>("createTagMenuItem");
    ASSERT_TRUE(create);
    // No tag exists yet, so creating one is all the menu can offer.
    EXPECT_TRUE(bar->tagPopover()->findChildren<PaintedButton*>("tagMenuItem").isEmpty());
    click(create);
    ASSERT_TRUE(waitUntil([&] { return bar->newTagSheet() != nullptr; }));
    auto* sheet = qobject_cast<NewTagSheet*>(bar->newTagSheet());
    EXPECT_EQ(sheet->hintText(), QStringLiteral("Tag will be applied to 3 selected fonts"));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Brand Work"));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_EQ(model->tags().size(), 1);
    const Tag tag = model->tags().first();
    // The typed name is normalised before it is stored: "Brand Work" becomes lower case with a
    // hyphen for the space.
    EXPECT_EQ(tag.name, QStringLiteral("brand-work"));
    EXPECT_EQ(tag.fontURLs.size(), 3);

    // Choosing the tag again takes all of them out; the menu lists "#brand-work".
    bar->openTagMenu();
    const auto items = bar->tagPopover()->findChildren<PaintedButton*>("tagMenuItem");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), QStringLiteral("#brand-work"));
    click(items.first());
    // Only the membership goes; the tag itself stays in the model with an empty font list.
    EXPECT_TRUE(model->tags().first().fontURLs.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !bar->tagPopover(); })) << "a choice closes the menu";

    // Escape that nothing took clears the selection, and the bar goes.
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_TRUE(model->selectedFonts().isEmpty());
    v.refresh();
    EXPECT_FALSE(bar->isVisible());

    // The clear button does the same.
    model->setSelectedFonts(chosen);
    v.refresh();
    click(bar->button("selectionClear"));
    EXPECT_TRUE(model->selectedFonts().isEmpty());
}

// Expanding a family swaps the toolbar for its header, and the back button reverses that.
TEST_F(FontGridViewTest, FamilyHeaderActsOnEveryStyle)
{
    QList<Font> fonts = variedFonts();
    showFonts(fonts);
    FontGridView& v = makeView();
    model->setExpandedFamily(QStringLiteral("Family 000"));
    v.refresh();
    ASSERT_EQ(v.topBar(), FontGridView::TopBar::familyHeader);
    FamilyHeaderBar* header = v.familyHeader();
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->nameLabel()->text(), QStringLiteral("Family 000"));
    // Read from the model, not fixed, because the menu expected below depends on whether the
    // family has any styles.
    const qsizetype styles = model->expandedFamilyFonts().size();
    EXPECT_EQ(header->countLabel()->text(), Lcount(styles, "style"));

    // Built without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(header->buildActionsMenu(nullptr));
    QStringList names;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            names << a->objectName();
        }
    }
    // Without styles there is nothing to reveal, and the reveal item is left out.
    if (styles == 0) {
        EXPECT_EQ(names, (QStringList{"activateAllStyles", "favoriteAllStyles"}));
    } else {
        EXPECT_EQ(names, (QStringList{"activateAllStyles", "favoriteAllStyles", "revealFamily"}));
        // Runs the action directly, without putting the menu on screen.
        menu->findChild<QAction*>("favoriteAllStyles")->trigger();
        for (const Font& f : model->expandedFamilyFonts()) {
            EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
        }
        // The items are chosen while the menu is built, so the favourites just set show only in a
        // new one.
        menu.reset(header->buildActionsMenu(nullptr));
        EXPECT_FALSE(menu->findChild<QAction*>("favoriteAllStyles"));
        EXPECT_TRUE(menu->findChild<QAction*>("unfavoriteAllStyles"));
    }
    click(header->backButton());
    // The click clears the model's family at once; the top bar is checked after a refresh.
    EXPECT_FALSE(model->expandedFamily().has_value());
    v.refresh();
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
}
