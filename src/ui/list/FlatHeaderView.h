#pragma once

#include <QHeaderView>

namespace vantyr {

class ListCoordinator;

// The list's header: a flat band 40 pixels high with a line below, short separators between
// the titles, titles set 12 pixels in (where the cells' texts start, so that each title stands
// over its column's text), no title over the first column, and a chevron of its own
// after the title of the column that shows the library's order (up for ascending). A click on a
// sortable title sorts by it, a second click turns the order round.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ListCoordinator& m_coordinator;
};

} // namespace vantyr
