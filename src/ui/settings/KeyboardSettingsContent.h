#pragma once

#include "settings/KeyboardShortcuts.h"

#include <QHash>
#include <QWidget>

class QPushButton;

namespace vantyr {

class ShortcutBadge;

// The Keyboard section: the bindable commands grouped by category, each with its binding. Every
// edit goes through the shared shortcut store and is saved at once, so menus and tooltips follow.
// A binding recorded away from another command says so beside it until the next edit.
class KeyboardSettingsContent : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardSettingsContent(QWidget* parent = nullptr);

    ShortcutBadge* badge(ShortcutAction action) const { return m_badges.value(action); }
    QPushButton* resetAllButton() const { return m_resetAll; }

    // The edits, as the badges run them. A new binding is taken from every other command first;
    // the commands it was taken from, in their order.
    static QList<ShortcutAction> recordShortcut(const KeyboardShortcut& shortcut,
                                                ShortcutAction action);
    static void clearShortcut(ShortcutAction action);
    static void resetAllShortcuts();

private:
    void refresh();
    // Shows on the badge of `action` where its new binding came from, and on no other badge.
    void showTakeOver(ShortcutAction action, const QList<ShortcutAction>& from);

    QHash<ShortcutAction, ShortcutBadge*> m_badges;
    QPushButton* m_resetAll = nullptr;
};

} // namespace vantyr
