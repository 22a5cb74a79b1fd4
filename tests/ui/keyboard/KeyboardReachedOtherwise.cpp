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
        // A card's and a list row's icons.
        {"favoriteButton", "the font's menu (Menu key, Shift+F10): Add to Favorites; Font › "
                           "Toggle Favorite (Ctrl+Shift+D)"},
        {"activationButton", "the font's menu (Menu key, Shift+F10): Activate; Font › "
                             "Activate/Deactivate Font (Ctrl+Shift+A)"},
        {"chevronButton", "Right and Left on the family's row of the list"},
        {"galleryImageArea", "Space on the gallery card opens the cover viewer"},
        {"sidebarFolderChevron", "Right and Left on the folder's row of the sidebar list"},
        // The settings window's sections: one stop, on the chosen section.
        {"settingsSection_*", "Up, Down, Home and End on the chosen section of the list"},
        {"PaneDivider", "View › Toggle Sidebar (Ctrl+T) and Toggle Detail Panel (Ctrl+I) hide "
                        "and show the panes it sizes"},
    };
    return list;
}

} // namespace vantyr::testing::walk
