/*
 * Lists the shortcut commands by category, each with a badge, and turns what the badges report
 * into edits of the shared KeyboardShortcutsManager. An edit copies the manager's map, changes the
 * copy, sets it back and saves. The badges are not updated by the edit itself: the manager's
 * shortcutsChanged signal leads to refresh, which reads the bindings again. Notes about a binding
 * taken from another command are kept apart from this and are set by showTakeOver.
 */
#include "ui/settings/KeyboardSettingsContent.h"

#include "system/Localization.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

// Keeps a binding unique. If command A holds the shortcut and it is recorded for B, A loses it, B
// gets it, and the result is a list with A. Recording the shortcut that `action` already has takes
// nothing from others and returns an empty list.
QList<ShortcutAction> KeyboardSettingsContent::recordShortcut(const KeyboardShortcut& shortcut,
                                                              ShortcutAction action)
{
    KeyboardShortcutsManager& manager = KeyboardShortcutsManager::shared();
    QList<ShortcutAction> takenFrom;
    for (ShortcutAction other : ShortcutActions::all()) {
        if (other == action) {
            continue;
        }
        if (const auto current = manager.shortcut(other); current && *current == shortcut) {
            auto next = manager.shortcuts();
            next.remove(other);
            manager.setShortcuts(next);
            manager.save();
            takenFrom.append(other);
        }
    }
    // The map is read again here because the loop may have replaced it; a copy taken before the
    // loop would bring the removed bindings back.
    auto next = manager.shortcuts();
    // Replaces the binding the command had before, if there was one.
    next.insert(action, shortcut);
    manager.setShortcuts(next);
    manager.save();
    return takenFrom;
}

void KeyboardSettingsContent::clearShortcut(ShortcutAction action)
{
    KeyboardShortcutsManager& manager = KeyboardShortcutsManager::shared();
    auto next = manager.shortcuts();
    next.remove(action);
    manager.setShortcuts(next);
    manager.save();
}

// Replaces the whole map, so a binding that is not among the defaults is gone afterwards.
void KeyboardSettingsContent::resetAllShortcuts()
{
    KeyboardShortcutsManager& manager = KeyboardShortcutsManager::shared();
    manager.setShortcuts(KeyboardShortcutsManager::defaultShortcuts());
    manager.save();
}

KeyboardSettingsContent::KeyboardSettingsContent(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = SettingsWidgets::sectionLayout(this, QStringLiteral("keyboardSettings"));
    for (ShortcutCategory category :
         {ShortcutCategory::navigation, ShortcutCategory::view, ShortcutCategory::fontActions,
          ShortcutCategory::search, ShortcutCategory::general}) {
        QList<ShortcutAction> actions;
        for (ShortcutAction action : ShortcutActions::all()) {
            if (ShortcutActions::category(action) == category) {
                actions << action;
            }
        }
        // A category without commands gets no box, rather than a title over an empty frame.
        if (actions.isEmpty()) {
            continue;
        }
        auto* box = new SettingsSectionBox(L(ShortcutActions::categoryTitle(category)), this);
        for (int i = 0; i < actions.size(); ++i) {
            const ShortcutAction action = actions[i];
            // A divider goes below every row but the last: with three commands, rows 0 and 1 have
            // one and row 2 has none.
            SettingsRow* row = box->addRow(i + 1 < actions.size());
            row->content()->setContentsMargins(16, 8, 16, 8);
            row->content()->addWidget(
                new ToneLabel(L(ShortcutActions::title(action)), ToneLabel::Tone::primary, row));
            row->content()->addStretch(1);
            auto* badge = new ShortcutBadge(action, row);
            connect(badge, &ShortcutBadge::recorded, this,
                    [this, action](const KeyboardShortcut& s) {
                        // Clears the old note before the store changes. In the next line
                        // recordShortcut runs first, as an argument, and its result then decides
                        // the new note.
                        showTakeOver(action, {});
                        showTakeOver(action, recordShortcut(s, action));
                    });
            connect(badge, &ShortcutBadge::clearRequested, this, [this, action] {
                showTakeOver(action, {});
                clearShortcut(action);
            });
            connect(badge, &ShortcutBadge::resetRequested, this, [this, action] {
                showTakeOver(action, {});
                KeyboardShortcutsManager::shared().resetShortcut(action);
            });
            row->content()->addWidget(badge);
            m_badges.insert(action, badge);
        }
        layout->addWidget(box);
    }
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(24, 0, 24, 0);
    footer->addStretch(1);
    m_resetAll = new QPushButton(L("Reset All to Defaults"), this);
    m_resetAll->setObjectName(QStringLiteral("resetAllShortcutsButton"));
    connect(m_resetAll, &QPushButton::clicked, this, [this] {
        // With an empty list the note is empty for every badge, so it does not matter which
        // command the first argument stands for.
        showTakeOver({}, {});
        resetAllShortcuts();
    });
    footer->addWidget(m_resetAll);
    layout->addLayout(footer);

    // Listening to the store also brings in bindings changed outside this section. The first
    // refresh is called by hand, since no signal comes for the bindings already there.
    connect(&KeyboardShortcutsManager::shared(), &KeyboardShortcutsManager::shortcutsChanged, this,
            &KeyboardSettingsContent::refresh);
    refresh();
}

void KeyboardSettingsContent::showTakeOver(ShortcutAction action, const QList<ShortcutAction>& from)
{
    // A binding stands at one command at most, so one command at most gives it up.
    const QString note =
        from.isEmpty() ? QString() : Lf("Taken from “%@”", L(ShortcutActions::title(from.first())));
    // Goes through all badges, not just the one of `action`, so that a note from an earlier edit
    // disappears.
    for (auto it = m_badges.constBegin(); it != m_badges.constEnd(); ++it) {
        it.value()->setNote(it.key() == action ? note : QString());
    }
}

void KeyboardSettingsContent::refresh()
{
    const KeyboardShortcutsManager& manager = KeyboardShortcutsManager::shared();
    for (auto it = m_badges.constBegin(); it != m_badges.constEnd(); ++it) {
        // The result is passed on also when the command has no binding, so a cleared badge does
        // not keep its old one.
        it.value()->setShortcut(manager.shortcut(it.key()));
    }
}

} // namespace vantyr
