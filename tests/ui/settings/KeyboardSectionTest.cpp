// Recording, clearing and resetting shortcuts in the Keyboard section, with conflicts taken away
// from other commands and the menus following every edit at once.
#include "SettingsTestSupport.h"

#include "support/HeardEvents.h"
#include "ui/app/MainWindow.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"
#include "ui/settings/KeyboardSettingsContent.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::waitUntil;
using Kind = ShortcutRecorderField::Interpretation::Kind;

namespace {

KeyboardShortcutsManager& manager()
{
    return KeyboardShortcutsManager::shared();
}

KeyboardShortcut ctrl(const char* key)
{
    return KeyboardShortcut{QString::fromUtf8(key), KeyboardShortcut::command};
}

} // namespace

class KeyboardSectionTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        window = std::make_unique<SettingsView>();
        window->selectSection(SettingsSection::keyboard);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }
    void TearDown() override
    {
        window.reset();
        SettingsTest::TearDown();
    }

    KeyboardSettingsContent* section() const
    {
        return qobject_cast<KeyboardSettingsContent*>(window->sectionContent());
    }

    // Clicks the badge and types the keys into its recorder; the recording's end has been
    // handled when this returns.
    void record(ShortcutAction action, int key, Qt::KeyboardModifiers modifiers)
    {
        ShortcutBadge* badge = section()->badge(action);
        ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        QTest::mouseClick(badge->capsButton(), Qt::LeftButton);
        ASSERT_TRUE(badge->isRecording());
        ASSERT_TRUE(waitUntil([&] { return badge->recorder()->hasFocus(); }));
        QTest::keyClick(badge->recorder(), Qt::Key(key), modifiers);
        ASSERT_TRUE(waitUntil([&] { return !badge->isRecording(); }));
    }

    std::unique_ptr<SettingsView> window;
};

TEST_F(KeyboardSectionTest, KeyPressesBecomeBindingsOnlyWithAModifierAndAKeyThatTypes)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        Kind kind;
        QString boundKey;
        int boundModifiers;
    };
    using KS = KeyboardShortcut;
    const Case cases[] = {
        {Qt::Key_T, Qt::ControlModifier, Kind::capture, "t", KS::command},
        {Qt::Key_A, Qt::NoModifier, Kind::needModifier, {}, 0},
        {Qt::Key_A, Qt::ShiftModifier, Kind::capture, "a", KS::shift},
        // Shift's effect stays in the key: Ctrl+Shift+1 types "!" on a US layout.
        {Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, Kind::capture, "!",
         KS::shift | KS::command},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier,
         Kind::capture, "k", KS::command | KS::option | KS::shift | KS::control},
        {Qt::Key_Left, Qt::ControlModifier, Kind::useLetterOrNumber, {}, 0},
        {Qt::Key_F5, Qt::ControlModifier, Kind::useLetterOrNumber, {}, 0},
        {Qt::Key_Delete, Qt::ControlModifier, Kind::useLetterOrNumber, {}, 0},
        {Qt::Key_F5, Qt::NoModifier, Kind::needModifier, {}, 0},
        {Qt::Key_Return, Qt::ControlModifier, Kind::capture, "\r", KS::command},
        {Qt::Key_Tab, Qt::ControlModifier, Kind::capture, "\t", KS::command},
        {Qt::Key_Space, Qt::ControlModifier, Kind::capture, " ", KS::command},
        {Qt::Key_Backspace, Qt::ControlModifier, Kind::capture, QString(QChar(0x7f)), KS::command},
        {Qt::Key_Escape, Qt::ControlModifier, Kind::cancel, {}, 0},
        {Qt::Key_Control, Qt::ControlModifier, Kind::ignore, {}, 0},
        {Qt::Key_Shift, Qt::ShiftModifier, Kind::ignore, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto what = ShortcutRecorderField::interpret(c.key, c.modifiers);
        EXPECT_EQ(int(what.kind), int(c.kind));
        if (c.kind == Kind::capture) {
            EXPECT_EQ(what.shortcut, (KeyboardShortcut{c.boundKey, c.boundModifiers}));
            // Every recorded binding can stand in a menu.
            EXPECT_FALSE(what.shortcut.keySequence().isEmpty());
        }
    }
    EXPECT_EQ(KeyboardShortcut({"\r", KS::command}).keySequence(), QKeySequence("Ctrl+Return"));
    EXPECT_EQ(keyCaps({"a", KS::shift | KS::command}), QStringList({"Ctrl", "Shift", "A"}));
}

TEST_F(KeyboardSectionTest, RecordingTakesTheBindingFromOthersAndTheMenusFollow)
{
    MainWindow main;
    ASSERT_EQ(main.actionFor(ShortcutAction::toggleSidebar)->shortcut(), QKeySequence("Ctrl+T"));

    record(ShortcutAction::showAllFonts, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(manager().shortcut(ShortcutAction::showAllFonts), ctrl("t"));
    EXPECT_FALSE(manager().shortcut(ShortcutAction::toggleSidebar));
    EXPECT_EQ(section()->badge(ShortcutAction::showAllFonts)->capsButton()->accessibleDescription(),
              "Ctrl+T. Taken from “Toggle Sidebar”");
    EXPECT_EQ(
        section()->badge(ShortcutAction::toggleSidebar)->capsButton()->accessibleDescription(),
        "No shortcut");
    EXPECT_EQ(main.actionFor(ShortcutAction::showAllFonts)->shortcut(), QKeySequence("Ctrl+T"));
    EXPECT_TRUE(main.actionFor(ShortcutAction::toggleSidebar)->shortcut().isEmpty());

    // After a restart Toggle Sidebar stays without a binding.
    manager().reloadForTesting();
    EXPECT_EQ(manager().shortcut(ShortcutAction::showAllFonts), ctrl("t"));
    EXPECT_FALSE(manager().shortcut(ShortcutAction::toggleSidebar));
    EXPECT_EQ(Preferences::shared().value("keyboardShortcutsCleared").toStringList(),
              QStringList{"toggle_sidebar"});

    // Recording the binding an action already has changes nothing.
    record(ShortcutAction::showAllFonts, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(manager().shortcut(ShortcutAction::showAllFonts), ctrl("t"));
}

TEST_F(KeyboardSectionTest, FeedbackWhileRecordingAndCancelling)
{
    ShortcutBadge* badge = section()->badge(ShortcutAction::focusSearch);
    QTest::mouseClick(badge->capsButton(), Qt::LeftButton);
    ShortcutRecorderField* recorder = badge->recorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorder->hasFocus(); }));
    EXPECT_EQ(recorder->feedbackText(), "Type shortcut...");
    QTest::keyClick(recorder, Qt::Key_A);
    EXPECT_EQ(recorder->feedbackText(), "Need modifier");
    QTest::keyClick(recorder, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(recorder->feedbackText(), "Use a letter or number");
    // Tab with a modifier is a binding candidate, so it never moves the focus away.
    EXPECT_TRUE(badge->isRecording());
    QTest::keyClick(recorder, Qt::Key_Escape, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !badge->isRecording(); }));
    EXPECT_EQ(manager().shortcut(ShortcutAction::focusSearch), ctrl("f"));

    // Clicking elsewhere cancels too.
    QTest::mouseClick(badge->capsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return badge->recorder() && badge->recorder()->hasFocus(); }));
    section()->resetAllButton()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !badge->isRecording(); }));
    EXPECT_EQ(manager().shortcut(ShortcutAction::focusSearch), ctrl("f"));

    // Starting another badge's recording ends this one.
    ShortcutBadge* other = section()->badge(ShortcutAction::exportFont);
    QTest::mouseClick(badge->capsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return badge->recorder() && badge->recorder()->hasFocus(); }));
    QTest::mouseClick(other->capsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !badge->isRecording() && other->isRecording(); }));
}

TEST_F(KeyboardSectionTest, ClearResetAndResetAll)
{
    MainWindow main;
    ShortcutBadge* badge = section()->badge(ShortcutAction::focusSearch);
    EXPECT_EQ(badge->menuItems(), QStringList({"Clear Shortcut", "Reset to Default"}));
    Q_EMIT badge->clearRequested();
    EXPECT_FALSE(manager().shortcut(ShortcutAction::focusSearch));
    EXPECT_TRUE(main.actionFor(ShortcutAction::focusSearch)->shortcut().isEmpty());
    // A cleared action offers only the reset.
    EXPECT_EQ(badge->menuItems(), QStringList({"Reset to Default"}));
    manager().reloadForTesting();
    EXPECT_FALSE(manager().shortcut(ShortcutAction::focusSearch));

    // The menu's own items run the same edits.
    badge->showMenu(QPoint(10, 10));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = badge->findChild<QMenu*>("shortcutMenu");
        return menu && menu->isVisible();
    }));
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().first()->trigger();
    EXPECT_EQ(manager().shortcut(ShortcutAction::focusSearch), ctrl("f"));
    EXPECT_EQ(main.actionFor(ShortcutAction::focusSearch)->shortcut(), QKeySequence("Ctrl+F"));
    menu->close();

    // A reset may give two actions one binding; recording it for a third takes it from both.
    record(ShortcutAction::showAllFonts, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(manager().shortcut(ShortcutAction::focusSearch));
    manager().resetShortcut(ShortcutAction::focusSearch);
    EXPECT_EQ(manager().shortcut(ShortcutAction::showAllFonts), ctrl("f"));
    EXPECT_EQ(manager().shortcut(ShortcutAction::focusSearch), ctrl("f"));
    record(ShortcutAction::exportFont, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(manager().shortcut(ShortcutAction::showAllFonts));
    EXPECT_FALSE(manager().shortcut(ShortcutAction::focusSearch));
    EXPECT_EQ(manager().shortcut(ShortcutAction::exportFont), ctrl("f"));

    // Reset All brings every default back without asking and empties the cleared list.
    section()->resetAllButton()->click();
    EXPECT_FALSE(anyAlertOpen());
    EXPECT_EQ(manager().shortcuts(), KeyboardShortcutsManager::defaultShortcuts());
    EXPECT_TRUE(Preferences::shared().value("keyboardShortcutsCleared").toStringList().isEmpty());
    EXPECT_EQ(main.actionFor(ShortcutAction::exportFont)->shortcut(), QKeySequence("Ctrl+Shift+E"));
}

// Tab from the section list to the section's first shortcut, and from there on through every
// control: each one the keyboard reaches is scrolled into view, however the page was scrolled.
TEST_F(KeyboardSectionTest, EveryControlTabReachesIsScrolledIntoView)
{
    // The program's style, with its rules for where the keyboard shows.
    Theme::apply();
    FocusVisibility::install();
    window->resize(SettingsView::defaultSize);
    ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
    QScrollArea* scroll = window->scrollArea();
    const auto shown = [&](const QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    SettingsSidebarRow* row = window->sidebarRow(SettingsSection::keyboard);
    vantyr::testing::clickThroughWindow(row);
    ASSERT_TRUE(waitUntil([&] { return row->hasFocus(); }));
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page fits: nothing to scroll";
    // The page scrolled to its end by the user, then Tab from the list.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QSet<QWidget*> reached;
    for (int i = 0; i < 80; ++i) {
        vantyr::testing::press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (focus == row || reached.contains(focus)) {
            break;
        }
        reached.insert(focus);
        if (section()->isAncestorOf(focus)) {
            EXPECT_TRUE(shown(focus)) << focus->objectName().toStdString() << " at "
                                      << focus->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        }
    }
    EXPECT_GT(reached.size(), 10);
}

// Recording from the keyboard a binding that another command has: the row says where it came
// from, on screen and to a screen reader that listens, and both rows are heard with their new
// bindings. The next edit takes the note away.
TEST_F(KeyboardSectionTest, ABindingTakenFromAnotherCommandSaysSoWhereItWasRecorded)
{
    vantyr::testing::HeardEvents heard;
    ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
    ShortcutBadge* favorites = section()->badge(ShortcutAction::showFavorites);
    ShortcutBadge* all = section()->badge(ShortcutAction::showAllFonts);
    ASSERT_TRUE(vantyr::testing::tabTo(window.get(), favorites->capsButton()));
    EXPECT_FALSE(favorites->noteLabel()->isVisible());
    vantyr::testing::press(Qt::Key_Space);
    ASSERT_TRUE(
        waitUntil([&] { return favorites->recorder() && favorites->recorder()->hasFocus(); }));
    vantyr::testing::press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !favorites->isRecording(); }));
    ASSERT_EQ(QApplication::focusWidget(), favorites->capsButton());
    EXPECT_EQ(manager().shortcut(ShortcutAction::showFavorites), ctrl("1"));
    EXPECT_FALSE(manager().shortcut(ShortcutAction::showAllFonts));

    EXPECT_TRUE(favorites->noteLabel()->isVisible());
    EXPECT_EQ(favorites->noteLabel()->text(), QStringLiteral("Taken from “Show All Fonts”"));
    EXPECT_FALSE(all->noteLabel()->isVisible());
    EXPECT_EQ(heard.heardDescription(favorites->capsButton()),
              QStringLiteral("Ctrl+1. Taken from “Show All Fonts”"))
        << qPrintable(heard.describe());
    EXPECT_EQ(heard.heardDescription(all->capsButton()), QStringLiteral("No shortcut"));
    // The note lies in the row, under the keys, in either language, with the keys whole.
    EXPECT_TRUE(favorites->rect().contains(favorites->noteLabel()->geometry()));
    EXPECT_GE(favorites->noteLabel()->y(), favorites->capsButton()->geometry().bottom());
    const QRect row(favorites->parentWidget()->mapTo(window.get(), QPoint(0, 0)),
                    favorites->parentWidget()->size());
    const QRect caps(favorites->capsButton()->mapTo(window.get(), QPoint(0, 0)),
                     favorites->capsButton()->size());
    EXPECT_TRUE(row.contains(caps));

    // Recording another binding for it, which no command has, says nothing of where it came from.
    vantyr::testing::press(Qt::Key_Space);
    ASSERT_TRUE(
        waitUntil([&] { return favorites->recorder() && favorites->recorder()->hasFocus(); }));
    vantyr::testing::press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !favorites->isRecording(); }));
    EXPECT_FALSE(favorites->noteLabel()->isVisible());
    EXPECT_EQ(heard.heardDescription(favorites->capsButton()), QStringLiteral("Ctrl+Alt+K"));
}
