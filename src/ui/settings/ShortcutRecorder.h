#pragma once

#include "settings/KeyboardShortcuts.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;

namespace vantyr {

// Records one key combination. It takes the keyboard focus when shown and turns the next
// suitable key press into a binding: at least one of Ctrl, Alt, Shift or Meta, with a key that
// types a character (Return, Tab, Space and Backspace count). Escape or losing the focus cancels.
// Qt's own key sequence editor would take a key without modifiers and up to four chords.
class ShortcutRecorderField : public QWidget {
    Q_OBJECT
public:
    // What a key press means to the recorder.
    struct Interpretation {
        enum class Kind { ignore, cancel, needModifier, useLetterOrNumber, capture };
        Kind kind = Kind::ignore;
        KeyboardShortcut shortcut; // for capture
    };
    static Interpretation interpret(int qtKey, Qt::KeyboardModifiers modifiers);

    explicit ShortcutRecorderField(QWidget* parent = nullptr);

    QString feedbackText() const;
    bool didCapture() const { return m_didCapture; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // Once per recording: a binding, or nothing when cancelled.
    void completed(std::optional<vantyr::KeyboardShortcut> shortcut);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(std::optional<KeyboardShortcut> shortcut);

    QLabel* m_text = nullptr;
    bool m_didCapture = false;
    bool m_finished = false;
};

// The key caps of a binding, in the order this desktop writes them ("Ctrl", "Shift", "A").
QStringList keyCaps(const KeyboardShortcut& shortcut);

// An action's binding in the Keyboard section: key caps (or a dash when there is none) that start
// recording when clicked, and a context menu to clear it or reset it to its default. A note
// under the caps says where a binding just recorded came from, when another command had it.
class ShortcutBadge : public QWidget {
    Q_OBJECT
public:
    ShortcutBadge(ShortcutAction action, QWidget* parent = nullptr);

    ShortcutAction action() const { return m_action; }
    void setShortcut(const std::optional<KeyboardShortcut>& shortcut);
    std::optional<KeyboardShortcut> shortcut() const { return m_shortcut; }
    // The note ("Taken from “Show All Fonts”"), shown and heard with the binding; none when
    // empty.
    void setNote(const QString& note);
    QLabel* noteLabel() const { return m_note; }
    bool isRecording() const { return m_recorder != nullptr; }
    ShortcutRecorderField* recorder() const { return m_recorder; }
    QAbstractButton* capsButton() const { return m_caps; }
    void startRecording();
    // The context menu's items for the current binding ("Clear Shortcut" only while bound).
    QStringList menuItems() const;
    void showMenu(const QPoint& globalPos);

Q_SIGNALS:
    void recorded(vantyr::KeyboardShortcut shortcut);
    void clearRequested();
    void resetRequested();

private:
    void recordingEnded(std::optional<KeyboardShortcut> shortcut);
    void describe();

    ShortcutAction m_action;
    std::optional<KeyboardShortcut> m_shortcut;
    QAbstractButton* m_caps = nullptr;
    QLabel* m_note = nullptr;
    ShortcutRecorderField* m_recorder = nullptr;
};

} // namespace vantyr
