// The gallery card's covers: finding them when the load key changes, showing one with a fade,
// the dots, and the preview of the family that stands in when there is no cover to show.
#include "ui/cardgrid/GalleryCardItem.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "fonts/CoverFiles.h"
#include "library/FontImagesCache.h"
#include "ui/kit/Style.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vantyr {

QString GalleryCardItem::scopedCoverPrefix(const QString& familyName)
{
    const QString safe = CoverFiles::safeFamilyName(familyName);
    return safe.isEmpty() ? QString() : safe + QStringLiteral(" cover-");
}

void GalleryCardItem::startCoverLoad()
{
    // Whatever an older load would still bring is dropped.
    ++m_loadGeneration;
    m_currentImageIndex = 0;
    m_imageURLs.reset();
    m_hasScopedCover = false;
    m_coverFailed = false;
    ++m_coverRequest;
    setCover(QImage(), false);
    rebuildIndicator();
    updatePlaceholderPreview();
    ++m_loadCount;

    if (!m_family || !m_showsImages) {
        // No look-up: the family's preview shows at once.
        m_imageURLs = QList<QUrl>();
        m_loadTask.reset();
        updatePlaceholderPreview();
        updateAccessibility();
        return;
    }

    const QString key = m_lastTaskKey;
    const quint64 generation = m_loadGeneration;
    const QString familyName = m_family->name;
    const CoverLookup lookup{m_family->representativeFont().fileURL, familyName,
                             CoverFiles::distinctFontFolders(m_family->members)};
    m_loadTask = generation;
    auto current = [this, key, generation] {
        return m_loadGeneration == generation && m_lastTaskKey == key;
    };
    FontImagesCache::shared().coverURLs(
        lookup, this, [this, current, familyName](const QList<QUrl>& urls) {
            if (!current()) {
                return;
            }
            m_imageURLs = urls;
            const QString prefix = scopedCoverPrefix(familyName);
            m_hasScopedCover =
                !prefix.isEmpty() && std::any_of(urls.begin(), urls.end(), [&](const QUrl& url) {
                    return QFileInfo(FileURL::path(url)).fileName().startsWith(prefix);
                });
            rebuildIndicator();
            updatePlaceholderPreview();
            updateAccessibility();
            if (urls.isEmpty()) {
                m_loadTask.reset();
                return;
            }
            FontImagesCache::shared().image(urls.first(), thumbnailPixelSize, QString(), this,
                                            [this, current](const QImage& image) {
                                                if (!current()) {
                                                    return;
                                                }
                                                // The load ends when the cover shows.
                                                showLoadedCover(image);
                                            });
        });
}

void GalleryCardItem::showLoadedCover(const QImage& image)
{
    const quint64 request = ++m_coverRequest;
    const Look& current = look(isDarkAppearance());
    const QString key = current.key + QLatin1Char('#') + QString::number(image.cacheKey());
    const bool made = std::any_of(m_cardPictures.begin(), m_cardPictures.end(),
                                  [&](const Picture& picture) { return picture.key == key; });
    if (image.isNull() || made || current.image.isEmpty()) {
        setCoverImage(image, true);
        m_loadTask.reset();
        return;
    }
    // Scaling a thumbnail to the card and drawing the card around it take longer than a frame,
    // and many cards load at once while the gallery scrolls: a worker makes the card's picture,
    // and the cover fades in when it is back, unless the card was given another cover meanwhile.
    QPointer<GalleryCardItem> self(this);
    const quint64 generation = m_loadGeneration;
    tasks::imageJobs().push([self, request, generation, image, current, key] {
        const QSize device = (QSizeF(current.image.size()) * current.ratio).toSize();
        const QRectF part = CoverScaler::crop(image.size(), QSizeF(device));
        QImage scaled = image.copy(part.toAlignedRect())
                            .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(current.ratio);
        QImage picture = drawCard(current, scaled);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, generation, image, key, picture = std::move(picture)]() mutable {
                if (!self || self->m_loadGeneration != generation) {
                    return;
                }
                if (request != self->m_coverRequest) {
                    // Another cover of the family was shown meanwhile (the pointer chose it).
                    self->m_loadTask.reset();
                    return;
                }
                self->keepPicture(key, std::move(picture));
                self->setCoverImage(image, true);
                self->m_loadTask.reset();
            },
            Qt::QueuedConnection);
    });
}

void GalleryCardItem::setCoverImage(const QImage& image, bool animated)
{
    ++m_coverRequest;
    // A cover that cannot be decoded leaves the family's own preview in its place, never what
    // the card showed before.
    m_coverFailed = image.isNull() && m_imageURLs && !m_imageURLs->isEmpty();
    setCover(image, animated);
    updatePlaceholderPreview();
}

void GalleryCardItem::setCover(const QImage& image, bool animated)
{
    const bool fade =
        animated && !Motion::reduceMotion() && !(image.isNull() && m_coverImage.isNull());
    m_previousImage = fade ? m_coverImage : QImage();
    m_coverImage = image;
    m_scaler.setShownImages({m_coverImage, m_previousImage});
    if (fade) {
        m_fade = 0;
        Motion::animate(this, "fade", 0.0, 1.0, fadeMs, Motion::easeOut(), [this](double v) {
            m_fade = v;
            if (v >= 1.0) {
                m_previousImage = QImage();
                m_scaler.setShownImages({m_coverImage});
            }
            update(imageRect());
        });
    } else {
        // Ends a fade that is running.
        Motion::animate(this, "fade", 1.0, 1.0, 0, Motion::easeOut(),
                        [this](double v) { m_fade = v; });
    }
    update(imageRect());
}

void GalleryCardItem::showImage(int index, bool animated)
{
    if (!m_imageURLs || index < 0 || index >= m_imageURLs->size()) {
        return;
    }
    const QUrl url = m_imageURLs->at(index);
    const QImage cached =
        FontImagesCache::shared().cachedImage(FontImagesCache::imageKey(url, QString()));
    if (!cached.isNull()) {
        setCoverImage(cached, animated);
        return;
    }
    // Until the fetch is back the previous cover stays; it is shown only while the card still
    // holds the same covers and the pointer still chooses this one.
    const QString key = m_lastTaskKey;
    FontImagesCache::shared().image(url, thumbnailPixelSize, QString(), this,
                                    [this, key, index](const QImage& image) {
                                        if (m_lastTaskKey != key || m_currentImageIndex != index) {
                                            return;
                                        }
                                        setCoverImage(image, false);
                                    });
}

void GalleryCardItem::rebuildIndicator()
{
    // The dots are painted from the covers and the index; only their area needs drawing.
    const int n = m_imageURLs ? int(m_imageURLs->size()) : 0;
    const QRectF bar = indicatorGeometry(std::max(n, 5), imageRect()).bar;
    update(bar.toAlignedRect().adjusted(-2, -2, 2, 2));
    updateAccessibility();
}

void GalleryCardItem::updatePlaceholderPreview()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // The preview shows when the family has no covers, and in place of a cover that cannot be
    // decoded; never while the covers are being found.
    const bool shown = m_imageURLs && (m_imageURLs->isEmpty() || m_coverFailed);
    if (m_placeholder->isVisible() != shown) {
        m_placeholder->setVisible(shown);
    }
    if (!shown) {
        return;
    }
    const Font representative = m_family->representativeFont();
    const QRect area = imageRect();
    PreviewInputs inputs;
    inputs.lineFit = PreviewDrawing::gridFit;
    inputs.text = !m_viewModel->previewText().isEmpty()
                      ? m_viewModel->previewText()
                      : representative.familyName + QLatin1Char(' ') + representative.styleName;
    inputs.font = PreviewFont::of(representative);
    inputs.baseSize = std::max(std::min(area.width(), area.height()) * 0.22, 9.0);
    inputs.color =
        isDarkAppearance() ? Palette::previewTextOnDark() : Palette::previewTextOnLight();
    inputs.fallbackColor = Palette::previewPlaceholder(this);
    m_placeholder->setInputs(inputs);
}

} // namespace vantyr
