#pragma once

#include "fonts/CoverFiles.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace vantyr {

// The process-wide cache of cover images, in two parts. The look-up cache remembers for each
// family in its font file the cover files found for it (at most 4,000 lists, the oldest stored
// dropped first; an empty list is an answer too). The image cache keeps decoded thumbnails (at most
// 300 images within 200 MiB of pixels, least recently used dropped first), keyed by the cover's
// path and a size suffix: "" for thumbnails of at most 1,024 pixels, "@large" for at most 2,560.
//
// Probing the disk and decoding run on background threads; answers come back on the main
// thread to a context object and are dropped when the context is gone. `invalidate()` empties
// both caches and starts a new generation: look-ups begun before it still answer their callers
// but no longer enter the cache. See DEVELOPERS.md ("Covers").
class FontImagesCache : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxURLsCacheSize = 4000;
    static constexpr qsizetype imageCountLimit = 300;
    static constexpr qint64 imageCostLimit = 209715200;
    static constexpr int thumbnailPixelSize = 1024;
    static constexpr int largePixelSize = 2560;
    // Images whose file declares more pixels than this are refused before anything is decoded,
    // and no decoder may allocate more than `decodeAllocationLimitMiB`: a hostile file cannot
    // make the program allocate gigabytes.
    static constexpr qint64 maxSourcePixels = 100'000'000;
    static constexpr int decodeAllocationLimitMiB = 512;
    // A cover is read whole before it is decoded; a larger file is refused unread.
    static constexpr qint64 maxCoverFileBytes = qint64(256) * 1024 * 1024;
    static QString largeKeySuffix() { return QStringLiteral("@large"); }

    // Made on first use (from any thread) and kept until exit; it lives on the main thread.
    static FontImagesCache& shared();

    // ---- Asynchronous (call on the main thread; `done` runs there while `context` lives)

    // The covers of a family, from the cache or found on a worker and cached under the font
    // file's path and the family's name (the member folders do not enter the key).
    void coverURLs(const CoverLookup& lookup, QObject* context,
                   std::function<void(const QList<QUrl>&)> done);
    // A thumbnail of at most `maxPixelSize` on its longer side, upright as the file's
    // orientation says; a null image when the file cannot be read or decoded (nothing cached).
    void image(const QUrl& url, int maxPixelSize, const QString& keySuffix, QObject* context,
               std::function<void(const QImage&)> done);

    // ---- Any thread

    static QString urlsKey(const CoverLookup& lookup);
    std::optional<QList<QUrl>> cachedCoverURLs(const CoverLookup& lookup) const;
    // Stores a list found after noting `generation`; nothing when an invalidation came between.
    void storeCoverURLs(const QList<QUrl>& urls, const CoverLookup& lookup, qint64 generation);
    qint64 urlsGeneration() const;
    // The look-up, blocking: from the cache, else found and stored. For worker code.
    QList<QUrl> coverURLsNow(const CoverLookup& lookup);

    // The decoded image under path + suffix, or a null image; never decodes.
    QImage cachedImage(const QString& key) const;
    static QString imageKey(const QUrl& url, const QString& keySuffix);
    // Reads and decodes a thumbnail; blocking, for worker code.
    static QImage makeThumbnail(const QString& path, int maxPixelSize);
    // Decodes a thumbnail from a file's bytes.
    static QImage decodeThumbnail(const QByteArray& bytes, int maxPixelSize);
    // The thumbnail, from the cache or decoded now and cached. For worker code.
    QImage imageNow(const QUrl& url, int maxPixelSize, const QString& keySuffix);

    void invalidate();

    qsizetype cachedURLListCount() const;
    qsizetype cachedImageCount() const;
    qint64 cachedImageCost() const;

Q_SIGNALS:
    // After every invalidate().
    void invalidated();

private:
    FontImagesCache();
    void storeImage(const QString& key, const QImage& image);
    void deliver(QPointer<QObject> context, std::function<void()> call);

    mutable std::mutex m_urlsMutex;
    QHash<QString, QList<QUrl>> m_urlsCache;
    QStringList m_urlsOrder;
    qint64 m_urlsGeneration = 0;

    struct ImageEntry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    mutable std::mutex m_imagesMutex;
    mutable std::list<ImageEntry> m_imageOrder; // most recently used first
    QHash<QString, std::list<ImageEntry>::iterator> m_imageIndex;
    qint64 m_imageCost = 0;
};

} // namespace vantyr
