/*
 * Checks where an arrow key moves the selection, in the sidebar list and in the grid of family
 * cards. The sidebar rows are first built from folders, tags and the stored visibility
 * preferences, and a move then steps through that list; a grid move works on card indexes and a
 * column count instead. Both answer with a move that says whether the key was handled and,
 * separately, where the selection goes, so a handled key can still have no target.
 */
#include "library/ArrowNavigation.h"

#include "basics/FileURL.h"
#include "support/TestEnvironment.h"
#include "system/Preferences.h"

#include <gtest/gtest.h>

using namespace vantyr;
using S = SidebarSelection;
using D = ArrowDirection;

namespace {

class ArrowNavigationTest : public vantyr::testing::IsolatedTest {
protected:
    // The fresh id keeps tags with the same sort order distinct, which the tie case below needs.
    Tag tag(qint64 sortOrder)
    {
        return Tag{
            QUuid::createUuid(), QStringLiteral("t%1").arg(sortOrder), {}, Date(), sortOrder};
    }
};

// Name and path follow from family and style, so equal arguments give an equal font: "F4" and
// "Regular" become F4-Regular in /Fonts/F4-Regular.otf.
Font face(const char* family, const char* style, FontWeight weight = FontWeight::regular,
          bool italic = false)
{
    Font font;
    font.familyName = QString::fromUtf8(family);
    font.styleName = QString::fromUtf8(style);
    font.postScriptName = font.familyName + u'-' + font.styleName;
    font.fileURL =
        FileURL::fromPath(QStringLiteral("/Fonts/") + font.postScriptName + QStringLiteral(".otf"));
    font.weight = weight;
    font.isItalic = italic;
    return font;
}

// Each card holds its bold face first and its regular face second, so tests can select a card
// through either member.
QList<FontFamily> families(int count)
{
    QList<FontFamily> list;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "F" + QByteArray::number(i);
        list.append(FontFamily{
            QString::fromLatin1(name),
            {face(name.constData(), "Bold", FontWeight::bold), face(name.constData(), "Regular")}});
    }
    return list;
}

} // namespace

TEST_F(ArrowNavigationTest, SidebarListFollowsTheShownRows)
{
    const QUrl a = FileURL::fromFolderPath(QStringLiteral("/A"));
    const QUrl b = FileURL::fromFolderPath(QStringLiteral("/B"));
    const Tag late = tag(5);
    const Tag early = tag(1);
    const Tag tie = tag(5);
    // Folders keep the order they are passed in, while tags are sorted: orders 5, 1, 5 come out as
    // early, late, tie, the two equal ones in their given order.
    const QList<S> all{S::allFonts(),    S::systemFonts(), S::activated(), S::recent(),
                       S::favorites(),   S::googleFonts(), S::folder(a),   S::folder(b),
                       S::tag(early.id), S::tag(late.id),  S::tag(tie.id)};
    EXPECT_EQ(navigableSidebarItems({a, b}, {late, early, tie}), all);

    // Preferences decide which rows exist, and a hidden row must leave the list entirely, or an
    // arrow key would land on something not shown.
    Preferences::shared().setValue(QStringLiteral("showAllFonts"), false);
    Preferences::shared().setValue(QStringLiteral("showFolders"), false);
    Preferences::shared().setValue(QStringLiteral("showTags"), true);
    Preferences::shared().setValue(QStringLiteral("showRecent"), false);
    EXPECT_EQ(navigableSidebarItems({a, b}, {late, early}),
              QList<S>({S::systemFonts(), S::activated(), S::favorites(), S::googleFonts(),
                        S::tag(early.id), S::tag(late.id)}));
}

TEST_F(ArrowNavigationTest, SidebarMoves)
{
    const QUrl source = FileURL::fromFolderPath(QStringLiteral("/Fonts"));
    const QUrl nested = FileURL::fromFolderPath(QStringLiteral("/Fonts/Sans"));
    const QUrl other = FileURL::fromFolderPath(QStringLiteral("/Fontsy"));
    const Tag hidden = tag(0);
    // Indexes used below: 0 all fonts, 1 Google fonts, 2 /Fonts, 3 /Fonts/Sans, 4 /Fontsy.
    const QList<S> items{S::allFonts(), S::googleFonts(), S::folder(source), S::folder(nested),
                         S::folder(other)};

    struct Case {
        const char* what;
        D direction;
        S selection;
        bool handled;
        std::optional<S> target;
    };
    // /Fonts/Sans/Light stands at index 3, so down gives 4; /Fonts/Serif stands at 2, so up gives
    // 1. A selection that belongs to no row goes to the first row in either direction.
    const std::vector<Case> cases{
        {"left is not handled", D::left, S::googleFonts(), false, std::nullopt},
        {"right is not handled", D::right, S::googleFonts(), false, std::nullopt},
        {"down", D::down, S::allFonts(), true, S::googleFonts()},
        {"up at the top", D::up, S::allFonts(), true, std::nullopt},
        {"down at the bottom", D::down, S::folder(other), true, std::nullopt},
        // A folder inside a source stands at the deepest source that holds it.
        {"subfolder, down", D::down,
         S::folder(FileURL::fromFolderPath(QStringLiteral("/Fonts/Sans/Light"))), true,
         S::folder(other)},
        {"subfolder, up", D::up, S::folder(FileURL::fromFolderPath(QStringLiteral("/Fonts/Serif"))),
         true, S::googleFonts()},
        // "/Fontsy" is no folder of "/Fonts".
        {"unrelated folder", D::up,
         S::folder(FileURL::fromFolderPath(QStringLiteral("/Elsewhere"))), true, S::allFonts()},
        {"hidden tag", D::down, S::tag(hidden.id), true, S::allFonts()},
        {"hidden tag, up", D::up, S::tag(hidden.id), true, S::allFonts()},
    };
    for (const Case& c : cases) {
        const ArrowMove<S> move = sidebarMove(c.direction, items, c.selection);
        EXPECT_EQ(move.handled, c.handled) << c.what;
        EXPECT_EQ(move.target, c.target) << c.what;
    }
    // With no rows the key is not handled at all, unlike at the ends of a filled list.
    EXPECT_FALSE(sidebarMove(D::down, {}, S::allFonts()).handled);
    EXPECT_EQ(currentSidebarIndex(
                  items, S::folder(FileURL::fromFolderPath(QStringLiteral("/Fonts/Sans/Light/X")))),
              3);
}

TEST_F(ArrowNavigationTest, GridMoves)
{
    const QList<FontFamily> cards = families(7); // three columns: 0 1 2 / 3 4 5 / 6
    const Font regularOf4 = cards[4].members[1];
    const Font boldOf2 = cards[2].members[0];

    struct Case {
        const char* what;
        D direction;
        std::optional<Font> selected;
        int columns;
        std::optional<qsizetype> target;
    };
    // From card 4 in three columns, up is 4 - 3 = 1, and down would be 7, past the last card 6, so
    // there is no target. Card 2 moves right to 3, across the row end. A column count of 0 works
    // like 1: up from 2 gives 1. Without a selected card on show, the move goes to card 0.
    const std::vector<Case> cases{
        {"nothing selected, up", D::up, std::nullopt, 3, 0},
        {"nothing selected, left", D::left, std::nullopt, 3, 0},
        {"hidden font", D::right, face("Gone", "Regular"), 3, 0},
        {"right", D::right, regularOf4, 3, 5},
        {"left", D::left, regularOf4, 3, 3},
        {"up", D::up, regularOf4, 3, 1},
        {"down has no card below", D::down, regularOf4, 3, std::nullopt},
        {"right wraps to the next row", D::right, boldOf2, 3, 3},
        {"down", D::down, boldOf2, 3, 5},
        {"up in the first row", D::up, boldOf2, 3, std::nullopt},
        {"one column", D::down, boldOf2, 1, 3},
        {"no columns yet", D::up, boldOf2, 0, 1},
    };
    for (const Case& c : cases) {
        const ArrowMove<qsizetype> move = gridMove(c.direction, cards, c.selected, c.columns);
        EXPECT_TRUE(move.handled) << c.what;
        EXPECT_EQ(move.target, c.target) << c.what;
    }
    // An empty grid is the one case here that leaves the key unhandled.
    EXPECT_FALSE(gridMove(D::down, {}, std::nullopt, 3).handled);
}
