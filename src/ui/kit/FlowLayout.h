#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>
#include <limits>

namespace vantyr {

// Lines its items up left to right and starts a new row when the next item would pass the
// width, like words in a paragraph. Items keep their own size (their size hint); a row is never
// justified and an item wider than the width stands alone in its row.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    struct Arrangement {
        QList<QPoint> positions; // top-left corner of each item, in item order
        QSize size;
    };
    // Rows for items of the given sizes within `width` (infinite: one row).
    static Arrangement arrangeRows(const QList<QSize>& sizes, double width, int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> itemSizes() const;
    QList<QLayoutItem*> m_items;
};

} // namespace vantyr
