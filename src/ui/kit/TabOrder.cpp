#include "ui/kit/TabOrder.h"

#include <QList>
#include <QWidget>

namespace vantyr::TabOrder {

namespace {
// Every widget under `root`, parents before their children, children in their order.
void collect(QWidget* root, QList<QWidget*>& into)
{
    for (QObject* child : root->children()) {
        if (child->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(child);
            if (!widget->isWindow()) {
                into.append(widget);
                collect(widget, into);
            }
        }
    }
}

bool takesFocus(const QWidget* widget)
{
    return widget->focusPolicy() != Qt::NoFocus;
}
} // namespace

void placeMadeLater(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window == widget) {
        return;
    }
    const auto inside = [widget](const QWidget* w) {
        return w == widget || widget->isAncestorOf(w);
    };
    // Its stops in the order the chain has them now.
    QList<QWidget*> stops;
    QWidget* w = window;
    do {
        if (inside(w) && takesFocus(w)) {
            stops.append(w);
        }
        w = w->nextInFocusChain();
    } while (w != window);
    if (stops.isEmpty()) {
        return;
    }
    QList<QWidget*> all;
    collect(window, all);
    const qsizetype first = all.indexOf(widget);
    QWidget* after = nullptr;
    for (qsizetype i = first + 1; i < all.size() && !after; ++i) {
        if (!inside(all.at(i)) && takesFocus(all.at(i))) {
            // The stop the chain has before the one that follows.
            QWidget* previous = all.at(i)->previousInFocusChain();
            while (previous != window && (inside(previous) || !takesFocus(previous))) {
                previous = previous->previousInFocusChain();
            }
            if (previous == window) {
                return;
            }
            after = previous;
        }
    }
    for (qsizetype i = first - 1; i >= 0 && !after; --i) {
        if (takesFocus(all.at(i))) {
            after = all.at(i);
        }
    }
    if (!after) {
        return;
    }
    // A child can stand before its parent in the chain (a list's titles before its rows): the
    // stops made before it go on after the last of them in the chain, not between them.
    const auto before = [&](const QWidget* w) {
        const qsizetype at = all.indexOf(const_cast<QWidget*>(w));
        return at >= 0 && at < first;
    };
    for (QWidget* next = after->nextInFocusChain(); next != window && before(next);
         next = next->nextInFocusChain()) {
        if (takesFocus(next)) {
            after = next;
        }
    }
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(after, stop);
        after = stop;
    }
}

} // namespace vantyr::TabOrder
