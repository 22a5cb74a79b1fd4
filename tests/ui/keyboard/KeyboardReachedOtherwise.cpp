// The controls a mouse can use that are no Tab stop, each with the key or the menu command that
// does its job. The keyboard walk accepts a control that is no stop only when it stands here.
#include "KeyboardWalker.h"

namespace vantyr::testing::walk {

const QList<ReachedOtherwise>& reachedOtherwise()
{
    static const QList<ReachedOtherwise> list = {
        {"QMenuBar", "F10, then the arrows; Alt with a menu's letter"},
        {"QMenuBar/menu item", "F10, then the arrows; Alt with a menu's letter"},
        {"QScrollBar", "the arrows, Page Up, Page Down, Home and End of the area it scrolls"},
        // A card's and a list row's icons, which mark every font of the family. (The Font menu's
        // Toggle Favorite and Activate/Deactivate Font mark the selected fonts: of a family, the
        // one its card or row stands for.)
        {"favoriteButton", "the font's menu (Menu key, Shift+F10): Add to Favorites"},
        {"activationButton", "the font's menu (Menu key, Shift+F10): Activate"},
        {"chevronButton", "Right and Left on the family's row of the list"},
        {"galleryImageArea", "Space on the gallery card opens the cover viewer"},
        // A failed Google Fonts card's own button; the card says so to screen readers.
        {"googleRetryButton", "Enter on the failed card of the grid retries"},
        {"sidebarFolderChevron", "Right and Left on the folder's row of the sidebar list"},
        // The settings window's sections: one stop, on the chosen section.
        {"settingsSection_*", "Up, Down, Home and End on the chosen section of the list"},
        {"PaneDivider", "View › Toggle Sidebar (Ctrl+T) and Toggle Detail Panel (Ctrl+I) hide "
                        "and show the panes it sizes"},
    };
    return list;
}

} // namespace vantyr::testing::walk
