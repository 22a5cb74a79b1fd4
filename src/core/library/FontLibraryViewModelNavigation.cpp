/*
 * Arrow keys move the sidebar or grid selection here, and the setters store navigation state and
 * emit their signal even for an unchanged value. A move is first worked out from the current list
 * and selection, as an optional target and a handled flag. Only a target changes anything: the
 * sidebar's goes to setSelection, the grid's to selectFamily.
 */
#include "library/FontLibraryViewModel.h"

namespace vantyr {

void FontLibraryViewModel::setKeyboardZone(KeyboardZone zone)
{
    m_navigation.keyboardZone = zone;
    Q_EMIT keyboardZoneChanged();
}

void FontLibraryViewModel::setGridColumnCount(int columns)
{
    m_navigation.gridColumnCount = columns;
    Q_EMIT gridColumnCountChanged();
}

void FontLibraryViewModel::setScrollToFontID(const std::optional<QString>& fontID)
{
    m_navigation.scrollToFontID = fontID;
    Q_EMIT scrollToFontIDChanged();
}

void FontLibraryViewModel::setGalleryFamiliesWithImages(const QSet<QString>& families)
{
    m_navigation.galleryFamiliesWithImages = families;
    Q_EMIT galleryFamiliesWithImagesChanged();
}

QList<FontFamily> FontLibraryViewModel::galleryFamilies() const
{
    return m_navigation.galleryFamilies(cachedFamilyCards());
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
    // Without a target the selection stays, but handled is still returned as computed.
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
    // The move's target is an index into this list, so selectFamily must be given the same one.
    const QList<FontFamily> families =
        viewMode() == ViewMode::gallery ? galleryFamilies() : cachedFamilyCards();
    const ArrowMove<qsizetype> move =
        gridMove(direction, families, selectedFont(), gridColumnCount());
    if (move.target) {
        selectFamily(*move.target, families);
    }
    return move.handled;
}

void FontLibraryViewModel::selectFamily(qsizetype index, const QList<FontFamily>& families)
{
    // With 5 families, 0 to 4 pass; -1 or 5 leaves selection, scroll target and zone alone, and an
    // empty list refuses every index.
    if (index < 0 || index >= families.size()) {
        return;
    }
    const Font font = families[index].representativeFont();
    setSelectedFonts({font});
    setScrollToFontID(font.id());
    setKeyboardZone(KeyboardZone::grid);
}

} // namespace vantyr
