/*
 * Turns drag events on a widget into two callbacks, one for the highlight and one for the files.
 * Entering decides whether the drag is taken, and the moves that follow rely on that answer.
 * Leaving or dropping ends the highlight, and a drop reads the files again before handing them
 * over. The catcher is a child of the area it filters and lives no longer than it.
 */
#include "ui/kit/FontFileDropCatcher.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

namespace vantyr {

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
    QSet<QString> seen;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QFileInfo info(url.toLocalFile());
        // A regular file only: a folder named "x.ttf" is a folder.
        if (!info.isFile() || !acceptedFontExtensions().contains(info.suffix().toLower())) {
            continue;
        }
        // Two paths to one file share a key: with a.ttf and a link b.ttf to it, only the first
        // listed stays. The canonical path is empty when the file can't be resolved, and without
        // the fallback all such files would count as one.
        const QString key =
            info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        if (!seen.contains(key)) {
            seen.insert(key);
            result << url;
        }
    }
    return result;
}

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
            // True keeps the area's own handler from running, which could accept the drag after
            // all.
            return true;
        }
        if (m_onTargeted) {
            m_onTargeted(true);
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::DragMove: {
        // Qt sends moves only to the widget that accepted the enter event, so the files, which
        // cost disk lookups, aren't checked again here.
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
        const QList<QUrl> files = fontFileURLs(e->mimeData());
        if (m_onTargeted) {
            // The highlight goes first, so it is cleared on a refused drop too and before the drop
            // handler runs.
            m_onTargeted(false);
        }
        if (files.isEmpty()) {
            e->ignore();
            return true;
        }
        ++m_deliveredDrops;
        if (m_onDrop) {
            m_onDrop(files);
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
