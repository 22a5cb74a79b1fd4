#include "library/FontLibraryViewModel.h"

#include <QCollator>
#include <algorithm>

namespace vantyr {

void FontLibraryViewModel::setSelection(const SidebarSelection& selection)
{
    const SidebarSelection previous = m_selectionState.setSidebar(selection);
    Q_EMIT selectionChanged();
    applySelectionChange(previous);
}

void FontLibraryViewModel::applySelectionChange(const SidebarSelection& previous)
{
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
    const QString& family = *expandedFamily();
    QList<Font> members;
    QSet<QString> taken;
    for (const QList<Font>* list : {&m_allFontsCache, &m_systemFontsCache}) {
        for (const Font& font : *list) {
            if (font.familyName == family && !taken.contains(font.postScriptName)) {
                taken.insert(font.postScriptName);
                members.append(font);
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(members.begin(), members.end(), [&collator](const Font& a, const Font& b) {
        return collator.compare(a.styleName, b.styleName) < 0;
    });
    return members;
}

} // namespace vantyr
