// The grid in gallery mode: cover cards of the families in gallery order (those with covers
// first), pooled like the library's cards.
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"

#include <QPainter>

namespace vantyr {

QString FontCollectionGrid::galleryIdentity(const FontFamily& family, bool hasImages)
{
    return family.name + QLatin1Char('#') + QString::number(family.members.size()) +
           QLatin1Char('#') + (hasImages ? QLatin1Char('1') : QLatin1Char('0'));
}

QList<bool> FontCollectionGrid::galleryCovers(const QList<FontFamily>& families) const
{
    // Every change of the model asks this of every family: no identity strings are built.
    QList<bool> covers;
    covers.reserve(families.size());
    const QSet<QString> withImages =
        m_model ? m_model->galleryFamiliesWithImages() : QSet<QString>();
    for (const FontFamily& family : families) {
        covers.append(withImages.contains(family.name));
    }
    return covers;
}

void FontCollectionGrid::rebindGalleryCards()
{
    if (!m_model) {
        return;
    }
    const QSet<QString>& withImages = m_model->galleryFamiliesWithImages();
    for (auto it = m_galleryBound.constBegin(); it != m_galleryBound.constEnd(); ++it) {
        const FontFamily& family = m_families.at(it.key());
        it.value()->rebind(family, withImages.contains(family.name));
    }
}

void FontCollectionGrid::refreshVisibleGalleryCards()
{
    for (GalleryCardItem* card : visibleGalleryCards()) {
        card->refresh();
    }
}

void FontCollectionGrid::releaseGalleryCard(int index)
{
    GalleryCardItem* card = m_galleryBound.take(index);
    if (!card) {
        return;
    }
    card->prepareForReuse();
    card->hide();
    m_galleryFree.append(card);
}

void FontCollectionGrid::layoutGalleryCard(int index, const QRect& geometry)
{
    GalleryCardItem* card = m_galleryBound.value(index);
    if (card) {
        card->setRestGeometry(geometry);
        return;
    }
    card = m_galleryFree.isEmpty() ? makeGalleryCard() : m_galleryFree.takeLast();
    if (!card) {
        return;
    }
    card->setRestGeometry(geometry);
    m_galleryBound.insert(index, card);
    const FontFamily& family = m_families.at(index);
    card->bind(m_model, family,
               m_model && m_model->galleryFamiliesWithImages().contains(family.name));
    card->show();
}

GalleryCardItem* FontCollectionGrid::makeGalleryCard()
{
    if (m_galleryCardsMade >= galleryCardsPerTurn) {
        // The next slice is made once the frame with this one is painted (see paintEvent),
        // or a moment later when no frame comes (a hidden or covered window).
        m_galleryCardsLeft = true;
        if (!m_galleryTurn.isActive()) {
            m_galleryTurn.start(galleryTurnFallbackMs);
        }
        return nullptr;
    }
    ++m_galleryCardsMade;
    return new GalleryCardItem(viewport());
}

void FontCollectionGrid::paintGalleryShadows(QPainter& painter) const
{
    for (GalleryCardItem* card : m_galleryBound) {
        card->paintShadow(painter);
    }
}

QList<GalleryCardItem*> FontCollectionGrid::visibleGalleryCards() const
{
    QList<int> indices = m_galleryBound.keys();
    std::sort(indices.begin(), indices.end());
    QList<GalleryCardItem*> cards;
    const QRect area = viewport()->rect();
    for (int index : indices) {
        GalleryCardItem* card = m_galleryBound.value(index);
        if (card->isVisible() && card->geometry().intersects(area)) {
            cards.append(card);
        }
    }
    return cards;
}

} // namespace vantyr
