/*
 * Draws sidebar rows and holds the state behind them. The SidebarLook functions give shared
 * measures and paint single parts such as plate, icon, badge and keyboard ring, while SidebarRow
 * is a button that combines them. Its setters store a value and ask for a repaint, and texts for
 * screen readers are renewed along the way. Selection and hover each exist twice, as a flag that
 * flips at once and as a level from 0 to 1 that an animation moves and the plate is painted from.
 * Subclasses can replace the plate or draw over the finished row.
 */
#include "ui/sidebar/SidebarRows.h"

#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantyr {

// ---- SidebarLook ----

QFont SidebarLook::bodyFont(const QWidget* widget)
{
    return widget->font();
}

// The size never goes below 7 points: a 10 point font gives 8.5, an 8 point one gives 7 rather
// than 6.5. A font sized in pixels reports -1 points and so also ends at 7.
QFont SidebarLook::captionFont(const QWidget* widget)
{
    QFont f = widget->font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1.5));
    return f;
}

QFont SidebarLook::calloutFont(const QWidget* widget)
{
    QFont f = widget->font();
    f.setPointSizeF(std::max(8.0, f.pointSizeF() - 0.5));
    return f;
}

QColor SidebarLook::iconGray(const QWidget* widget)
{
    return Palette::sidebarMuted(widget);
}

// The taller of the icon and a text line sets the height, so rows grow with a large font but never
// get too low for the icon.
int SidebarLook::rowHeight(const QWidget* widget)
{
    const QFontMetrics fm(bodyFont(widget));
    return std::max(iconSize, fm.height()) + 2 * rowVertical;
}

// Plain digits without group separators, whatever the language: 12345 stays "12345".
QString SidebarLook::countText(qint64 count)
{
    return QString::number(count);
}

// Both levels may be between 0 and 1 at the same time, when a hovered row is being selected. The
// order is hover, shadow, selected fill, so the selected plate ends on top.
void SidebarLook::paintRowBackground(QPainter& painter, const QRectF& rect, double selectedLevel,
                                     double hoverLevel, const QWidget* widget)
{
    if (selectedLevel <= 0 && hoverLevel <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath plate;
    plate.addRoundedRect(rect, plateRadius, plateRadius);
    if (hoverLevel > 0 && selectedLevel < 1) {
        QColor hover = Palette::selectedContentBackground(widget);
        // The hover tint fades out as the selection fades in: fully hovered and half selected
        // gives 0.35 * 1 * 0.5 = 0.175, and a fully selected row has none.
        hover.setAlphaF(float(0.35 * hoverLevel * (1 - selectedLevel)));
        painter.fillPath(plate, hover);
    }
    if (selectedLevel > 0) {
        // A soft shadow one point below lifts the selected plate off the sidebar.
        QPainterPath shadow;
        shadow.addRoundedRect(rect.translated(0, 1), plateRadius, plateRadius);
        painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, float(0.05 * selectedLevel)));
        QColor fill = Palette::isDark(widget) ? QColor::fromRgbF(1, 1, 1, 0.12f)
                                              : Palette::textBackground(widget);
        // The level scales the alpha the fill already has instead of replacing it, so the dark
        // fill of 0.12 is at 0.06 halfway.
        fill.setAlphaF(float(fill.alphaF() * selectedLevel));
        painter.fillPath(plate, fill);
    }
    painter.restore();
}

QPixmap SidebarLook::tintedPixmap(const QString& name, const QColor& color, int size, qreal ratio)
{
    // Every row paints its icon on each repaint, and a recount repaints the whole tree: each
    // picture is rendered from its SVG once (Icons::tinted keeps it).
    return Icons::tinted(name, color, QSize(size, size), ratio);
}

void SidebarLook::paintIcon(QPainter& painter, const QRectF& column, const QString& name,
                            const QColor& color, int size)
{
    const QRectF box(column.center().x() - size / 2.0, column.center().y() - size / 2.0, size,
                     size);
    // The pixmap is asked for at the device's pixel ratio to stay sharp on high-density screens; a
    // painter without a device counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Logos keep their own colours: they skip the tinting, and the given colour is not used.
    if (name.startsWith(QLatin1String("logo-"))) {
        painter.drawPixmap(box.toRect(), Icons::icon(name).pixmap(QSize(size, size), ratio));
        return;
    }
    painter.drawPixmap(box.topLeft(), tintedPixmap(name, color, size, ratio));
}

// Draws the count so that it ends at `right` and returns its width, from which the caller works
// out where the title must stop. With `right` at 192 and a text 20 wide, it starts at 172 and
// returns 20.
int SidebarLook::paintBadge(QPainter& painter, const QRect& row, int right, qint64 count,
                            const QWidget* widget)
{
    const QFont font = captionFont(widget);
    const QString text = countText(count);
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(text);
    painter.save();
    painter.setFont(font);
    painter.setPen(Palette::secondaryLabel(widget));
    painter.drawText(QRect(right - width, row.top(), width, row.height()),
                     Qt::AlignVCenter | Qt::AlignRight, text);
    painter.restore();
    return width;
}

// The row itself never has Qt's focus, so two things are asked: whether it is the keyboard's
// current item, and whether the widget that does have the focus should show a ring.
void SidebarLook::paintKeyboardRing(QPainter& painter, const QRectF& plate, const QWidget* row)
{
    if (KeyboardCurrentItem::hasFocus(row) &&
        AppStyle::showsFocusRing(QApplication::focusWidget())) {
        FocusRing::draw(painter, plate, plateRadius, row);
    }
}

// ---- SidebarRow ----

SidebarRow::SidebarRow(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_icon(icon)
    , m_iconColor(SidebarLook::iconGray(this))
{
    // A click must not take the keyboard away from where it is; the list around the rows is the
    // Tab stop.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    updateAccessibleText();
    // "selected" and the row's state are heard in the language the interface speaks now.
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this, [this] {
        // The state is put into the new language first, so the description is built from the new
        // note. The description is then renewed in any case, since its word for "selected" changes
        // even in a row without a note.
        retranslateState();
        updateAccessibleDescription();
    });
}

void SidebarRow::setTitle(const QString& title)
{
    if (title != m_title) {
        m_title = title;
        updateAccessibleText();
        update();
    }
}

void SidebarRow::setIconName(const QString& icon)
{
    if (icon != m_icon) {
        m_icon = icon;
        update();
    }
}

void SidebarRow::setIconColor(const QColor& color)
{
    m_iconColor = color;
    update();
}

void SidebarRow::setCount(qint64 count)
{
    if (count != m_count) {
        m_count = count;
        updateAccessibleText();
        update();
    }
}

void SidebarRow::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    updateAccessibleDescription();
    // The animation sets out from the present level, not from 0 or 1, so a selection reversed
    // halfway turns back without a jump.
    Motion::animate(this, "selected", m_selectedLevel, selected ? 1.0 : 0.0, SidebarLook::hoverMs,
                    Motion::easeOut(), [this](double v) {
                        m_selectedLevel = v;
                        update();
                    });
}

void SidebarRow::setHovered(bool hovered)
{
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    Motion::animate(this, "hover", m_hoverLevel, hovered ? 1.0 : 0.0, SidebarLook::hoverMs,
                    Motion::easeOut(), [this](double v) {
                        m_hoverLevel = v;
                        update();
                    });
    // Sent after the flag is set, and only for a real change, so a listener that asks the row gets
    // the new state.
    Q_EMIT hoveredChanged(hovered);
}

// A count of 0 never shows, which makes setCount(0) the way to take a badge away. A positive count
// shows on a selected row, and on a hovered one only if counts on hover are on.
bool SidebarRow::isBadgeShown() const
{
    return m_count > 0 && (m_selected || (m_countOnHover && m_hovered));
}

void SidebarRow::setTrailingPadding(int padding)
{
    m_trailing = padding;
    update();
}

void SidebarRow::setLeadingPadding(int padding)
{
    m_leading = padding;
    // The leading padding is part of both size hints, so the layout has to ask for them again.
    updateGeometry();
    update();
}

// Keeps this much room at the right free of the title. The badge does not move for it.
void SidebarRow::setTrailingAreaWidth(int width)
{
    m_trailingArea = width;
    update();
}

void SidebarRow::setDimmed(bool dimmed)
{
    if (dimmed != m_dimmed) {
        m_dimmed = dimmed;
        update();
    }
}

// Without a value the title uses the palette's label colour, read at each paint, so it follows a
// theme change.
void SidebarRow::setTitleColor(const std::optional<QColor>& color)
{
    m_titleColor = color;
    update();
}

void SidebarRow::setStateNote(const QString& note)
{
    if (note != m_stateNote) {
        m_stateNote = note;
        updateAccessibleDescription();
        update();
    }
}

void SidebarRow::updateAccessibleText()
{
    setAccessibleName(m_title);
}

// Joins what applies: a selected row with the note "paused" reads "selected, paused", and one with
// neither gets an empty description.
void SidebarRow::updateAccessibleDescription()
{
    QStringList parts;
    if (m_selected) {
        parts << L("selected");
    }
    if (!m_stateNote.isEmpty()) {
        parts << m_stateNote;
    }
    // Told only when it changes: a screen reader hears every change of it.
    const QString description = parts.join(QStringLiteral(", "));
    if (description != accessibleDescription()) {
        setAccessibleDescription(description);
    }
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetrics fm(SidebarLook::bodyFont(this));
    return {m_leading + SidebarLook::iconColumn + SidebarLook::itemSpacing +
                fm.horizontalAdvance(m_title) + m_trailing,
            SidebarLook::rowHeight(this)};
}

// The title is left out, so a narrow sidebar can squeeze the row and the title is shortened
// instead.
QSize SidebarRow::minimumSizeHint() const
{
    return {m_leading + SidebarLook::iconColumn + m_trailing, SidebarLook::rowHeight(this)};
}

void SidebarRow::paintPlate(QPainter& painter, const QRectF& rect)
{
    SidebarLook::paintRowBackground(painter, rect, m_selectedLevel, m_hoverLevel, this);
}

// Paints from back to front and works out the title's room on the way: `right` starts at the
// trailing edge and moves left for whatever else needs space.
void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_dimmed ? 0.4 : 1.0);
    const QRect r = rect();
    paintPlate(p, QRectF(r));
    const QRectF column(m_leading, 0, SidebarLook::iconColumn, r.height());
    SidebarLook::paintIcon(p, column, m_icon, m_iconColor);
    const int trailingEdge = r.width() - m_trailing;
    int right = trailingEdge;
    if (isBadgeShown()) {
        right -= SidebarLook::paintBadge(p, r, right, m_count, this) + SidebarLook::itemSpacing;
    }
    if (m_trailingArea > 0) {
        // The smaller value is taken, not the sum, because badge and trailing area share the same
        // room. With the edge at 192, a badge 20 wide and an area of 50, the title stops one item
        // spacing before 142, not before 122.
        right = std::min(right, trailingEdge - m_trailingArea - SidebarLook::itemSpacing);
    }
    const int left = int(column.right()) + SidebarLook::itemSpacing;
    p.setFont(SidebarLook::bodyFont(this));
    p.setPen(m_titleColor.value_or(Palette::label(this)));
    const QFontMetrics fm(p.font());
    // In a very narrow row `right` can fall left of `left`; the width is then held at 0 rather
    // than going negative.
    p.drawText(QRect(left, 0, std::max(0, right - left), r.height()), Qt::AlignVCenter,
               fm.elidedText(m_title, Qt::ElideRight, std::max(0, right - left)));
    paintOverlay(p);
    // Dimming applies up to and including the overlay. The keyboard ring is drawn at full
    // strength, so it stays clear on a dimmed row.
    p.setOpacity(1);
    SidebarLook::paintKeyboardRing(p, QRectF(r), this);
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void SidebarRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void SidebarRow::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The icon colour is stored rather than read at each paint, so a new palette has to renew it.
    // A new font changes the row's height and text width, so the layout is told too.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        m_iconColor = SidebarLook::iconGray(this);
        updateGeometry();
        update();
    }
}

} // namespace vantyr
