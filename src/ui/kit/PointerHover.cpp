#include "ui/kit/PointerHover.h"

#include "ui/kit/ApplicationFilter.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QHoverEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace vantyr::PointerHover {

namespace {

// The last follow() waits for the buttons' release to tell the window where the pointer is.
bool followAfterRelease = false;

int depth(const QWidget* widget)
{
    int d = 0;
    for (; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        ++d;
    }
    return d;
}

void leave(QWidget* widget, const QPointF& global)
{
    widget->setAttribute(Qt::WA_UnderMouse, false);
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
    if (widget->testAttribute(Qt::WA_Hover)) {
        QHoverEvent hover(QEvent::HoverLeave, QPointF(-1, -1), global,
                          widget->mapFromGlobal(global), QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(widget, &hover);
    }
}

void enter(QWidget* widget, const QPointF& global)
{
    widget->setAttribute(Qt::WA_UnderMouse, true);
    const QPointF local = widget->mapFromGlobal(global);
    QEnterEvent event(local, widget->window()->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(widget, &event);
    if (widget->testAttribute(Qt::WA_Hover)) {
        QHoverEvent hover(QEvent::HoverEnter, local, global, QPointF(-1, -1),
                          QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(widget, &hover);
    }
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonRelease && followAfterRelease) {
            followAfterRelease = false;
            schedule();
        }
        if ((type == QEvent::Hide || type == QEvent::WindowUnblocked) && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (type == QEvent::WindowUnblocked ? widget->isWindow()
                                                : widget->windowType() == Qt::Popup) {
                schedule();
            }
        }
        return false;
    }

private:
    // After the pop-up is gone and the window system has told where the pointer went.
    void schedule()
    {
        if (m_pending) {
            return;
        }
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            follow();
        });
    }

    bool m_pending = false;
};

} // namespace

void install()
{
    static QPointer<Watcher> watcher;
    ApplicationFilter::installOnce(watcher);
}

void follow()
{
    if (QApplication::activePopupWidget()) {
        return;
    }
    // A Wayland client knows the pointer only from its own surfaces' events, and hears of every
    // grab's leave itself.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    const QPoint global = QCursor::pos();
    QWidget* under = QApplication::widgetAt(global);
    // A window a dialog blocks takes no hover.
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal && under && under->window() != modal) {
        under = nullptr;
    }
    QList<QWidget*> chain; // the window first, the widget under the pointer last
    for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        chain.prepend(w);
    }

    QList<QPointer<QWidget>> left;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            if (widget->testAttribute(Qt::WA_UnderMouse) && !chain.contains(widget)) {
                left.append(widget);
            }
        }
    }
    // The innermost first, as the pointer leaves them.
    std::stable_sort(
        left.begin(), left.end(),
        [](const QPointer<QWidget>& a, const QPointer<QWidget>& b) { return depth(a) > depth(b); });
    for (const QPointer<QWidget>& widget : left) {
        // (A dialog's widgets are met under its own window and under its parent's.)
        if (widget && widget->testAttribute(Qt::WA_UnderMouse)) {
            leave(widget, global);
        }
    }
    QList<QPointer<QWidget>> entered(chain.begin(), chain.end());
    for (const QPointer<QWidget>& widget : entered) {
        if (widget && !widget->testAttribute(Qt::WA_UnderMouse)) {
            enter(widget, global);
        }
    }
    // The window learns where the pointer is as from a move, so that it tells the next widget
    // the pointer crosses from this one, not from the one it last heard of before the pop-up.
    // With a button held (the press that closed the pop-up) that move would be a drag: it comes
    // after the release.
    followAfterRelease = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!followAfterRelease && !entered.isEmpty() && entered.first()) {
        QWindow* window = entered.first()->windowHandle();
        if (window) {
            const QPointF local = window->mapFromGlobal(QPointF(global));
            QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton,
                             QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
            QCoreApplication::sendEvent(window, &move);
        }
    }
}

} // namespace vantyr::PointerHover
