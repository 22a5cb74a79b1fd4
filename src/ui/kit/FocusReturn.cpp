#include "ui/kit/FocusReturn.h"

#include "ui/kit/ApplicationFilter.h"
#include "ui/kit/WindowChrome.h"
#include "ui/kit/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace vantyr::FocusReturn {

namespace {

bool holds(const QWidget* layer, const QWidget* widget)
{
    return widget && (widget == layer || layer->isAncestorOf(widget));
}

// Hears every widget of the program show and hide; the layers among them are remembered with
// the widget to give the keyboard back to.
class Keeper : public QObject {
public:
    explicit Keeper(QObject* parent)
        : QObject(parent)
    {}

    void watch(QWidget* layer)
    {
        if (!m_watched.contains(layer)) {
            m_watched.insert(layer);
            forgetWhenGone(layer);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowDeactivate) {
            // Some platforms take the activation from a window as it hides, before it hears
            // that it hides: the window that had it is noted here.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow() && widget->isHidden()) {
                m_lostWith = widget;
            }
            return false;
        }
        // A window the window system shows again (from the task bar) or hides (minimized)
        // neither opens nor closes.
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() ||
            !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (isLayer(widget)) {
            if (type == QEvent::Show) {
                opened(widget);
            } else {
                closed(widget);
            }
        }
        return false;
    }

private:
    // Pop-ups are no layers (Qt gives their keyboard back itself), nor are tool windows (a
    // popover kept open under a sheet).
    bool isLayer(const QWidget* widget) const
    {
        if (!widget->isWindow()) {
            return m_watched.contains(widget);
        }
        const Qt::WindowType type = widget->windowType();
        return (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet) &&
               !WindowConfigurator::isMainWindow(widget);
    }

    void forgetWhenGone(QWidget* layer)
    {
        if (!m_known.contains(layer)) {
            m_known.insert(layer);
            connect(layer, &QObject::destroyed, this, [this](QObject* gone) {
                m_known.remove(gone);
                m_watched.remove(gone);
                m_returnTo.remove(gone);
            });
        }
    }

    void opened(QWidget* layer)
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || holds(layer, focus)) {
            // The keyboard is not in the program: the widget the window under the layer would
            // give it to.
            QWidget* under = layer->parentWidget();
            focus = under ? under->window()->focusWidget() : nullptr;
        }
        if (!focus || holds(layer, focus)) {
            m_returnTo.remove(layer);
            return;
        }
        forgetWhenGone(layer);
        m_returnTo.insert(layer, focus);
    }

    void closed(QWidget* layer)
    {
        const auto it = m_returnTo.constFind(layer);
        if (it == m_returnTo.constEnd()) {
            return;
        }
        QWidget* target = it.value();
        m_returnTo.erase(it);
        // Only the keyboard the layer had goes back: one taken elsewhere meanwhile stays there.
        const bool hadKeyboard =
            holds(layer, QApplication::focusWidget()) ||
            (layer->isWindow() && (QApplication::activeWindow() == layer || m_lostWith == layer));
        m_lostWith = nullptr;
        if (!hadKeyboard || !target || !target->isVisible() || !target->isEnabled()) {
            return;
        }
        target->setFocus(Qt::OtherFocusReason);
        // Without a window manager nothing activates the window under a closed window. A
        // pop-up's or a tool window's own is the one it stands over.
        QWidget* window = WindowPlacement::windowUnder(target);
        if (window != layer->window() && QApplication::activeWindow() != window) {
            window->activateWindow();
        }
    }

    QSet<const QObject*> m_known;
    QSet<const QObject*> m_watched;
    QHash<const QObject*, QPointer<QWidget>> m_returnTo;
    QPointer<QWidget> m_lostWith;
};

QPointer<Keeper> keeper;

} // namespace

void install()
{
    ApplicationFilter::installOnce(keeper);
}

void watch(QWidget* layer)
{
    install();
    if (keeper) {
        keeper->watch(layer);
    }
}

} // namespace vantyr::FocusReturn
