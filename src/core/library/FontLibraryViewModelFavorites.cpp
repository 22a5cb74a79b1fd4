/*
 * Keeps the user's favourite and recent fonts in step between m_marks, the listeners and the
 * stored data. A change is worked out by m_marks as a whole new collection, which a setter then
 * puts in place and announces. The setters neither save nor reload; the methods around them save
 * favourites at once and recent fonts through m_recentFontsSave or on demand.
 */
#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"

namespace vantyr {

// ---- Favourites

void FontLibraryViewModel::setFavoriteFonts(const QSet<QUrl>& favorites)
{
    m_marks.setFavorites(favorites);
    Q_EMIT favoriteFontsChanged();
}

void FontLibraryViewModel::setFavorite(bool favorite, const QList<Font>& fonts)
{
    const QSet<QUrl> favorites = m_marks.favoritesWith(favorite, fonts);
    // Marking a font that already is a favourite gives an equal set, so nothing is announced,
    // saved or reloaded.
    if (favorites == favoriteFonts()) {
        return;
    }
    storeFavorites(favorites);
}

void FontLibraryViewModel::toggleFavorite(const QUrl& fontURL)
{
    storeFavorites(m_marks.favoritesToggled(fontURL));
}

void FontLibraryViewModel::storeFavorites(const QSet<QUrl>& favorites)
{
    setFavoriteFonts(favorites);
    PersistenceService::shared().saveFavorites(favoriteFonts());
    // Only this selection lists exactly the favourites. loadFonts() reads favoriteFonts(), so the
    // new set has to be in place by now.
    if (m_selectionState.shows({SidebarSelection::Kind::favorites})) {
        loadFonts();
    }
}

bool FontLibraryViewModel::allSelectedFavorite() const
{
    return m_selectionState.allSelected(
        [this](const Font& font) { return m_marks.isFavorite(font); });
}

bool FontLibraryViewModel::anySelectedFavorite() const
{
    return m_selectionState.anySelected(
        [this](const Font& font) { return m_marks.isFavorite(font); });
}

qint64 FontLibraryViewModel::favoritesFamilyCount() const
{
    return familiesOfFiles(favoriteFonts()).size();
}

// ---- Recent fonts

void FontLibraryViewModel::setRecentFontURLs(const QList<QUrl>& urls)
{
    m_marks.setRecents(urls);
    Q_EMIT recentFontURLsChanged();
}

void FontLibraryViewModel::noteRecentFont(const QUrl& fontURL, bool scheduleSave)
{
    setRecentFontURLs(m_marks.recentsWith(fontURL));
    if (scheduleSave) {
        m_recentFontsSave.schedule();
    }
}

void FontLibraryViewModel::saveRecentFontsNow()
{
    m_recentFontsSave.cancel();
    PersistenceService::shared().saveRecentFonts(recentFontURLs());
}

qint64 FontLibraryViewModel::recentFamilyCount() const
{
    const QList<QUrl>& recents = recentFontURLs();
    return familiesOfFiles(QSet<QUrl>(recents.cbegin(), recents.cend())).size();
}

void FontLibraryViewModel::loadFavoritesAndRecents()
{
    PersistenceService& persistence = PersistenceService::shared();
    // The plain setters are used, not storeFavorites(), so that what was just read is not written
    // back.
    setFavoriteFonts(persistence.loadFavorites());
    setRecentFontURLs(persistence.loadRecentFonts());
}

} // namespace vantyr
