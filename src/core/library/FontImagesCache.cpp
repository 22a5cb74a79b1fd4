#include "library/FontImagesCache.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "system/SafeFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>
#include <cmath>

namespace vantyr {

FontImagesCache& FontImagesCache::shared()
{
    static FontImagesCache* cache = [] {
        auto* made = new FontImagesCache();
        // Whoever asks first, answers are handed out on the main thread.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            made->moveToThread(app->thread());
        }
        return made;
    }();
    return *cache;
}

FontImagesCache::FontImagesCache() = default;

void FontImagesCache::deliver(QPointer<QObject> context, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [context, call = std::move(call)] {
            if (context) {
                call();
            }
        },
        Qt::QueuedConnection);
}

// ---- Look-ups

QString FontImagesCache::urlsKey(const CoverLookup& lookup)
{
    // Every family of a collection lives in one font file, each with covers of its own name.
    return FileURL::path(lookup.fontURL) + QLatin1Char('#') + lookup.familyName;
}

std::optional<QList<QUrl>> FontImagesCache::cachedCoverURLs(const CoverLookup& lookup) const
{
    std::lock_guard guard(m_urlsMutex);
    const auto it = m_urlsCache.constFind(urlsKey(lookup));
    if (it == m_urlsCache.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

void FontImagesCache::storeCoverURLs(const QList<QUrl>& urls, const CoverLookup& lookup,
                                     qint64 generation)
{
    const QString key = urlsKey(lookup);
    std::lock_guard guard(m_urlsMutex);
    if (generation != m_urlsGeneration) {
        return;
    }
    if (!m_urlsCache.contains(key)) {
        m_urlsOrder.append(key);
    }
    m_urlsCache.insert(key, urls);
    // First in, first out by first storage: reading or storing again never makes a key younger.
    while (m_urlsOrder.size() > maxURLsCacheSize) {
        m_urlsCache.remove(m_urlsOrder.takeFirst());
    }
}

qint64 FontImagesCache::urlsGeneration() const
{
    std::lock_guard guard(m_urlsMutex);
    return m_urlsGeneration;
}

QList<QUrl> FontImagesCache::coverURLsNow(const CoverLookup& lookup)
{
    if (std::optional<QList<QUrl>> cached = cachedCoverURLs(lookup)) {
        return *cached;
    }
    const qint64 generation = urlsGeneration();
    const QList<QUrl> found =
        CoverFiles::findCoverURLs(lookup.fontURL, lookup.familyName, lookup.memberFolders);
    storeCoverURLs(found, lookup, generation);
    return found;
}

void FontImagesCache::coverURLs(const CoverLookup& lookup, QObject* context,
                                std::function<void(const QList<QUrl>&)> done)
{
    QPointer<QObject> guard(context);
    if (std::optional<QList<QUrl>> cached = cachedCoverURLs(lookup)) {
        // Answered on a later turn all the same, so that callers never run inside their call.
        deliver(guard, [done, urls = *cached] { done(urls); });
        return;
    }
    const qint64 generation = urlsGeneration();
    // A gallery asks for the covers of every card on screen at once: a few workers look them up
    // in turn. They only look at the fonts' folders, on the pool a quit does not wait for long: a
    // folder on a mount that stopped answering holds up no quit.
    static tasks::JobQueue lookups(tasks::Priority::drawing,
                                   std::max(2, QThread::idealThreadCount() / 4));
    lookups.push([this, lookup, generation, guard, done] {
        const QList<QUrl> found =
            CoverFiles::findCoverURLs(lookup.fontURL, lookup.familyName, lookup.memberFolders);
        storeCoverURLs(found, lookup, generation);
        deliver(guard, [done, found] { done(found); });
    });
}

// ---- Images

QString FontImagesCache::imageKey(const QUrl& url, const QString& keySuffix)
{
    return FileURL::path(url) + keySuffix;
}

QImage FontImagesCache::cachedImage(const QString& key) const
{
    std::lock_guard guard(m_imagesMutex);
    const auto it = m_imageIndex.constFind(key);
    if (it == m_imageIndex.constEnd()) {
        return {};
    }
    m_imageOrder.splice(m_imageOrder.begin(), m_imageOrder, it.value());
    return it.value()->image;
}

void FontImagesCache::storeImage(const QString& key, const QImage& image)
{
    const qint64 cost = qint64(image.width()) * image.height() * 4;
    std::lock_guard guard(m_imagesMutex);
    if (const auto it = m_imageIndex.find(key); it != m_imageIndex.end()) {
        m_imageCost -= it.value()->cost;
        m_imageOrder.erase(it.value());
        m_imageIndex.erase(it);
    }
    m_imageOrder.push_front({key, image, cost});
    m_imageIndex.insert(key, m_imageOrder.begin());
    m_imageCost += cost;
    while (!m_imageOrder.empty() &&
           (m_imageIndex.size() > imageCountLimit || m_imageCost > imageCostLimit)) {
        m_imageCost -= m_imageOrder.back().cost;
        m_imageIndex.remove(m_imageOrder.back().key);
        m_imageOrder.pop_back();
    }
}

QImage FontImagesCache::makeThumbnail(const QString& path, int maxPixelSize)
{
    if (maxPixelSize <= 0) {
        return {};
    }
    const std::optional<QByteArray> bytes = safefiles::readUserFile(path, maxCoverFileBytes);
    return bytes ? decodeThumbnail(*bytes, maxPixelSize) : QImage();
}

QImage FontImagesCache::decodeThumbnail(const QByteArray& bytes, int maxPixelSize)
{
    if (maxPixelSize <= 0) {
        return {};
    }
    QImageReader::setAllocationLimit(decodeAllocationLimitMiB);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The image is turned upright as its orientation tag says.
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty() ||
        qint64(source.width()) * source.height() > maxSourcePixels) {
        return {};
    }
    const int longer = std::max(source.width(), source.height());
    if (longer > maxPixelSize) {
        const double scale = double(maxPixelSize) / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(source.width() * scale))),
                                   std::max(1, int(std::lround(source.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Decoded now, in a form that the main thread draws without converting.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QImage FontImagesCache::imageNow(const QUrl& url, int maxPixelSize, const QString& keySuffix)
{
    const QString key = imageKey(url, keySuffix);
    if (QImage cached = cachedImage(key); !cached.isNull()) {
        return cached;
    }
    QImage made = makeThumbnail(FileURL::path(url), maxPixelSize);
    if (!made.isNull()) {
        storeImage(key, made);
    }
    return made;
}

void FontImagesCache::image(const QUrl& url, int maxPixelSize, const QString& keySuffix,
                            QObject* context, std::function<void(const QImage&)> done)
{
    QPointer<QObject> guard(context);
    if (QImage cached = cachedImage(imageKey(url, keySuffix)); !cached.isNull()) {
        deliver(guard, [done, cached] { done(cached); });
        return;
    }
    const bool large = maxPixelSize > thumbnailPixelSize;
    // The file is read on the pool a quit does not wait for long (a cover on a mount that stopped
    // answering holds up no quit), and decoded from memory where pictures are decoded.
    auto read = [this, url, maxPixelSize, keySuffix, guard, done, large] {
        std::optional<QByteArray> bytes =
            safefiles::readUserFile(FileURL::path(url), maxCoverFileBytes);
        auto decode = [this, url, maxPixelSize, keySuffix, guard, done, bytes = std::move(bytes)] {
            const QImage made = bytes ? decodeThumbnail(*bytes, maxPixelSize) : QImage();
            if (!made.isNull()) {
                storeImage(imageKey(url, keySuffix), made);
            }
            deliver(guard, [done, made] { done(made); });
        };
        if (large) {
            tasks::run(tasks::Priority::userInitiated, std::move(decode));
        } else {
            tasks::imageJobs().push(std::move(decode));
        }
    };
    if (large) {
        // The viewer's one large image at a time: read and decoded at once, not behind a
        // gallery's thumbnails.
        tasks::run(tasks::Priority::drawing, std::move(read));
        return;
    }
    // Thumbnails come many at a time, a gallery's screen of them: a few workers read them in turn.
    static tasks::JobQueue reads(tasks::Priority::drawing,
                                 std::max(2, QThread::idealThreadCount() / 4));
    reads.push(std::move(read));
}

void FontImagesCache::invalidate()
{
    {
        std::lock_guard guard(m_urlsMutex);
        m_urlsCache.clear();
        m_urlsOrder.clear();
        ++m_urlsGeneration;
    }
    {
        std::lock_guard guard(m_imagesMutex);
        m_imageOrder.clear();
        m_imageIndex.clear();
        m_imageCost = 0;
    }
    Q_EMIT invalidated();
}

qsizetype FontImagesCache::cachedURLListCount() const
{
    std::lock_guard guard(m_urlsMutex);
    return m_urlsCache.size();
}

qsizetype FontImagesCache::cachedImageCount() const
{
    std::lock_guard guard(m_imagesMutex);
    return m_imageIndex.size();
}

qint64 FontImagesCache::cachedImageCost() const
{
    std::lock_guard guard(m_imagesMutex);
    return m_imageCost;
}

} // namespace vantyr
