#include "library/FontLibraryViewModel.h"

#include <QCollator>
#include <algorithm>

namespace vantyr {

void FontLibraryViewModel::setSelection(const SidebarSelection& selection)
{
    const SidebarSelection previous = m_selection;
    m_selection = selection;
    Q_EMIT selectionChanged();
    applySelectionChange(previous);
}

void FontLibraryViewModel::applySelectionChange(const SidebarSelection& previous)
{
    if (!(previous == m_selection)) {
        if (m_expandedFamily) {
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
    m_selectedFonts = fonts;
    m_selectedFontIDs.clear();
    m_selectedFontIDs.reserve(fonts.size());
    for (const Font& font : fonts) {
        m_selectedFontIDs.insert(font.id());
    }
    Q_EMIT selectedFontsChanged();
}

std::optional<Font> FontLibraryViewModel::selectedFont() const
{
    if (m_selectedFonts.isEmpty()) {
        return std::nullopt;
    }
    return m_selectedFonts.first();
}

void FontLibraryViewModel::toggleFontSelection(const Font& font)
{
    QList<Font> fonts = m_selectedFonts;
    const QString id = font.id();
    const auto found =
        std::find_if(fonts.begin(), fonts.end(), [&id](const Font& f) { return f.id() == id; });
    if (found != fonts.end()) {
        fonts.erase(found);
    } else {
        fonts.append(font);
    }
    setSelectedFonts(fonts);
}

void FontLibraryViewModel::setExpandedFamily(const std::optional<QString>& family)
{
    m_expandedFamily = family;
    Q_EMIT expandedFamilyChanged();
}

QList<Font> FontLibraryViewModel::expandedFamilyFonts() const
{
    if (!m_expandedFamily) {
        return {};
    }
    const QString& family = *m_expandedFamily;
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
