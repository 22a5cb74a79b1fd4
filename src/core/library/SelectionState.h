#pragma once

#include "fonts/Font.h"
#include "persistence/SidebarSelection.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <initializer_list>
#include <optional>

namespace vantyr {

// What one window shows and has picked: the sidebar row, the selected fonts in the order they
// were picked, and the family whose styles are expanded. The ids of the selected fonts are kept
// in step with the fonts, so that views can ask "is this card selected?" for every card.
class SelectionState {
public:
    const SidebarSelection& sidebar() const { return m_sidebar; }
    // Sets the shown row and gives the previous one.
    SidebarSelection setSidebar(const SidebarSelection& selection);
    // Whether the shown row is one of `kinds`.
    bool shows(std::initializer_list<SidebarSelection::Kind> kinds) const;
    bool showsTag(const QUuid& tagID) const;

    const QList<Font>& fonts() const { return m_fonts; }
    const QSet<QString>& fontIDs() const { return m_fontIDs; }
    void setFonts(const QList<Font>& fonts);
    // The first selected font; nothing without a selection.
    std::optional<Font> first() const;
    // The selection with `font` taken out when a font of its id is selected, else added last.
    QList<Font> toggled(const Font& font) const;
    // Whether there is a selection and every selected font passes / whether any does.
    bool allSelected(const std::function<bool(const Font&)>& test) const;
    bool anySelected(const std::function<bool(const Font&)>& test) const;

    const std::optional<QString>& expandedFamily() const { return m_expandedFamily; }
    void setExpandedFamily(const std::optional<QString>& family) { m_expandedFamily = family; }

private:
    SidebarSelection m_sidebar = SidebarSelection::allFonts();
    QList<Font> m_fonts;
    QSet<QString> m_fontIDs;
    std::optional<QString> m_expandedFamily;
};

} // namespace vantyr
