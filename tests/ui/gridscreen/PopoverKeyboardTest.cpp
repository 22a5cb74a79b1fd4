#include "FontGridViewTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// The toolbar's popovers by keyboard alone.

// Keyboard use of the toolbar popovers: each key goes in as the window system delivers it, to
// the open popup or else to the active window (testing::press).
class PopoverKeyboardTest : public FontGridViewTest {
protected:
    static QWidget* focus() { return QApplication::focusWidget(); }

    static std::string nameOf(const QWidget* w)
    {
        return w ? w->objectName().toStdString() : std::string("(none)");
    }

    // From the search field back to the control named, with Shift+Tab.
    void backtabTo(FontGridView& v, QWidget* control)
    {
        click(v.searchField()->field());
        ASSERT_TRUE(v.searchField()->field()->hasFocus());
        for (int i = 0; i < 6 && focus() != control; ++i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
        }
        ASSERT_EQ(focus(), control) << nameOf(focus());
    }
};

TEST_F(PopoverKeyboardTest, FiltersSortAndSamplesWorkFromTheKeyboardAndGiveTheFocusBack)
{
    model->setSortMode(FontSortMode::name);
    model->setSortAscending(true);
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));

    // Filters: Tab reaches the button, Space opens the popover on its first chip that can be
    // chosen (no family is Cyrillic), Tab and the arrows walk the chips, Space toggles.
    backtabTo(v, v.filterButton());
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showFilterPopover());
    auto* filters = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
    ASSERT_TRUE(filters);
    ASSERT_TRUE(waitUntil([&] { return focus() == filters->chip("language:Latin"); }))
        << nameOf(focus());
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), filters->chip("category:sansSerif")) << nameOf(focus());
    EXPECT_TRUE(AppStyle::showsFocusRing(focus())) << "the keyboard's chip is ringed";
    press(Qt::Key_Space);
    EXPECT_EQ(model->categoryFilters(), QSet<FontCategory>{FontCategory::sansSerif});
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), filters->chip("category:serif")) << nameOf(focus());
    press(Qt::Key_Space);
    EXPECT_EQ(model->categoryFilters(),
              (QSet<FontCategory>{FontCategory::sansSerif, FontCategory::serif}));
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), filters->chip("category:sansSerif")) << nameOf(focus());
    press(Qt::Key_Space);
    EXPECT_EQ(model->categoryFilters(), QSet<FontCategory>{FontCategory::serif});
    // Backwards from the first chip of the section: the section's reset, which now shows.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), filters->sectionReset("category")) << nameOf(focus());
    // Escape closes and gives the keyboard back to the button.
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showFilterPopover());
    ASSERT_TRUE(waitUntil([&] { return focus() == v.filterButton(); })) << nameOf(focus());
    EXPECT_TRUE(AppStyle::showsFocusRing(v.filterButton()));
    model->clearFilters();

    // Sort: the popover starts on the key in use; the arrows walk the keys, Space chooses.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), v.sortButton()) << nameOf(focus());
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showSortPopover());
    auto* sort = qobject_cast<SortPopoverContent*>(v.sortPopover()->content());
    ASSERT_TRUE(sort);
    ASSERT_TRUE(waitUntil([&] { return focus() == sort->row(FontSortMode::name); }))
        << nameOf(focus());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), sort->row(FontSortMode::styleCount)) << nameOf(focus());
    press(Qt::Key_Space);
    EXPECT_EQ(model->sortMode(), FontSortMode::styleCount);
    EXPECT_TRUE(v.showSortPopover());
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showSortPopover());
    ASSERT_TRUE(waitUntil([&] { return focus() == v.sortButton(); })) << nameOf(focus());

    // Text samples: back over the preview field to the sample button; the list starts on the
    // first sample, Down moves, Space applies and closes, and the button has the keyboard again.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), v.previewControl()->sampleButton()) << nameOf(focus());
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showTextPicker());
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().first(); })) << nameOf(focus());
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), picker->rows().at(1)) << nameOf(focus());
    // The last sample comes before "+ Add custom".
    for (int i = 2; i < picker->rows().size(); ++i) {
        press(Qt::Key_Tab);
    }
    EXPECT_EQ(focus(), picker->rows().last()) << nameOf(focus());
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), picker->footerAddButton()) << nameOf(focus());
    press(Qt::Key_Up);
    ASSERT_EQ(focus(), picker->rows().last()) << nameOf(focus());
    const QString chosen = picker->rows().last()->text();
    press(Qt::Key_Space);
    EXPECT_EQ(model->previewText(), chosen);
    EXPECT_FALSE(v.showTextPicker());
    ASSERT_TRUE(waitUntil([&] { return focus() == v.previewControl()->sampleButton(); }))
        << nameOf(focus());
    // Open again, it starts on the sample in use.
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showTextPicker());
    picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().last(); })) << nameOf(focus());
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showTextPicker());
}

TEST_F(PopoverKeyboardTest, FocusRingsOfThePopoversScreenshot)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    showFonts(variedFonts());
    // The ring: the accent at its strength over the popover's surface.
    auto ringPixels = [](const QImage& image, const QRect& area, const QWidget* w) {
        const QColor accent = Palette::accent(w);
        const QColor surface = PopoverFrame::surfaceColor(w);
        const double a = 0.55;
        const QColor ring =
            QColor::fromRgbF(float(accent.redF() * a + surface.redF() * (1 - a)),
                             float(accent.greenF() * a + surface.greenF() * (1 - a)),
                             float(accent.blueF() * a + surface.blueF() * (1 - a)));
        return pixelsNear(image, area, ring, 48);
    };
    auto rectInPopover = [](const QWidget* w, const QWidget* popover) {
        const qreal dpr = popover->devicePixelRatioF();
        const QRect r(w->mapTo(popover, QPoint(0, 0)), w->size());
        return QRect(r.topLeft() * dpr, r.size() * dpr);
    };
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        view.reset();
        FontGridView& v = makeView();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));
        const QString suffix = QLatin1Char('-') + QString::fromLatin1(language);

        backtabTo(v, v.filterButton());
        press(Qt::Key_Space);
        ASSERT_TRUE(v.showFilterPopover());
        auto* filters = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
        ASSERT_TRUE(waitUntil([&] { return focus() == filters->chip("language:Latin"); }));
        press(Qt::Key_Tab);
        ASSERT_EQ(focus(), filters->chip("category:sansSerif"));
        QImage shot = v.filterPopover()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("popover-focus-filters") + suffix);
        EXPECT_GT(ringPixels(shot, rectInPopover(focus(), v.filterPopover()), focus()), 40);
        EXPECT_LT(ringPixels(shot,
                             rectInPopover(filters->chip("category:serif"), v.filterPopover()),
                             focus()),
                  4)
            << "no ring where the keyboard is not";
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return focus() == v.filterButton(); }));

        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Space);
        ASSERT_TRUE(v.showSortPopover());
        auto* sort = qobject_cast<SortPopoverContent*>(v.sortPopover()->content());
        ASSERT_TRUE(waitUntil([&] { return focus() == sort->row(model->activeSortMode()); }));
        press(Qt::Key_Down);
        shot = v.sortPopover()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("popover-focus-sort") + suffix);
        EXPECT_GT(ringPixels(shot, rectInPopover(focus(), v.sortPopover()), focus()), 40);
        press(Qt::Key_Escape);

        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(focus(), v.previewControl()->sampleButton());
        press(Qt::Key_Space);
        ASSERT_TRUE(v.showTextPicker());
        auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
        ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().first(); }));
        press(Qt::Key_Down);
        shot = v.textPicker()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("popover-focus-samples") + suffix);
        EXPECT_GT(ringPixels(shot, rectInPopover(focus(), v.textPicker()), focus()), 40);
        press(Qt::Key_Escape);
    }
}

// A screen reader hears the order in use as the checked row of the Sort popover, and the check
// follows the order chosen from the keyboard.
TEST_F(PopoverKeyboardTest, TheSortOrderInUseIsTheCheckedRow)
{
    model->setSortMode(FontSortMode::name);
    model->setSortAscending(true);
    showFonts(variedFonts());
    FontGridView& v = makeView();
    const auto checked = [](QWidget* row) {
        const QAccessible::State state = QAccessible::queryAccessibleInterface(row)->state();
        EXPECT_TRUE(state.checkable) << row->objectName().toStdString();
        return bool(state.checked);
    };
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    clickThroughWindow(v.sortButton());
    ASSERT_TRUE(v.showSortPopover());
    auto* sort = qobject_cast<SortPopoverContent*>(v.sortPopover()->content());
    ASSERT_TRUE(sort);
    ASSERT_TRUE(waitUntil([&] { return focus() == sort->row(FontSortMode::name); }))
        << nameOf(focus());
    EXPECT_TRUE(checked(sort->row(FontSortMode::name)));
    EXPECT_FALSE(checked(sort->row(FontSortMode::dateAdded)));
    EXPECT_FALSE(checked(sort->row(FontSortMode::styleCount)));

    // Space on the order in use turns its direction; it stays the checked one.
    press(Qt::Key_Space);
    ASSERT_FALSE(model->sortAscending());
    EXPECT_TRUE(checked(sort->row(FontSortMode::name)));
    // Another order chosen: the check moves to it.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(focus(), sort->row(FontSortMode::styleCount)) << nameOf(focus());
    press(Qt::Key_Space);
    ASSERT_EQ(model->sortMode(), FontSortMode::styleCount);
    EXPECT_TRUE(checked(sort->row(FontSortMode::styleCount)));
    EXPECT_FALSE(checked(sort->row(FontSortMode::name)));
    // A screen reader's toggle, the action it offers a checkable row, chooses as well.
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(sort->row(FontSortMode::dateAdded))
            ->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(model->sortMode(), FontSortMode::dateAdded);
    EXPECT_TRUE(checked(sort->row(FontSortMode::dateAdded)));
    EXPECT_FALSE(checked(sort->row(FontSortMode::styleCount)));
    press(Qt::Key_Escape);
}

// A sample of one's own is deleted from the keyboard: Shift+F10 or the menu key on its row opens
// its menu, named for screen readers, on "Delete preset". And every stop of the picker that Tab
// reaches is scrolled into view, "+ add" above the list too.
TEST_F(PopoverKeyboardTest, ACustomSampleIsDeletedFromTheKeyboardAndEveryStopShowsWhenReached)
{
    // The program's style, with its rules for where the keyboard shows.
    Theme::apply();
    FocusVisibility::install();
    ASSERT_TRUE(model->addCustomPreset(QStringLiteral("Grumpy wizards"), QStringLiteral("EN")));
    ASSERT_TRUE(model->addCustomPreset(QStringLiteral("Quick zephyrs"), QStringLiteral("EN")));
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    // The last sample in use: the list opens scrolled to its end.
    const auto openPicker = [&] {
        clickThroughWindow(v.previewControl()->sampleButton());
        EXPECT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
        return qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    };
    TextPickerPopover* picker = openPicker();
    ASSERT_TRUE(picker);
    const int samples = int(picker->rows().size());
    model->applyPreset(model->presetGroups().last().presets.constLast());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !v.showTextPicker(); }));
    picker = openPicker();
    ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().last(); })) << nameOf(focus());
    auto* list = picker->findChild<QScrollArea*>(QStringLiteral("textPickerList"));
    ASSERT_TRUE(list);
    const auto shown = [&](const QWidget* w) {
        const QRect r(w->mapTo(list->viewport(), QPoint(0, 0)), w->size());
        return list->viewport()->rect().contains(r);
    };
    ASSERT_TRUE(waitUntil([&] { return shown(picker->rows().last()); }));
    ASSERT_FALSE(shown(picker->addButton())) << "the list is too short to show this";

    // On past "+ Add custom" and round to the top: "+ add" and the first sample come into view.
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), picker->footerAddButton()) << nameOf(focus());
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), picker->addButton()) << nameOf(focus());
    EXPECT_TRUE(shown(picker->addButton()));
    press(Qt::Key_Tab);
    PaintedButton* grumpy = picker->rows().first();
    ASSERT_EQ(focus(), grumpy) << nameOf(focus());
    EXPECT_EQ(grumpy->text(), QStringLiteral("Grumpy wizards"));
    EXPECT_TRUE(shown(grumpy));

    // The menu runs its own loop: it is read and answered from there once it is on screen.
    struct Seen {
        QString name;
        QString active;
    };
    const auto answerMenu = [&](Qt::Key answer, Seen& seen) {
        auto* reader = new QTimer(picker);
        QObject::connect(reader, &QTimer::timeout, reader, [reader, answer, &seen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) {
                return;
            }
            reader->stop();
            seen.name = QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name);
            seen.active = menu->activeAction() ? menu->activeAction()->text() : QString();
            press(answer);
            reader->deleteLater();
        });
        reader->start(10);
    };
    // Shift+F10, then Return: the sample goes, and the picker stays open.
    Seen first;
    answerMenu(Qt::Key_Return, first);
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(first.name, QStringLiteral("Sample actions"));
    EXPECT_EQ(first.active, QStringLiteral("Delete preset"));
    ASSERT_TRUE(waitUntil([&] { return int(model->textPresets().size()) == samples - 1; }));
    ASSERT_TRUE(waitUntil([&] { return int(picker->rows().size()) == samples - 1; }));
    EXPECT_TRUE(v.showTextPicker()) << "the picker stays open";

    // The menu key on the other one, then Escape: nothing goes.
    PaintedButton* quick = picker->rows().first();
    ASSERT_EQ(quick->text(), QStringLiteral("Quick zephyrs"));
    ASSERT_TRUE(tabUntil(
        v.textPicker(), [&] { return focus() == quick; }, samples + 3));
    Seen second;
    answerMenu(Qt::Key_Escape, second);
    press(Qt::Key_Menu);
    EXPECT_EQ(second.name, QStringLiteral("Sample actions"));
    EXPECT_EQ(int(model->textPresets().size()), samples - 1);
    EXPECT_TRUE(v.showTextPicker());
    EXPECT_EQ(focus(), quick) << nameOf(focus());
    press(Qt::Key_Escape);
}
