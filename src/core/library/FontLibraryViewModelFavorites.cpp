#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"

namespace vantyr {

namespace {

constexpr qsizetype maxRecentFonts = 30;

} // namespace

// ---- Favourites

void FontLibraryViewModel::setFavoriteFonts(const QSet<QUrl>& favorites)
{
    m_favoriteFonts = favorites;
    Q_EMIT favoriteFontsChanged();
}

void FontLibraryViewModel::setFavorite(bool favorite, const QList<Font>& fonts)
{
    QSet<QUrl> favorites = m_favoriteFonts;
    for (const Font& font : fonts) {
        if (favorite) {
            favorites.insert(font.fileURL);
        } else {
            favorites.remove(font.fileURL);
        }
    }
    if (favorites == m_favoriteFonts) {
        return;
    }
    setFavoriteFonts(favorites);
    PersistenceService::shared().saveFavorites(m_favoriteFonts);
    if (m_selectionState.shows({SidebarSelection::Kind::favorites})) {
        loadFonts();
    }
}

void FontLibraryViewModel::toggleFavorite(const QUrl& fontURL)
{
    QSet<QUrl> favorites = m_favoriteFonts;
    if (favorites.contains(fontURL)) {
        favorites.remove(fontURL);
    } else {
        favorites.insert(fontURL);
    }
    setFavoriteFonts(favorites);
    PersistenceService::shared().saveFavorites(m_favoriteFonts);
    if (m_selectionState.shows({SidebarSelection::Kind::favorites})) {
        loadFonts();
    }
}

bool FontLibraryViewModel::allSelectedFavorite() const
{
    return m_selectionState.allSelected(
        [this](const Font& font) { return m_favoriteFonts.contains(font.fileURL); });
}

bool FontLibraryViewModel::anySelectedFavorite() const
{
    return m_selectionState.anySelected(
        [this](const Font& font) { return m_favoriteFonts.contains(font.fileURL); });
}

qint64 FontLibraryViewModel::favoritesFamilyCount() const
{
    return familiesOfFiles(m_favoriteFonts).size();
}

// ---- Recent fonts

void FontLibraryViewModel::setRecentFontURLs(const QList<QUrl>& urls)
{
    m_recentFontURLs = urls;
    Q_EMIT recentFontURLsChanged();
}

void FontLibraryViewModel::noteRecentFont(const QUrl& fontURL, bool scheduleSave)
{
    QList<QUrl> recents = m_recentFontURLs;
    recents.removeAll(fontURL);
    recents.prepend(fontURL);
    if (recents.size() > maxRecentFonts) {
        recents.resize(maxRecentFonts);
    }
    setRecentFontURLs(recents);
    if (scheduleSave) {
        m_recentFontsSaveTimer.start();
    }
}

void FontLibraryViewModel::saveRecentFontsNow()
{
    m_recentFontsSaveTimer.stop();
    PersistenceService::shared().saveRecentFonts(m_recentFontURLs);
}

qint64 FontLibraryViewModel::recentFamilyCount() const
{
    return familiesOfFiles(QSet<QUrl>(m_recentFontURLs.cbegin(), m_recentFontURLs.cend())).size();
}

void FontLibraryViewModel::loadFavoritesAndRecents()
{
    PersistenceService& persistence = PersistenceService::shared();
    setFavoriteFonts(persistence.loadFavorites());
    setRecentFontURLs(persistence.loadRecentFonts());
}

} // namespace vantyr
