/*
 * Computes changed copies of the favourites and the recent files from the members, which stay as
 * they are until a caller passes a result back through the setters.
 */
#include "library/FavoritesAndRecents.h"

#include "basics/FileURL.h"

namespace vantyr {

QSet<QUrl> FavoritesAndRecents::favoritesWith(bool favorite, const QList<Font>& fonts) const
{
    QSet<QUrl> favorites = m_favorites;
    for (const Font& font : fonts) {
        if (favorite) {
            favorites.insert(font.fileURL);
        } else {
            favorites.remove(font.fileURL);
        }
    }
    return favorites;
}

QSet<QUrl> FavoritesAndRecents::favoritesToggled(const QUrl& fontURL) const
{
    QSet<QUrl> favorites = m_favorites;
    if (favorites.contains(fontURL)) {
        favorites.remove(fontURL);
    } else {
        favorites.insert(fontURL);
    }
    return favorites;
}

QList<QUrl> FavoritesAndRecents::recentsWith(const QUrl& fontURL) const
{
    QList<QUrl> recents = m_recents;
    // Removing the file first keeps it in the list once: a, b, c with c used again becomes c, a,
    // b.
    recents.removeAll(fontURL);
    recents.prepend(fontURL);
    if (recents.size() > maxRecentFonts) {
        recents.resize(maxRecentFonts);
    }
    return recents;
}

QList<QUrl> FavoritesAndRecents::recentsOutside(const QString& prefix) const
{
    QList<QUrl> recents = m_recents;
    // The prefix is compared as plain text: "/a/b" also drops "/a/bc.ttf", while "/a/b/" drops
    // only what lies below that folder.
    recents.removeIf(
        [&prefix](const QUrl& font) { return FileURL::path(font).startsWith(prefix); });
    return recents;
}

} // namespace vantyr
