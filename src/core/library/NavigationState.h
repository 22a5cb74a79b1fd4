#pragma once

#include "fonts/FontFamily.h"
#include "library/KeyboardZone.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vantyr {

// Where a window's keys go and what its card grid and cover gallery lay out: the zone that takes
// the arrow keys, the sidebar width the click monitor compares with, the grid's column count, a
// card to bring into view, and what the cover scan found.
struct NavigationState {
    KeyboardZone keyboardZone = KeyboardZone::grid;
    double keyboardSidebarWidth = 0;
    int gridColumnCount = 1;
    std::optional<QString> scrollToFontID;
    // Families known to have cover images, and those whose covers are another family's.
    QSet<QString> galleryFamiliesWithImages;
    QSet<QString> galleryDuplicateFamilies;

    // The families the gallery shows, from the family cards in display order: all of them while
    // no family is known to have covers; else those with covers, then those with none that do not
    // repeat another family's covers.
    QList<FontFamily> galleryFamilies(const QList<FontFamily>& cards) const;
};

} // namespace vantyr
