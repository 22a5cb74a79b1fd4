#include "ui/kit/FocusVisibility.h"

#include "ui/kit/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace vantyr::FocusVisibility {

namespace {

bool isSheetOrAlert(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Dialog || type == Qt::Sheet);
}

bool isPopup(const QWidget* widget)
{
    return widget->isWindow() && widget->windowType() == Qt::Popup;
}

// Focus that the user's pointer or the window system moved (a click, a menu or another window
// lent the keyboard and gave it back) leaves the scroll position alone.
bool scrollsIntoView(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

void scrollIntoView(QWidget* focus)
{
    for (QWidget* w = focus->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        QWidget* content = area ? area->widget() : nullptr;
        if (content && content != focus && content->isAncestorOf(focus)) {
            // Qt's own margins, as its Tab inside a scroll area keeps them.
            area->ensureWidgetVisible(focus);
        }
        if (w->isWindow()) {
            break;
        }
    }
}

// Marks `window` as one whose keyboard is in use; the rings it holds are drawn from now on.
void markInUse(QWidget* window)
{
    if (!window->testAttribute(Qt::WA_KeyboardFocusChange)) {
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        // The rings are drawn by the controls, by their holders and by overlays over them:
        // the whole window paints once.
        window->update();
    }
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            // Every key comes to the focus widget as one of these first, also a key that a
            // shortcut or the window's arrow navigation then takes; it is heard in the window
            // the key goes to, a menu or a popover over the window while one is open.
            if (watched->isWidgetType() && !isModifierKey(static_cast<QKeyEvent*>(event)->key())) {
                m_keyLast = true;
                markInUse(static_cast<QWidget*>(watched)->window());
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_keyLast = false;
            break;
        case QEvent::Show:
            if (watched->isWidgetType() && !event->spontaneous()) {
                shown(static_cast<QWidget*>(watched));
            }
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType()) {
                focused(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void shown(QWidget* widget)
    {
        if (!widget->isWindow()) {
            return;
        }
        if (isSheetOrAlert(widget)) {
            markInUse(widget);
        } else if (m_keyLast && QApplication::activeWindow()) {
            widget->setAttribute(Qt::WA_KeyboardFocusChange);
        }
        if (isPopup(widget)) {
            m_opening = widget;
        }
    }

    void focused(QWidget* widget, Qt::FocusReason reason)
    {
        // A pop-up that opens gives its first control the keyboard as a pop-up's focus, which
        // is its own choice all the same.
        const bool opening = m_opening && m_opening == widget->window();
        if (opening) {
            m_opening = nullptr;
        }
        if (opening || scrollsIntoView(reason)) {
            scrollIntoView(widget);
        }
    }

    bool m_keyLast = false;
    // The pop-up that has shown and given no control the keyboard yet.
    QPointer<QWidget> m_opening;
};

} // namespace

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_unknown:
    case 0:
        return true;
    default:
        return false;
    }
}

void install()
{
    static QPointer<Watcher> watcher;
    ApplicationFilter::installOnce(watcher);
}

} // namespace vantyr::FocusVisibility
