#pragma once

#include "fonts/Font.h"
#include "fonts/FontFamily.h"
#include "library/KeyboardZone.h"
#include "persistence/SidebarSelection.h"
#include "persistence/Tag.h"

#include <QList>
#include <QUrl>
#include <optional>

// Where the arrow keys take the selection. The library model's moves are built on these: they
// decide, the model applies.
namespace vantyr {

// The sidebar rows the arrow keys walk, in sidebar order: the library rows the user has not
// hidden (each shown unless its preference is stored as false), Google Fonts, the source folders
// and the tags by their order.
QList<SidebarSelection> navigableSidebarItems(const QList<QUrl>& folders, const QList<Tag>& tags);

// The position of `selection` in `items`. A folder below a source folder stands at the deepest
// source folder that holds it.
std::optional<qsizetype> currentSidebarIndex(const QList<SidebarSelection>& items,
                                             const SidebarSelection& selection);

// The outcome of an arrow key: whether it counts as handled, and what to select (nothing when a
// handled key changes nothing, at the ends of a list).
template <typename Target> struct ArrowMove {
    bool handled = false;
    std::optional<Target> target;
};

// Up and down walk the list without wrapping; with no current position either goes to the first
// item. Left and right are not handled.
ArrowMove<SidebarSelection> sidebarMove(ArrowDirection direction,
                                        const QList<SidebarSelection>& items,
                                        const SidebarSelection& selection);

// The cards form one sequence in display order, `columnCount` to a row: left and right step by
// one card, up and down by a row. With no selected font, or one that no card holds, any key
// goes to the first card. Gives the index of the family to select.
ArrowMove<qsizetype> gridMove(ArrowDirection direction, const QList<FontFamily>& families,
                              const std::optional<Font>& selectedFont, int columnCount);

} // namespace vantyr
