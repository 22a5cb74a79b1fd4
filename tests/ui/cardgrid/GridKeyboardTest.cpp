// The card grid as a keyboard user meets it: one stop of the Tab key that enters at the selected
// card (or the first on screen), arrows that move the selection and keep it in view, Enter for a
// double click, the card's menu from Shift+F10 and the menu key, and screen readers told of the
// card the keyboard is on.
#include "GridTestSupport.h"

#include "support/Announcements.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::HeardAnnouncements;
using vantyr::testing::waitUntil;

// The grid between a search field and a button, in a window that has the keyboard.
class GridKeyboardTest : public GridTest {
protected:
    void TearDown() override
    {
        window.reset();
        GridTest::TearDown();
    }

    FontCollectionGrid& makeWindow(int families)
    {
        showFonts(makeFonts(families));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        field->setObjectName(QStringLiteral("before"));
        layout->addWidget(field);
        windowGrid = new FontCollectionGrid(*model, GridDataMode::local, window.get());
        layout->addWidget(windowGrid);
        after = new QPushButton(QStringLiteral("After"), window.get());
        layout->addWidget(after);
        window->resize(1040, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus(Qt::OtherFocusReason);
        settle();
        EXPECT_TRUE(
            waitUntil([&] { return model->gridColumnCount() == windowGrid->columnCount(); }));
        return *windowGrid;
    }

    int selectedIndex() const
    {
        const std::optional<Font> font = model->selectedFont();
        for (int i = 0; font && i < windowGrid->families().size(); ++i) {
            if (windowGrid->families().at(i).members.contains(*font)) {
                return i;
            }
        }
        return -1;
    }

    QWidget* focus() const { return QApplication::focusWidget(); }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    FontCollectionGrid* windowGrid = nullptr;
    QPushButton* after = nullptr;
};

TEST_F(GridKeyboardTest, TabEntersAtTheSelectedCardOrTheFirstOnScreenAndPassesOverTheCards)
{
    FontCollectionGrid& g = makeWindow(60);
    const int columns = g.columnCount();

    // Nothing selected, the grid scrolled down a few rows: Tab enters at the first card on
    // screen and selects it.
    g.verticalScrollBar()->setValue(int(g.itemFrame(3 * columns).top()) - 16);
    settle();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(focus(), &g);
    EXPECT_EQ(g.currentIndex(), 3 * columns);
    EXPECT_EQ(selectedIndex(), 3 * columns);
    ASSERT_TRUE(waitUntil([&] { return g.showsFocusRing(); }));
    EXPECT_TRUE(g.viewport()->rect().contains(g.currentCard()->geometry()));

    // The hover-only buttons and the footer under the pointer are no stops: the next Tab
    // leaves the grid, and Shift+Tab comes back to it in one step.
    g.cardAt(3 * columns)->applyHover(true);
    settle();
    QTest::keyClick(&g, Qt::Key_Tab);
    EXPECT_EQ(focus(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(focus(), &g);
    QTest::keyClick(&g, Qt::Key_Backtab);
    EXPECT_EQ(focus(), field);

    // With a card selected far down, Tab enters at it and brings it into view.
    model->setSelectedFonts({g.families().at(50).members.first()});
    settle();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(focus(), &g);
    EXPECT_EQ(g.currentIndex(), 50);
    ASSERT_TRUE(waitUntil(
        [&] { return g.cardAt(50) && g.viewport()->rect().contains(g.cardAt(50)->geometry()); }));
    EXPECT_EQ(selectedIndex(), 50);
}

TEST_F(GridKeyboardTest, ArrowsMoveTheSelectionAndTheCardComesIntoView)
{
    FontCollectionGrid& g = makeWindow(80);
    const int columns = g.columnCount();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(g.currentIndex(), 0);

    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&g, Qt::Key_Right);
    }
    EXPECT_EQ(selectedIndex(), 3);
    ASSERT_TRUE(waitUntil([&] { return g.currentIndex() == 3; }));
    EXPECT_TRUE(g.currentCard()->property("keyboardCurrentItem").toBool());
    EXPECT_FALSE(g.cardAt(0)->property("keyboardCurrentItem").toBool());

    // Far enough down that the grid has to scroll: the card the keys reached is on screen.
    const int rows = 8;
    for (int i = 0; i < rows; ++i) {
        QTest::keyClick(&g, Qt::Key_Down);
        settle();
    }
    const int expected = 3 + rows * columns;
    EXPECT_EQ(selectedIndex(), expected);
    ASSERT_TRUE(waitUntil([&] {
        return g.currentIndex() == expected && g.currentCard() &&
               g.viewport()->rect().contains(g.currentCard()->geometry());
    }));
    EXPECT_GT(g.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(g.showsFocusRing());

    // A click elsewhere takes the keyboard away, and the ring with it.
    field->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(g.showsFocusRing());
}

TEST_F(GridKeyboardTest, EnterDoesWhatADoubleClickDoes)
{
    struct Case {
        const char* name;
        bool paragraph;
        bool typesOnTheCard;
    };
    for (const Case& c :
         {Case{"single-line previews", false, true}, Case{"paragraphs", true, false}}) {
        SCOPED_TRACE(c.name);
        model->setViewMode(c.paragraph ? ViewMode::paragraph : ViewMode::grid);
        FontCollectionGrid& g = makeWindow(12);
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::keyClick(&g, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return g.currentIndex() == 1; }));
        NativeCardItem* card = g.cardAt(1);

        // A double click on the card's preview: two clicks, each on whatever is there at the
        // time (the first may put the editor over the preview).
        const QPoint at = card->preview()->geometry().center();
        for (int click = 0; click < 2; ++click) {
            QWidget* under = window->childAt(card->mapTo(window.get(), at));
            ASSERT_NE(under, nullptr);
            QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(card, at));
            settle();
        }
        const bool editorAfterDoubleClick = !card->editField()->isHidden();
        const QList<Font> selectionAfterDoubleClick = model->selectedFonts();
        if (editorAfterDoubleClick) {
            QTest::keyClick(card->editField(), Qt::Key_Escape);
        }
        ASSERT_TRUE(card->editField()->isHidden());
        model->setSelectedFonts({g.families().at(1).members.first()});
        g.setFocus(Qt::TabFocusReason);
        settle();

        // Enter on the same card.
        QTest::keyClick(&g, Qt::Key_Return);
        settle();
        EXPECT_EQ(!card->editField()->isHidden(), editorAfterDoubleClick);
        EXPECT_EQ(!card->editField()->isHidden(), c.typesOnTheCard);
        EXPECT_EQ(model->selectedFonts(), selectionAfterDoubleClick);
        if (c.typesOnTheCard) {
            // What is typed goes to the card, and Enter ends it with the keys back on the grid.
            ASSERT_EQ(focus(), card->editField());
            QTest::keyClicks(card->editField(), QStringLiteral("Hi"));
            QTest::keyClick(card->editField(), Qt::Key_Return);
            EXPECT_TRUE(card->editField()->isHidden());
            EXPECT_TRUE(g.textStore()
                            ->localText.value(card->family()->representativeFont().id())
                            .endsWith(QStringLiteral("Hi")));
            EXPECT_EQ(focus(), &g);
        }
        window.reset();
    }
}

TEST_F(GridKeyboardTest, AKeyThatEndsTheTextTypedOnACardLeavesTheKeyboardOnACardRinged)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Another card selected before the typing: the selection stays as it is, and the
        // keyboard is on the selected card, as always in the grid.
        bool otherSelected;
    };
    for (const Case& c : {Case{"Return", Qt::Key_Return, Qt::NoModifier, false},
                          Case{"Tab", Qt::Key_Tab, Qt::NoModifier, true},
                          Case{"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false},
                          Case{"Escape", Qt::Key_Escape, Qt::NoModifier, true}}) {
        SCOPED_TRACE(c.name);
        FontCollectionGrid& g = makeWindow(12);
        model->setSelectedFonts(c.otherSelected ? QList<Font>{g.families().at(0).members.first()}
                                                : QList<Font>{});
        settle();
        const QList<Font> selected = model->selectedFonts();
        NativeCardItem* card = g.cardAt(2);
        ASSERT_TRUE(card);
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier,
                          card->preview()->geometry().center());
        settle();
        ASSERT_EQ(focus(), card->editField());
        QTest::keyClicks(focus(), QStringLiteral("Hi"));
        QTest::keyClick(focus(), c.key, c.modifiers);
        settle();

        // On a card, ringed: the one whose text was typed while nothing is selected; one Tab
        // goes on past the grid.
        EXPECT_TRUE(card->editField()->isHidden());
        ASSERT_EQ(focus(), &g);
        const int expected = c.otherSelected ? 0 : 2;
        EXPECT_EQ(g.currentIndex(), expected);
        ASSERT_TRUE(g.currentCard());
        EXPECT_EQ(g.currentCard(), g.cardAt(expected));
        EXPECT_TRUE(g.showsFocusRing());
        EXPECT_TRUE(g.currentCard()->property("keyboardCurrentItem").toBool());
        EXPECT_EQ(model->selectedFonts(), selected);
        QTest::keyClick(&g, Qt::Key_Tab);
        EXPECT_EQ(focus(), after);
        window.reset();
    }
}

TEST_F(GridKeyboardTest, ShiftF10AndTheMenuKeyOpenTheCardsMenu)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    FontCollectionGrid& g = makeWindow(12);
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(&g, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return g.currentIndex() == 1; }));
    NativeCardItem* card = g.cardAt(1);
    const Font font = card->shownFont();
    for (const Case& c : {Case{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                          Case{"the menu key", Qt::Key_Menu, Qt::NoModifier}}) {
        SCOPED_TRACE(c.name);
        const bool wasOn = model->isActivated(font);
        QTest::keyClick(&g, c.key, c.modifiers);
        ASSERT_TRUE(waitUntil([&] { return card->openMenu() && card->openMenu()->isVisible(); }));
        QMenu* menu = card->openMenu();
        // Opened from the keyboard, its first item is active: Enter turns the family on or off.
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("ctxToggleActivation"));
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return model->isActivated(font) != wasOn; }));
        ASSERT_TRUE(waitUntil([&] { return focus() == &g; }));
    }

    // The arrows walk the menu and Escape closes it, leaving the keyboard on the grid.
    QTest::keyClick(&g, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return card->openMenu() && card->openMenu()->isVisible(); }));
    QMenu* menu = card->openMenu();
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("ctxToggleFavorite"));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !card->openMenu() || !card->openMenu()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return focus() == &g; }));
    EXPECT_FALSE(model->favoriteFonts().contains(font.fileURL));
}

TEST_F(GridKeyboardTest, ScreenReadersHearOfTheCardTheKeyboardIsOn)
{
    FontCollectionGrid& g = makeWindow(12);
    HeardAnnouncements heard;
    auto states = [](QWidget* card) {
        return QAccessible::queryAccessibleInterface(card)->state();
    };

    QTest::keyClick(field, Qt::Key_Tab);
    NativeCardItem* first = g.cardAt(0);
    ASSERT_TRUE(waitUntil([&] { return !heard.items().isEmpty(); }));
    settle();
    // Once, as focused and selected.
    EXPECT_EQ(heard.items(), (HeardAnnouncements::Heard{{first, true}}));
    EXPECT_TRUE(states(first).focused);
    EXPECT_TRUE(states(first).selected);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(first);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Family 000"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("1 style"));

    heard.clear();
    QTest::keyClick(&g, Qt::Key_Right);
    NativeCardItem* second = g.cardAt(1);
    ASSERT_TRUE(waitUntil([&] { return !heard.items().isEmpty(); }));
    settle();
    EXPECT_EQ(heard.items(), (HeardAnnouncements::Heard{{second, true}}));
    EXPECT_TRUE(states(second).focused);
    EXPECT_FALSE(states(first).focused);
    EXPECT_FALSE(states(first).selected);

    // Without the keyboard the card is still selected, but no longer focused.
    field->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(states(second).focused);
    EXPECT_TRUE(states(second).selected);
}

// The cards beyond the view are in reach of the keys a list has: End and Home go to the last and
// the first card, Page Down and Page Up a screen of rows in the same column, each with the
// selection and the card scrolled into view.
TEST_F(GridKeyboardTest, HomeEndAndThePageKeysReachTheCardsBeyondTheView)
{
    FontCollectionGrid& g = makeWindow(80);
    const int columns = g.columnCount();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(g.currentIndex(), 0);
    const auto inView = [&] {
        return waitUntil([&] {
            return g.currentCard() && g.viewport()->rect().contains(g.currentCard()->geometry());
        });
    };
    QTest::keyClick(&g, Qt::Key_Right);
    QTest::keyClick(&g, Qt::Key_PageDown);
    const int paged = g.currentIndex();
    EXPECT_GT(paged, columns) << "more than a row down";
    EXPECT_EQ(paged % columns, 1) << "in the same column";
    EXPECT_EQ(selectedIndex(), paged);
    EXPECT_TRUE(inView());
    QTest::keyClick(&g, Qt::Key_End);
    EXPECT_EQ(g.currentIndex(), 79);
    EXPECT_EQ(selectedIndex(), 79);
    EXPECT_TRUE(inView());
    EXPECT_EQ(g.verticalScrollBar()->value(), g.verticalScrollBar()->maximum())
        << "the last row with the grid's bottom";
    QTest::keyClick(&g, Qt::Key_PageUp);
    EXPECT_LT(g.currentIndex(), 79 - columns);
    EXPECT_EQ(g.currentIndex() % columns, 79 % columns);
    EXPECT_TRUE(inView());
    QTest::keyClick(&g, Qt::Key_Home);
    EXPECT_EQ(g.currentIndex(), 0);
    EXPECT_EQ(selectedIndex(), 0);
    EXPECT_TRUE(inView());
    EXPECT_EQ(g.verticalScrollBar()->value(), 0) << "the first row with the grid's top";
}
