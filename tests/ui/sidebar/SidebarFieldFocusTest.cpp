// Where the keyboard stands around the sidebar's inline fields: a field's delayed focus never
// takes the keyboard back from where a quick Tab sent it, and a selected tag being renamed keeps
// the list's ring on its field, which reads as a field after the keyboard has left it.
#include "SidebarTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/kit/AppStyle.h"
#include "ui/sidebar/SidebarEmptyCard.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/TagRowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>

using namespace vantyr;
using vantyr::testing::press;
using vantyr::testing::tabTo;

namespace {

// The colour of a field row `x` pixels from its left, halfway down: its plate begins at 4, where
// the field's border runs, and the list's ring lies over that pixel and the next.
QColor rowPixel(QWidget* row, int x)
{
    vantyr::testing::flushBeforeGrab();
    return row->grab().toImage().pixelColor(x, row->height() / 2);
}

bool bluish(const QColor& c)
{
    return c.blue() - c.red() > 40;
}

} // namespace

// "+ New tag" from the keyboard opens the field, whose focus comes a moment later (after the
// popover or menu that opened it has given the keyboard back): a Tab pressed before then moves
// the keyboard on, and the field leaves it there.
TEST_F(SidebarTest, TheNewTagFieldsDelayedFocusLeavesAQuickTabWhereItWent)
{
    SidebarView& view = sidebar();
    QAbstractButton* newTag =
        view.findChild<SidebarEmptyCard*>(QStringLiteral("sidebarTagsEmpty"))->button();
    ASSERT_TRUE(tabTo(view.window(), newTag));
    QSignalSpy delayedFocus(&view, &SidebarView::delayedFocusApplied);
    press(Qt::Key_Space);
    ASSERT_TRUE(view.isAddingTag());
    QLineEdit* field = view.newTagField();
    ASSERT_TRUE(field);
    // (Back, away from the field, which follows the card's place in the Tab order.)
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* sentTo = QApplication::focusWidget();
    ASSERT_TRUE(waitFor([&] { return delayedFocus.count() > 0; }));
    EXPECT_EQ(QApplication::focusWidget(), sentTo);
    EXPECT_NE(QApplication::focusWidget(), field);

    // Left alone, the field takes the keyboard when the delay ends.
    view.cancelNewTag();
    ASSERT_TRUE(tabTo(view.window(), newTag));
    delayedFocus.clear();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return delayedFocus.count() > 0; }));
    EXPECT_EQ(QApplication::focusWidget(), view.newTagField());
}

// Renaming the selected tag puts its field in its row's place. Tab moves on to the list, whose
// current item is then that field, with the list's ring around it; the field, open without the
// keyboard, still reads as a field (its border), not as a plain row.
TEST_F(SidebarTest, ScreenshotOfTheRingOnTheSelectedTagsRenameFieldAfterTab)
{
    const Tag alpha = *model().createTag(QStringLiteral("alpha"));
    const Tag beta = *model().createTag(QStringLiteral("beta"));
    SidebarView& view = sidebar();
    model().setSelection(SidebarSelection::tag(beta.id));
    TagRowView* row = view.tagRow(beta.id);
    ASSERT_TRUE(waitFor([&] { return row->isVisible() && row->height() > 0; }));
    // The window's keyboard flag, which a first Tab sets, shows the rings from then on.
    press(Qt::Key_Tab);
    QWindow* window = row->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(row->mapToGlobal(row->rect().center()));
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    ASSERT_EQ(view.renamingTagId(), beta.id);
    QLineEdit* field = view.tagRenameField();
    QWidget* fieldRow = field->parentWidget();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    EXPECT_TRUE(bluish(rowPixel(fieldRow, 4))) << "the border of the field being typed in";
    EXPECT_FALSE(bluish(rowPixel(fieldRow, 5))) << "no ring while the list lacks the keyboard";

    ASSERT_TRUE(tabTo(view.window(), view.list()));
    ASSERT_EQ(view.renamingTagId(), beta.id);
    EXPECT_TRUE(waitFor([&] { return view.keyboard()->currentRow() == field; }));
    EXPECT_TRUE(AppStyle::showsFocusRing(view.list()));
    EXPECT_TRUE(waitFor([&] { return bluish(rowPixel(fieldRow, 5)); })) << "the list's ring";
    const auto keep = [&](const char* what) {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        vantyr::testing::flushBeforeGrab();
        const QRect around = fieldRow->geometry().adjusted(0, -40, 0, 40);
        for (const char* language : {"en", "ru"}) {
            useLanguage(language);
            vantyr::testing::flushBeforeGrab();
            vantyr::testing::saveScreenshot(fieldRow->parentWidget()->grab(around).toImage(),
                                            QStringLiteral("sidebar-tag-rename-%1-%2")
                                                .arg(QLatin1String(what), QLatin1String(language)));
        }
        useLanguage("en");
    };
    keep("list-ring");

    // Away from the list the ring goes, and the open field keeps a border of its own.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), view.list());
    ASSERT_EQ(view.tagRenameField(), field);
    EXPECT_FALSE(bluish(rowPixel(fieldRow, 5)));
    keep("away");
    const QColor edge = rowPixel(fieldRow, 4);
    EXPECT_FALSE(bluish(edge));
    const QColor inside = rowPixel(fieldRow, 12);
    const QColor beside = view.tagRow(alpha.id)->grab().toImage().pixelColor(5, 4);
    EXPECT_NE(edge.rgb(), inside.rgb()) << "a border round the field";
    EXPECT_NE(inside.rgb(), beside.rgb()) << "the field's own background";
}

// The same for a selected source being renamed: Tab back into the list leaves the keyboard, and
// the ring, on its field.
TEST_F(SidebarTest, TabBackIntoTheListKeepsTheRingOnTheSelectedSourcesRenameField)
{
    const QUrl source =
        fontFolder(QStringLiteral("Client Fonts"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    addSource(source);
    SidebarView& view = sidebar();
    model().setSelection(SidebarSelection::folder(source));
    press(Qt::Key_Tab);
    view.beginRenamingFolder(source);
    QLineEdit* field = view.folderRenameField();
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    ASSERT_TRUE(tabTo(view.window(), view.list()));
    ASSERT_EQ(view.folderRenameField(), field);
    EXPECT_TRUE(waitFor([&] { return view.keyboard()->currentRow() == field; }));
    EXPECT_TRUE(waitFor([&] { return bluish(rowPixel(field->parentWidget(), 5)); }))
        << "the list's ring";
}
