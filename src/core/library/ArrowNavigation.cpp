/*
 * Works out which sidebar row or font card an arrow key leads to, without changing any selection
 * itself. For the sidebar, the rows are listed first, then the current selection is located among
 * them, then the index is moved by one. For the cards, the family that holds the selected font
 * gives the index, and the step depends on the column count. Both moves tell an unhandled key
 * apart from a handled one that has nowhere to go.
 */
#include "library/ArrowNavigation.h"

#include "basics/FileURL.h"
#include "system/Preferences.h"

#include <algorithm>

namespace vantyr {

namespace {

// A row's key is on unless the store holds false for it.
bool rowShown(const char* key)
{
    const QString name = QString::fromLatin1(key);
    const Preferences& preferences = Preferences::shared();
    return !preferences.contains(name) || preferences.boolValue(name);
}

} // namespace

QList<SidebarSelection> navigableSidebarItems(const QList<QUrl>& folders, const QList<Tag>& tags)
{
    QList<SidebarSelection> items;
    if (rowShown("showAllFonts")) {
        items.append(SidebarSelection::allFonts());
    }
    if (rowShown("showSystemFonts")) {
        items.append(SidebarSelection::systemFonts());
    }
    if (rowShown("showActivated")) {
        items.append(SidebarSelection::activated());
    }
    if (rowShown("showRecent")) {
        items.append(SidebarSelection::recent());
    }
    if (rowShown("showFavorites")) {
        items.append(SidebarSelection::favorites());
    }
    // This row has no preference, so the list holds at least one item whatever is hidden.
    items.append(SidebarSelection::googleFonts());
    if (rowShown("showFolders")) {
        for (const QUrl& folder : folders) {
            items.append(SidebarSelection::folder(folder));
        }
    }
    if (rowShown("showTags")) {
        // Sorted in a copy because the argument is const; the stable sort keeps tags with equal
        // sortOrder in their given order.
        QList<Tag> ordered = tags;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
        for (const Tag& tag : ordered) {
            items.append(SidebarSelection::tag(tag.id));
        }
    }
    return items;
}

std::optional<qsizetype> currentSidebarIndex(const QList<SidebarSelection>& items,
                                             const SidebarSelection& selection)
{
    // An exact match wins, so a source folder nested in another one stands at its own row.
    const qsizetype exact = items.indexOf(selection);
    if (exact >= 0) {
        return exact;
    }
    if (selection.kind != SidebarSelection::Kind::folder) {
        return std::nullopt;
    }
    // With source folders /a and /a/b, the selection /a/b/c matches both; their path lengths are 2
    // and 4, so /a/b is chosen.
    const QString selectedPath = FileURL::path(selection.folderURL);
    std::optional<qsizetype> best;
    qsizetype bestLength = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].kind != SidebarSelection::Kind::folder) {
            continue;
        }
        const QString path = FileURL::path(items[i].folderURL);
        // The closing slash keeps /fonts from matching /fonts2/x; a root path that already ends in
        // one gets no second.
        const QString prefix = path.endsWith(u'/') ? path : path + u'/';
        if (selectedPath.startsWith(prefix) && path.size() > bestLength) {
            best = i;
            bestLength = path.size();
        }
    }
    return best;
}

ArrowMove<SidebarSelection> sidebarMove(ArrowDirection direction,
                                        const QList<SidebarSelection>& items,
                                        const SidebarSelection& selection)
{
    if (direction != ArrowDirection::up && direction != ArrowDirection::down) {
        return {};
    }
    if (items.isEmpty()) {
        return {};
    }
    const std::optional<qsizetype> current = currentSidebarIndex(items, selection);
    // Reached for a row that is now hidden or a folder outside the listed ones: the walk starts
    // again at the top.
    if (!current) {
        return {true, items.first()};
    }
    const qsizetype target = *current + (direction == ArrowDirection::up ? -1 : 1);
    if (target < 0 || target >= items.size()) {
        return {true, std::nullopt};
    }
    return {true, items[target]};
}

ArrowMove<qsizetype> gridMove(ArrowDirection direction, const QList<FontFamily>& families,
                              const std::optional<Font>& selectedFont, int columnCount)
{
    if (families.isEmpty()) {
        return {};
    }
    // A count of zero or less also becomes one column, so up and down still move by one card.
    const qsizetype columns = columnCount < 2 ? 1 : columnCount;
    qsizetype step = 0;
    switch (direction) {
    case ArrowDirection::left:
        step = -1;
        break;
    case ArrowDirection::right:
        step = 1;
        break;
    case ArrowDirection::up:
        step = -columns;
        break;
    case ArrowDirection::down:
        step = columns;
        break;
    }
    if (!selectedFont) {
        return {true, 0};
    }
    const QString id = selectedFont->id();
    // Searches every member, since the selected font need not be the first of its family.
    const auto holder = std::find_if(families.begin(), families.end(), [&](const FontFamily& f) {
        return std::any_of(f.members.begin(), f.members.end(),
                           [&](const Font& member) { return member.id() == id; });
    });
    if (holder == families.end()) {
        return {true, 0};
    }
    // With 10 families in 3 columns, down from index 4 gives 7, while down from 7 gives 10, which
    // is out of range and leaves the selection alone. Left from 3 gives 2, the end of the row
    // above.
    const qsizetype target = (holder - families.begin()) + step;
    if (target < 0 || target >= families.size()) {
        return {true, std::nullopt};
    }
    return {true, target};
}

} // namespace vantyr
