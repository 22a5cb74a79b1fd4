/*
 * Builds the gallery's list in two passes over the cards, so each group keeps the cards' order; a
 * family with images stays even when it is also marked as a duplicate.
 */
#include "library/NavigationState.h"

namespace vantyr {

QList<FontFamily> NavigationState::galleryFamilies(const QList<FontFamily>& cards) const
{
    if (galleryFamiliesWithImages.isEmpty()) {
        return cards;
    }
    QList<FontFamily> shown;
    for (const FontFamily& family : cards) {
        if (galleryFamiliesWithImages.contains(family.name)) {
            shown.append(family);
        }
    }
    for (const FontFamily& family : cards) {
        if (!galleryFamiliesWithImages.contains(family.name) &&
            !galleryDuplicateFamilies.contains(family.name)) {
            shown.append(family);
        }
    }
    return shown;
}

} // namespace vantyr
