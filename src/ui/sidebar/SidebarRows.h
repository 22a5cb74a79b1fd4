#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <optional>

class QPainter;

namespace vantyr {

// Measures and drawing shared by every row of the sidebar.
namespace SidebarLook {
constexpr int rowLeading = 16;
constexpr int rowTrailing = 12;
constexpr int rowVertical = 6;
constexpr int itemSpacing = 8;
constexpr int iconColumn = 22;
// The column of a tag row's "#", which the tag fields keep too.
constexpr int tagGlyphColumn = 18;
constexpr int iconSize = 16;
constexpr double plateRadius = 6;
constexpr int hoverMs = 120;

QFont bodyFont(const QWidget* widget);
QFont captionFont(const QWidget* widget);
QFont calloutFont(const QWidget* widget);
// The grey of the row icons.
QColor iconGray(const QWidget* widget);
// The height of a one-line row in the body font.
int rowHeight(const QWidget* widget);
// Counts are plain decimal numbers, never grouped.
QString countText(qint64 count);

// The rounded plate behind a library or folder row. `selectedLevel` and `hoverLevel` run from 0
// to 1 so that the plate can fade between its looks.
void paintRowBackground(QPainter& painter, const QRectF& rect, double selectedLevel,
                        double hoverLevel, const QWidget* widget);
// The template image `name` filled with `color`, rendered once per look and kept.
QPixmap tintedPixmap(const QString& name, const QColor& color, int size, qreal ratio);
// An "icon-" name is the program's template image tinted with `color`; a "logo-" name keeps its
// own colours; any other name is a symbol image, tinted as well.
void paintIcon(QPainter& painter, const QRectF& column, const QString& name, const QColor& color,
               int size = iconSize);
// The count on the right of a row, right-aligned at `right`; returns its width.
int paintBadge(QPainter& painter, const QRect& row, int right, qint64 count, const QWidget* widget);
// The focus ring around a row's plate while the row is the keyboard's current row of the list
// and the keyboard brought the focus there.
void paintKeyboardRing(QPainter& painter, const QRectF& plate, const QWidget* row);
} // namespace SidebarLook

// One clickable row of the sidebar: icon, title, count badge, plate and hover. It takes no
// keyboard focus itself: the list it stands in does, and the arrow keys walk the rows (see
// SidebarKeyboard). Screen readers see a button named by its title.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(const QString& title, const QString& icon, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setIconName(const QString& icon);
    QString iconName() const { return m_icon; }
    void setIconColor(const QColor& color);
    // 0 or below shows no badge.
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // Whether the badge shows: a positive count on a selected row, or on a hovered one when the
    // row shows counts under the pointer.
    virtual bool isBadgeShown() const;
    void setShowsCountOnHover(bool shows) { m_countOnHover = shows; }
    void setTrailingPadding(int padding);
    void setLeadingPadding(int padding);
    // Room kept free at the trailing end whether or not a badge shows (for a menu button).
    void setTrailingAreaWidth(int width);
    int leadingPadding() const { return m_leading; }
    // The title's colour; the label colour when none is set.
    void setTitleColor(const std::optional<QColor>& color);
    // A state of what the row stands for that a screen reader hears after the row's name
    // ("not answering"); empty for none. In the interface's language: a row whose note is one
    // of its own gives it again in retranslateState.
    void setStateNote(const QString& note);
    QString stateNote() const { return m_stateNote; }
    // A row being dragged is drawn faded.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The plate; the Favorites row draws its drop highlight instead while targeted.
    virtual void paintPlate(QPainter& painter, const QRectF& rect);
    // Drawn over everything else (drop indicators).
    virtual void paintOverlay(QPainter&) {}
    // The interface's language changed: a row gives its own texts of what it stands for (its
    // state note, a tooltip) in the new one; what a screen reader hears of its state is told
    // afresh after it.
    virtual void retranslateState() {}
    void setHovered(bool hovered);
    double selectedLevel() const { return m_selectedLevel; }
    double hoverLevel() const { return m_hoverLevel; }

private:
    void updateAccessibleText();
    void updateAccessibleDescription();

    QString m_title;
    QString m_icon;
    QColor m_iconColor;
    qint64 m_count = 0;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_countOnHover = true;
    int m_trailing = SidebarLook::rowTrailing;
    int m_leading = SidebarLook::rowLeading;
    int m_trailingArea = 0;
    bool m_dimmed = false;
    std::optional<QColor> m_titleColor;
    QString m_stateNote;
    double m_selectedLevel = 0;
    double m_hoverLevel = 0;
};

} // namespace vantyr
