#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>

namespace vantyr {

// Copies of cover thumbnails cut and scaled to fill an area of a widget, as the widget paints
// them. Smooth scaling of a 1,024-pixel thumbnail takes longer than a frame, so it runs on a
// worker; until the smooth copy arrives, a quick copy (nearest pixel, made without copying the
// thumbnail) stands in, and the widget is repainted when the smooth one is there. Only copies
// of the images the widget says it shows are kept.
class CoverScaler {
public:
    explicit CoverScaler(QWidget* owner);

    // The part of an image of `image` pixels that fills `target` with its aspect kept, cut
    // evenly on both sides.
    static QRectF crop(const QSize& image, const QSizeF& target);

    // `image` filling `target` (in the widget's own pixels, at its pixel ratio): the smooth
    // copy when it is made, else a quick one while a worker makes the smooth one. Null for a
    // null image or an empty target.
    QPixmap pixmap(const QImage& image, const QSize& target);

    // The images on screen: copies of any other image are dropped, and smooth copies of them
    // that arrive later are not kept.
    void setShownImages(const QList<QImage>& images);
    void clear();

    // How many copies are kept (tests of the memory a card holds).
    qsizetype copyCount() const { return m_copies.size(); }
    // Smooth copies asked of workers and not yet back.
    qsizetype pendingCount() const { return m_scaling.size(); }

private:
    static QString keyOf(qint64 imageKey, const QSize& devicePixels);

    QPointer<QWidget> m_owner;
    struct Copy {
        qint64 imageKey = 0;
        QSize size;
        QPixmap pixmap;
    };
    QHash<QString, Copy> m_copies;
    QSet<QString> m_scaling;
    QSet<qint64> m_shown;
};

} // namespace vantyr
