#include "ui/cardgrid/GalleryContainerView.h"

#include "ui/kit/FontFileDropCatcher.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>

namespace vantyr {

GalleryContainerView::GalleryContainerView(QWidget* parent)
    : CardContainerView(parent)
{
    setAcceptDrops(true);
}

std::optional<QUrl> GalleryContainerView::droppedImageURL(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : mime->urls()) {
        // Only files: a web address in the drag is not offered as a cover.
        if (!url.isLocalFile()) {
            continue;
        }
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (!FontFileDropCatcher::acceptedFontExtensions().contains(suffix)) {
            return url;
        }
    }
    return std::nullopt;
}

void GalleryContainerView::mousePressEvent(QMouseEvent* event)
{
    m_clickCount = 1;
    CardContainerView::mousePressEvent(event);
}

void GalleryContainerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: it ends in a click of its own, which the card tells
    // from a single one by this count.
    m_clickCount = 2;
    CardContainerView::mousePressEvent(event);
}

void GalleryContainerView::setTargeted(bool targeted)
{
    if (onDropTargeted) {
        onDropTargeted(targeted);
    }
}

void GalleryContainerView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedImageURL(event->mimeData())) {
        // Fonts (or nothing usable): the drag goes on to the widgets around the card.
        event->ignore();
        return;
    }
    setTargeted(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void GalleryContainerView::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void GalleryContainerView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    event->accept();
}

void GalleryContainerView::dropEvent(QDropEvent* event)
{
    // The border is back to normal before anything else happens.
    setTargeted(false);
    const std::optional<QUrl> url = droppedImageURL(event->mimeData());
    if (!url) {
        event->ignore();
        return;
    }
    if (onImageDrop) {
        onImageDrop(*url);
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace vantyr
