/*
 * Works the sidebar with clicks, keys, menus and alerts, and checks both what reaches the library
 * model and what the rows show afterwards. Traffic runs both ways: some steps act on widgets and
 * read the model, others change the model and read the widgets. The fixture builds its model and
 * sidebar on first use, so tags created before the first sidebar() call are there when the view is
 * built. Font counts, delayed focus and a tag's single click arrive later and are polled for,
 * while most other results are expected as soon as the call returns.
 */
#include "SidebarTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarWidgets.h"
#include "ui/sidebar/SourceTreeNode.h"
#include "ui/sidebar/TagRowView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSemaphore>

using namespace vantyr;
using vantyr::testing::inkBox;

namespace {
// Separators become "-", so one comparison covers the order, the wording and the grouping of a
// menu. They also take up an index in actions(), which the tests count on when they trigger an
// item by number.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Ends the entry with `key`, Return to store or Escape to drop. Either one can close the field, so
// callers ask the view for it again rather than use `field` afterwards.
void typeInto(QLineEdit* field, const QString& text, int key)
{
    field->setFocus();
    // Set, not typed: a typed tab would move the focus on.
    field->setText(text);
    // The test tables hold the key as a plain int, hence the conversion.
    QTest::keyClick(field, Qt::Key(key));
}
} // namespace

// Library rows take a click at once, unlike tag rows, which first wait for a possible double
// click. So the selection is checked here without waiting.
TEST_F(SidebarTest, LibraryRowsSelectCommitAPendingRenameAndReloadWhenClickedAgain)
{
    const QUrl source =
        fontFolder(QStringLiteral("Fonts"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    // The source's single font is what makes the All Fonts count 1 further down.
    addSource(source);
    SidebarLibrarySection* section = sidebar().librarySection();
    struct Row {
        SidebarRow* row;
        SidebarSelection selection;
    };
    // Favorites comes last, so it is the selected row when the loop ends and the click after the
    // loop hits a row that is already selected.
    const Row rows[] = {{section->allFontsRow(), SidebarSelection::allFonts()},
                        {section->systemFontsRow(), SidebarSelection::systemFonts()},
                        {section->activatedRow(), SidebarSelection::activated()},
                        {section->recentRow(), SidebarSelection::recent()},
                        {section->favoritesRow(), SidebarSelection::favorites()}};
    for (const Row& r : rows) {
        QTest::mouseClick(r.row, Qt::LeftButton);
        EXPECT_EQ(model().selection(), r.selection) << qPrintable(r.row->title());
        EXPECT_TRUE(r.row->isSelected());
    }
    // Created after the loop, so it counts just the repeated click. The selection stays the same,
    // yet the signal must come once, as it is what makes the list reload.
    QSignalSpy changes(&model(), &FontLibraryViewModel::selectionChanged);
    QTest::mouseClick(section->favoritesRow(), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);

    // A folder name being typed is saved before the selection moves.
    model().setSidebarEditingState(
        SidebarEditingState::renamingFolder(source, QStringLiteral("Mine")));
    // The click has to store the typed name and also end the editing state; otherwise the field
    // would stay open on a name already saved.
    QTest::mouseClick(section->allFontsRow(), Qt::LeftButton);
    EXPECT_EQ(model().displayName(source), QStringLiteral("Mine"));
    EXPECT_EQ(model().sidebarEditingState(), SidebarEditingState::none());

    // Only the selected row carries a count; it follows the library after a rebuild.
    EXPECT_TRUE(waitFor([&] { return section->allFontsRow()->count() == 1; }));
    // System Fonts is not selected at this point, so its count stays 0 whatever fonts the machine
    // has.
    EXPECT_EQ(section->systemFontsRow()->count(), 0);
    // The same folder name adds a second file to the existing source. It must be a file not copied
    // before, since QFile::copy() does not overwrite. The count then goes from 1 to 2.
    fontFolder(QStringLiteral("Fonts"),
               {{QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    model().rebuildFontCache();
    EXPECT_TRUE(waitFor([&] { return section->allFontsRow()->count() == 2; }));
    EXPECT_TRUE(section->allFontsRow()->isBadgeShown());
}

// The view is built with its parts showing and the preferences change afterwards, so this covers
// hiding parts of a living sidebar.
TEST_F(SidebarTest, PreferencesHideTheirParts)
{
    SidebarView& view = sidebar();
    SidebarLibrarySection* section = view.librarySection();
    const char* keys[] = {"showAllFonts",  "showSystemFonts", "showActivated", "showRecent",
                          "showFavorites", "showFolders",     "showTags"};
    for (const char* key : keys) {
        Preferences::shared().setValue(QString::fromLatin1(key), false);
    }
    // The values were written straight to the store; this call makes the view take them over.
    view.reloadPreferences();
    for (SidebarRow* row : section->findChildren<SidebarRow*>()) {
        EXPECT_FALSE(row->isVisible()) << qPrintable(row->title());
    }
    EXPECT_FALSE(view.findChild<SourcesBlock*>()->isVisible());
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("sidebarTagsBlock"))->isVisible());
    // The header's buttons do not depend on these preferences, so they remain even with all the
    // lists hidden.
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("sidebarHideButton"))->isVisible());
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("sidebarAddButton"))->isVisible());
    // Turning one key back on brings back its own row and no other, which shows that the keys are
    // read separately.
    Preferences::shared().setValue(QStringLiteral("showRecent"), true);
    view.reloadPreferences();
    EXPECT_TRUE(section->recentRow()->isVisible());
    EXPECT_FALSE(section->allFontsRow()->isVisible());
}

// The list lies on the sidebar's own surface: the empty room below its rows shows that surface,
// not a field of the list's own.
TEST_F(SidebarTest, TheListShowsTheSidebarSurface)
{
    SidebarView& view = sidebar();
    auto* list = view.findChild<QAbstractScrollArea*>(QStringLiteral("sidebarList"));
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    const QImage picture = view.grab().toImage();
    // The point lies 4 pixels above the viewport's bottom, halfway across. The library is empty
    // here, so the rows end well above it.
    const QPoint empty =
        viewport->mapTo(&view, QPoint(viewport->width() / 2, viewport->height() - 4));
    // rgb() compares the 8-bit colour channels and leaves alpha out.
    EXPECT_EQ(picture.pixelColor(empty).rgb(), Palette::windowBackground(&view).rgb());
}

// Uses a whole main window instead of the fixture's bare sidebar, because the arrow keys and the
// hiding of the pane both involve the window.
TEST_F(SidebarTest, HideButtonWritesFalseAndArrowKeysReachTheModel)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = window.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_NE(view, nullptr);
    FontLibraryViewModel& m = window.content()->viewModel();
    // A click in the sidebar makes it the zone of the bare arrow keys.
    QTest::mouseClick(view->librarySection()->systemFontsRow(), Qt::LeftButton);
    EXPECT_EQ(m.selection(), SidebarSelection::systemFonts());
    // The key goes where the window system sends it: to the list, which has the keyboard.
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(view->list()));
    QTest::keyClick(view->list(), Qt::Key_Down);
    // Activated is the row below System Fonts, so one Down moves the selection by exactly one row.
    EXPECT_EQ(m.selection(), SidebarSelection::activated());
    EXPECT_TRUE(view->librarySection()->activatedRow()->isSelected());

    QTest::mouseClick(view->findChild<QAbstractButton*>(QStringLiteral("sidebarHideButton")),
                      Qt::LeftButton);
    // Hiding has to give up the room as well: the pane reports itself hidden and its width is 0.
    EXPECT_FALSE(window.content()->isSidebarVisible());
    EXPECT_EQ(window.content()->sidebarWidth(), 0);
}

TEST_F(SidebarTest, AddMenuAndContextMenuOfferNewTagAndAddSource)
{
    SidebarView& view = sidebar();
    // The menu has the view as its parent, but the pointer deletes it at the end of the test,
    // before TearDown() destroys the window. A deleted child leaves its parent's list, so it is
    // not deleted twice.
    std::unique_ptr<QMenu> menu(view.makeAddMenu(&view));
    EXPECT_EQ(menuTexts(menu.get()), (QStringList{"New Tag", "Add Source"}));
    int panels = 0;
    // Takes the place of the folder dialog. It counts the questions and answers with no folder, as
    // a user who cancels would.
    model().chooseFolder = [&](const QString& message, const QString& prompt) {
        EXPECT_EQ(message, QStringLiteral("Select a folder with fonts"));
        EXPECT_EQ(prompt, QStringLiteral("Add Folder"));
        ++panels;
        return std::optional<QUrl>();
    };
    // "Add Source" saves a folder rename first, then asks for a folder.
    const QUrl source =
        fontFolder(QStringLiteral("S"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    addSource(source);
    model().setSidebarEditingState(
        SidebarEditingState::renamingFolder(source, QStringLiteral("Typed")));
    // Index 1 is "Add Source". The rename left open above must be stored by this, not lost.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(panels, 1);
    // The name is kept although no folder was chosen: saving the rename does not depend on how the
    // dialog ends.
    EXPECT_EQ(model().displayName(source), QStringLiteral("Typed"));

    view.showAddPopover();
    ASSERT_TRUE(view.addPopover());
    auto* newTag =
        view.addPopover()->findChild<QPushButton*>(QStringLiteral("sidebarNewTagButton"));
    ASSERT_NE(newTag, nullptr);
    // The popover may be deleted when it closes, which sets this pointer to null. The wait below
    // accepts both a deleted and a hidden popover.
    QPointer<QWidget> popover = view.addPopover();
    newTag->click();
    EXPECT_TRUE(waitFor([&] { return !popover || !popover->isVisible(); }));
    EXPECT_TRUE(view.isAddingTag());
    ASSERT_NE(view.newTagField(), nullptr);
    EXPECT_TRUE(view.newTagField()->text().isEmpty());
    // The field gets the keyboard after a delay. Asking the window for its focus widget works even
    // when the window itself is not the active one.
    EXPECT_TRUE(
        waitFor([&] { return view.newTagField()->window()->focusWidget() == view.newTagField(); }));

    // A click on the list's content ends the entry without a tag.
    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("sidebarListContent")),
                      Qt::LeftButton, {}, QPoint(4, 4));
    // The click was sent to the content widget itself, not to whatever row may lie at that point,
    // so it stands for a click on empty room.
    EXPECT_FALSE(view.isAddingTag());
    EXPECT_TRUE(model().tags().isEmpty());
}

// Runs typed names through the field one after another on the same model, so tags made by earlier
// cases are still there in later ones.
TEST_F(SidebarTest, NewTagFieldCreatesSelectsAndRefusesQuietly)
{
    SidebarView& view = sidebar();
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("sidebarTagsEmpty"))->isVisible());
    // An empty `created` means that the entry must leave no tag behind, whether it was refused or
    // cancelled.
    struct Case {
        QString typed;
        int key;
        std::optional<QString> created;
    };
    // "  Poster Type\t" loses its outer blanks, becomes lower case and gets a hyphen for its inner
    // space: "poster-type". A name of blanks alone is refused, and the pair of 30 and 31
    // characters marks the longest name allowed, 30.
    const Case cases[] = {
        {QStringLiteral("  Poster Type\t"), Qt::Key_Return, QStringLiteral("poster-type")},
        {QStringLiteral(" \t "), Qt::Key_Return, std::nullopt},
        {QString(31, QLatin1Char('x')), Qt::Key_Return, std::nullopt},
        {QString(30, QLatin1Char('y')), Qt::Key_Return, QString(30, QLatin1Char('y'))},
        {QStringLiteral("escaped"), Qt::Key_Escape, std::nullopt},
        {QStringLiteral("poster type"), Qt::Key_Return, QStringLiteral("poster-type")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.typed));
        // Size and selection are taken anew for each case, as a created tag changes both.
        const qsizetype before = model().tags().size();
        const SidebarSelection selection = model().selection();
        view.startNewTagFromCard();
        // The card makes way as soon as the field opens, before any tag exists.
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("sidebarTagsEmpty"))->isVisible());
        ASSERT_NE(view.newTagField(), nullptr);
        typeInto(view.newTagField(), c.typed, c.key);
        // The field closes whatever the outcome, so a refused name does not keep the user in the
        // entry.
        EXPECT_FALSE(view.isAddingTag());
        // Neither a name stored in another spelling nor a refused one is told of.
        EXPECT_EQ(model().errorMessage(), std::nullopt);
        // A new tag is appended to the stored list and becomes the selection, so last() is the one
        // just made.
        if (c.created) {
            ASSERT_EQ(model().tags().size(), before + 1);
            EXPECT_EQ(model().tags().last().name, *c.created);
            EXPECT_EQ(model().selection(), SidebarSelection::tag(model().tags().last().id));
            EXPECT_TRUE(view.tagRow(model().tags().last().id)->isSelected());
        } else {
            EXPECT_EQ(model().tags().size(), before);
            // A refused or cancelled entry must also leave the selection where it was.
            EXPECT_EQ(model().selection(), selection);
        }
    }
}

TEST_F(SidebarTest, TagRenameCommitsCancelsAndDoubleClickDoesNotSelect)
{
    // Both tags are made before the sidebar, which then has their rows from the start.
    // Dereferencing the result relies on the name being accepted.
    const Tag a = *model().createTag(QStringLiteral("alpha"));
    const Tag b = *model().createTag(QStringLiteral("beta"));
    SidebarView& view = sidebar();
    TagRowView* row = view.tagRow(a.id);
    ASSERT_NE(row, nullptr);
    QSignalSpy selections(&model(), &FontLibraryViewModel::selectionChanged);
    // The double click opens the rename field. Its first click must not select the tag on the way,
    // which the spy made just before would show.
    QTest::mouseDClick(row, Qt::LeftButton);
    // A single click selects only when the double-click interval ends without a second click.
    EXPECT_FALSE(row->isTapPending());
    EXPECT_EQ(selections.count(), 0);
    ASSERT_EQ(view.renamingTagId(), a.id);
    ASSERT_NE(view.tagRenameField(), nullptr);
    EXPECT_EQ(view.tagRenameField()->text(), QStringLiteral("alpha"));
    // The row is hidden rather than destroyed while the field stands in for it, so `row` can still
    // be used below.
    EXPECT_FALSE(row->isVisible());

    // Another tag's name is refused: the field closes and the old name stays.
    typeInto(view.tagRenameField(), QStringLiteral("beta"), Qt::Key_Return);
    EXPECT_FALSE(view.renamingTagId());
    EXPECT_EQ(SidebarView::displayOrder(model().tags()).first().name, QStringLiteral("alpha"));

    // `a` is a copy taken when the tag was created. It still serves here because the refused
    // rename left the name as it was.
    view.beginRenamingTag(a);
    typeInto(view.tagRenameField(), QStringLiteral(" Display "), Qt::Key_Escape);
    EXPECT_EQ(SidebarView::displayOrder(model().tags()).first().name, QStringLiteral("alpha"));
    // The same row comes back once Escape has closed the field.
    EXPECT_TRUE(row->isVisible());

    view.beginRenamingTag(a);
    // A click on another row selects it and leaves the rename open.
    view.tagRow(b.id)->click();
    // click() on the row selects at once; the wait for a second click applies to the mouse, as the
    // end of this test shows.
    EXPECT_EQ(model().selection(), SidebarSelection::tag(b.id));
    ASSERT_EQ(view.renamingTagId(), a.id);
    typeInto(view.tagRenameField(), QStringLiteral(" Display "), Qt::Key_Return);
    // " Display " is cleaned the same way as a new tag's name: blanks off, then lower case.
    EXPECT_EQ(SidebarView::displayOrder(model().tags()).first().name, QStringLiteral("display"));
    // The existing row takes on the new name; it is not replaced by a new row.
    EXPECT_EQ(row->tag().name, QStringLiteral("display"));
    // Too long a name keeps the old one; neither says a word.
    view.beginRenamingTag(row->tag());
    // 31 characters, one more than a tag's name may have.
    typeInto(view.tagRenameField(), QString(31, QLatin1Char('z')), Qt::Key_Return);
    EXPECT_FALSE(view.renamingTagId());
    EXPECT_EQ(row->tag().name, QStringLiteral("display"));
    EXPECT_EQ(model().errorMessage(), std::nullopt);

    // A single click selects once the double-click time has passed.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return model().selection() == SidebarSelection::tag(a.id); }));
}

// The rename field takes its tag row's place and stays open when Tab moves the keyboard away:
// drawn where the row was ("#" in the row's glyph column, the name where the row drew it, the
// rows below where they were) and heard between its neighbours.
TEST_F(SidebarTest, ATagsRenameRowStaysInItsRowsPlaceAndHeardAfterTab)
{
    // The renamed tag is the middle one of three, so it has a neighbour on each side to compare
    // positions and reading order with.
    const Tag alpha = *model().createTag(QStringLiteral("alpha"));
    const Tag beta = *model().createTag(QStringLiteral("beta"));
    const Tag gamma = *model().createTag(QStringLiteral("gamma"));
    SidebarView& view = sidebar();
    TagRowView* row = view.tagRow(beta.id);
    // Before the layout has run, the geometry taken next would be meaningless as a reference.
    ASSERT_TRUE(waitFor([&] { return row->isVisible() && row->height() > 0; }));
    const QRect rowBox = row->geometry();
    const QRect nextBox = view.tagRow(gamma.id)->geometry();
    // The name, right of the glyph column and its gap.
    const QRect nameArea(16 + 18 + 4, 0, row->width() - 16 - 18 - 4 - 16, row->height());
    const QImage rowPicture = row->grab().toImage();
    // In a row 240 wide the name's area starts at x 38, after margin, glyph column and gap, and is
    // 186 wide. The same area is used on the field's picture later, so the two boxes can be
    // compared.
    const QRect rowName = inkBox(rowPicture, nameArea);
    const QRect rowGlyph = inkBox(rowPicture, QRect(16, 0, 18, row->height()));
    ASSERT_FALSE(rowName.isEmpty());

    QWindow* window = row->window()->windowHandle();
    // The events go to the window, not to the row, so the row's centre is mapped through global
    // coordinates into the window's. Qt then finds the widget under the point as it does for a
    // real pointer.
    const QPoint at = window->mapFromGlobal(row->mapToGlobal(row->rect().center()));
    // Made before the double click, so the signal cannot come before anyone listens.
    QSignalSpy delayedFocus(&view, &SidebarView::delayedFocusApplied);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    ASSERT_EQ(view.renamingTagId(), beta.id);
    QLineEdit* field = view.tagRenameField();
    // Tab must be pressed while the field has the keyboard; otherwise it would move the focus from
    // some other widget and prove nothing.
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    vantyr::testing::press(Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return !field->hasFocus(); }));
    // The field's own delayed focus, due when a quick Tab has already moved on, leaves the
    // keyboard where the Tab put it.
    ASSERT_TRUE(waitFor([&] { return delayedFocus.count() > 0; }));
    // Checked after the delayed focus has come due, because only then could it have pulled the
    // keyboard back.
    EXPECT_FALSE(field->hasFocus());
    // The Part keeps the field open when the focus goes.
    ASSERT_EQ(view.renamingTagId(), beta.id);
    ASSERT_EQ(view.tagRenameField(), field);
    // The field sits in a row widget of its own, and it is this widget that has to fill the tag
    // row's place.
    QWidget* fieldRow = field->parentWidget();
    ASSERT_TRUE(waitFor([&] { return fieldRow->isVisible(); }));
    vantyr::testing::flushBeforeGrab();
    // Equal boxes for the field's row and for the row below it mean that nothing moves when a
    // rename starts.
    EXPECT_EQ(fieldRow->geometry(), rowBox);
    EXPECT_EQ(view.tagRow(gamma.id)->geometry(), nextBox);
    const QImage fieldPicture = fieldRow->grab().toImage();
    const QRect fieldName = inkBox(fieldPicture, nameArea);
    // The name is drawn by the tag row in one picture and by a line edit in the other, so one
    // pixel of difference is allowed.
    EXPECT_LE(std::abs(fieldName.left() - rowName.left()), 1)
        << qPrintable(QDebug::toString(fieldName)) << " " << qPrintable(QDebug::toString(rowName));
    EXPECT_LE(std::abs(fieldName.center().y() - rowName.center().y()), 1)
        << qPrintable(QDebug::toString(fieldName)) << " " << qPrintable(QDebug::toString(rowName));
    const QRect fieldGlyph = inkBox(fieldPicture, QRect(16, 0, 18, row->height()));
    // For the "#", just the horizontal centre is compared, which shows that it stays in the glyph
    // column.
    EXPECT_LE(std::abs(fieldGlyph.center().x() - rowGlyph.center().x()), 1)
        << qPrintable(QDebug::toString(fieldGlyph)) << " "
        << qPrintable(QDebug::toString(rowGlyph));

    // Screen readers read the tags block in its children's order.
    QAccessibleInterface* block = QAccessible::queryAccessibleInterface(fieldRow->parentWidget());
    // Turns a widget into its position among the block's accessible children, so reading order
    // becomes a comparison of numbers.
    const auto indexIn = [&](QWidget* widget) {
        return block->indexOfChild(QAccessible::queryAccessibleInterface(widget));
    };
    EXPECT_LT(indexIn(view.tagRow(alpha.id)), indexIn(fieldRow));
    EXPECT_LT(indexIn(fieldRow), indexIn(view.tagRow(gamma.id)));
    // The field must also be reported as visible, or a screen reader could pass over it in spite
    // of its right position.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(field)->state().invisible);
}

// Goes from the order of the list through the menus to clearing and deleting a tag, each confirmed
// in an alert.
TEST_F(SidebarTest, TagsAreListedBySortOrderWithMenusAndConfirmations)
{
    // Builds a tag that is never stored, since displayOrder() works on the list it is given.
    auto tag = [](const char* name, qint64 order) {
        Tag t;
        t.id = QUuid::createUuid();
        t.name = QString::fromLatin1(name);
        t.sortOrder = order;
        return t;
    };
    // "a" and "c" share the order 2 and must keep their stored sequence. Sorted, the list reads b
    // (0), d (1), a (2), c (2).
    const QList<Tag> stored = {tag("a", 2), tag("b", 0), tag("c", 2), tag("d", 1)};
    QStringList names;
    for (const Tag& t : SidebarView::displayOrder(stored)) {
        names << t.name;
    }
    EXPECT_EQ(names, (QStringList{"b", "d", "a", "c"}));

    const QUrl source =
        fontFolder(QStringLiteral("Fonts"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
                    {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    addSource(source);
    const Tag full = *model().createTag(QStringLiteral("full"));
    const Tag empty = *model().createTag(QStringLiteral("empty"));
    // The two files belong to two families, DejaVu Sans and DejaVu Serif, hence the count of 2
    // waited for below.
    model().addFonts(model().allFontsCache(), full.id);
    SidebarView& view = sidebar();
    ASSERT_TRUE(waitFor([&] { return model().tagFamilyCounts().value(full.id) == 2; }));

    std::unique_ptr<QMenu> fullMenu(view.tagRow(full.id)->makeMenu(&view));
    EXPECT_EQ(menuTexts(fullMenu.get()),
              (QStringList{"Rename", "-", "Clear tag", "-", "Delete tag", "-", "New Tag"}));
    // An empty tag has nothing to clear, so that item is missing while the separators around it
    // stay. This moves "Delete tag" from index 4 to index 3.
    std::unique_ptr<QMenu> emptyMenu(view.tagRow(empty.id)->makeMenu(&view));
    EXPECT_EQ(menuTexts(emptyMenu.get()),
              (QStringList{"Rename", "-", "-", "Delete tag", "-", "New Tag"}));
    // A selected tag shows its count; an unselected one only under the pointer.
    EXPECT_FALSE(view.tagRow(full.id)->isCountShown());
    // Selecting the tag is enough to show its count; no pointer is moved over the row.
    view.tagRow(full.id)->click();
    EXPECT_TRUE(view.tagRow(full.id)->isCountShown());

    // Clear: the family count taken when asked; Cancel forgets the subject.
    fullMenu->actions().at(2)->trigger();
    ASSERT_TRUE(view.currentAlert());
    EXPECT_EQ(view.currentAlert()->windowTitle(), QStringLiteral("Clear tag?"));
    EXPECT_EQ(view.currentAlert()->text(), QStringLiteral("Clear tag?"));
    EXPECT_EQ(
        view.currentAlert()->informativeText(),
        QStringLiteral("Remove tag #full from 2 fonts? The tag itself and the font files stay."));
    // Cancel must leave the fonts in the tag. The next trigger then has to open a new alert.
    view.currentAlert()->findChild<QPushButton*>(QStringLiteral("sidebarAlertCancel"))->click();
    EXPECT_EQ(model().tagFamilyCounts().value(full.id), 2);
    fullMenu->actions().at(2)->trigger();
    view.currentAlert()->findChild<QPushButton*>(QStringLiteral("sidebarAlertConfirm"))->click();
    // Clearing empties the tag but does not delete it, so its count can still be read and the
    // deletion below has a tag to work on.
    EXPECT_TRUE(waitFor([&] { return model().tagFamilyCounts().value(full.id) == 0; }));

    // Delete: the selected tag goes and the selection falls back to All Fonts.
    view.requestDeleteTag(full);
    EXPECT_EQ(view.currentAlert()->informativeText(),
              QStringLiteral("Delete tag #full? Fonts will not be affected."));
    view.currentAlert()->findChild<QPushButton*>(QStringLiteral("sidebarAlertConfirm"))->click();
    EXPECT_EQ(model().tags().size(), 1);
    // Deleting takes the tag's row away as well, so the `row` pointers of a deleted tag must not
    // be kept.
    EXPECT_EQ(view.tagRow(full.id), nullptr);
    EXPECT_EQ(model().selection(), SidebarSelection::allFonts());
}

// Takes one source through its whole menu, from refresh to removal. The steps build on each other:
// the names set early are the ones expected later.
TEST_F(SidebarTest, SourceRenameRemoveAndMenus)
{
    const QUrl source =
        fontFolder(QStringLiteral("Work Fonts"),
                   {{QStringLiteral("A/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    SidebarView& view = sidebar();
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("sidebarSourcesEmpty"))->isVisible());
    addSource(source);
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("sidebarSourcesEmpty"))->isVisible());
    SourceTreeNode* node = view.sourceNode(source);
    ASSERT_NE(node, nullptr);

    // With separators counted, the items used below are 0 Refresh, 1 Pause sync, 4 Copy Path, 6
    // Rename and 8 Remove from library.
    std::unique_ptr<QMenu> menu(node->makeMenu(&view));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{"Refresh", "Pause sync", "-", "Show in File Manager", "Copy Path", "-",
                           "Rename", "-", "Remove from library", "-", "Add Source"}));
    menu->actions().at(4)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), FileURL::path(source));
    menu->actions().at(1)->trigger();
    // The item's text is fixed when a menu is made, so the paused state is read from a new menu,
    // not from the first one.
    std::unique_ptr<QMenu> paused(node->makeMenu(&view));
    EXPECT_EQ(paused->actions().at(1)->text(), QStringLiteral("Resume sync"));
    // Resumes the sync, so the steps that follow run on a source that is not paused.
    paused->actions().at(1)->trigger();
    // Refresh stamps the source's sync time.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(model().sourceLastSyncedAt().contains(source));

    // Rename: the current name, selected after the delay; Return stores it trimmed.
    menu->actions().at(6)->trigger();
    ASSERT_NE(view.folderRenameField(), nullptr);
    EXPECT_EQ(view.folderRenameField()->text(), QStringLiteral("Work Fonts"));
    // The field stands in for the source's node, which is hidden for as long as the rename lasts.
    EXPECT_FALSE(node->isVisible());
    EXPECT_TRUE(waitFor(
        [&] { return view.folderRenameField()->selectedText() == QStringLiteral("Work Fonts"); }));
    typeInto(view.folderRenameField(), QStringLiteral("  Client  "), Qt::Key_Return);
    EXPECT_EQ(model().displayName(source), QStringLiteral("Client"));
    EXPECT_EQ(view.folderRenameField(), nullptr);
    EXPECT_TRUE(node->isVisible());
    // The node survives the rename and merely shows the new title.
    EXPECT_EQ(node->row()->title(), QStringLiteral("Client"));
    // Escape keeps the name; a blank name gives the folder its own name back.
    view.beginRenamingFolder(source);
    typeInto(view.folderRenameField(), QStringLiteral("Other"), Qt::Key_Escape);
    EXPECT_EQ(model().displayName(source), QStringLiteral("Client"));
    view.beginRenamingFolder(source);
    typeInto(view.folderRenameField(), QStringLiteral("   "), Qt::Key_Return);
    EXPECT_EQ(model().displayName(source), QStringLiteral("Work Fonts"));

    // Remove asks first, naming the folder and its count.
    menu->actions().at(8)->trigger();
    ASSERT_TRUE(view.currentAlert());
    EXPECT_EQ(view.currentAlert()->informativeText(),
              QStringLiteral(
                  "Remove \"Work Fonts\" (1 fonts) from the sidebar? The files won't be deleted."));
    // Escape counts as Cancel, so the source is still in the library for the second request.
    QTest::keyClick(view.currentAlert(), Qt::Key_Escape);
    EXPECT_EQ(model().folders().size(), 1);
    // Opens the same confirmation without the menu; this time it is accepted.
    view.requestRemoveFolder(source);
    view.currentAlert()->findChild<QPushButton*>(QStringLiteral("sidebarAlertConfirm"))->click();
    EXPECT_TRUE(model().folders().isEmpty());
    EXPECT_EQ(view.sourceNode(source), nullptr);
    // Removal takes the source out of the library alone. The font must still be on disk, as the
    // alert promised.
    EXPECT_TRUE(QFile::exists(FileURL::path(source) + QStringLiteral("/A/DejaVuSans.ttf")));
}

// The path "a/b" is also the start of "a/bc". Comparing the bare text would count the second
// source as part of the first and remove its state along with it.
TEST_F(SidebarTest, RemovingAFolderLeavesItsNeighbourWithTheSameStart)
{
    const QUrl b =
        fontFolder(QStringLiteral("a/b"),
                   {{QStringLiteral("x/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    const QUrl bc = fontFolder(
        QStringLiteral("a/bc"),
        {{QStringLiteral("y/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")},
         {QStringLiteral("z/DejaVuSans-Bold.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")}});
    addSource(b);
    addSource(bc);
    SidebarView& view = sidebar();
    // The selection, the recent font and one open folder all lie in the source that stays, so each
    // could be lost by a wrong comparison.
    const QUrl inside = FileURL::fromFolderPath(FileURL::path(bc) + QStringLiteral("/y"));
    // Two entries are open: "a/bc", which must survive, and "a/b/x", which must go with its
    // source.
    view.shared().setExpanded(bc, true);
    view.shared().setExpanded(FileURL::fromFolderPath(FileURL::path(b) + QStringLiteral("/x")),
                              true);
    model().setSelection(SidebarSelection::folder(inside));
    model().setRecentFontURLs(
        {FileURL::fromPath(FileURL::path(bc) + QStringLiteral("/y/DejaVuSerif.ttf"))});
    model().removeSource(b);
    EXPECT_EQ(model().selection(), SidebarSelection::folder(inside));
    EXPECT_EQ(model().recentFontURLs().size(), 1);
    EXPECT_TRUE(view.shared().isExpanded(bc));
    // From two entries to one: the folder inside the removed source is forgotten, and no trace of
    // it stays among the open ones.
    EXPECT_EQ(view.shared().expandedSourceURLs().size(), 1);
}

// Opens three fields in quick succession without waiting, so their delayed focus calls come due
// when the first two fields are no longer in use.
TEST_F(SidebarTest, ADelayedFocusNeverReachesAFieldThatWasClosedOrReplaced)
{
    const Tag a = *model().createTag(QStringLiteral("alpha"));
    const Tag b = *model().createTag(QStringLiteral("beta"));
    SidebarView& view = sidebar();
    QSignalSpy applied(&view, &SidebarView::delayedFocusApplied);
    view.beginNewTag();
    view.cancelNewTag();
    view.beginRenamingTag(a);
    // Starting the second rename replaces this field and may delete it, hence a pointer that turns
    // null by itself.
    QPointer<QLineEdit> first = view.tagRenameField();
    view.beginRenamingTag(b);
    // Takes the keyboard while the delays are still running. The window owns it and deletes it.
    QWidget* other = new QLineEdit(m_window.get());
    other->show();
    other->setFocus();
    // One signal per opened field: the new tag, the first rename and the second. It is expected
    // for closed fields too, so three signals mean that no late call is outstanding.
    ASSERT_TRUE(waitFor([&] { return applied.count() >= 3; }));
    EXPECT_FALSE(view.isAddingTag());
    EXPECT_TRUE(!first || !first->hasFocus());
    // The late calls must not disturb the rename that is still open.
    EXPECT_EQ(view.renamingTagId(), b.id);
}

// A desktop whose attached dialogs or window manager show no title still shows what an alert
// asks: its title is its heading, bold and larger, with the message under it, both as written
// (a folder's name may hold what looks like markup).
TEST_F(SidebarTest, ConfirmationsShowTheirTitleAsTheirHeading)
{
    const QUrl source =
        fontFolder(QStringLiteral("Work"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    addSource(source);
    // Holds an ampersand and tags, which would vanish or turn bold if the alert took its text for
    // markup.
    model().renameFolder(source, QStringLiteral("Type & <b>Co</b>"));
    const Tag tag = *model().createTag(QStringLiteral("full"));
    model().addFonts(model().allFontsCache(), tag.id);
    SidebarView& view = sidebar();
    // The alert's text names the number of fonts, so the count has to be there before the alert
    // opens.
    ASSERT_TRUE(waitFor([&] { return model().tagFamilyCounts().value(tag.id) == 1; }));

    // `item` is the menu entry that opens the alert; `title` is expected as heading, window title
    // and accessible name alike.
    struct Case {
        QWidget* row;
        QString item;
        QString title;
        QString message;
    };
    // Every case is dismissed, never confirmed, so the two tag cases can share a row and the
    // source is still there for the last one.
    const Case cases[] = {
        {view.tagRow(tag.id), QStringLiteral("Clear tag"), QStringLiteral("Clear tag?"),
         QStringLiteral("Remove tag #full from 1 fonts? The tag itself and the font files stay.")},
        {view.tagRow(tag.id), QStringLiteral("Delete tag"), QStringLiteral("Delete tag?"),
         QStringLiteral("Delete tag #full? Fonts will not be affected.")},
        {view.sourceNode(source)->row(), QStringLiteral("Remove from library"),
         QStringLiteral("Remove folder?"),
         QStringLiteral("Remove \"Type & <b>Co</b>\" (1 fonts) from the sidebar? The files won't "
                        "be deleted.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ASSERT_NE(c.row, nullptr);
        // The row's menu, opened and chosen from with the pointer.
        vantyr::testing::clickThroughWindow(c.row, c.row->rect().center(), {}, Qt::RightButton);
        QMenu* menu = vantyr::testing::openMenu();
        ASSERT_TRUE(menu);
        QAction* item = vantyr::testing::menuItem(menu, c.item);
        ASSERT_NE(item, nullptr);
        // The item's rectangle is in the menu's coordinates, which is what a click through the
        // menu's window needs.
        vantyr::testing::clickThroughWindow(menu, menu->actionGeometry(item).center());
        ASSERT_TRUE(
            waitFor([&] { return view.currentAlert() && view.currentAlert()->isVisible(); }));
        QMessageBox* alert = view.currentAlert();

        // These are the names QMessageBox itself gives its two labels; without them the heading
        // and the message could not be told apart.
        auto* heading = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* body = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(heading->isVisible());
        EXPECT_TRUE(body->isVisible());
        EXPECT_EQ(heading->text(), c.title);
        EXPECT_EQ(body->text(), c.message);
        // Plain text makes the label show "<b>Co</b>" letter by letter. With automatic detection
        // it could be read as markup.
        for (QLabel* label : {heading, body}) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_GE(heading->font().weight(), QFont::Bold);
        // Compared with the message rather than with a fixed size, because the desktop decides the
        // base font.
        EXPECT_GT(heading->font().pointSizeF(), body->font().pointSizeF());
        EXPECT_LT(body->font().weight(), QFont::DemiBold);
        // The heading stands above the message.
        EXPECT_LT(heading->geometry().bottom(), body->geometry().top() + 1);
        // The window title says it too, for window managers that show one.
        EXPECT_EQ(alert->windowTitle(), c.title);
        EXPECT_EQ(alert->accessibleName(), c.title);
        // Escape cancels, so the tag and the source remain for the next case.
        QTest::keyClick(alert, Qt::Key_Escape);
        // The next case waits for an alert to appear, so the old one must be gone or it would be
        // taken for the new one.
        ASSERT_TRUE(waitFor([&] { return view.currentAlert() == nullptr; }));
    }
}
