#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>

class QMimeData;
class QWidget;

namespace vantyr {

// Takes font files dragged onto an area from the file manager or another program; every file
// reaches the handler once. Folders are not opened (a folder of fonts becomes a source where the
// sidebar lists the sources), so a drag of folders only passes on. It watches the area's own drag
// events, so a drag reaches it only when no widget inside the area took it first (a gallery card
// taking cover images keeps them), and it lets drags without any font file pass on to the
// area's parents. It never takes clicks.
class FontFileDropCatcher : public QObject {
    Q_OBJECT
public:
    using TargetedHandler = std::function<void(bool)>;
    using DropHandler = std::function<void(const QList<QUrl>&)>;

    FontFileDropCatcher(QWidget* area, TargetedHandler onTargeted, DropHandler onDrop);

    static const QSet<QString>& acceptedFontExtensions();
    // The font files of a drag: regular local files with a font extension, each once, in their
    // order. A folder is none, whatever its name.
    static QList<QUrl> fontFileURLs(const QMimeData* mime);
    // Drops handed to the handler so far.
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
