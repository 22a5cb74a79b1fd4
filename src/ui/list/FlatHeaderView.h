#pragma once

#include <QHeaderView>
#include <optional>
#include <utility>

class QAccessibleInterface;

namespace vantyr {

class ListCoordinator;

// The list's header: a flat band 40 pixels high with a line below, short separators between
// the titles, titles set 12 pixels in (where the cells' texts start, so that each title stands
// over its column's text), no title over the first column, and a chevron of its own
// after the title of the column that shows the library's order (up for ascending). A click on a
// sortable title sorts by it, a second click turns the order round.
//
// It is a Tab stop of its own, before the rows, as column headers are on GNOME and KDE: the
// keyboard stands on one sortable title (the one that shows the order, when it does), ringed,
// Left, Right, Home and End walk the sortable titles, Space or Return does what a click does, and
// Down goes on to the rows. Screen readers hear that title as the one with the keyboard, and the
// title that shows the order says which way it sorts.
class FlatHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int height = 40;
    static constexpr int titleInset = 12;

    FlatHeaderView(ListCoordinator& coordinator, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Where the sort chevron of a column starts, in viewport coordinates; nothing when the
    // column does not show the order.
    std::optional<QPointF> chevronOrigin(int logicalIndex) const;
    QRect sectionRect(int logicalIndex) const;
    QString title(int logicalIndex) const;
    QFont titleFont() const;
    // The sortable title the keyboard stands on (a logical index), or -1 when none is shown.
    int keyboardSection() const;
    bool isSortable(int logicalIndex) const;
    // "Sorted ascending" or "Sorted descending" for the title that shows the order, else empty.
    QString sortDescription(int logicalIndex) const;
    // The order shown changed: screen readers hear the titles that say it anew.
    void sortChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The sortable titles that show, left to right.
    QList<int> sortableShown() const;
    void setKeyboardSection(int logicalIndex);
    // Tells screen readers that the title the keyboard stands on has the focus.
    void announceKeyboardSection();
    // The interface of a title among the header's children.
    QAccessibleInterface* titleInterface(int logicalIndex) const;

    ListCoordinator& m_coordinator;
    int m_keyboardSection = -1;
    // The order the titles last said: the column's logical index and the direction.
    std::optional<std::pair<int, bool>> m_toldSort;
};

} // namespace vantyr
