/*
 * Checks how keyboard shortcuts are loaded from the preferences, changed and written back. Two
 * preference keys work together: "keyboardShortcuts" holds shortcuts by action name, and
 * "keyboardShortcutsCleared" lists actions the user left without one, so that a missing entry can
 * still mean "use the default". The manager is a shared object that outlives a single test, so
 * each test calls reloadForTesting() to make it read the preferences again, which also stands in
 * for a restart.
 */
#include "settings/KeyboardShortcuts.h"
#include "support/TestEnvironment.h"
#include "system/Preferences.h"

#include <gtest/gtest.h>

using namespace vantyr;

class KeyboardShortcutsTest : public vantyr::testing::IsolatedTest {
protected:
    KeyboardShortcutsManager& manager() { return KeyboardShortcutsManager::shared(); }
    void store(const QByteArray& json)
    {
        Preferences::shared().setValue("keyboardShortcuts", json);
    }
};

TEST_F(KeyboardShortcutsTest, FirstStartUsesTheDefaultsAndWritesNothing)
{
    manager().reloadForTesting();
    EXPECT_EQ(manager().shortcuts(), KeyboardShortcutsManager::defaultShortcuts());
    EXPECT_EQ(manager().shortcuts().size(), 13);
    EXPECT_EQ(manager().shortcut(ShortcutAction::openSettings)->displayString(), "Ctrl+,");
    // Loading must not write the defaults back. Otherwise a first start would look the same as a
    // user's own choice.
    EXPECT_FALSE(Preferences::shared().contains("keyboardShortcuts"));
    EXPECT_EQ(manager().shortcut(ShortcutAction::activateFont)->displayString(), "Ctrl+Shift+A");
    EXPECT_EQ(manager().shortcut(ShortcutAction::toggleViewMode)->displayString(), "Ctrl+\\");
    EXPECT_EQ(manager().shortcut(ShortcutAction::increaseFontSize)->keySequence(),
              QKeySequence("Ctrl+="));
}

TEST_F(KeyboardShortcutsTest, StoredFormsAndTheClearedList)
{
    struct Case {
        const char* name;
        QByteArray stored;
        QVariant cleared;
        // Empty when the action should have no shortcut at all, as opposed to falling back to its
        // default, {"f", 1}.
        std::optional<KeyboardShortcut> focusSearch;
        int count;
    };
    // Stored entries are laid over the 13 defaults, so the count stays 13 whether a member is
    // changed, unknown or broken. A cleared action is taken out: "focus_search" leaves 12, while
    // the unknown name "nonsense" next to it takes nothing away. A cleared list holding a
    // non-string is dropped whole, so its valid "focus_search" does not count either.
    const Case cases[] = {
        {"current form",
         R"({"focus_search":{"key":"k","modifiers":9}})",
         {},
         KeyboardShortcut{"k", 9},
         13},
        {"unknown member skipped",
         R"({"zoom_in":{"key":"z","modifiers":1},"focus_search":{"key":"j","modifiers":1}})",
         {},
         KeyboardShortcut{"j", 1},
         13},
        {"broken member gives defaults",
         R"({"focus_search":{"key":"k"}})",
         {},
         KeyboardShortcut{"f", 1},
         13},
        {"cleared list applies", R"({})", QStringList{"focus_search", "nonsense"}, std::nullopt,
         12},
        {"cleared list with a non-string is ignored", R"({})", QVariantList{"focus_search", 3},
         KeyboardShortcut{"f", 1}, 13},
        {"not JSON", "garbage", {}, KeyboardShortcut{"f", 1}, 13},
    };
    for (const Case& c : cases) {
        store(c.stored);
        if (c.cleared.isValid()) {
            Preferences::shared().setValue("keyboardShortcutsCleared", c.cleared);
        } else {
            // The preferences last from one round to the next, so a list left by an earlier case
            // would clear the shortcut here too.
            Preferences::shared().remove("keyboardShortcutsCleared");
        }
        manager().reloadForTesting();
        EXPECT_EQ(manager().shortcut(ShortcutAction::focusSearch), c.focusSearch) << c.name;
        EXPECT_EQ(manager().shortcuts().size(), c.count) << c.name;
    }
}

TEST_F(KeyboardShortcutsTest, OlderArrayFormIsReadAndRewritten)
{
    // The older form is a flat array in which an action name is followed by its shortcut. Loading
    // it also replaces the stored value with the object form, hence the check for "{".
    store(R"(["toggle_sidebar",{"key":"s","modifiers":5}])");
    manager().reloadForTesting();
    EXPECT_EQ(manager().shortcut(ShortcutAction::toggleSidebar), (KeyboardShortcut{"s", 5}));
    const QByteArray rewritten = Preferences::shared().value("keyboardShortcuts").toByteArray();
    EXPECT_TRUE(rewritten.startsWith("{")) << rewritten.constData();
    EXPECT_TRUE(Preferences::shared().value("keyboardShortcutsCleared").toStringList().isEmpty());
}

TEST_F(KeyboardShortcutsTest, ClearingSurvivesARestartAndResetRestores)
{
    manager().reloadForTesting();
    auto map = manager().shortcuts();
    // Removing an entry is how an action is cleared. save() has to keep that fact, or the reload
    // would bring back the default.
    map.remove(ShortcutAction::focusSearch);
    map.insert(ShortcutAction::exportFont, KeyboardShortcut{"", 1});
    manager().setShortcuts(map);
    manager().save();
    manager().reloadForTesting();
    EXPECT_FALSE(manager().shortcut(ShortcutAction::focusSearch));
    // An empty key is kept but is no active shortcut.
    EXPECT_TRUE(manager().shortcut(ShortcutAction::exportFont));
    EXPECT_FALSE(manager().activeShortcut(ShortcutAction::exportFont));
    manager().resetShortcut(ShortcutAction::focusSearch);
    EXPECT_EQ(manager().shortcut(ShortcutAction::focusSearch), (KeyboardShortcut{"f", 1}));
}
