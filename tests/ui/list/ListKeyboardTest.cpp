// The list as a keyboard user meets it: the column titles, one stop whose arrows walk the
// sortable titles and whose Space sorts, then the rows, one stop of the Tab key that a click on a
// row also reaches, arrows that select the rows and show or hide a family's styles, the row's
// menu from Shift+F10, and screen readers told of the title and the row the keyboard is on.
#include "ListTestSupport.h"

#include "support/Announcements.h"
#include "support/HeardEvents.h"
#include "ui/app/MainWindow.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/Style.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListCells.h"
#include "ui/list/ListModeHost.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::HeardAnnouncements;
using vantyr::testing::waitUntil;

class ListKeyboardTest : public ListTest {
protected:
    // The PostScript name of the library's selected font, or "".
    static std::string selectedName(const FontLibraryViewModel& library)
    {
        const std::optional<Font> font = library.selectedFont();
        return font ? font->postScriptName.toStdString() : std::string();
    }
    static std::string nameOfRow(const ListTableView& t, int row)
    {
        const std::optional<Font> font = t.coordinator().font(row);
        return font ? font->postScriptName.toStdString() : std::string();
    }

    // A list of twelve families in a window that has the keyboard, on a field whose Tab goes on
    // to the column titles.
    void titlesAfterAField(QLineEdit*& field, FlatHeaderView*& header)
    {
        showFonts(makeFonts(12));
        FontListNative& l = makeList(1100, 400);
        field = new QLineEdit(&l);
        QWidget::setTabOrder(field, table().header());
        field->show();
        QApplication::setActiveWindow(&l);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&l));
        field->setFocus(Qt::OtherFocusReason);
        header = qobject_cast<FlatHeaderView*>(table().header());
        ASSERT_NE(header, nullptr);
    }

    std::optional<int> selectedRow()
    {
        const std::optional<Font> font = model->selectedFont();
        return font ? coordinator().rowForFontID(font->id()) : std::nullopt;
    }
};

TEST_F(ListKeyboardTest, ArrowsWalkTheRowsAndTheListIsOneTabStop)
{
    // Family 002 has three styles.
    showFonts(makeFonts(40, [](int i) { return i == 2 ? 3 : 1; }));
    FontListNative& l = makeList(1100, 400);
    auto* field = new QLineEdit(&l);
    auto* after = new QPushButton(QStringLiteral("After"), &l);
    QWidget::setTabOrder(field, table().header());
    QWidget::setTabOrder(&table(), after);
    field->show();
    after->show();
    QApplication::setActiveWindow(&l);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&l));
    field->setFocus(Qt::OtherFocusReason);
    HeardAnnouncements heard;

    // Tab comes to the column titles first, then enters at the first row on screen and selects
    // it; screen readers hear of it.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table().header());
    QTest::keyClick(table().header(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &table());
    EXPECT_EQ(table().currentRow(), 0);
    EXPECT_EQ(selectedRow(), 0);
    ASSERT_TRUE(waitUntil([&] { return heard.heardSelected(table().leadCell(0)); }));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(table().leadCell(0));
    EXPECT_TRUE(row->state().focused);
    EXPECT_TRUE(row->state().selected);
    EXPECT_TRUE(table().showsFocusRing());

    // Down selects the next rows; right shows the family's styles, down walks into them, left
    // goes back to the family and then hides them.
    QTest::keyClick(&table(), Qt::Key_Down);
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 2);
    ASSERT_TRUE(waitUntil([&] { return heard.heardSelected(table().leadCell(2)); }));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(table().leadCell(0))->state().focused);
    QTest::keyClick(&table(), Qt::Key_Right);
    ASSERT_EQ(rowNames().mid(2, 4),
              QStringList({"P:Family 002", "C:Bold", "C:Italic", "C:Regular"}));
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(table().currentRow(), 3);
    EXPECT_EQ(model->selectedFont(), coordinator().font(3));
    QTest::keyClick(&table(), Qt::Key_Left);
    EXPECT_EQ(table().currentRow(), 2);
    QTest::keyClick(&table(), Qt::Key_Left);
    EXPECT_EQ(rowNames().mid(2, 2), QStringList({"P:Family 002", "P:Family 003"}));

    // Far down, the row the keys reached is on screen.
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(&table(), Qt::Key_Down);
    }
    EXPECT_EQ(selectedRow(), 27);
    settle();
    EXPECT_TRUE(table().viewport()->rect().contains(table().rowRect(27)));

    // Shift+F10 opens the row's menu with its first item active; Escape closes it.
    QTest::keyClick(&table(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->activeAction(), nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));

    // The row's toggles are no stops: the next Tab leaves the list.
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_FALSE(table().showsFocusRing());
}

// The titles are one stop before the rows: the keyboard stands on the title that shows the order,
// ringed, the arrows walk the sortable titles (Category, which no other control sorts by,
// among them), and Space sorts as a click does, a second time the other way round.
TEST_F(ListKeyboardTest, TheColumnTitlesAreAStopWhoseArrowsWalkTheSortableOnesAndSpaceSorts)
{
    Theme::apply();
    QLineEdit* field = nullptr;
    FlatHeaderView* header = nullptr;
    ASSERT_NO_FATAL_FAILURE(titlesAfterAField(field, header));
    const auto heard = [&] {
        QAccessibleInterface* titles = QAccessible::queryAccessibleInterface(header);
        for (int i = 0; i < titles->childCount(); ++i) {
            if (titles->child(i)->state().focused) {
                return titles->child(i)->text(QAccessible::Name);
            }
        }
        return QString();
    };
    const auto ringed = [&] {
        settle();
        const QImage image = header->viewport()->grab().toImage();
        const QRect r = header->sectionRect(header->keyboardSection());
        int accent = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = r.left(); x <= r.right() && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                accent += c.blue() - c.red() > 60 ? 1 : 0;
            }
        }
        return accent > 40;
    };

    ASSERT_EQ(model->activeSortMode(), FontSortMode::name);
    EXPECT_FALSE(ringed());
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), header);
    EXPECT_EQ(header->keyboardSection(), int(ListCoordinator::nameColumn));
    EXPECT_EQ(heard(), QStringLiteral("Name"));
    EXPECT_TRUE(ringed());

    // Preview and Format sort nothing: Right passes them.
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(header->keyboardSection(), int(ListCoordinator::stylesColumn));
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(header->keyboardSection(), int(ListCoordinator::categoryColumn));
    EXPECT_EQ(heard(), QStringLiteral("Category"));
    EXPECT_TRUE(ringed());
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_EQ(model->activeSortMode(), FontSortMode::category);
    EXPECT_TRUE(model->activeSortAscending());
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_EQ(model->activeSortMode(), FontSortMode::category);
    EXPECT_FALSE(model->activeSortAscending());
    QTest::keyClick(header, Qt::Key_End);
    EXPECT_EQ(header->keyboardSection(), int(ListCoordinator::dateColumn));
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(header->keyboardSection(), int(ListCoordinator::dateColumn)) << "the titles end";
    QTest::keyClick(header, Qt::Key_Home);
    EXPECT_EQ(header->keyboardSection(), int(ListCoordinator::nameColumn));

    // Tab goes on to the rows; a click on a title sorts and leaves the keyboard there.
    QTest::keyClick(header, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &table());
    const QRect styles = header->sectionRect(ListCoordinator::stylesColumn);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, styles.center());
    EXPECT_EQ(model->activeSortMode(), FontSortMode::styleCount);
    EXPECT_EQ(QApplication::focusWidget(), &table());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Name),
              QStringLiteral("Column headers"));
}

// Switched to the list with the mouse, a click on a row puts the keyboard in the list, as a
// click in the grid does: the arrows go on from the clicked row at once, and the ring around
// the row shows only once a key is pressed.
TEST_F(ListKeyboardTest, AClickOnARowGivesTheListTheKeyboard)
{
    Preferences::shared().setValue("detailPanelWidth", 0.0);
    MainWindow window;
    window.resize(1300, 800);
    FontLibraryViewModel& library = window.content()->viewModel();
    library.setFonts(makeFonts(12));
    library.applyFilters();
    ASSERT_TRUE(waitUntil([&] { return library.isFilteringIdle(); }));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto* modes = window.findChild<ViewModeToggle*>();
    ASSERT_NE(modes, nullptr);
    QTest::mouseClick(modes->segment(ViewMode::list), Qt::LeftButton);
    ASSERT_EQ(library.viewMode(), ViewMode::list);
    ListTableView* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* host = window.findChild<ListModeHost*>();
        shown = host && host->list() ? &host->list()->table() : nullptr;
        return shown && shown->isVisible() && shown->leadCell(3);
    }));
    ListTableView& t = *shown;
    const QRect row = t.rowRect(3);
    QTest::mouseClick(
        t.viewport(), Qt::LeftButton, {},
        QPoint(t.columnViewportPosition(ListCoordinator::nameColumn) + 20, row.center().y()));
    ASSERT_EQ(selectedName(library), nameOfRow(t, 3));
    EXPECT_EQ(QApplication::focusWidget(), &t);
    EXPECT_EQ(library.keyboardZone(), KeyboardZone::grid);
    EXPECT_FALSE(t.showsFocusRing());

    // A key pressed in the window, as the keyboard gives it.
    QTest::keyClick(window.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(selectedName(library), nameOfRow(t, 4));
    EXPECT_EQ(t.currentRow(), 4);
    EXPECT_TRUE(t.showsFocusRing());
    QTest::keyClick(window.windowHandle(), Qt::Key_Up);
    QTest::keyClick(window.windowHandle(), Qt::Key_Up);
    EXPECT_EQ(selectedName(library), nameOfRow(t, 2));
}

// A screen reader that listens knows the column titles only by what it is told: Tab into the
// titles ends on the title the keyboard stands on, not on "Column headers" around it, and the
// title that shows the order says which way it sorts, told anew as Space turns the order round
// or moves it to another title.
TEST_F(ListKeyboardTest, ListeningScreenReadersHearTheTitleAndWhichWayItSorts)
{
    QLineEdit* field = nullptr;
    FlatHeaderView* header = nullptr;
    ASSERT_NO_FATAL_FAILURE(titlesAfterAField(field, header));
    vantyr::testing::HeardEvents heard;
    const auto title = [&](int column) -> QAccessibleInterface* {
        QAccessibleInterface* titles = QAccessible::queryAccessibleInterface(header);
        for (int i = 0; i < titles->childCount(); ++i) {
            if (titles->child(i)->text(QAccessible::Name) == header->title(column)) {
                return titles->child(i);
            }
        }
        return nullptr;
    };
    const auto lastHeardFocus = [&] {
        const auto focus = heard.lastFocus();
        return focus ? focus->name : QString();
    };
    // What the last word about a title's description said it is.
    const auto heardSort = [&](int column) -> std::optional<QString> {
        const QAccessible::Id id = QAccessible::uniqueId(title(column));
        for (qsizetype i = heard.events().size() - 1; i >= 0; --i) {
            const auto& event = heard.events().at(i);
            if (event.id == id && (event.type == QAccessible::DescriptionChanged ||
                                   event.type == QAccessible::Focus)) {
                return event.description;
            }
        }
        return std::nullopt;
    };

    ASSERT_EQ(model->activeSortMode(), FontSortMode::name);
    ASSERT_TRUE(model->activeSortAscending());
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), header);
    ASSERT_TRUE(waitUntil([&] { return lastHeardFocus() == QStringLiteral("Name"); }))
        << qPrintable(heard.describe());
    EXPECT_EQ(heardSort(ListCoordinator::nameColumn), QStringLiteral("Sorted ascending"));
    EXPECT_EQ(title(ListCoordinator::categoryColumn)->text(QAccessible::Description), QString());

    // Space turns the order round: the title says so.
    QTest::keyClick(header, Qt::Key_Space);
    ASSERT_FALSE(model->activeSortAscending());
    EXPECT_TRUE(waitUntil([&] {
        return heardSort(ListCoordinator::nameColumn) == QStringLiteral("Sorted descending");
    })) << qPrintable(heard.describe());
    EXPECT_EQ(title(ListCoordinator::nameColumn)->text(QAccessible::Description),
              QStringLiteral("Sorted descending"));

    // Space on another title moves the order there: both titles are told anew.
    QTest::keyClick(header, Qt::Key_Right);
    QTest::keyClick(header, Qt::Key_Right);
    ASSERT_EQ(header->keyboardSection(), int(ListCoordinator::categoryColumn));
    EXPECT_EQ(lastHeardFocus(), QStringLiteral("Category"));
    QTest::keyClick(header, Qt::Key_Space);
    ASSERT_EQ(model->activeSortMode(), FontSortMode::category);
    EXPECT_TRUE(waitUntil([&] {
        return heardSort(ListCoordinator::categoryColumn) == QStringLiteral("Sorted ascending") &&
               heardSort(ListCoordinator::nameColumn) == QString();
    })) << qPrintable(heard.describe());
}
