#include "ui/kit/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vantyr::WindowPlacement {

QWidget* windowUnder(const QWidget* widget)
{
    if (!widget) {
        return nullptr;
    }
    QWidget* window = widget->window();
    while ((window->windowType() == Qt::Popup || window->windowType() == Qt::Tool) &&
           window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return window;
}

QPoint centredOver(const QRect& host, const QSize& size, const QRect& available)
{
    const QPoint centred(host.x() + (host.width() - size.width()) / 2,
                         host.y() + (host.height() - size.height()) / 2);
    if (available.isEmpty()) {
        return centred;
    }
    // The far edge first, so that one larger than the area keeps its near edge in it.
    const auto inside = [](int at, int length, int first, int room) {
        return std::max(first, std::min(at, first + room - length));
    };
    return QPoint(inside(centred.x(), size.width(), available.x(), available.width()),
                  inside(centred.y(), size.height(), available.y(), available.height()));
}

QPoint centredOver(const QWidget* host, const QSize& size)
{
    const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
    const QScreen* screen = host->screen();
    return centredOver(frame, size, screen ? screen->availableGeometry() : QRect());
}

} // namespace vantyr::WindowPlacement
