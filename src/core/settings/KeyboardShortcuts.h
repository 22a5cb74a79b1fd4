#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>

namespace vantyr {

// The commands of the main window that the user can bind to keys: the twelve of the menus that
// post "ShortcutAction", and the settings window's own item (Ctrl+, as GNOME and KDE have it).
enum class ShortcutAction {
    showAllFonts,
    showFavorites,
    showActivated,
    toggleSidebar,
    toggleDetailPanel,
    toggleViewMode,
    increaseFontSize,
    decreaseFontSize,
    activateFont,
    toggleFavorite,
    exportFont,
    focusSearch,
    openSettings,
};

enum class ShortcutCategory { navigation, view, fontActions, search, general };

namespace ShortcutActions {
const QList<ShortcutAction>& all();
QString rawValue(ShortcutAction action);
std::optional<ShortcutAction> fromRawValue(const QString& raw);
// The English title; show it through L().
const char* title(ShortcutAction action);
ShortcutCategory category(ShortcutAction action);
QString categoryTitle(ShortcutCategory category);
} // namespace ShortcutActions

inline size_t qHash(ShortcutAction action, size_t seed = 0) noexcept
{
    return ::qHash(int(action), seed);
}

struct KeyboardShortcut {
    enum Modifier : int { command = 1, shift = 2, option = 4, control = 8 };

    QString key; // the unmodified character, lower case; empty means no shortcut
    int modifiers = 0;

    bool operator==(const KeyboardShortcut& other) const;

    // The key sequence on this platform: command is Ctrl, option is Alt, control is Meta.
    QKeySequence keySequence() const;
    // The text shown in menus and tooltips, in this desktop's own words ("Ctrl+Shift+A").
    QString displayString() const;
};

// The user's key bindings, stored in "keyboardShortcuts" (JSON object) and
// "keyboardShortcutsCleared" (actions the user unbound). Main thread only.
class KeyboardShortcutsManager : public QObject {
    Q_OBJECT
public:
    using Map = QHash<ShortcutAction, KeyboardShortcut>;

    static KeyboardShortcutsManager& shared();
    static const Map& defaultShortcuts();

    const Map& shortcuts() const { return m_shortcuts; }
    void setShortcuts(const Map& shortcuts);

    std::optional<KeyboardShortcut> shortcut(ShortcutAction action) const;
    // The binding only when its key is not empty.
    std::optional<KeyboardShortcut> activeShortcut(ShortcutAction action) const;
    void resetShortcut(ShortcutAction action);
    void save();

    // Loads again from the preference store, as at a fresh start.
    void reloadForTesting();

Q_SIGNALS:
    void shortcutsChanged();

private:
    KeyboardShortcutsManager();
    void load();

    Map m_shortcuts;
};

} // namespace vantyr

Q_DECLARE_METATYPE(vantyr::ShortcutAction)
