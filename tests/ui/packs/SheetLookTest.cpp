#include "PacksTestSupport.h"

#include "support/Screenshots.h"
#include "support/SheetPlacement.h"
#include "support/WindowClicks.h"
#include "system/DesktopSettings.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/SheetFrame.h"
#include "ui/kit/Style.h"
#include "ui/packs/ImportFontView.h"
#include "ui/packs/PackSheets.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Chooses a menu bar item with the pointer: its menu's title, then the item.
void chooseFromMenu(MainWindow& window, const char* menuName, const char* actionName)
{
    QMenu* menu = window.menuNamed(QString::fromLatin1(menuName));
    QAction* action = window.namedAction(QString::fromLatin1(actionName));
    ASSERT_TRUE(menu && action);
    QMenuBar* bar = window.menuBar();
    clickThroughWindow(bar, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    clickThroughWindow(menu, menu->actionGeometry(action).center());
}

} // namespace

class SheetLookTest : public PacksTest {
protected:
    void TearDown() override
    {
        PackSheets::setFileChooser({});
        PacksTest::TearDown();
    }

    static void useVariant(bool dark, const char* language)
    {
        useLanguage(language);
        useScheme(dark);
    }

    // The sheet shown over `window` with the look of the popovers: its window dimmed, its
    // shadow beneath it, its corners cut round and a hairline along its edge; all of it gone
    // again once it closes. Keeps the picture under `name`.
    static void expectSheetLook(MainWindow& window, QDialog* sheet, const QImage& before,
                                const QString& name)
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        QCoreApplication::processEvents();
        const QImage shown = window.grab().toImage();
        ASSERT_NE(SheetFrame::dimmedFor(&window), nullptr);

        // Dimmed: places of the window far from the sheet, its menu bar among them, are darker
        // than before.
        const QPoint far(12, window.height() - 12);
        const QPoint menuBar(window.width() - 12, window.menuBar()->height() / 2);
        for (const QPoint& at : {far, menuBar}) {
            EXPECT_LT(shown.pixelColor(at).lightness() + 8, before.pixelColor(at).lightness());
        }
        // The shadow falls below the sheet: darker there than the dimmed window elsewhere.
        const QRect onWindow(window.mapFromGlobal(sheet->mapToGlobal(QPoint(0, 0))), sheet->size());
        const QPoint below(onWindow.center().x(), onWindow.bottom() + 8);
        ASSERT_TRUE(shown.rect().contains(below));
        EXPECT_LT(shown.pixelColor(below).lightness() + 3, shown.pixelColor(far).lightness());

        // Round corners: the very corner is cut away, transparent or outside the mask.
        const QImage own = sheet->grab().toImage();
        if (DesktopSettings::composites()) {
            EXPECT_TRUE(sheet->testAttribute(Qt::WA_TranslucentBackground));
        } else {
            EXPECT_FALSE(sheet->mask().contains(QPoint(0, 0)));
            EXPECT_FALSE(sheet->mask().contains(QPoint(sheet->width() - 1, 0)));
            EXPECT_TRUE(sheet->mask().contains(sheet->rect().center()));
        }
        // The hairline along the top edge stands apart from the surface inside.
        const int x = own.width() / 2;
        EXPECT_GT(std::abs(qGray(own.pixel(x, 0)) - qGray(own.pixel(x, 5))), 4);
        // No title bar of the window manager's above it: the sheet draws its own frame.
        EXPECT_TRUE(sheet->windowFlags() & Qt::FramelessWindowHint);
        // And, having none, it stands in the middle of its window (as far as the screen lets it),
        // not where room for a title bar would put it.
        EXPECT_LE((onWindow.topLeft() - sheetPlaceOn(&window, sheet).topLeft()).manhattanLength(),
                  2)
            << "the sheet stands at " << onWindow.x() << ", " << onWindow.y();

        saveScreenshot(withWindowOver(window, sheet), name);
    }

    // Whether the sheet's rounded shape (its own mask, or its content's where the windows are
    // composited) reaches down to its bottom edge: it follows a change of size a moment later.
    static bool shapeCoversBottom(QWidget* sheet)
    {
        const QPoint bottom(sheet->width() / 2, sheet->height() - 2);
        if (!sheet->mask().isEmpty()) {
            return sheet->mask().contains(bottom);
        }
        for (QWidget* child :
             sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && !child->mask().isEmpty() &&
                child->geometry().contains(bottom) &&
                !child->mask().contains(bottom - child->pos())) {
                return false;
            }
        }
        return true;
    }

    // A main window on screen with the keyboard, as the sheets open over it.
    static std::unique_ptr<MainWindow> showWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->resize(1100, 760);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(activateWindow(window->windowHandle()));
        return window;
    }

    static void expectUndimmed(MainWindow& window, const QImage& before)
    {
        ASSERT_TRUE(waitUntil([&] { return SheetFrame::dimmedFor(&window) == nullptr; }));
        QCoreApplication::processEvents();
        const QPoint far(12, window.height() - 12);
        EXPECT_EQ(window.grab().toImage().pixelColor(far), before.pixelColor(far));
    }
};

// The import, pack and duplicates sheets, each opened from its menu command.
TEST_F(SheetLookTest, SheetsHaveTheFrameAndShadowOfThePopoversOverADimmedWindow)
{
    const QString font = env().path(QStringLiteral("Downloads/DejaVuSerif-Bold.ttf"));
    QDir().mkpath(QFileInfo(font).absolutePath());
    ASSERT_TRUE(QFile::copy(dejaVuPath("DejaVuSerif-Bold.ttf"), font));
    const QUrl pack = writePack(ZipWriter().manifest(
        packManifest(QStringLiteral("Grotesk"), std::nullopt, {{"a", "A", {}, false}})));
    QList<QUrl> chosen;
    PackSheets::setFileChooser(
        [&](QWidget*, const QString&, const QString&, bool) { return chosen; });
    struct Case {
        const char* name;
        const char* menu;
        const char* action;
        QList<QUrl> files;
    };
    const Case cases[] = {
        {"import", "fileMenu", "importFontsAction", {FileURL::fromPath(font)}},
        {"pack", "fileMenu", "openPackAction", {pack}},
        {"duplicates", "fontMenu", "findDuplicatesAction", {}},
    };
    for (const bool dark : {false, true}) {
        for (const char* language : {"en", "ru"}) {
            useVariant(dark, language);
            const std::unique_ptr<MainWindow> shown = showWindow();
            MainWindow& window = *shown;
            ContentView* content = window.content();
            for (const Case& c : cases) {
                const QString name =
                    QStringLiteral("sheet-%1-%2-%3")
                        .arg(QLatin1String(c.name),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             QLatin1String(language));
                const QImage before = window.grab().toImage();
                chosen = c.files;
                chooseFromMenu(window, c.menu, c.action);
                ASSERT_TRUE(waitUntil([&] {
                    return content->currentSheet() && content->currentSheet()->isVisible();
                })) << c.name;
                QPointer<QDialog> sheet = content->currentSheet();
                if (auto* packSheet = qobject_cast<PackImportView*>(sheet.data())) {
                    ASSERT_TRUE(waitUntil(
                        [&] { return packSheet->state() == PackImportView::State::plan; }));
                }
                // The import sheet reads its face in the background and then grows to show its
                // facts: the picture is of the sheet as it ends up, its shape fitted to its size.
                if (auto* single = sheet->findChild<SingleImportView*>()) {
                    ASSERT_TRUE(waitUntil([&] { return single->parsedFont().has_value(); }));
                    ASSERT_TRUE(waitUntil([&] { return shapeCoversBottom(sheet); }));
                }
                expectSheetLook(window, sheet, before, name);
                QTest::keyClick(sheet, Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return !content->currentSheet(); })) << c.name;
                expectUndimmed(window, before);
            }
        }
    }
}

// "Create" in the New tag and New text preset sheets shows that it is disabled until there is
// something to create, and those sheets have the look of the others.
TEST_F(SheetLookTest, CreateShowsItIsDisabledUntilThereIsSomethingToCreate)
{
    addSource(
        fontFolder(env().path(QStringLiteral("Type")),
                   {{"DejaVuSans.ttf", "DejaVuSans.ttf"}, {"DejaVuSerif.ttf", "DejaVuSerif.ttf"}}));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useVariant(dark, "en");
        const std::unique_ptr<MainWindow> shown = showWindow();
        MainWindow& window = *shown;
        FontLibraryViewModel& m = window.content()->viewModel();
        ASSERT_TRUE(waitUntil([&] {
            return !m.allFontsCache().isEmpty() && !m.isScanningLibrary() && m.isFilteringIdle();
        }));
        auto* grid = window.findChild<FontGridView*>();
        ASSERT_NE(grid, nullptr);

        // The look of Create: disabled while the field is blank, enabled once a name is typed.
        auto expectDisabledThenEnabled = [&](StyledButton* create, QWidget* field,
                                             const QString& name) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_FALSE(create->isEnabled());
            QCoreApplication::processEvents();
            const QImage disabled = create->grab().toImage();
            QTest::keyClicks(field, QStringLiteral("Display"));
            ASSERT_TRUE(create->isEnabled());
            QCoreApplication::processEvents();
            const QImage enabled = create->grab().toImage();
            // Beside the title, inside the button: the accent when enabled, paler when not.
            const QPoint fill(6, create->height() / 2);
            const QColor accent = Palette::accent(create);
            EXPECT_EQ(enabled.pixelColor(fill).rgb(), accent.rgb());
            const QColor pale = disabled.pixelColor(fill);
            EXPECT_NE(pale.rgb(), accent.rgb());
            // Half way to the sheet's surface, which it stands out from less.
            const QColor surface = create->window()->palette().color(QPalette::Window);
            auto apart = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue());
            };
            EXPECT_LT(apart(pale, surface), apart(accent, surface) * 3 / 4);
            saveScreenshot(disabled, name + QStringLiteral("-create-disabled"));
        };

        // The New tag sheet, from the selection bar's tag menu.
        // Two cards chosen with the pointer (the second with Ctrl) bring the selection bar.
        QList<NativeCardItem*> cards;
        ASSERT_TRUE(waitUntil([&] {
            cards.clear();
            for (NativeCardItem* item : grid->findChildren<NativeCardItem*>()) {
                if (item->isVisible()) {
                    cards << item;
                }
            }
            return cards.size() >= 2;
        }));
        // Each click is seen through before the next, so a failure tells which one was lost.
        clickThroughWindow(cards.at(0), QPoint(cards.at(0)->width() / 2, 12));
        ASSERT_TRUE(waitUntil([&] { return m.selectedFonts().size() == 1; }))
            << m.selectedFonts().size() << " selected after the first click";
        clickThroughWindow(cards.at(1), QPoint(cards.at(1)->width() / 2, 12), Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return m.selectedFonts().size() == 2; }))
            << m.selectedFonts().size() << " selected after the Ctrl click";
        SelectionActionBar* bar = grid->selectionBar();
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        const QImage before = window.grab().toImage();
        clickThroughWindow(bar->findChild<PaintedButton*>(QStringLiteral("selectionTag")));
        ASSERT_TRUE(waitUntil([&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
        clickThroughWindow(bar->tagPopover()->findChild<PaintedButton*>("createTagMenuItem"));
        ASSERT_TRUE(
            waitUntil([&] { return bar->newTagSheet() && bar->newTagSheet()->isVisible(); }));
        auto* tagSheet = qobject_cast<NewTagSheet*>(bar->newTagSheet());
        ASSERT_NE(tagSheet, nullptr);
        const QString tagName = QStringLiteral("new-tag-%1")
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        expectSheetLook(window, tagSheet, before, tagName);
        expectDisabledThenEnabled(tagSheet->createButton(), tagSheet->nameField(), tagName);
        QTest::keyClick(tagSheet, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !bar->newTagSheet(); }));
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return m.selectedFonts().isEmpty(); }));

        // The New text preset sheet, from the text sample picker.
        clickThroughWindow(grid->previewControl()->sampleButton());
        ASSERT_TRUE(
            waitUntil([&] { return grid->textPicker() && grid->textPicker()->isVisible(); }));
        auto* picker = qobject_cast<TextPickerPopover*>(grid->textPicker()->content());
        ASSERT_NE(picker, nullptr);
        const QImage underPicker = window.grab().toImage();
        clickThroughWindow(picker->footerAddButton());
        AddCustomPresetSheet* presetSheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            presetSheet = window.findChild<AddCustomPresetSheet*>();
            return presetSheet && presetSheet->isVisible();
        }));
        const QString presetName =
            QStringLiteral("new-preset-%1")
                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        expectSheetLook(window, presetSheet, underPicker, presetName);
        QTest::keyClick(presetSheet->textField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(presetSheet->textField(), Qt::Key_Delete);
        expectDisabledThenEnabled(presetSheet->createButton(), presetSheet->textField(),
                                  presetName);
        QTest::keyClick(presetSheet->textField(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !window.findChild<AddCustomPresetSheet*>(); }));
    }
}

// The prominent buttons of the sheets, "Import" and the pack's confirmation, show where the
// keyboard is in the dark scheme as in the light one.
TEST_F(SheetLookTest, TheProminentButtonsShowTheKeyboardsFocus)
{
    const QString font = env().path(QStringLiteral("Downloads/DejaVuSans.ttf"));
    QDir().mkpath(QFileInfo(font).absolutePath());
    ASSERT_TRUE(QFile::copy(dejaVuPath("DejaVuSans.ttf"), font));
    const QUrl pack =
        writePack(ZipWriter()
                      .manifest(packManifest(QStringLiteral("Grotesk"), std::nullopt,
                                             {{"sans", "Sans", {}, false}}))
                      .copy("fonts/sans/DejaVuSans.ttf", dejaVuPath("DejaVuSans.ttf")));
    QList<QUrl> chosen;
    PackSheets::setFileChooser(
        [&](QWidget*, const QString&, const QString&, bool) { return chosen; });
    for (const bool dark : {false, true}) {
        useVariant(dark, "en");
        const std::unique_ptr<MainWindow> shown = showWindow();
        MainWindow& window = *shown;
        ContentView* content = window.content();
        const struct {
            const char* action;
            QList<QUrl> files;
            const char* button;
        } cases[] = {{"importFontsAction", {FileURL::fromPath(font)}, "importButton"},
                     {"openPackAction", {pack}, "packConfirm"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.button) + (dark ? " dark" : " light"));
            chosen = c.files;
            chooseFromMenu(window, "fileMenu", c.action);
            ASSERT_TRUE(waitUntil(
                [&] { return content->currentSheet() && content->currentSheet()->isVisible(); }));
            QDialog* sheet = content->currentSheet();
            StyledButton* button = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                button = sheet->findChild<StyledButton*>(QLatin1String(c.button));
                return button && button->isVisible() && button->isEnabled();
            }));
            ASSERT_TRUE(activateWindow(sheet->windowHandle()));
            // The pack's plan opens with the keyboard on its confirmation: it rests once Tab
            // has taken the keyboard on.
            ASSERT_TRUE(tabUntil(
                sheet, [&] { return !button->hasFocus(); }, 2));
            QCoreApplication::processEvents();
            const QImage resting = button->grab().toImage();
            ASSERT_TRUE(tabUntil(
                sheet, [&] { return button->hasFocus(); }, 20));
            QCoreApplication::processEvents();
            const QImage ringed = button->grab().toImage();
            const int changed = changedPixels(ringed, resting, 40);
            EXPECT_GE(changed, ringed.width() + ringed.height()) << "no ring to be seen";
            QTest::keyClick(sheet, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !content->currentSheet(); }));
        }
    }
}
