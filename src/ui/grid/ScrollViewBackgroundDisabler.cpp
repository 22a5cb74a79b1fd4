#include "ui/grid/ScrollViewBackgroundDisabler.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QTimer>

namespace vantyr {

ScrollViewBackgroundDisabler::ScrollViewBackgroundDisabler(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scrollViewBackgroundDisabler"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    schedulePass();
}

void ScrollViewBackgroundDisabler::schedulePass()
{
    if (m_done || m_scheduled) {
        return;
    }
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        clearPass();
    });
}

bool ScrollViewBackgroundDisabler::clearPass()
{
    // From the top of the window, so that every scroll area of it is reached, not only those
    // that contain this widget.
    QWidget* top = window();
    if (top == this) {
        return false;
    }
    bool found = false;
    const QList<QAbstractScrollArea*> areas = top->findChildren<QAbstractScrollArea*>();
    for (QAbstractScrollArea* area : areas) {
        area->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        QPalette pal = area->viewport()->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        area->viewport()->setPalette(pal);
        found = true;
    }
    if (found) {
        m_done = true;
    }
    return found;
}

bool ScrollViewBackgroundDisabler::event(QEvent* event)
{
    // Each change of place in the widget tree is another chance while nothing was found yet.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        schedulePass();
    }
    return QWidget::event(event);
}

} // namespace vantyr
