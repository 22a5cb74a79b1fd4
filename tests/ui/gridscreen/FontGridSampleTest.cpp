#include "FontGridViewTestSupport.h"

#include "support/HeardEvents.h"
#include "support/Screenshots.h"
#include "support/SheetPlacement.h"
#include "support/WindowClicks.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/SheetFrame.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The sample picker, opened with a click on its button in a window that has the keyboard.
void openPicker(FontGridView& v, QPointer<Popover>& popover, TextPickerPopover*& picker)
{
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    clickThroughWindow(v.previewControl()->sampleButton());
    ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
    popover = v.textPicker();
    picker = qobject_cast<TextPickerPopover*>(popover->content());
    ASSERT_TRUE(picker);
}

} // namespace

// The sample picker and the custom sample sheet.

TEST_F(FontGridViewTest, PresetsApplyAndACustomPresetSurvivesARestart)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_EQ(model->textPresets().size(), 15);
    click(v.previewControl()->sampleButton());
    ASSERT_TRUE(v.showTextPicker());
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->rows().size(), 15);
    EXPECT_EQ(picker->countText(), QStringLiteral("15 samples"));
    EXPECT_FALSE(picker->addButton()) << "no custom group, so no \"+ add\"";

    PaintedButton* pangram = picker->rows().first();
    const QString text = pangram->text();
    click(pangram);
    EXPECT_EQ(model->previewText(), text);
    ASSERT_TRUE(model->activePresetID().has_value());
    EXPECT_FALSE(v.showTextPicker()) << "choosing a sample closes the picker";
    v.refresh();
    EXPECT_EQ(v.previewControl()->field()->text(), text);

    // Typing forgets the applied sample.
    QTest::keyClicks(v.previewControl()->field(), QStringLiteral("!"));
    EXPECT_EQ(model->previewText(), text + QStringLiteral("!"));
    EXPECT_FALSE(model->activePresetID().has_value());

    // A custom sample: Create needs more than blanks; it is added, applied and kept. The picker
    // stays open under the sheet, and shows the new sample as the applied one.
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    clickThroughWindow(v.previewControl()->sampleButton());
    ASSERT_TRUE(v.showTextPicker());
    QPointer<Popover> popover = v.textPicker();
    picker = qobject_cast<TextPickerPopover*>(popover->content());
    auto openSheet = [&](PaintedButton* button) {
        clickThroughWindow(button);
        AddCustomPresetSheet* opened = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            opened = v.window()->findChild<AddCustomPresetSheet*>();
            return opened && opened->isVisible();
        }));
        return opened;
    };
    QPointer<AddCustomPresetSheet> sheet = openSheet(picker->footerAddButton());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(popover && popover->isVisible()) << "the sheet leaves the picker open";
    EXPECT_EQ(sheet->languageMenu()->currentText(), QStringLiteral("EN"));
    EXPECT_EQ(sheet->languageMenu()->count(), 11);
    sheet->textField()->setPlainText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    sheet->textField()->setPlainText(QStringLiteral("\n"));
    EXPECT_TRUE(sheet->createButton()->isEnabled()) << "line breaks are not blanks here";
    sheet->textField()->setPlainText(QStringLiteral("  Hamburgefonstiv  "));
    sheet->languageMenu()->setCurrentText(QStringLiteral("OTHER"));
    clickThroughWindow(sheet->createButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_EQ(model->previewText(), QStringLiteral("Hamburgefonstiv"));
    ASSERT_EQ(model->textPresets().size(), 16);
    const TextPreset added = model->textPresets().last();
    EXPECT_EQ(added.languageCode, QStringLiteral("OTHER"));
    EXPECT_TRUE(added.isCustom);
    EXPECT_EQ(model->activePresetID(), added.id);
    // The same picker, still open, lists it first, checked.
    ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
    EXPECT_EQ(v.textPicker(), popover.data());
    ASSERT_TRUE(waitUntil([&] { return picker->rows().size() == 16; }));
    ASSERT_TRUE(picker->addButton());
    EXPECT_EQ(picker->rows().first()->text(), QStringLiteral("Hamburgefonstiv"));
    EXPECT_TRUE(picker->rows().first()->isChecked());
    const QList<PaintedButton*> rows = picker->rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const PaintedButton* row) { return row->isChecked(); }),
              1);

    // "+ add" opens the sheet too; Cancel leaves the picker open and changes nothing.
    sheet = openSheet(picker->addButton());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(popover && popover->isVisible());
    clickThroughWindow(sheet->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
    EXPECT_EQ(model->textPresets().size(), 16);
    // Back as a pop-up: a click outside it closes it.
    clickThroughWindow(v.grid(), QPoint(10, 10));
    EXPECT_TRUE(waitUntil([&] { return !popover || !popover->isVisible(); }));
    v.toggleTextPicker();
    picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());

    // A duplicate adds nothing; Cancel reports nothing.
    sheet = qobject_cast<AddCustomPresetSheet*>(picker->openAddPresetSheet());
    sheet->textField()->setPlainText(QStringLiteral("Hamburgefonstiv\n"));
    sheet->create();
    EXPECT_EQ(model->textPresets().size(), 16);

    // A new window's model reads the sample back.
    model->flushPendingSaves();
    FontLibraryViewModel restarted(environment());
    ASSERT_EQ(restarted.textPresets().size(), 16);
    EXPECT_EQ(restarted.textPresets().last().text, QStringLiteral("Hamburgefonstiv"));
    EXPECT_EQ(restarted.previewText(), QStringLiteral("Hamburgefonstiv"));
}

// A right click on a custom sample offers "Delete preset" alone, drawn as the destructive item
// (its title and symbol in the program's red, white under the keyboard or the pointer like any
// item); a built-in sample offers nothing. Chosen with the keys, it deletes the applied sample,
// which empties the preview text, and the picker stays open.
TEST_F(FontGridViewTest, CustomSamplesCanBeDeletedButBuiltInOnesCannot)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    const std::optional<TextPreset> mine =
        model->addCustomPreset(QStringLiteral("Grumpy wizards"), QStringLiteral("EN"));
    ASSERT_TRUE(mine);
    model->applyPreset(*mine);
    QPointer<Popover> popover;
    TextPickerPopover* picker = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPicker(v, popover, picker));
    PaintedButton* custom = picker->rows().first();
    EXPECT_EQ(custom->text(), QStringLiteral("Grumpy wizards"));

    // A built-in sample (the first pangram, under it): no menu, and the picker stays open.
    PaintedButton* builtIn = picker->rows().at(1);
    ASSERT_FALSE(builtIn->property("presetID").toUuid() == mine->id);
    clickThroughWindow(builtIn, QPoint(40, builtIn->height() / 2), {}, Qt::RightButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(popover);
    EXPECT_EQ(QApplication::activePopupWidget(), popover.data()) << "no menu over it";

    // The menu runs its own loop: it is read and answered from there once it is on screen.
    auto redPixels = [](const QImage& image) {
        return pixelsNear(image, image.rect(), Palette::destructiveRed(), 90);
    };
    QStringList offered;
    int redIdle = -1;
    int redChosen = -1;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return;
        }
        reader.stop();
        for (const QAction* action : menu->actions()) {
            offered << action->text();
        }
        QAction* remove = menuItem(menu, QStringLiteral("Delete preset"));
        if (!remove || menu->activeAction()) {
            closeMenus();
            return;
        }
        const QRect item = menu->actionGeometry(remove);
        redIdle = redPixels(menu->grab(item).toImage());
        press(Qt::Key_Down);
        if (menu->activeAction() == remove) {
            redChosen = redPixels(menu->grab(item).toImage());
        }
        press(Qt::Key_Return);
    });
    reader.start(10);
    clickThroughWindow(custom, QPoint(40, custom->height() / 2), {}, Qt::RightButton);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Delete preset")});
    EXPECT_GT(redIdle, 40) << "the title and the symbol in red";
    EXPECT_GE(redChosen, 0);
    EXPECT_LT(redChosen, 5) << "white on the accent while chosen";

    ASSERT_TRUE(waitUntil([&] { return model->textPresets().size() == 15; }));
    EXPECT_EQ(model->previewText(), QString());
    EXPECT_FALSE(model->activePresetID().has_value());
    ASSERT_TRUE(waitUntil([&] { return picker->rows().size() == 15; }));
    EXPECT_EQ(picker->countText(), QStringLiteral("15 samples"));
    EXPECT_TRUE(popover && popover->isVisible()) << "the picker stays open";
}

// The custom sample sheet opens over the middle of the window, which is dimmed under it, and the
// sample picker, which stays open under the sheet, is dimmed with the rest of the window. Once
// the sheet has closed both are bright again and the picker is in reach.
TEST_F(FontGridViewTest, TheCustomSampleSheetOpensCentredOverTheDimmedWindowAndPicker)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    QWidget* window = v.window();
    clickThroughWindow(v.previewControl()->sampleButton());
    ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
    QPointer<Popover> popover = v.textPicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* picker = qobject_cast<TextPickerPopover*>(popover->content());
    ASSERT_TRUE(picker);
    flushBeforeGrab();
    const QImage pickerBefore = popover->grab().toImage();
    const QImage windowBefore = window->grab().toImage();
    // Places of the picker's surface: its header, the middle of its list, its footer.
    const QRect surface = popover->surfaceRect();
    const QList<QPoint> onPicker = {surface.topLeft() + QPoint(surface.width() / 2, 6),
                                    surface.center(),
                                    surface.bottomLeft() + QPoint(surface.width() / 2, -6)};
    const QPoint farOnWindow(12, window->height() - 12);

    clickThroughWindow(picker->footerAddButton());
    QPointer<AddCustomPresetSheet> sheet;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->findChild<AddCustomPresetSheet*>();
        return sheet && sheet->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(popover && popover->isVisible()) << "the picker stays open under the sheet";

    // In the middle of the window, as far as the screen lets it.
    const QPoint sheetAt = window->mapFromGlobal(sheet->mapToGlobal(QPoint(0, 0)));
    const QPoint expected = sheetPlaceOn(window, sheet).topLeft();
    EXPECT_LE((sheetAt - expected).manhattanLength(), 2)
        << "the sheet stands at " << sheetAt.x() << "," << sheetAt.y() << ", not " << expected.x()
        << "," << expected.y();
    ASSERT_TRUE(SheetFrame::dimmedFor(window));

    flushBeforeGrab();
    const QImage pickerUnder = popover->grab().toImage();
    const QImage windowUnder = window->grab().toImage();
    EXPECT_LT(windowUnder.pixelColor(farOnWindow).lightness() + 8,
              windowBefore.pixelColor(farOnWindow).lightness());
    for (const QPoint& at : onPicker) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        EXPECT_LT(pickerUnder.pixelColor(at).lightness() + 8,
                  pickerBefore.pixelColor(at).lightness())
            << "the picker dimmed with the window";
    }

    clickThroughWindow(sheet->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
    ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !SheetFrame::dimmedFor(window); }));
    flushBeforeGrab();
    const QImage pickerAfter = popover->grab().toImage();
    for (const QPoint& at : onPicker) {
        EXPECT_EQ(pickerAfter.pixelColor(at), pickerBefore.pixelColor(at)) << "bright again";
    }
    EXPECT_EQ(QApplication::activePopupWidget(), popover.data()) << "in reach again";
}

// A screen reader that reaches the custom sample sheet's text box, as the focus or under the
// pointer, hears "Sample text", an editable text, and reads what was typed; in Russian it
// hears the Russian label.
TEST_F(FontGridViewTest, TheCustomSampleSheetsTextBoxIsNamedForScreenReadersInBothLanguages)
{
    const struct {
        const char* language;
        QString name;
    } languages[] = {{"en", QStringLiteral("Sample text")},
                     {"ru", QStringLiteral("Образец текста")}};
    showFonts(variedFonts());
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        useLanguage(language.language);
        FontGridView& v = makeView();
        ASSERT_TRUE(activateWindow(v.windowHandle()));
        clickThroughWindow(v.previewControl()->sampleButton());
        ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
        auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
        ASSERT_TRUE(picker);
        clickThroughWindow(picker->footerAddButton());
        QPointer<AddCustomPresetSheet> sheet;
        ASSERT_TRUE(waitUntil([&] {
            sheet = v.window()->findChild<AddCustomPresetSheet*>();
            return sheet && sheet->isVisible();
        }));
        QPlainTextEdit* field = sheet->textField();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
        QTest::keyClicks(field, QStringLiteral("Hamburgefonstiv"));

        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(field);
        ASSERT_TRUE(box);
        // What a screen reader asks for at the middle of the box, and the box's part that the
        // focus state is on: both are the box.
        const QPoint middle = field->mapToGlobal(field->rect().center());
        QAccessibleInterface* atPointer = box->childAt(middle.x(), middle.y());
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(field->viewport());
        for (QAccessibleInterface* heard : {box, atPointer, shown}) {
            ASSERT_TRUE(heard);
            EXPECT_EQ(heard->role(), QAccessible::EditableText);
            EXPECT_EQ(heard->text(QAccessible::Name), language.name);
            EXPECT_TRUE(heard->state().editable);
            EXPECT_TRUE(heard->state().multiLine);
            EXPECT_TRUE(heard->state().focused);
            ASSERT_TRUE(heard->textInterface());
            EXPECT_EQ(heard->textInterface()->text(0, heard->textInterface()->characterCount()),
                      QStringLiteral("Hamburgefonstiv"));
        }
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !sheet; }));
        view.reset();
    }
}

// A sample may hold line breaks: its row in the picker shows one line, its first, cut with an
// ellipsis where the text goes on; a first line too long for the row is cut at the row's end.
TEST_F(FontGridViewTest, ASampleOfSeveralLinesShowsItsFirstLineCutInThePicker)
{
    const QString longLine = QStringLiteral("Sphinx of black quartz, judge my vow; the five "
                                            "boxing wizards jump quickly over the lazy dog");
    struct Case {
        QString text;
        QString drawnAs;
    };
    const Case cases[] = {
        {QStringLiteral("Grumpy wizards\nmake toxic brew"), QStringLiteral("Grumpy wizards…")},
        {QStringLiteral("Quick zephyrs\r\nblow, vexing daft Jim"),
         QStringLiteral("Quick zephyrs…")},
        {longLine + QStringLiteral("\nand more"), longLine},
    };
    showFonts(variedFonts());
    FontGridView& v = makeView();
    // The keyboard starts on the first row; the rows compared come after it.
    ASSERT_TRUE(model->addCustomPreset(QStringLiteral("First"), QStringLiteral("EN")));
    for (const Case& c : cases) {
        ASSERT_TRUE(model->addCustomPreset(c.text, QStringLiteral("EN")));
        ASSERT_TRUE(model->addCustomPreset(c.drawnAs, QStringLiteral("EN")));
    }
    // The pointer far from the picker: no row is hovered.
    QCursor::setPos(v.mapToGlobal(QPoint(5, v.height() - 5)));
    v.toggleTextPicker();
    ASSERT_TRUE(v.showTextPicker());
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.textPicker()));
    settle();
    const QList<PaintedButton*> rows = picker->rows();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text.toStdString());
        PaintedButton* row = rows.at(1 + 2 * i);
        PaintedButton* reference = rows.at(2 + 2 * i);
        ASSERT_EQ(row->text(), cases[i].text);
        ASSERT_EQ(reference->text(), cases[i].drawnAs);
        ASSERT_EQ(row->size(), reference->size());
        ASSERT_FALSE(row->isHovered() || reference->isHovered());
        EXPECT_EQ(row->grab().toImage(), reference->grab().toImage());
    }
}

// The picker stays a child of its button for screen readers while the custom sample sheet is
// over it and after the sheet closes, as long as it is on screen.
TEST_F(FontGridViewTest, ThePickerStaysReachableForScreenReadersUnderItsSheetAndAfter)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    QWidget* button = v.previewControl()->sampleButton();
    QAccessibleInterface* anchor = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(anchor);
    const int ownChildren = anchor->childCount();
    auto lastChild = [&]() -> QObject* {
        if (anchor->childCount() != ownChildren + 1) {
            return nullptr;
        }
        QAccessibleInterface* child = anchor->child(ownChildren);
        return child ? child->object() : nullptr;
    };
    auto parentOfPicker = [&]() -> QObject* {
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(v.textPicker());
        return picker && picker->parent() ? picker->parent()->object() : nullptr;
    };
    clickThroughWindow(button);
    ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
    QPointer<Popover> popover = v.textPicker();
    EXPECT_EQ(lastChild(), popover.data());
    EXPECT_EQ(parentOfPicker(), button);
    EXPECT_TRUE(anchor->state().expanded);
    auto* picker = qobject_cast<TextPickerPopover*>(popover->content());
    ASSERT_TRUE(picker);

    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "created" : "cancelled");
        clickThroughWindow(picker->footerAddButton());
        QPointer<AddCustomPresetSheet> sheet;
        ASSERT_TRUE(waitUntil([&] {
            sheet = v.window()->findChild<AddCustomPresetSheet*>();
            return sheet && sheet->isVisible();
        }));
        ASSERT_TRUE(popover && popover->isVisible());
        EXPECT_EQ(lastChild(), popover.data()) << "under the sheet";
        if (create) {
            sheet->textField()->setPlainText(QStringLiteral("Hamburgefonstiv"));
            clickThroughWindow(sheet->createButton());
        } else {
            clickThroughWindow(sheet->cancelButton());
        }
        ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
        EXPECT_EQ(lastChild(), popover.data()) << "after the sheet";
        EXPECT_EQ(parentOfPicker(), button);
        EXPECT_TRUE(anchor->state().expanded);
    }

    // Closed, it is gone from under its button.
    QTest::keyClick(popover->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !popover || !popover->isVisible(); }));
    EXPECT_EQ(anchor->childCount(), ownChildren);
    EXPECT_FALSE(anchor->state().expanded);
}

// Shift+F10 on a custom sample opens its menu; Escape closes it with the keyboard back on the
// sample's row, which a screen reader that listens hears again: the menu's item was the last
// place it was told of.
TEST_F(FontGridViewTest, EscapeOnASamplesMenuIsHeardBackOnItsRow)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(model->addCustomPreset(QStringLiteral("Grumpy wizards"), QStringLiteral("EN")));
    QPointer<Popover> popover;
    TextPickerPopover* picker = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPicker(v, popover, picker));
    PaintedButton* custom = picker->rows().first();
    ASSERT_EQ(custom->text(), QStringLiteral("Grumpy wizards"));
    for (int i = 0; i < 40 && QApplication::focusWidget() != custom; ++i) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), custom);
    HeardEvents heard;
    bool menuShown = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->isVisible()) {
            answer.stop();
            menuShown = true;
            press(Qt::Key_Escape);
        }
    });
    answer.start(10);
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil(
        [&] { return menuShown && !qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    EXPECT_EQ(QApplication::focusWidget(), custom);
    ASSERT_TRUE(popover && popover->isVisible());
    ASSERT_TRUE(heard.lastFocus()) << qPrintable(heard.describe());
    EXPECT_EQ(heard.lastFocus()->object, custom) << qPrintable(heard.describe());
    EXPECT_EQ(model->textPresets().size(), 16) << "nothing deleted";
}
