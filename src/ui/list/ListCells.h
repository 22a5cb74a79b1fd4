#pragma once

#include "fonts/Font.h"
#include "ui/cards/PreviewRenderer.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QPointer>
#include <optional>

namespace vantyr {

class ListCoordinator;
class ListTableView;

// A small icon button of a row: a template image in a tint, at an opacity, never highlighted
// when pressed.
class ListIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ListIconButton(QSize iconSize, QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }
    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    // The modifiers held at the last click.
    Qt::KeyboardModifiers clickModifiers() const { return m_modifiers; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize m_iconSize;
    QString m_iconName;
    QColor m_tint;
    double m_opacity = 1.0;
    Qt::KeyboardModifiers m_modifiers;
};

// The first cell of a row: the activation and favourite buttons, and the chevron that shows or
// hides the fonts of a family of two or more. Lives over the row it is bound to; the table
// rebinds it as rows scroll in and out. To screen readers it is the row itself.
class ListLeadCell : public QWidget {
    Q_OBJECT
public:
    explicit ListLeadCell(QWidget* parent = nullptr);

    // Sets everything the cell shows from the row; a reused cell keeps nothing of its last row.
    void configure(int row, ListCoordinator* coordinator);
    int row() const { return m_row; }
    const std::optional<Font>& font() const { return m_font; }
    const std::optional<QString>& family() const { return m_family; }
    ListIconButton* activationButton() const { return m_actButton; }
    ListIconButton* favoriteButton() const { return m_favButton; }
    ListIconButton* chevron() const { return m_chevron; }
    ListCoordinator* coordinator() const { return m_coordinator; }

    void actTapped();
    void favTapped();
    void chevronTapped(Qt::KeyboardModifiers modifiers);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateButtons(const Font& font, const QList<Font>& targets);

    ListIconButton* m_actButton = nullptr;
    ListIconButton* m_favButton = nullptr;
    ListIconButton* m_chevron = nullptr;
    QPointer<ListCoordinator> m_coordinator;
    std::optional<Font> m_font;
    std::optional<QString> m_family;
    int m_row = -1;
};

// Paints the name, preview, styles, format, category and date cells of a row.
class ListCellDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit ListCellDelegate(ListTableView* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a preview cell draws: the line's key, its size in points and colour; the key's font
    // is the interface's when the text needs letters the font lacks.
    struct Preview {
        PreviewLineKey key;
        double size = 14;
        QColor color;
        // Drawn in the interface font, light, as a placeholder (an unresolved catalogue row or
        // a text the font cannot draw).
        bool placeholder = false;
    };
    // `cellWidth` is the preview column's: the key asks for no more of a long text than the
    // cell shows (0: the whole text).
    static std::optional<Preview> previewFor(const ListCoordinator& coordinator, int row,
                                             const QWidget* widget, int cellWidth = 0);
    // The room the line has in a cell, on each side.
    static constexpr int previewInset = 12;
    // How many ems of a line a box `width` wide shows at `size`, rounded up to a power of two
    // (at least 8), so that a column's width or a size dragged by a few pixels keeps its lines.
    static int shownEms(double width, double size);

private:
    void paintText(QPainter* painter, const QRect& rect, int row, int column) const;
    void paintPreview(QPainter* painter, const QRect& rect, int row) const;
    void paintBadge(QPainter* painter, const QRect& rect, int row) const;
    void paintSeparator(QPainter* painter, const QRect& rect) const;

    ListTableView* m_table;
};

} // namespace vantyr
