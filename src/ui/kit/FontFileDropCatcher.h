#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>

class QMimeData;
class QWidget;

namespace vantyr {

// Takes font files and folders of fonts dragged onto an area from the file manager or another
// program; a folder is walked for the font files inside it (off the main thread) rather than
// judged by its own name, and every file reaches the handler once. It watches
// the area's own drag events, so a drag reaches it only when no widget inside the area took it
// first (a gallery card taking cover images keeps them), and it lets drags without any font
// file pass on to the area's parents. It never takes clicks.
class FontFileDropCatcher : public QObject {
    Q_OBJECT
public:
    using TargetedHandler = std::function<void(bool)>;
    using DropHandler = std::function<void(const QList<QUrl>&)>;

    FontFileDropCatcher(QWidget* area, TargetedHandler onTargeted, DropHandler onDrop);

    static const QSet<QString>& acceptedFontExtensions();
    // The loose font files of a drag: regular local files with a font extension, each once, in
    // their order.
    static QList<QUrl> fontFileURLs(const QMimeData* mime);
    // Whether a drag brings fonts: a loose font file, or a folder with a font file among the
    // first entries looked at (a folder too large to look through counts as bringing fonts).
    static bool bringsFonts(const QMimeData* mime);
    // Its local files and folders, which a drop walks for font files.
    static QList<QUrl> droppedItems(const QMimeData* mime);
    // Drops handed to the handler so far (a drop walks its folders in the background first).
    int deliveredDrops() const { return m_deliveredDrops; }

    void setHandlers(TargetedHandler onTargeted, DropHandler onDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_area;
    TargetedHandler m_onTargeted;
    DropHandler m_onDrop;
    int m_deliveredDrops = 0;
};

} // namespace vantyr
