#include "ui/kit/ModalFocus.h"

#include "ui/kit/ApplicationFilter.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace vantyr::ModalFocus {

namespace {

// The window `window` stands over: its parent's window (a sheet's, an alert's, a tool window's).
QWidget* windowOver(const QWidget* window)
{
    QWidget* parent = window->parentWidget();
    return parent ? parent->window() : nullptr;
}

// Whether `ancestor` is `window` or a window it stands over, however far down.
bool standsOver(const QWidget* window, const QWidget* ancestor)
{
    for (const QWidget* w = window; w; w = windowOver(w)) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

// Whether the modal window `modal` blocks `window`, one that does not stand over it: an
// application-modal one blocks every such window; a window-modal one the windows that share a
// window underneath with it: the one it stands over, the ones under that, and the other windows
// over those (a popover kept open under a sheet).
bool blocks(const QWidget* modal, const QWidget* window)
{
    if (modal->windowModality() == Qt::ApplicationModal) {
        return true;
    }
    for (const QWidget* w = window; w; w = windowOver(w)) {
        if (standsOver(modal, w)) {
            return true;
        }
    }
    return false;
}

// Hears the modal windows show and hide, and the activations of every window.
class Keeper : public QObject {
public:
    explicit Keeper(QObject* parent)
        : QObject(parent)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate) ||
            !watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        if (type == QEvent::WindowActivate) {
            activated(window);
        } else if (!event->spontaneous()) {
            m_modals.removeAll(window);
            m_modals.removeAll(nullptr);
            if (type == QEvent::Show && window->windowModality() != Qt::NonModal) {
                m_modals.prepend(window);
            }
        }
        return false;
    }

private:
    // The modal window that keeps `window` from the keyboard, of those opened after it: the
    // newest one that blocks it, unless the window is that one or stands over it.
    QWidget* directBlockerOf(const QWidget* window) const
    {
        for (const QPointer<QWidget>& modal : m_modals) {
            if (!modal || !modal->isVisible()) {
                continue;
            }
            if (standsOver(window, modal)) {
                return nullptr;
            }
            if (blocks(modal, window)) {
                return modal;
            }
        }
        return nullptr;
    }

    // The modal window that keeps `window` from the keyboard now: the topmost, where an alert
    // stands over a sheet that blocks the window. Each step goes to a window opened later, so
    // the walk ends.
    QWidget* blockerOf(const QWidget* window) const
    {
        QWidget* blocker = directBlockerOf(window);
        while (QWidget* higher = blocker ? directBlockerOf(blocker) : nullptr) {
            blocker = higher;
        }
        return blocker;
    }

    void activated(QWidget* window)
    {
        QPointer<QWidget> modal = blockerOf(window);
        if (!modal) {
            return;
        }
        // Once this activation has been handed out; the window system answers the modal
        // window's request with an activation of its own.
        QMetaObject::invokeMethod(
            this,
            [this, modal] {
                QWidget* active = QApplication::activeWindow();
                if (modal && active && blockerOf(active) == modal) {
                    modal->activateWindow();
                }
            },
            Qt::QueuedConnection);
    }

    // The modal windows shown, the newest first, as Qt orders them.
    QList<QPointer<QWidget>> m_modals;
};

} // namespace

void install()
{
    static QPointer<Keeper> keeper;
    ApplicationFilter::installOnce(keeper);
}

} // namespace vantyr::ModalFocus
