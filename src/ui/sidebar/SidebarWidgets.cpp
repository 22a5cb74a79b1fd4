/*
 * Provides the small widgets and helpers the sidebar is assembled from: icon buttons, dividers,
 * the drop area around the source folders and the rows that hold an inline text field. Input is
 * passed outward: the drop area hands accepted files straight to the sidebar, while the line edit
 * emits signals for Escape and for focus that moves away. An icon button and the pop-up it opens
 * are linked both ways, by a pointer on the button and a property on the pop-up, and the
 * accessibility classes here read that link on demand.
 */
#include "ui/sidebar/SidebarWidgets.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarDragDrop.h"
#include "ui/sidebar/SidebarRows.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace vantyr {

namespace {

class IconButtonAccessible : public MenuOwnerAccessible {
public:
    explicit IconButtonAccessible(QWidget* widget)
        : MenuOwnerAccessible(widget, QAccessible::Button)
    {}

    QAccessible::State state() const override
    {
        // The pop-up states are added only for a button that opens one, so a plain button isn't
        // announced as collapsed. Exactly one of the two holds: a visible pop-up gives expanded, a
        // hidden or absent one gives collapsed.
        QAccessible::State s = MenuOwnerAccessible::state();
        if (button()->opensPopover()) {
            s.hasPopup = true;
            s.expanded = button()->shownPopover() != nullptr;
            s.collapsed = !s.expanded;
        }
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            button()->click();
        }
    }

protected:
    QWidget* ownPopup() const override { return button()->shownPopover(); }

private:
    // The cast relies on the rule table below, which creates this class only for widgets matched
    // as vantyr::SidebarIconButton.
    SidebarIconButton* button() const { return static_cast<SidebarIconButton*>(widget()); }
};

// Key of the dynamic property that setOpenPopover() writes on a pop-up; the rule and the
// accessible parent below both depend on it.
constexpr char kOpenedBy[] = "vantyrOpenedBy";

// A pop-up a button opened: a window whose parent is that button, as the button lists it.
class PopoverAccessible : public QAccessibleWidget {
public:
    explicit PopoverAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Window)
    {}

    QAccessibleInterface* parent() const override
    {
        if (auto* button = widget()->property(kOpenedBy).value<QWidget*>()) {
            return QAccessible::queryAccessibleInterface(button);
        }
        return QAccessibleWidget::parent();
    }
};

constexpr AccessibleRoles::Rule iconButtonRules[] = {
    AccessibleRoles::forClass("vantyr::SidebarIconButton",
                              AccessibleRoles::make<IconButtonAccessible>),
    AccessibleRoles::forAnyWidget([](QWidget* widget) -> QAccessibleInterface* {
        // This rule is tried on arbitrary widgets, so it must return null for one without the
        // property.
        return widget->property(kOpenedBy).isValid() ? new PopoverAccessible(widget) : nullptr;
    }),
};

} // namespace

SidebarIconButton::SidebarIconButton(const QString& symbol, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_size(size)
{
    AccessibleRoles::install<iconButtonRules>();
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(28, 28);
}

void SidebarIconButton::setTabStop()
{
    // Tab reaches the button, but a click still leaves the keyboard focus where it was. Leaving
    // NoFocus also lets paintEvent() draw the focus ring.
    setFocusPolicy(Qt::TabFocus);
}

// Links the button to its pop-up, or unlinks it when given null. Call it before the pop-up is
// shown, since the filter reports only the Show and Hide events that come after it is installed.
void SidebarIconButton::setOpenPopover(QWidget* popover)
{
    if (m_popover) {
        m_popover->removeEventFilter(this);
    }
    m_popover = popover;
    if (popover) {
        popover->setProperty(kOpenedBy, QVariant::fromValue<QWidget*>(this));
        popover->installEventFilter(this);
    }
}

bool SidebarIconButton::eventFilter(QObject* watched, QEvent* event)
{
    // Qt updates a widget's visibility before it sends Show or Hide, so a screen reader that asks
    // for the state in response already gets the new one.
    if (watched == m_popover && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        tellPopoverState();
    }
    return QAbstractButton::eventFilter(watched, event);
}

QWidget* SidebarIconButton::shownPopover() const
{
    return m_popover && m_popover->isVisible() ? m_popover.data() : nullptr;
}

void SidebarIconButton::tellPopoverState()
{
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    // These flags mark which states changed, not their new values. Both are set because one turns
    // on as the other turns off; the values come from IconButtonAccessible::state().
    changed.expanded = changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SidebarIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SidebarLook::paintIcon(p, QRectF(rect()), m_symbol, Palette::secondaryLabel(this), m_size);
    if (focusPolicy() != Qt::NoFocus && AppStyle::showsFocusRing(this)) {
        // Half the height as radius makes the ring a circle on the 28 by 28 button: 28 / 2 = 14.
        FocusRing::draw(p, QRectF(rect()), height() / 2.0, this);
    }
}

SidebarDivider::SidebarDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(33);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(8, height() / 2, width() - 16, 1), Palette::separator(this));
}

SourcesBlock::SourcesBlock(SidebarView& sidebar, QWidget* parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
{
    setObjectName(QStringLiteral("sidebarSourcesBlock"));
    setAcceptDrops(true);
}

void SourcesBlock::setTargeted(bool targeted)
{
    // Drag moves arrive in a stream and each calls this with true; without the check every one
    // would start the animation again.
    if (targeted == m_targeted) {
        return;
    }
    m_targeted = targeted;
    Motion::animate(this, "outline", m_outline, targeted ? 1.0 : 0.0, 150, Motion::easeOut(),
                    [this](double v) {
                        m_outline = v;
                        update();
                    });
}

void SourcesBlock::paintEvent(QPaintEvent*)
{
    if (m_outline <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor accent = Palette::accent(this);
    accent.setAlphaF(float(m_outline));
    // Width and opacity grow together: at 0.5 the outline is 1 pixel wide and half transparent, at
    // 1.0 it is 2 wide and opaque. The pen reaches half its width past the rectangle, which the
    // vertical inset of 1 just holds.
    p.setPen(QPen(accent, 2 * m_outline));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
}

void SourcesBlock::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void SourcesBlock::dragMoveEvent(QDragMoveEvent* event)
{
    // Only files and folders on this computer; anything else is refused.
    if (!SidebarDrops::hasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    // Copy is set explicitly and then accepted, whatever action was proposed, so the drag's source
    // isn't told that its files were moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setTargeted(true);
}

void SourcesBlock::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void SourcesBlock::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the outline has to be cleared here, before the
    // early return.
    setTargeted(false);
    const QList<QUrl> urls = SidebarDrops::localFileURLs(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_sidebar.handleSourcesDrop(urls);
}

void SidebarLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepted so that Escape doesn't travel on to the parent widgets. The signal comes last
        // because a listener may close the field.
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SidebarLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a menu is no decision about the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        Q_EMIT focusMovedAway();
    }
}

namespace {
// The row of an inline field. It reads as a field, focused or not: the row's plate in the text
// background with the fields' border, in the accent colour while the keyboard types in it, and
// the list's focus ring around it while its field is the list's current item (a selected row
// being renamed gives way to its field).
class FieldRow : public QWidget {
public:
    FieldRow(SidebarLineEdit* field, QWidget* parent)
        : QWidget(parent)
        , m_field(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The border depends on the field's focus, and a focus change repaints only the field
            // itself. Returning false below lets the field still handle the event.
            update();
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(rect()).adjusted(4, 0, -4, 0);
        QPainterPath shape;
        // The half-pixel inset keeps a border 1 pixel wide inside the plate and on whole pixels.
        shape.addRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), SidebarLook::plateRadius,
                             SidebarLook::plateRadius);
        p.fillPath(shape, Palette::textBackground(this));
        const bool typing = m_field->hasFocus();
        p.setPen(QPen(typing ? Palette::accent(this) : Palette::controlHairline(this),
                      typing ? 1.0 : 0.5));
        p.drawPath(shape);
        SidebarLook::paintKeyboardRing(p, plate, m_field);
    }

private:
    SidebarLineEdit* m_field;
};
} // namespace

// Builds the row and takes over both widgets: they become its children and are deleted with it.
// Neither may be null.
QWidget* makeFieldRow(QWidget* parent, QWidget* leading, SidebarLineEdit* field, int spacing)
{
    auto* row = new FieldRow(field, parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(SidebarLook::rowLeading, SidebarLook::rowVertical,
                               SidebarLook::rowTrailing, SidebarLook::rowVertical);
    layout->setSpacing(spacing);
    leading->setParent(row);
    layout->addWidget(leading);
    field->setParent(row);
    // As tall as the row it stands in for, its text on the row's line: a line edit asks for room
    // around its text, which would push the rows below down and the text off the row's line.
    row->setFixedHeight(SidebarLook::rowHeight(row));
    // What the layout's top and bottom margins leave: a row of 28 with margins of 4 would give a
    // field of 20.
    field->setFixedHeight(SidebarLook::rowHeight(row) - 2 * SidebarLook::rowVertical);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A palette rather than a style sheet, which would keep the text in the colours of the theme
    // it was made in.
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(pal);
    // The name in the colour the row drew it in.
    Palette::pin(field, {QPalette::Text}, Palette::label);
    layout->addWidget(field, 1);
    return row;
}

void stackInLayoutOrder(const QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* widget = layout->itemAt(i)->widget()) {
            // Each raise puts the widget above its siblings, so the last one in the layout ends on
            // top. Spacers and nested layouts have no widget and are passed over.
            widget->raise();
        }
    }
}

// Strips tabs and Unicode space separators, including the no-break space, from both ends but keeps
// line breaks, unlike QString::trimmed(). For a tab, a space, "A b" and a space, begin stops at 2
// and end at 5, which leaves "A b". Text of blanks alone gives an empty string, as begin runs up
// to end.
QString trimSpacesAndTabs(const QString& text)
{
    auto blank = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace vantyr
