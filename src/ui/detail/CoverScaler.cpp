#include "ui/detail/CoverScaler.h"

#include "basics/BackgroundTasks.h"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>
#include <cmath>
#include <memory>

namespace vantyr {

CoverScaler::CoverScaler(QWidget* owner)
    : m_owner(owner)
{}

QRectF CoverScaler::crop(const QSize& image, const QSizeF& target)
{
    if (image.isEmpty() || target.isEmpty()) {
        return {};
    }
    const double scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(
        QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
}

namespace {
// Smooth copies shared by every scaler of the process (main thread only), least recently used
// dropped first: a card scrolled back into view, or handed a family another card showed, takes
// its copy from here instead of scaling again. The cost is in KiB.
constexpr qsizetype sharedCopiesKiB = 48 * 1024;
QCache<QString, QPixmap>& sharedCopies()
{
    static QCache<QString, QPixmap> cache(sharedCopiesKiB);
    return cache;
}
} // namespace

QString CoverScaler::keyOf(qint64 imageKey, const QSize& devicePixels)
{
    return QStringLiteral("%1|%2x%3")
        .arg(imageKey)
        .arg(devicePixels.width())
        .arg(devicePixels.height());
}

QPixmap CoverScaler::pixmap(const QImage& image, const QSize& target)
{
    if (image.isNull() || target.isEmpty() || !m_owner) {
        return {};
    }
    const qreal ratio = m_owner->devicePixelRatioF();
    const QSize device = (QSizeF(target) * ratio).toSize();
    if (device.isEmpty()) {
        return {};
    }
    const QString key = keyOf(image.cacheKey(), device);
    if (const auto it = m_copies.constFind(key); it != m_copies.constEnd()) {
        return it->pixmap;
    }
    // A copy at another size is of no more use (the area was resized).
    auto dropOtherSizes = [&] {
        m_copies.removeIf([&](const QHash<QString, Copy>::iterator& it) {
            return it->imageKey == image.cacheKey() && it->size != device;
        });
    };
    // Shared copies carry their pixel ratio: the same pixels drawn at another ratio differ.
    const QString sharedKey = key + QLatin1Char('@') + QString::number(ratio);
    if (const QPixmap* shared = sharedCopies().object(sharedKey)) {
        dropOtherSizes();
        m_copies.insert(key, {image.cacheKey(), device, *shared});
        m_shown.insert(image.cacheKey());
        return *shared;
    }
    const QRectF part = crop(image.size(), QSizeF(device));
    // Nearest pixels straight from the thumbnail: no copy of the thumbnail, well under a
    // millisecond even for a large card.
    QImage quick(device, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                 : QImage::Format_RGB32);
    quick.fill(Qt::transparent);
    {
        QPainter painter(&quick);
        painter.drawImage(QRectF(QPointF(), QSizeF(device)), image, part);
    }
    QPixmap stand = QPixmap::fromImage(std::move(quick));
    stand.setDevicePixelRatio(ratio);
    dropOtherSizes();
    m_copies.insert(key, {image.cacheKey(), device, stand});
    m_shown.insert(image.cacheKey());
    if (m_scaling.contains(key)) {
        return stand;
    }
    m_scaling.insert(key);
    QPointer<QWidget> owner = m_owner;
    // The scaler lives as long as its owner (a member of it); the owner's pointer is checked
    // on the main thread before the scaler is touched.
    CoverScaler* self = this;
    tasks::run(tasks::Priority::userInitiated, [owner, self, image, device, key, sharedKey, ratio] {
        const QRectF part = crop(image.size(), QSizeF(device));
        QImage smooth = image.copy(part.toAlignedRect())
                            .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, self, smooth = std::move(smooth), key, sharedKey, ratio, device,
             imageKey = image.cacheKey()] {
                QPixmap pixmap = QPixmap::fromImage(smooth);
                pixmap.setDevicePixelRatio(ratio);
                sharedCopies().insert(
                    sharedKey, new QPixmap(pixmap),
                    std::max<qsizetype>(1, qsizetype(smooth.sizeInBytes() / 1024)));
                if (!owner) {
                    return;
                }
                self->m_scaling.remove(key);
                // Only the copy still in use is replaced: the image is on screen at this size.
                const auto it = self->m_copies.find(key);
                if (!self->m_shown.contains(imageKey) || it == self->m_copies.end()) {
                    return;
                }
                *it = {imageKey, device, pixmap};
                owner->update();
            },
            Qt::QueuedConnection);
    });
    return stand;
}

void CoverScaler::setShownImages(const QList<QImage>& images)
{
    m_shown.clear();
    for (const QImage& image : images) {
        if (!image.isNull()) {
            m_shown.insert(image.cacheKey());
        }
    }
    m_copies.removeIf([this](const QHash<QString, Copy>::iterator& it) {
        return !m_shown.contains(it->imageKey);
    });
}

void CoverScaler::clear()
{
    m_shown.clear();
    m_copies.clear();
}

} // namespace vantyr
