#include "ui/kit/FocusVisibility.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vantyr::FocusVisibility {

namespace {

bool isModifierAlone(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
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
            // shortcut or the window's arrow navigation then takes.
            if (watched->isWidgetType() &&
                !isModifierAlone(static_cast<QKeyEvent*>(event)->key())) {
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
            if (m_keyLast && watched->isWidgetType() && !event->spontaneous() &&
                QApplication::activeWindow()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->isWindow()) {
                    widget->setAttribute(Qt::WA_KeyboardFocusChange);
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_keyLast = false;
};

} // namespace

void install()
{
    static Watcher* watcher = nullptr;
    if (watcher || !qApp) {
        return;
    }
    watcher = new Watcher(qApp);
    QObject::connect(watcher, &QObject::destroyed, [] { watcher = nullptr; });
    qApp->installEventFilter(watcher);
}

} // namespace vantyr::FocusVisibility
