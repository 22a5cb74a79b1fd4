/*
 * Holds the sidebar selection and the selected fonts, with their IDs kept beside the list.
 * setFonts replaces list and IDs together so that they agree. toggled only computes a new list:
 * the selection changes once that list is passed to setFonts.
 */
#include "library/SelectionState.h"

#include <algorithm>
#include <utility>

namespace vantyr {

SidebarSelection SelectionState::setSidebar(const SidebarSelection& selection)
{
    return std::exchange(m_sidebar, selection);
}

bool SelectionState::shows(std::initializer_list<SidebarSelection::Kind> kinds) const
{
    return std::find(kinds.begin(), kinds.end(), m_sidebar.kind) != kinds.end();
}

bool SelectionState::showsTag(const QUuid& tagID) const
{
    return m_sidebar.kind == SidebarSelection::Kind::tag && m_sidebar.tagID == tagID;
}

void SelectionState::setFonts(const QList<Font>& fonts)
{
    m_fonts = fonts;
    m_fontIDs.clear();
    m_fontIDs.reserve(fonts.size());
    for (const Font& font : fonts) {
        m_fontIDs.insert(font.id());
    }
}

std::optional<Font> SelectionState::first() const
{
    if (m_fonts.isEmpty()) {
        return std::nullopt;
    }
    return m_fonts.first();
}

QList<Font> SelectionState::toggled(const Font& font) const
{
    QList<Font> fonts = m_fonts;
    const QString id = font.id();
    const auto found =
        std::find_if(fonts.begin(), fonts.end(), [&id](const Font& f) { return f.id() == id; });
    // Matched by ID, so a font whose other details have changed since it was selected is still
    // removed.
    if (found != fonts.end()) {
        fonts.erase(found);
    } else {
        fonts.append(font);
    }
    return fonts;
}

bool SelectionState::allSelected(const std::function<bool(const Font&)>& test) const
{
    // all_of is true for an empty range, so without the first test an empty selection would count
    // as fully matching.
    return !m_fonts.isEmpty() && std::all_of(m_fonts.cbegin(), m_fonts.cend(), test);
}

bool SelectionState::anySelected(const std::function<bool(const Font&)>& test) const
{
    return std::any_of(m_fonts.cbegin(), m_fonts.cend(), test);
}

} // namespace vantyr
