/*
 * Shows the ring by listening in on another widget's events. A focus change only schedules a
 * repaint, and painting asks afresh whether the ring is due, so no focus state is kept here that
 * could go stale.
 */
#include "ui/kit/FocusRingOverlay.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"

#include <QEvent>
#include <QPainter>

namespace vantyr {

FocusRingOverlay::FocusRingOverlay(QWidget* control, QWidget* parent, double radius)
    : QWidget(parent)
    , m_control(control)
    , m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    AccessibleRoles::hideFromScreenReaders(this);
    control->installEventFilter(this);
}

void FocusRingOverlay::followControl()
{
    m_follows = true;
    fitToControl();
}

void FocusRingOverlay::fitToControl()
{
    // mapTo needs the parent to be an ancestor of the control. Raising again each time keeps the
    // ring above siblings stacked over it since.
    setGeometry(QRect(m_control->mapTo(parentWidget(), QPoint(0, 0)), m_control->size()));
    raise();
}

bool FocusRingOverlay::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (m_follows) {
            fitToControl();
        }
        break;
    default:
        break;
    }
    // The control must still handle each event itself.
    return false;
}

void FocusRingOverlay::paintEvent(QPaintEvent*)
{
    if (m_control->isVisible() && AppStyle::showsFocusRing(m_control)) {
        QPainter p(this);
        FocusRing::draw(p, QRectF(rect()), m_radius, this);
    }
}

} // namespace vantyr
