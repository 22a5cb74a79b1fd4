/*
 * Ties each bindable command to its stored name, title, category and default keys, and keeps the
 * user's own bindings on top of those defaults. The table kActions feeds both the ShortcutActions
 * lookups and defaultShortcuts(). The manager loads its map once when it is first used, by laying
 * the stored entries over the defaults and then taking out the cleared actions. Changing the map
 * and storing it are separate steps: setShortcuts() only updates memory and signals, and save()
 * writes both preference keys.
 */
#include "settings/KeyboardShortcuts.h"

#include "basics/Json.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"

namespace vantyr {

namespace {

const QString kShortcutsKey = QStringLiteral("keyboardShortcuts");
const QString kClearedKey = QStringLiteral("keyboardShortcutsCleared");

struct ActionInfo {
    ShortcutAction action;
    // The name written to the preferences. Changing one orphans the bindings already stored under
    // it.
    const char* raw;
    const char* title;
    ShortcutCategory category;
    const char* key;
    int modifiers;
};

constexpr int cmd = KeyboardShortcut::command;
constexpr int shiftCmd = KeyboardShortcut::shift | KeyboardShortcut::command;

// The rows must stay in the order of the ShortcutAction enum, because info() uses the enum value
// as the index. A row added or moved in one place only would give actions each other's names and
// keys.
const ActionInfo kActions[] = {
    {ShortcutAction::showAllFonts, "show_all_fonts", LT("Show All Fonts"),
     ShortcutCategory::navigation, "1", cmd},
    {ShortcutAction::showFavorites, "show_favorites", LT("Show Favorites"),
     ShortcutCategory::navigation, "2", cmd},
    {ShortcutAction::showActivated, "show_activated", LT("Show Activated"),
     ShortcutCategory::navigation, "3", cmd},
    {ShortcutAction::toggleSidebar, "toggle_sidebar", LT("Toggle Sidebar"), ShortcutCategory::view,
     "t", cmd},
    {ShortcutAction::toggleDetailPanel, "toggle_detail_panel", LT("Toggle Detail Panel"),
     ShortcutCategory::view, "i", cmd},
    {ShortcutAction::toggleViewMode, "toggle_view_mode", LT("Toggle Grid/List View"),
     ShortcutCategory::view, "\\", cmd},
    {ShortcutAction::increaseFontSize, "increase_font_size", LT("Increase Preview Size"),
     ShortcutCategory::view, "=", cmd},
    {ShortcutAction::decreaseFontSize, "decrease_font_size", LT("Decrease Preview Size"),
     ShortcutCategory::view, "-", cmd},
    {ShortcutAction::activateFont, "activate_font", LT("Activate/Deactivate Font"),
     ShortcutCategory::fontActions, "a", shiftCmd},
    {ShortcutAction::toggleFavorite, "toggle_favorite", LT("Toggle Favorite"),
     ShortcutCategory::fontActions, "d", shiftCmd},
    {ShortcutAction::exportFont, "export_font", LT("Export Font"), ShortcutCategory::fontActions,
     "e", shiftCmd},
    {ShortcutAction::focusSearch, "focus_search", LT("Focus Search"), ShortcutCategory::search, "f",
     cmd},
    {ShortcutAction::openSettings, "open_settings", LT("Open Settings"), ShortcutCategory::general,
     ",", cmd},
};

const ActionInfo& info(ShortcutAction action)
{
    return kActions[int(action)];
}

// Checks the types before converting, so a malformed entry gives nullopt. An empty key passes: it
// is a stored binding that means no shortcut.
std::optional<KeyboardShortcut> shortcutFromJson(const Json& j)
{
    if (!j.is_object() || !j.contains("key") || !j.contains("modifiers") || !j["key"].is_string() ||
        !j["modifiers"].is_number_integer()) {
        return std::nullopt;
    }
    return KeyboardShortcut{json::toQString(j["key"].get<std::string>()),
                            int(j["modifiers"].get<long long>())};
}

} // namespace

const QList<ShortcutAction>& ShortcutActions::all()
{
    static const QList<ShortcutAction> list = [] {
        QList<ShortcutAction> l;
        for (const ActionInfo& a : kActions) {
            l << a.action;
        }
        return l;
    }();
    return list;
}

QString ShortcutActions::rawValue(ShortcutAction action)
{
    return QString::fromLatin1(info(action).raw);
}

std::optional<ShortcutAction> ShortcutActions::fromRawValue(const QString& raw)
{
    for (const ActionInfo& a : kActions) {
        if (raw == QLatin1String(a.raw)) {
            return a.action;
        }
    }
    return std::nullopt;
}

const char* ShortcutActions::title(ShortcutAction action)
{
    return info(action).title;
}

ShortcutCategory ShortcutActions::category(ShortcutAction action)
{
    return info(action).category;
}

QString ShortcutActions::categoryTitle(ShortcutCategory category)
{
    // There is no default case, so the compiler can warn when a new category has no title here.
    switch (category) {
    case ShortcutCategory::navigation:
        return QStringLiteral(LT("Navigation"));
    case ShortcutCategory::view:
        return QStringLiteral(LT("View"));
    case ShortcutCategory::fontActions:
        return QStringLiteral(LT("Font Actions"));
    case ShortcutCategory::search:
        return QStringLiteral(LT("Search"));
    case ShortcutCategory::general:
        return QStringLiteral(LT("General"));
    }
    return {};
}

bool KeyboardShortcut::operator==(const KeyboardShortcut& other) const
{
    // Both keys are brought to composed form first: "é" typed as one character equals "e" followed
    // by a combining accent. Case is not folded, which relies on keys being kept in lower case.
    return key.normalized(QString::NormalizationForm_C) ==
               other.key.normalized(QString::NormalizationForm_C) &&
           modifiers == other.modifiers;
}

QKeySequence KeyboardShortcut::keySequence() const
{
    if (key.isEmpty()) {
        return {};
    }
    // The stored modifier bits have their own numbering and must be translated. For key "a" with
    // modifiers 3 (command 1 + shift 2), this gives CTRL | SHIFT, and with Key_A the result is
    // Ctrl+Shift+A. Bits outside the four known ones have no effect.
    int qtModifiers = 0;
    if (modifiers & command) {
        qtModifiers |= Qt::CTRL;
    }
    if (modifiers & shift) {
        qtModifiers |= Qt::SHIFT;
    }
    if (modifiers & option) {
        qtModifiers |= Qt::ALT;
    }
    if (modifiers & control) {
        qtModifiers |= Qt::META;
    }
    // Return, Tab, Space and Backspace are kept as the characters they type.
    const QChar first = key.at(0);
    int qtKey = 0;
    switch (first.unicode()) {
    case '\r':
    case '\n':
        qtKey = Qt::Key_Return;
        break;
    case '\t':
        qtKey = Qt::Key_Tab;
        break;
    case ' ':
        qtKey = Qt::Key_Space;
        break;
    case 0x7f:
    case 0x08:
        qtKey = Qt::Key_Backspace;
        break;
    default: {
        // The key is the character the key produces unshifted; Qt names keys by their upper case.
        const QKeySequence keyOnly(key.left(1).toUpper());
        // A character that Qt cannot read as a key gives an empty sequence; without this check
        // keyOnly[0] would have no key to return.
        if (keyOnly.isEmpty()) {
            return {};
        }
        qtKey = keyOnly[0].toCombined();
    }
    }
    return QKeySequence(QKeyCombination::fromCombined(qtKey | qtModifiers));
}

QString KeyboardShortcut::displayString() const
{
    return keySequence().toString(QKeySequence::NativeText);
}

KeyboardShortcutsManager& KeyboardShortcutsManager::shared()
{
    // Never deleted, so the manager stays usable while other static objects are being destroyed at
    // exit.
    static KeyboardShortcutsManager* instance = new KeyboardShortcutsManager();
    return *instance;
}

KeyboardShortcutsManager::KeyboardShortcutsManager()
{
    load();
}

const KeyboardShortcutsManager::Map& KeyboardShortcutsManager::defaultShortcuts()
{
    static const Map defaults = [] {
        Map m;
        for (const ActionInfo& a : kActions) {
            m.insert(a.action, KeyboardShortcut{QString::fromLatin1(a.key), a.modifiers});
        }
        return m;
    }();
    return defaults;
}

void KeyboardShortcutsManager::load()
{
    Preferences& prefs = Preferences::shared();
    const QVariant stored = prefs.value(kShortcutsKey);
    // Nothing stored, or a value that is neither bytes nor text, means the defaults. Both of those
    // types are accepted and brought to UTF-8 for the parser.
    if (!stored.isValid() ||
        (stored.typeId() != QMetaType::QByteArray && stored.typeId() != QMetaType::QString)) {
        m_shortcuts = defaultShortcuts();
        return;
    }
    const QByteArray data = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray()
                                                                     : stored.toString().toUtf8();
    const auto parsed = json::parse(data);
    if (parsed && parsed->is_object()) {
        // Starting from the defaults gives an action that has no stored entry, such as one added
        // to the table later, its default keys. It also means that a missing entry cannot express
        // "unbound", which is why the cleared list exists.
        Map result = defaultShortcuts();
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            const auto shortcut = shortcutFromJson(it.value());
            if (!shortcut) {
                // One broken entry makes the whole stored form unreadable.
                m_shortcuts = defaultShortcuts();
                return;
            }
            // A well-formed entry under an unknown name is skipped and does not disturb the
            // others.
            if (const auto action = ShortcutActions::fromRawValue(json::toQString(it.key()))) {
                result.insert(*action, *shortcut);
            }
        }
        // Removal comes after the stored entries are laid in, so an action found in both places
        // ends up unbound. Example: "show_all_fonts" stored with key "9" and "toggle_sidebar"
        // cleared gives one changed binding, one missing and eleven defaults.
        const QVariant cleared = prefs.value(kClearedKey);
        if (cleared.isValid()) {
            const QVariantList list = cleared.toList();
            // The list counts only as a whole: a single element that is not a string makes all of
            // it ignored.
            bool allStrings = cleared.canConvert<QVariantList>();
            for (const QVariant& v : list) {
                allStrings = allStrings && v.typeId() == QMetaType::QString;
            }
            if (allStrings) {
                for (const QVariant& v : list) {
                    if (const auto action = ShortcutActions::fromRawValue(v.toString())) {
                        result.remove(*action);
                    }
                }
            }
        }
        m_shortcuts = result;
        return;
    }
    // The other stored form is a flat array that alternates names and shortcuts: element 0 is a
    // name, element 1 its shortcut, and so on. It is stricter than the object form, since an
    // unknown name also falls back to the defaults.
    if (parsed && parsed->is_array() && parsed->size() % 2 == 0) {
        Map result = defaultShortcuts();
        for (size_t i = 0; i < parsed->size(); i += 2) {
            const Json& name = (*parsed)[i];
            const auto shortcut = shortcutFromJson((*parsed)[i + 1]);
            const auto action =
                name.is_string()
                    ? ShortcutActions::fromRawValue(json::toQString(name.get<std::string>()))
                    : std::nullopt;
            if (!action || !shortcut) {
                m_shortcuts = defaultShortcuts();
                return;
            }
            result.insert(*action, *shortcut);
        }
        m_shortcuts = result;
        // Written back at once in the object form, so the next load takes the branch above.
        save();
        return;
    }
    m_shortcuts = defaultShortcuts();
}

void KeyboardShortcutsManager::setShortcuts(const Map& shortcuts)
{
    // Signals even when the new map equals the old one, and stores nothing; a caller that wants
    // the change kept calls save() afterwards.
    m_shortcuts = shortcuts;
    Q_EMIT shortcutsChanged();
}

std::optional<KeyboardShortcut> KeyboardShortcutsManager::shortcut(ShortcutAction action) const
{
    // Nothing here means the user cleared the action. A binding with an empty key is still
    // returned, and activeShortcut() is the one that filters it out.
    const auto it = m_shortcuts.constFind(action);
    if (it == m_shortcuts.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

std::optional<KeyboardShortcut>
KeyboardShortcutsManager::activeShortcut(ShortcutAction action) const
{
    auto s = shortcut(action);
    if (s && s->key.isEmpty()) {
        return std::nullopt;
    }
    return s;
}

void KeyboardShortcutsManager::resetShortcut(ShortcutAction action)
{
    // Works on a copy so that the change goes through setShortcuts() and is signalled. Directly
    // connected receivers run before save(), when the preferences still hold the old binding.
    Map next = m_shortcuts;
    const auto it = defaultShortcuts().constFind(action);
    if (it != defaultShortcuts().constEnd()) {
        next.insert(action, it.value());
    } else {
        next.remove(action);
    }
    setShortcuts(next);
    save();
}

void KeyboardShortcutsManager::save()
{
    Json object = Json::object();
    QVariantList cleared;
    // Each action ends up in one place: bound ones in the object, unbound ones that have a default
    // in the cleared list. Without that list, load() would bring their default keys back.
    for (ShortcutAction action : ShortcutActions::all()) {
        const auto it = m_shortcuts.constFind(action);
        if (it != m_shortcuts.constEnd()) {
            Json entry = Json::object();
            entry["key"] = it->key;
            entry["modifiers"] = it->modifiers;
            object[json::toStd(ShortcutActions::rawValue(action))] = entry;
        } else if (defaultShortcuts().contains(action)) {
            cleared << ShortcutActions::rawValue(action);
        }
    }
    Preferences& prefs = Preferences::shared();
    prefs.setValue(kShortcutsKey, json::dumpCompact(object));
    prefs.setValue(kClearedKey, cleared);
}

void KeyboardShortcutsManager::reloadForTesting()
{
    // load() itself does not signal, so that is done here.
    load();
    Q_EMIT shortcutsChanged();
}

} // namespace vantyr
