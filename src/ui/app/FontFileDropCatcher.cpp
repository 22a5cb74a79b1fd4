/*
 * Turns drags of font files over one widget into two callbacks: whether a drag is hovering, and
 * which files were dropped. It works as an event filter on the area, so the widget itself needs no
 * drag code. Entering and dropping both pass the payload through the same URL filter, and only a
 * drop with at least one match reaches the drop handler.
 */
#include "ui/app/FontFileDropCatcher.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

namespace vantyr {

// The area is also the parent, so the catcher is destroyed with the widget it watches. Without
// setAcceptDrops Qt would deliver no drag events for the filter to see.
FontFileDropCatcher::FontFileDropCatcher(QWidget* area, TargetedHandler onTargeted,
                                         DropHandler onDrop)
    : QObject(area)
    , m_area(area)
    , m_onTargeted(std::move(onTargeted))
    , m_onDrop(std::move(onDrop))
{
    setObjectName(QStringLiteral("fontFileDropCatcher"));
    area->setAcceptDrops(true);
    area->installEventFilter(this);
}

// Entries are lower case and without a dot, the form in which the suffix is looked up.
const QSet<QString>& FontFileDropCatcher::acceptedFontExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("ttf"), QStringLiteral("otf"),
                                             QStringLiteral("ttc")};
    return extensions;
}

QList<QUrl> FontFileDropCatcher::fontFileURLs(const QMimeData* mime)
{
    QList<QUrl> result;
    if (!mime || !mime->hasUrls()) {
        return result;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        // Judged by name alone: a folder called "x.ttf" counts, a folder of fonts does not.
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        // Only the part after the last dot counts, in any case: "Sans.Bold.TTF" gives "ttf" and is
        // kept, "Sans.ttf.zip" gives "zip" and is dropped.
        if (acceptedFontExtensions().contains(suffix)) {
            result << url;
        }
    }
    return result;
}

// Replaces both callbacks together. An empty function is allowed and simply turns that
// notification off, because each call is guarded.
void FontFileDropCatcher::setHandlers(TargetedHandler onTargeted, DropHandler onDrop)
{
    m_onTargeted = std::move(onTargeted);
    m_onDrop = std::move(onDrop);
}

bool FontFileDropCatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_area) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (fontFileURLs(e->mimeData()).isEmpty()) {
            // Not ours: the drag goes on to the widgets around the area.
            e->ignore();
            return true;
        }
        if (m_onTargeted) {
            m_onTargeted(true);
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    // Move events come in quick succession, so the payload is not filtered again here; the entry
    // decided that.
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (m_onTargeted) {
            m_onTargeted(false);
        }
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = fontFileURLs(e->mimeData());
        // A drop ends the drag without a leave event, so the hover state is cleared here, before
        // the files are handed on and also when none of them fits.
        if (m_onTargeted) {
            m_onTargeted(false);
        }
        if (urls.isEmpty()) {
            e->ignore();
            return true;
        }
        if (m_onDrop) {
            m_onDrop(urls);
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace vantyr
