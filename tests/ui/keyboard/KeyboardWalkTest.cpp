// The keyboard walk over every screen state of the program, in English and Russian: one test per
// state and language, each in a program of its own on an X server of its own. A state is brought
// about as the user brings it about (a start with a library, clicks, keys, a file manager's
// request), then walked with KeyboardWalker. A new screen state joins the table below.
#include "KeyboardWalkSupport.h"

#include "ui/app/AboutWindow.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/WindowChrome.h"
#include "ui/settings/SettingsView.h"

#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>

using namespace vantyr;
using namespace vantyr::testing;
using namespace vantyr::testing::walk;

namespace {

struct ScreenState {
    const char* name;
    void (*run)(KeyboardWalk&);
};

// The layer that `button` opens with Space, once `shown` gives it.
Layer openedBySpace(KeyboardWalk& t, const QString& name, QWidget* button,
                    std::function<QWidget*()> shown)
{
    return {name, [&t, button, name] { t.tabTo(button, name); },
            [&t] { t.walker().press(Qt::Key_Space); }, std::move(shown)};
}

// Two fonts selected: the first with a click, the second with Ctrl and a click.
void selectTwo(KeyboardWalk& t, bool inList)
{
    if (inList) {
        t.clickRow(0);
        t.clickRow(2, Qt::ControlModifier);
    } else {
        t.clickCard(0);
        t.clickCard(2, Qt::ControlModifier);
    }
    ASSERT_TRUE(waitUntil([&] { return t.model().selectedFonts().size() == 2; }));
    t.waitIdle();
}

// The keyboard in the grid on a card, as the walk of a sheet opened from the window begins.
void keyboardOnACard(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    t.clickCard(1);
    t.firstKey(Qt::Key_Right);
}

// The settings window from Ctrl+, with its section `index` chosen with the arrows of the section
// list and its page scrolled to its end with clicks below the scroll bar's handle.
void walkSettingsSection(KeyboardWalk& t, int index)
{
    t.launch({.mode = ViewMode::grid});
    t.firstKey(Qt::Key_Up);
    Layer settings{QStringLiteral("Settings"),
                   {},
                   [&t] { t.walker().press(Qt::Key_Comma, Qt::ControlModifier); },
                   []() -> QWidget* { return SettingsView::existing(); }};
    settings.arrange = [&t, index](QWidget* window) {
        auto* view = static_cast<SettingsView*>(window);
        for (int i = 0; i < index; ++i) {
            t.walker().press(Qt::Key_Down);
        }
        t.waitIdle();
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("settingsContentScroll"));
        QScrollBar* bar = scroll ? scroll->verticalScrollBar() : nullptr;
        for (int i = 0; bar && bar->isVisible() && bar->value() < bar->maximum() && i < 50; ++i) {
            vantyr::testing::clickThroughWindow(bar, QPoint(bar->width() / 2, bar->height() - 3));
            Walker::settle();
        }
    };
    t.walker().checkLayer(settings);
}

const ScreenState kStates[] = {
    {"FiltersPopover",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         t.walker().checkLayer(
             openedBySpace(t, QStringLiteral("the Filters popover"), t.gridView()->filterButton(),
                           [&t]() -> QWidget* { return t.gridView()->filterPopover(); }));
     }},
    {"TagPopover",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         selectTwo(t, false);
         SelectionActionBar* bar = t.gridView()->selectionBar();
         t.walker().checkLayer(openedBySpace(t, QStringLiteral("the Tag popover"), bar->tagButton(),
                                             [bar]() -> QWidget* { return bar->tagPopover(); }));
     }},
    {"TagSheet",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         selectTwo(t, false);
         SelectionActionBar* bar = t.gridView()->selectionBar();
         ASSERT_TRUE(t.tabTo(bar->tagButton(), QStringLiteral("“Tag”")));
         t.walker().press(Qt::Key_Space);
         ASSERT_TRUE(
             waitUntil([&] { return bar->tagPopover() && bar->tagPopover()->isVisible(); }));
         auto* create = bar->tagPopover()->findChild<QWidget*>(QStringLiteral("createTagMenuItem"));
         ASSERT_TRUE(create);
         for (int i = 0; i < 10 && QApplication::focusWidget() != create; ++i) {
             t.walker().press(Qt::Key_Down);
         }
         Layer sheet{QStringLiteral("the new tag sheet"),
                     {},
                     [&t] { t.walker().press(Qt::Key_Return); },
                     [&t]() -> QWidget* {
                         auto* s = t.window().findChild<QDialog*>(QStringLiteral("newTagSheet"));
                         return s && s->isVisible() ? s : nullptr;
                     }};
         // Back to the button that opened the popover the sheet came from.
         QWidget* tagButton = bar->tagButton();
         sheet.returnsTo = [tagButton](QWidget* w) { return w == tagButton; };
         sheet.returnsToName = QStringLiteral("the Tag button");
         t.walker().checkLayer(sheet);
     }},
    {"SampleSheet",
     [](KeyboardWalk& t) {
         t.launch({.mode = ViewMode::grid});
         ASSERT_TRUE(t.tabTo(t.gridView()->previewControl()->sampleButton(),
                             QStringLiteral("“Choose text sample”")));
         t.walker().press(Qt::Key_Space);
         ASSERT_TRUE(waitUntil([&] {
             return t.gridView()->textPicker() && t.gridView()->textPicker()->isVisible();
         }));
         auto* picker = qobject_cast<TextPickerPopover*>(t.gridView()->textPicker()->content());
         ASSERT_TRUE(picker);
         t.walker().checkLayer(openedBySpace(
             t, QStringLiteral("the custom sample sheet"), picker->footerAddButton(),
             []() -> QWidget* {
                 auto* sheet = qobject_cast<AddCustomPresetSheet*>(QApplication::activeWindow());
                 return sheet && sheet->isVisible() ? sheet : nullptr;
             }));
     }},
    {"SettingsSidebar", [](KeyboardWalk& t) { walkSettingsSection(t, 1); }},
    {"SettingsAppearance", [](KeyboardWalk& t) { walkSettingsSection(t, 2); }},
    {"SettingsFonts", [](KeyboardWalk& t) { walkSettingsSection(t, 3); }},
    {"SettingsAutoActivation", [](KeyboardWalk& t) { walkSettingsSection(t, 4); }},
    {"SettingsBackup", [](KeyboardWalk& t) { walkSettingsSection(t, 6); }},
    {"About",
     [](KeyboardWalk& t) {
         keyboardOnACard(t);
         t.walker().checkLayer(
             {QStringLiteral("the About window"),
              {},
              [&t] { t.chooseFromMenuBar("helpMenu", "aboutAction"); },
              []() -> QWidget* { return AuxWindows::existing(QStringLiteral("about")); }});
     }},
};

std::string testName(const ::testing::TestParamInfo<KeyboardWalk::ParamType>& info)
{
    return std::string(kStates[std::get<0>(info.param)].name) + "_" + std::get<1>(info.param);
}

} // namespace

TEST_P(KeyboardWalk, FindsNothingWanting)
{
    const auto& [index, language] = GetParam();
    const ScreenState& state = kStates[index];
    prepare(QString::fromLatin1(state.name), language);
    state.run(*this);
    keepReport();
    EXPECT_TRUE(walker().findings().isEmpty()) << "\n" << qPrintable(walker().report());
}

INSTANTIATE_TEST_SUITE_P(States, KeyboardWalk,
                         ::testing::Combine(::testing::Range(0, int(std::size(kStates))),
                                            ::testing::Values(std::string("en"),
                                                              std::string("ru"))),
                         testName);
