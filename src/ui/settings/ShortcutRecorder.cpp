/*
 * Turns one key press into a shortcut binding and shows bindings as key caps that can be clicked
 * to record a new one. ShortcutBadge swaps its caps for a ShortcutRecorderField, which takes the
 * focus, runs key presses through interpret() and reports through completed(). That signal is
 * queued back to the badge, which removes the field, shows the caps again and passes a captured
 * binding on with recorded(). The badge does not adopt the binding itself: its caps change when
 * setShortcut() is called. A field finishes once, so a new recording needs a new field.
 */
#include "ui/settings/ShortcutRecorder.h"

#include "system/Localization.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// The character a key types, for the keys that type one; nothing for navigation and function
// keys.
std::optional<QString> typedCharacter(int key)
{
    // These keys have Qt codes above Key_Escape, so they must be matched before the range test
    // below turns them away. Shift+Tab arrives as Key_Backtab and gives the same tab character;
    // the Shift is kept in the modifiers.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QString(QChar(0x7f));
    default:
        break;
    }
    // From Key_Escape (0x01000000) up, Qt numbers keys that have no character; below it the key
    // code is a Unicode code point.
    if (key >= Qt::Key_Escape) {
        return std::nullopt;
    }
    // Goes through UCS-4 because a code point above 0xFFFF needs two QChars. Qt names letter keys
    // by their capital: Key_K (0x4B) gives "K", stored as "k", and Shift shows only in the flags.
    const char32_t code = char32_t(key);
    return QString::fromUcs4(&code, 1).toLower();
}

} // namespace

// ---- interpretation ----

ShortcutRecorderField::Interpretation
ShortcutRecorderField::interpret(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The order of the tests decides the answer. Escape comes first, so it cancels even with
    // modifiers held. Ctrl+Shift+K passes both early returns, collects command | shift, types "k"
    // and is captured.
    Interpretation result;
    if (qtKey == Qt::Key_Escape) {
        result.kind = Interpretation::Kind::cancel;
        return result;
    }
    // Pressing Ctrl on the way to Ctrl+K is a key press of its own. The default kind, ignore,
    // leaves the prompt alone until the next key comes.
    if (FocusVisibility::isModifierKey(qtKey)) {
        return result;
    }
    // Qt's modifiers and the stored flags have different names: Control becomes command, Alt
    // option and Meta control. keyCaps() maps them back, so the two must change together.
    int flags = 0;
    if (modifiers & Qt::ControlModifier) {
        flags |= KeyboardShortcut::command;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= KeyboardShortcut::shift;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= KeyboardShortcut::option;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= KeyboardShortcut::control;
    }
    // Tested before the key itself: a bare F5 asks for a modifier, and Ctrl+F5 then asks for a
    // letter or number. Other modifier bits, such as the keypad's, set no flag and do not count.
    if (flags == 0) {
        result.kind = Interpretation::Kind::needModifier;
        return result;
    }
    const std::optional<QString> key = typedCharacter(qtKey);
    if (!key) {
        result.kind = Interpretation::Kind::useLetterOrNumber;
        return result;
    }
    result.kind = Interpretation::Kind::capture;
    result.shortcut = KeyboardShortcut{*key, flags};
    return result;
}

// ---- recorder ----

ShortcutRecorderField::ShortcutRecorderField(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutRecorder"));
    setFocusPolicy(Qt::StrongFocus);
    // Without this an input method could take key presses for composing text before the recorder
    // gets them.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    m_text = new QLabel(L("Type shortcut..."), this);
    m_text->setObjectName(QStringLiteral("shortcutRecorderText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    f.setWeight(QFont::Medium);
    m_text->setFont(f);
    Palette::pin(m_text, {QPalette::WindowText}, Palette::secondaryLabel);
    layout->addWidget(m_text);
    setAccessibleName(L("Type shortcut..."));
}

QString ShortcutRecorderField::feedbackText() const
{
    return m_text->text();
}

// Measures all three prompts, not just the current one, so the field keeps its size when the
// feedback changes. A widest text of 90 gives 110, raised to 120; one of 130 gives 150.
QSize ShortcutRecorderField::sizeHint() const
{
    const QFontMetrics fm(m_text->font());
    int widest = 0;
    for (const char* text :
         {LT("Type shortcut..."), LT("Need modifier"), LT("Use a letter or number")}) {
        widest = std::max(widest, fm.horizontalAdvance(L(text)));
    }
    return {std::max(120, widest + 20), 26};
}

bool ShortcutRecorderField::event(QEvent* event)
{
    // Every key belongs to the recorder while it records: no menu shortcut, no focus change.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Handled here because QWidget::event() would use Tab and Shift+Tab to move the focus, and
    // they could not be recorded.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    // The completed() signal reaches the badge queued, so more keys can arrive before the field is
    // removed. They are swallowed.
    if (m_finished) {
        return;
    }
    const Interpretation what = interpret(event->key(), event->modifiers());
    switch (what.kind) {
    case Interpretation::Kind::ignore:
        return;
    case Interpretation::Kind::cancel:
        finish(std::nullopt);
        return;
    // The two refusals change the prompt and leave the recording open for another try. The
    // accessible name follows the visible text.
    case Interpretation::Kind::needModifier:
        m_text->setText(L("Need modifier"));
        setAccessibleName(m_text->text());
        return;
    case Interpretation::Kind::useLetterOrNumber:
        m_text->setText(L("Use a letter or number"));
        setAccessibleName(m_text->text());
        return;
    case Interpretation::Kind::capture:
        // Set before the signal goes out, so didCapture() is already true for whoever receives it.
        m_didCapture = true;
        finish(what.shortcut);
        return;
    }
}

void ShortcutRecorderField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A click elsewhere ends the recording without a change; a popup opening does not.
    if (event->reason() != Qt::PopupFocusReason && !m_didCapture) {
        finish(std::nullopt);
    }
}

void ShortcutRecorderField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorderField::finish(std::optional<KeyboardShortcut> shortcut)
{
    if (m_finished) {
        return;
    }
    // Set before emitting: if a receiver takes the focus away, focusOutEvent() calls back in here
    // and must not send a second result.
    m_finished = true;
    Q_EMIT completed(shortcut);
}

void ShortcutRecorderField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole border inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    p.fillPath(path, Palette::controlBackground(this));
    p.setPen(QPen(Palette::accent(this), 2));
    p.drawPath(path);
}

// ---- key caps ----

QStringList keyCaps(const KeyboardShortcut& shortcut)
{
    // One entry per modifier, then the key. For "k" with command | shift the English result is
    // "Ctrl", "Shift", "K". The "QShortcut" context takes the names from Qt's own translations.
    QStringList caps;
    // The names and order Qt uses in menus on this desktop.
    if (shortcut.modifiers & KeyboardShortcut::command) {
        caps << QCoreApplication::translate("QShortcut", "Ctrl");
    }
    if (shortcut.modifiers & KeyboardShortcut::option) {
        caps << QCoreApplication::translate("QShortcut", "Alt");
    }
    if (shortcut.modifiers & KeyboardShortcut::shift) {
        caps << QCoreApplication::translate("QShortcut", "Shift");
    }
    if (shortcut.modifiers & KeyboardShortcut::control) {
        caps << QCoreApplication::translate("QShortcut", "Meta");
    }
    // Asked for without modifiers, so the text names the key alone. When Qt has no text for it,
    // the stored character is shown in upper case.
    const QString key =
        KeyboardShortcut{shortcut.key, 0}.keySequence().toString(QKeySequence::NativeText);
    caps << (key.isEmpty() ? shortcut.key.toUpper() : key);
    return caps;
}

namespace {

// Draws the caps itself; an empty list means no binding and shows a dash. sizeHint() and
// paintEvent() repeat the same measures, so a change to one needs the other.
class KeyCapsButton : public QAbstractButton {
public:
    explicit KeyCapsButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("shortcutKeyCaps"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    void setCaps(const QStringList& caps)
    {
        m_caps = caps;
        // The width depends on the caps, so the layout has to ask for the size again; a repaint
        // alone would clip or misplace them.
        updateGeometry();
        update();
    }
    const QStringList& caps() const { return m_caps; }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(capFont());
        // 8 at each side, then each cap's text plus 10, with 3 between caps. Texts 24 and 10 wide
        // give 16 + 37 + 23 - 3 = 73; the last subtraction drops the gap after the final cap.
        int width = 16;
        if (m_caps.isEmpty()) {
            width += fm.horizontalAdvance(QChar(0x2014));
        } else {
            for (const QString& cap : m_caps) {
                width += fm.horizontalAdvance(cap) + 10 + 3;
            }
            width -= 3;
        }
        return {width, fm.height() + 4 + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    static QFont capFont()
    {
        QFont f = QApplication::font();
        f.setPointSizeF(f.pointSizeF() * 0.9);
        f.setWeight(QFont::Medium);
        return f;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor back = Palette::separator(this);
        const bool hot = underMouse() || hasFocus();
        // Strengthens the separator colour: an alpha of 0.1 becomes 0.16, or 0.26 under the mouse
        // or with focus. The cap at 1 keeps the value in QColor's range.
        back.setAlphaF(std::min(1.0f, back.alphaF() * (hot ? 2.6f : 1.6f)));
        QPainterPath outer;
        outer.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(outer, back);
        if (hasFocus()) {
            p.setPen(QPen(Palette::accent(this), 2));
            p.drawPath(outer);
        }
        const QFont f = capFont();
        const QFontMetrics fm(f);
        p.setFont(f);
        if (m_caps.isEmpty()) {
            p.setPen(Palette::tertiaryLabel(this));
            p.drawText(rect(), Qt::AlignCenter, QString(QChar(0x2014)));
            return;
        }
        double x = 8;
        const double capHeight = fm.height() + 4;
        const double y = (height() - capHeight) / 2;
        for (const QString& cap : m_caps) {
            const double w = fm.horizontalAdvance(cap) + 10;
            QPainterPath path;
            path.addRoundedRect(QRectF(x, y, w, capHeight), 5, 5);
            p.fillPath(path, Palette::controlBackground(this));
            p.setPen(Palette::secondaryLabel(this));
            p.drawText(QRectF(x, y, w, capHeight), Qt::AlignCenter, cap);
            x += w + 3;
        }
    }

private:
    QStringList m_caps;
};

} // namespace

// ---- badge ----

ShortcutBadge::ShortcutBadge(ShortcutAction action, QWidget* parent)
    : QWidget(parent)
    , m_action(action)
{
    setObjectName(QStringLiteral("shortcutBadge_") + ShortcutActions::rawValue(action));
    // The keys, and under them the note, both at the row's end.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("shortcutNote"));
    m_note->setTextFormat(Qt::PlainText);
    QFont noteFont = m_note->font();
    noteFont.setPointSizeF(noteFont.pointSizeF() * 0.9);
    m_note->setFont(noteFont);
    Palette::pin(m_note, {QPalette::WindowText}, Palette::secondaryLabel);
    m_note->hide();
    m_caps = new KeyCapsButton(this);
    m_caps->setAccessibleName(L(ShortcutActions::title(action)));
    m_caps->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_caps, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_note, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_caps, &QAbstractButton::clicked, this, &ShortcutBadge::startRecording);
    // The position comes in the coordinates of the widget that was clicked, so the caps and the
    // badge each map it with their own mapToGlobal().
    connect(m_caps, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showMenu(m_caps->mapToGlobal(pos)); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showMenu(mapToGlobal(pos)); });
}

void ShortcutBadge::setShortcut(const std::optional<KeyboardShortcut>& shortcut)
{
    m_shortcut = shortcut;
    // The header knows the button only as QAbstractButton. The cast holds because the constructor
    // puts nothing but a KeyCapsButton in m_caps.
    auto* caps = static_cast<KeyCapsButton*>(m_caps);
    // A binding with an empty key is drawn as no shortcut, but m_shortcut still holds it, so the
    // menu still offers to clear it.
    caps->setCaps(shortcut && !shortcut->key.isEmpty() ? keyCaps(*shortcut) : QStringList());
    describe();
}

void ShortcutBadge::setNote(const QString& note)
{
    // Compares isHidden(), not isVisible(): a note set before the window is shown is not visible
    // yet, though it is not hidden either.
    if (m_note->text() == note && m_note->isHidden() == note.isEmpty()) {
        return;
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    static_cast<QBoxLayout*>(layout())->setSpacing(note.isEmpty() ? 0 : 4);
    describe();
}

void ShortcutBadge::describe()
{
    // What a screen reader hears on the caps: the keys, and where they came from. Qt tells a
    // listening reader of each change (a description-changed event).
    const auto* caps = static_cast<KeyCapsButton*>(m_caps);
    // Reads for example "Ctrl+Shift+K", followed by ". " and the note when there is one.
    QString description =
        caps->caps().isEmpty() ? L("No shortcut") : caps->caps().join(QLatin1Char('+'));
    if (!m_note->text().isEmpty()) {
        description += QStringLiteral(". ") + m_note->text();
    }
    if (m_caps->accessibleDescription() != description) {
        m_caps->setAccessibleDescription(description);
    }
}

void ShortcutBadge::startRecording()
{
    if (m_recorder) {
        return;
    }
    m_recorder = new ShortcutRecorderField(this);
    // Queued because completed() is emitted inside the field's own key or focus handler. That
    // handler returns before the field is hidden and scheduled for deletion.
    connect(m_recorder, &ShortcutRecorderField::completed, this, &ShortcutBadge::recordingEnded,
            Qt::QueuedConnection);
    // In the keys' place, above the note.
    static_cast<QBoxLayout*>(layout())->insertWidget(0, m_recorder, 0, Qt::AlignRight);
    m_caps->hide();
    m_recorder->show();
    m_recorder->setFocus(Qt::OtherFocusReason);
}

void ShortcutBadge::recordingEnded(std::optional<KeyboardShortcut> shortcut)
{
    if (!m_recorder) {
        return;
    }
    // Read before hide(), which takes the focus away. After Escape or a capture the focus returns
    // to the caps; after a click elsewhere it stays where the user put it.
    const bool hadFocus = m_recorder->hasFocus();
    m_recorder->hide();
    m_recorder->deleteLater();
    // Cleared at once, since the deletion itself happens later. A receiver of recorded() then
    // finds isRecording() false and may start again.
    m_recorder = nullptr;
    m_caps->show();
    if (hadFocus) {
        m_caps->setFocus(Qt::OtherFocusReason);
    }
    if (shortcut) {
        Q_EMIT recorded(*shortcut);
    }
}

// Lists what showMenu() offers, but is built separately: keep the condition and the order the same
// in both.
QStringList ShortcutBadge::menuItems() const
{
    QStringList items;
    if (m_shortcut) {
        items << L("Clear Shortcut");
    }
    items << L("Reset to Default");
    return items;
}

void ShortcutBadge::showMenu(const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("shortcutMenu"));
    menu->setAccessibleName(L("Shortcut actions"));
    // popup() returns while the menu is still open, so the menu deletes itself when it closes
    // instead of piling up under the badge.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_shortcut) {
        connect(menu->addAction(L("Clear Shortcut")), &QAction::triggered, this,
                &ShortcutBadge::clearRequested);
    }
    connect(menu->addAction(L("Reset to Default")), &QAction::triggered, this,
            &ShortcutBadge::resetRequested);
    menu->popup(globalPos);
}

} // namespace vantyr
