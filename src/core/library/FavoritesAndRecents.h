#pragma once

#include "fonts/Font.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace vantyr {

// The font files the user marked as favourites, and the files used last (most recent first, at
// most maxRecentFonts). The changes give the new value and leave this one alone, so that the
// library model can publish and save it.
class FavoritesAndRecents {
public:
    static constexpr qsizetype maxRecentFonts = 30;

    const QSet<QUrl>& favorites() const { return m_favorites; }
    void setFavorites(const QSet<QUrl>& favorites) { m_favorites = favorites; }
    bool isFavorite(const Font& font) const { return m_favorites.contains(font.fileURL); }
    // The favourites with the files of `fonts` marked (true) or unmarked (false).
    QSet<QUrl> favoritesWith(bool favorite, const QList<Font>& fonts) const;
    QSet<QUrl> favoritesToggled(const QUrl& fontURL) const;

    const QList<QUrl>& recents() const { return m_recents; }
    void setRecents(const QList<QUrl>& recents) { m_recents = recents; }
    // The recent fonts with `fontURL` moved or put in front.
    QList<QUrl> recentsWith(const QUrl& fontURL) const;
    // The recent fonts without those whose path starts with `prefix`.
    QList<QUrl> recentsOutside(const QString& prefix) const;

private:
    QSet<QUrl> m_favorites;
    QList<QUrl> m_recents;
};

} // namespace vantyr
