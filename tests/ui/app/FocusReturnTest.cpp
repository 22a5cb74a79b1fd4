// What a sheet, an alert or a window opened over the main window does with the keyboard when it
// closes: it goes back to the control that had it when the layer opened (the selected card's
// grid, the sidebar's list, the text picker), in the window that is active again, instead of
// nowhere at all (no window active once the layer went) or to the next stop of the window's
// chain. Every layer opens and closes as the user opens and closes it: clicks, menus and keys
// at the window, or the request that a file manager or a failed operation makes.
#include "LayerOpening.h"
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "library/AppState.h"
#include "support/PackArchives.h"
#include "support/WindowClicks.h"
#include "ui/app/AboutWindow.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/WindowChrome.h"
#include "ui/settings/SettingsView.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/TagRowView.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

std::string nameOf(const QWidget* w)
{
    return w ? w->metaObject()->className() + std::string(" ") + w->objectName().toStdString()
             : std::string("(none)");
}

// The open layer that is a window of its own: the active one, unless it is the main window.
QWidget* activeLayer(const QWidget* main)
{
    QWidget* active = QApplication::activeWindow();
    return active && active != main ? active : nullptr;
}

class FocusReturnTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const QString root = testFacesFolder();
        window = std::make_unique<MainWindow>();
        window->setSettingsOpener([] { SettingsView::open(); });
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        model().addFolder(FileURL::fromFolderPath(root));
        view = window->findChild<FontGridView*>();
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil(
            [&] {
                return view->grid()->families().size() == 3 && view->grid()->cardAt(1) &&
                       view->grid()->cardAt(1)->isVisible() && model().isFilteringIdle();
            },
            60000));
        // The second card chosen with a click: the grid has the keyboard, on that card.
        clickThroughWindow(view->grid()->cardAt(1), QPoint(10, 5));
        ASSERT_TRUE(waitUntil([&] { return model().selectedFonts().size() == 1; }));
        ASSERT_EQ(QApplication::focusWidget(), view->grid());
    }

    void TearDown() override
    {
        closeMenus();
        delete SettingsView::existing();
        delete AuxWindows::existing("about");
        window.reset();
        ShellTest::TearDown();
    }

    FontLibraryViewModel& model() const { return window->content()->viewModel(); }

    QString fontFile()
    {
        const QString font = env().path(QStringLiteral("Downloads/DejaVuSans.ttf"));
        QDir().mkpath(QFileInfo(font).absolutePath());
        QFile::copy(dejaVuPath(QStringLiteral("DejaVuSans.ttf")), font);
        return font;
    }

    QString packFile()
    {
        const QString path = env().path(QStringLiteral("Downloads/Grotesk.vantyr"));
        EXPECT_TRUE(writeOneFamilyPack(path));
        return path;
    }

    // Opens and closes every layer in turn, from the keyboard's place before it.
    void expectEveryLayerGivesTheKeyboardBack()
    {
        SidebarView* sidebar = window->content()->sidebarPane()->findChild<SidebarView*>();
        ASSERT_TRUE(sidebar);
        struct Layer {
            const char* name;
            // Puts the keyboard where the layer opens from; the grid on the chosen card otherwise.
            std::function<void()> prepare;
            std::function<void()> open;
            // Where the keyboard must be once the layer has closed, when not where it was before
            // `open`.
            std::function<bool(QWidget*)> returned;
        };
        const Layer layers[] = {
            {"the error alert",
             {},
             [&] { model().setErrorMessage(QStringLiteral("It went wrong.")); },
             {}},
            {"the import sheet, for files a file manager opened with the program",
             {},
             [&] {
                 AppState::shared().setImportFontURLs({FileURL::fromPath(fontFile())});
                 AppState::shared().setShowImportSheet(true);
             },
             {}},
            {"the pack sheet, for a pack a file manager opened with the program",
             {},
             [&] {
                 AppState::shared().setPackURL(FileURL::fromPath(packFile()));
                 AppState::shared().setShowPackSheet(true);
             },
             {}},
            {"the duplicates sheet, from the Font menu",
             {},
             [&] { chooseFromMenuBar(*window, "fontMenu", "findDuplicatesAction"); },
             {}},
            {"the card's \"Create new tag…\" alert, from its menu",
             {},
             [&] {
                 press(Qt::Key_Menu);
                 chooseFromOpenMenu({QStringLiteral("Tags"), QStringLiteral("Create new tag…")});
             },
             {}},
            {"the selection's new tag sheet, from its bar",
             [&] {
                 clickThroughWindow(view->grid()->cardAt(2), QPoint(10, 5), Qt::ControlModifier);
                 ASSERT_TRUE(waitUntil([&] { return model().selectedFonts().size() == 2; }));
             },
             [&] {
                 SelectionActionBar* bar = view->selectionBar();
                 ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
                 clickThroughWindow(bar->findChild<QWidget*>(QStringLiteral("selectionTag")));
                 ASSERT_TRUE(waitUntil(
                     [&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
                 clickThroughWindow(
                     bar->tagPopover()->findChild<QWidget*>(QStringLiteral("createTagMenuItem")));
             },
             [&](QWidget* focus) { return focus == view->grid(); }},
            {"the custom sample sheet, from the text picker",
             [&] {
                 clickThroughWindow(view->previewControl()->sampleButton());
                 ASSERT_TRUE(waitUntil([&] {
                     return view->showTextPicker() &&
                            view->textPicker()->isAncestorOf(QApplication::focusWidget());
                 }));
             },
             [&] {
                 auto* picker = qobject_cast<TextPickerPopover*>(view->textPicker()->content());
                 ASSERT_TRUE(picker);
                 clickThroughWindow(picker->footerAddButton());
             },
             // The picker stays open under the sheet and has the keyboard again.
             [&](QWidget* focus) {
                 return view->textPicker() && view->textPicker()->isVisible() &&
                        view->textPicker()->isAncestorOf(focus);
             }},
            {"the settings window, by Ctrl+,",
             {},
             [] { press(Qt::Key_Comma, Qt::ControlModifier); },
             {}},
            {"the About window, from the Help menu",
             {},
             [&] { chooseFromMenuBar(*window, "helpMenu", "aboutAction"); },
             {}},
            // Last: the tag it selects leaves the grid without cards.
            {"the sidebar's \"Delete tag?\" alert, from a tag's menu",
             [&] {
                 const std::optional<Tag> tag = model().createTag(QStringLiteral("display"));
                 ASSERT_TRUE(tag);
                 QWidget* row = nullptr;
                 ASSERT_TRUE(waitUntil([&] {
                     row = sidebar->tagRow(tag->id);
                     return row && row->isVisible();
                 }));
                 clickThroughWindow(row);
                 ASSERT_TRUE(waitUntil(
                     [&] { return model().selection() == SidebarSelection::tag(tag->id); }));
                 ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(sidebar->list()));
             },
             [&] {
                 press(Qt::Key_F10, Qt::ShiftModifier);
                 chooseFromOpenMenu({QStringLiteral("Delete tag")});
             },
             {}},
        };
        for (const Layer& layer : layers) {
            SCOPED_TRACE(layer.name);
            ASSERT_TRUE(activateWindow(window->windowHandle()));
            view->grid()->setFocus(Qt::OtherFocusReason);
            if (layer.prepare) {
                layer.prepare();
            }
            QWidget* before = QApplication::focusWidget();
            ASSERT_TRUE(before);
            layer.open();
            QWidget* shown = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                shown = activeLayer(window.get());
                return shown != nullptr;
            })) << "no layer came up";
            const QPointer<QWidget> opened = shown;
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !opened || !opened->isVisible(); }));
            const auto back = [&] {
                QWidget* focus = QApplication::focusWidget();
                return layer.returned ? layer.returned(focus) : focus == before;
            };
            EXPECT_TRUE(waitUntil(back))
                << "the keyboard went to " << nameOf(QApplication::focusWidget()) << " instead of "
                << nameOf(before);
            // The window is active again; under a pop-up that stayed open, once Escape closed it.
            if (QApplication::activePopupWidget()) {
                press(Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
            }
            EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }))
                << nameOf(QApplication::activeWindow());
        }
    }

    std::unique_ptr<MainWindow> window;
    FontGridView* view = nullptr;
};

// On the X server, where the window system activates the windows, as well.
class FocusReturnOnAnXServer : public OnAnXServer<FocusReturnTest> {};

} // namespace

TEST_F(FocusReturnTest, EverySheetAlertAndWindowGivesTheKeyboardBackToWhatHadIt)
{
    expectEveryLayerGivesTheKeyboardBack();
}

TEST_F(FocusReturnOnAnXServer, EverySheetAlertAndWindowGivesTheKeyboardBackToWhatHadIt)
{
    expectEveryLayerGivesTheKeyboardBack();
}
