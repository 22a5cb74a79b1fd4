/*
 * Checks the two marks a user's fonts can carry, favourites and recents, as plain value logic
 * without a library or files on disk. The methods that work out a change return a new set or list
 * and leave the object as it was; it changes only when the result is handed to a setter.
 */
#include "library/FavoritesAndRecents.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

Font fontOf(const QString& path)
{
    Font font;
    font.fileURL = file(path);
    return font;
}

} // namespace

TEST(FavoritesAndRecents, FavouritesGoByFile)
{
    FavoritesAndRecents marks;
    // Two faces of one collection file are one favourite.
    const Font regular = fontOf("/f/Family.ttc");
    // The copy keeps the file URL and differs only in its PostScript name, so a match shows that
    // the face plays no part.
    Font bold = regular;
    bold.postScriptName = QStringLiteral("Family-Bold");
    marks.setFavorites(marks.favoritesWith(true, {regular, fontOf("/f/Other.ttf")}));
    EXPECT_EQ(marks.favorites(), (QSet<QUrl>{file("/f/Family.ttc"), file("/f/Other.ttf")}));
    EXPECT_TRUE(marks.isFavorite(bold));
    EXPECT_EQ(marks.favoritesWith(false, {bold}), QSet<QUrl>{file("/f/Other.ttf")});
    EXPECT_EQ(marks.favoritesWith(true, {bold}), marks.favorites());
    EXPECT_EQ(marks.favoritesToggled(file("/f/Other.ttf")), QSet<QUrl>{file("/f/Family.ttc")});
    EXPECT_EQ(marks.favoritesToggled(file("/f/New.ttf")).size(), 3);
    EXPECT_EQ(marks.favorites().size(), 2) << "the changes give new values";
}

TEST(FavoritesAndRecents, RecentFontsKeepTheNewestThirty)
{
    FavoritesAndRecents marks;
    // With a limit of 30 this adds 0 to 34, newest first, so 0 to 4 drop off and 5 is last.
    for (int i = 0; i < FavoritesAndRecents::maxRecentFonts + 5; ++i) {
        marks.setRecents(marks.recentsWith(file(QStringLiteral("/f/%1.ttf").arg(i))));
    }
    ASSERT_EQ(marks.recents().size(), FavoritesAndRecents::maxRecentFonts);
    EXPECT_EQ(marks.recents().first(), file("/f/34.ttf"));
    EXPECT_EQ(marks.recents().last(), file("/f/5.ttf"));

    // A font used again moves to the front without a second entry.
    marks.setRecents(marks.recentsWith(file("/f/20.ttf")));
    EXPECT_EQ(marks.recents().first(), file("/f/20.ttf"));
    EXPECT_EQ(marks.recents().count(file("/f/20.ttf")), 1);
    EXPECT_EQ(marks.recents().size(), FavoritesAndRecents::maxRecentFonts);

    // The name src-2 begins with src but is another folder, so its font must stay.
    marks.setRecents({file("/src/a.ttf"), file("/src-2/b.ttf"), file("/src/sub/c.ttf")});
    EXPECT_EQ(marks.recentsOutside("/src/"), QList<QUrl>{file("/src-2/b.ttf")});
}
