#include "ui/kit/FontFileDropCatcher.h"

#include "library/LibraryFiles.h"
#include "library/MainThread.h"
#include "platform/BackgroundTasks.h"

#include <QDirIterator>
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
        // A regular file only: a folder named "x.ttf" is walked like any other folder.
        if (!info.isFile() || !acceptedFontExtensions().contains(info.suffix().toLower())) {
            continue;
        }
        const QString key =
            info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        if (!seen.contains(key)) {
            seen.insert(key);
            result << url;
        }
    }
    return result;
}

QList<QUrl> FontFileDropCatcher::droppedItems(const QMimeData* mime)
{
    QList<QUrl> result;
    if (!mime || !mime->hasUrls()) {
        return result;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            const QFileInfo info(url.toLocalFile());
            if (info.isDir() || info.isFile()) {
                result << url;
            }
        }
    }
    return result;
}

bool FontFileDropCatcher::bringsFonts(const QMimeData* mime)
{
    if (!fontFileURLs(mime).isEmpty()) {
        return true;
    }
    // A look at the first entries of each folder, so that entering with a huge folder never
    // stalls the window.
    constexpr int budget = 2000;
    int looked = 0;
    for (const QUrl& url : droppedItems(mime)) {
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir()) {
            continue;
        }
        QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (acceptedFontExtensions().contains(it.fileInfo().suffix().toLower()) &&
                it.fileInfo().isFile()) {
                return true;
            }
            if (++looked >= budget) {
                return true;
            }
        }
    }
    return false;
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
        if (!bringsFonts(e->mimeData())) {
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
        const QList<QUrl> items = droppedItems(e->mimeData());
        if (m_onTargeted) {
            m_onTargeted(false);
        }
        if (items.isEmpty()) {
            e->ignore();
            return true;
        }
        // Folders are walked off the main thread; the handler gets the files when that is done.
        QPointer<FontFileDropCatcher> self(this);
        whenFinished(this,
                     tasks::run(tasks::Priority::userInitiated,
                                [items] { return LibraryFiles::droppedFontFiles(items); }),
                     [self](const QList<QUrl>& files) {
                         if (!self || files.isEmpty()) {
                             return;
                         }
                         ++self->m_deliveredDrops;
                         if (self->m_onDrop) {
                             self->m_onDrop(files);
                         }
                     });
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace vantyr
