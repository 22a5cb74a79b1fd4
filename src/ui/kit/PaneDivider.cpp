/*
 * Turns horizontal drags on a thin line into pane widths, read and written through bindings. The
 * pointer is caught by a handle that is the line's sibling, since a child would be clipped to the
 * line's own pixel; it passes global positions to dragChanged() and the release to dragEnded().
 * The first dragChanged() stores the starting position and width, and dragEnded() clears the
 * position so that the next drag starts afresh.
 */
#include "ui/kit/PaneDivider.h"

#include "ui/kit/Style.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantyr {

namespace {

class DividerHandle : public QWidget {
public:
    DividerHandle(PaneDivider* divider, QWidget* parent)
        : QWidget(parent)
        , m_divider(divider)
    {
        setObjectName(divider->objectName() + QStringLiteral("Handle"));
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(false);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_divider) {
            m_divider->dragChanged(event->globalPosition().x());
            event->accept();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if ((event->buttons() & Qt::LeftButton) && m_divider) {
            // Global positions, because the handle itself moves as the pane resizes and local ones
            // would shift with it.
            m_divider->dragChanged(event->globalPosition().x());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_divider) {
            m_divider->dragEnded();
        }
    }

private:
    // Goes null when the line is destroyed: its destructor only schedules the handle's deletion,
    // so events may still arrive before that.
    QPointer<PaneDivider> m_divider;
};

} // namespace

PaneDivider::PaneDivider(Side side, WidthBinding width, WidthBinding lastExpandedWidth,
                         double collapseThreshold, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_width(std::move(width))
    , m_lastExpandedWidth(std::move(lastExpandedWidth))
    , m_collapseThreshold(collapseThreshold)
{
    setObjectName(side == Side::sidebar ? QStringLiteral("sidebarDivider")
                                        : QStringLiteral("detailPanelDivider"));
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    if (parent) {
        m_handle = new DividerHandle(this, parent);
    }
}

PaneDivider::~PaneDivider()
{
    // The parent owns the handle, so it would outlive the line; null here can mean that the parent
    // deleted it first.
    if (m_handle) {
        m_handle->deleteLater();
    }
}

double PaneDivider::resolvedWidth(double proposed, double collapseThreshold, double minOpenWidth,
                                  double maxWidth)
{
    // With a threshold of 120 and limits of 180 and 360, 100 gives 0, 150 gives 180, 250 stays and
    // 400 gives 360.
    if (proposed < collapseThreshold) {
        return 0;
    }
    if (proposed < minOpenWidth) {
        return minOpenWidth;
    }
    return std::min(proposed, maxWidth);
}

void PaneDivider::dragChanged(double globalX)
{
    if (!m_startX) {
        m_startX = globalX;
        m_startWidth = m_width.get();
    }
    // Always measured from where the drag began, so a pane collapsed and brought back within
    // one drag opens at the width that matches the pointer.
    const double delta = m_side == Side::sidebar ? globalX - *m_startX : *m_startX - globalX;
    // A sidebar 240 wide dragged from x 500 to 530 becomes 270; a detail panel widens leftwards,
    // so 300 dragged from 500 to 470 becomes 330.
    m_width.set(resolvedWidth(m_startWidth + delta, m_collapseThreshold, minOpenWidth(), maxWidth));
}

void PaneDivider::dragEnded()
{
    m_startX.reset();
    const double width = m_width.get();
    // A collapsed pane reads 0 here and leaves the last open width as it was.
    if (width >= minOpenWidth()) {
        m_lastExpandedWidth.set(width);
    }
}

void PaneDivider::placeHandle()
{
    if (!m_handle || !parentWidget()) {
        return;
    }
    const QPoint topLeft = mapTo(parentWidget(), QPoint(0, 0));
    // Covers 3 pixels left of the line, the line itself and 4 to its right.
    m_handle->setGeometry(topLeft.x() - 3, topLeft.y(), 8, height());
    m_handle->setVisible(isVisible());
    // Raised only when a widget in front of it covers it: a raise repaints what lies under the
    // handle, and the window's every new layout places the handles again.
    const QRect area = m_handle->geometry();
    const QObjectList& siblings = parentWidget()->children();
    // Children are kept in stacking order, so only those after the handle can cover it.
    for (qsizetype i = siblings.indexOf(m_handle) + 1; i < siblings.size(); ++i) {
        const auto* widget = qobject_cast<const QWidget*>(siblings.at(i));
        if (widget && !widget->isWindow() && !widget->isHidden() &&
            widget->geometry().intersects(area)) {
            m_handle->raise();
            return;
        }
    }
}

void PaneDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::separator(this));
}

void PaneDivider::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeHandle();
}

void PaneDivider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHandle();
}

void PaneDivider::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeHandle();
}

} // namespace vantyr
