#pragma once

#include "ui/cardgrid/CardContainerView.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace vantyr {

// The item view of a gallery card: a card container that also takes a file dropped on it from
// the file manager or another program, for the card to make it a cover of its family. Font
// files are refused here, so a drag of fonts passes over the card to the grid's own drop
// handling; any other file is offered to the card, and the library model judges it.
class GalleryContainerView : public CardContainerView {
    Q_OBJECT
public:
    explicit GalleryContainerView(QWidget* parent = nullptr);

    // Receives the dropped file.
    std::function<void(const QUrl&)> onImageDrop;
    // True when an acceptable drag enters; false when it leaves or is dropped.
    std::function<void(bool)> onDropTargeted;

    // The first local file of a drag that is not a font file, in the drag's order.
    static std::optional<QUrl> droppedImageURL(const QMimeData* mime);

    // The presses of the current click: 1 for a single click, 2 (or more) for the second
    // press of a double click.
    int clickCount() const { return m_clickCount; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    int m_clickCount = 1;
};

} // namespace vantyr
