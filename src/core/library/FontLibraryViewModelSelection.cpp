/*
 * Holds the sidebar selection, the selected fonts and the expanded family, each stored in
 * m_selectionState before its signal goes out. A sidebar change then continues into
 * applySelectionChange, which drops what belonged to the earlier selection and loads the fonts.
 */
#include "library/FontLibraryViewModel.h"

namespace vantyr {

void FontLibraryViewModel::setSelection(const SidebarSelection& selection)
{
    const SidebarSelection previous = m_selectionState.setSidebar(selection);
    Q_EMIT selectionChanged();
    applySelectionChange(previous);
}

void FontLibraryViewModel::applySelectionChange(const SidebarSelection& previous)
{
    // Choosing the same item again keeps the expanded family and the similar-fonts state, but
    // loadFonts below still runs.
    if (!(previous == selection())) {
        if (expandedFamily()) {
            setExpandedFamily(std::nullopt);
        }
        if (m_similarToFont) {
            clearSimilarFonts();
        }
    }
    loadFonts();
}

void FontLibraryViewModel::setSelectedFonts(const QList<Font>& fonts)
{
    m_selectionState.setFonts(fonts);
    Q_EMIT selectedFontsChanged();
}

std::optional<Font> FontLibraryViewModel::selectedFont() const
{
    return m_selectionState.first();
}

void FontLibraryViewModel::toggleFontSelection(const Font& font)
{
    setSelectedFonts(m_selectionState.toggled(font));
}

void FontLibraryViewModel::setExpandedFamily(const std::optional<QString>& family)
{
    m_selectionState.setExpandedFamily(family);
    Q_EMIT expandedFamilyChanged();
}

QList<Font> FontLibraryViewModel::expandedFamilyFonts() const
{
    if (!expandedFamily()) {
        return {};
    }
    return m_contents.familyMembers(*expandedFamily());
}

} // namespace vantyr
