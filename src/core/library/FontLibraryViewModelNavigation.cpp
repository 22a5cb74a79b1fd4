#include "library/FontLibraryViewModel.h"

namespace vantyr {

void FontLibraryViewModel::setKeyboardZone(KeyboardZone zone)
{
    m_keyboardZone = zone;
    Q_EMIT keyboardZoneChanged();
}

void FontLibraryViewModel::setGridColumnCount(int columns)
{
    m_gridColumnCount = columns;
    Q_EMIT gridColumnCountChanged();
}

void FontLibraryViewModel::setScrollToFontID(const std::optional<QString>& fontID)
{
    m_scrollToFontID = fontID;
    Q_EMIT scrollToFontIDChanged();
}

void FontLibraryViewModel::setGalleryFamiliesWithImages(const QSet<QString>& families)
{
    m_galleryFamiliesWithImages = families;
    Q_EMIT galleryFamiliesWithImagesChanged();
}

QList<FontFamily> FontLibraryViewModel::galleryFamilies() const
{
    const QList<FontFamily>& cards = cachedFamilyCards();
    if (m_galleryFamiliesWithImages.isEmpty()) {
        return cards;
    }
    // Families with covers first, then those without that are not another family's covers.
    QList<FontFamily> shown;
    for (const FontFamily& family : cards) {
        if (m_galleryFamiliesWithImages.contains(family.name)) {
            shown.append(family);
        }
    }
    for (const FontFamily& family : cards) {
        if (!m_galleryFamiliesWithImages.contains(family.name) &&
            !galleryDuplicateFamilies.contains(family.name)) {
            shown.append(family);
        }
    }
    return shown;
}

QList<SidebarSelection> FontLibraryViewModel::navigableSidebarItems() const
{
    return vantyr::navigableSidebarItems(folders(), tags());
}

std::optional<qsizetype>
FontLibraryViewModel::currentSidebarIndex(const QList<SidebarSelection>& items) const
{
    return vantyr::currentSidebarIndex(items, selection());
}

bool FontLibraryViewModel::moveSidebarSelection(ArrowDirection direction)
{
    const ArrowMove<SidebarSelection> move =
        sidebarMove(direction, navigableSidebarItems(), selection());
    if (move.target) {
        setSelection(*move.target);
    }
    return move.handled;
}

bool FontLibraryViewModel::moveGridSelection(ArrowDirection direction)
{
    if (m_selectionState.shows({SidebarSelection::Kind::googleFonts})) {
        return false;
    }
    const QList<FontFamily> families =
        viewMode() == ViewMode::gallery ? galleryFamilies() : cachedFamilyCards();
    const ArrowMove<qsizetype> move =
        gridMove(direction, families, selectedFont(), m_gridColumnCount);
    if (move.target) {
        selectFamily(*move.target, families);
    }
    return move.handled;
}

void FontLibraryViewModel::selectFamily(qsizetype index, const QList<FontFamily>& families)
{
    if (index < 0 || index >= families.size()) {
        return;
    }
    const Font font = families[index].representativeFont();
    setSelectedFonts({font});
    setScrollToFontID(font.id());
    setKeyboardZone(KeyboardZone::grid);
}

} // namespace vantyr
