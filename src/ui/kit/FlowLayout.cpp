/*
 * Wraps items into rows for a QLayout. One static function does the arithmetic, and the height
 * query, the size hint and the final placement all go through it with the same item sizes, so the
 * height promised for a width is the one the rows take up.
 */
#include "ui/kit/FlowLayout.h"

#include <QWidget>

namespace vantyr {

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// QLayout doesn't know the items kept here, so they are deleted here. The widgets inside them
// belong to their parent widget.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

// With width 100 and spacing 6, items 50, 40 and 30 wide and 20 high land at (0, 0), (56, 0) and
// (0, 26): the third would end at 132. The size is 96 by 46, without the spacing after a row's
// last item.
FlowLayout::Arrangement FlowLayout::arrangeRows(const QList<QSize>& sizes, double width,
                                                int spacing)
{
    Arrangement result;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double maxX = 0;
    for (const QSize& size : sizes) {
        const double w = size.width();
        const double h = size.height();
        // The first item of a row stays there whatever its width.
        if (x > 0 && x + w > width) {
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        result.positions.append(QPoint(int(x), int(y)));
        rowHeight = std::max(rowHeight, h);
        x += w + spacing;
        maxX = std::max(maxX, x - spacing);
    }
    result.size = QSize(int(maxX), int(rowHeight + y));
    return result;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

// Null past the end is what Qt relies on to stop when it walks a layout's items.
QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// The caller owns the item from here on.
QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// An empty item, such as one with a hidden widget, gets a zero size instead of being left out, so
// indexes still match m_items.
QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        sizes.append(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrangeRows(itemSizes(), std::max(0, width - m.left() - m.right()), spacing())
               .size.height() +
           m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    // No sum exceeds infinity, so everything falls into one row.
    const QSize one =
        arrangeRows(itemSizes(), std::numeric_limits<double>::infinity(), spacing()).size;
    return one.grownBy(m);
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough for the widest item; the height follows the width through heightForWidth.
    QSize widest;
    for (const QSize& s : itemSizes()) {
        widest = widest.expandedTo(s);
    }
    return QSize(std::min(widest.width(), 40), widest.height()).grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSize> sizes = itemSizes();
    const Arrangement arrangement = arrangeRows(sizes, inner.width(), spacing());
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->setGeometry(QRect(inner.topLeft() + arrangement.positions.at(i), sizes.at(i)));
    }
}

} // namespace vantyr
