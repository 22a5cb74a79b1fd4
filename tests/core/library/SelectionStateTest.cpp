#include "library/SelectionState.h"

#include <gtest/gtest.h>

using namespace vantyr;
using Kind = SidebarSelection::Kind;

namespace {

Font font(const char* file, const char* postScriptName, const char* style = "Regular")
{
    Font f;
    f.fileURL = QUrl::fromLocalFile(QStringLiteral("/fonts/") + QString::fromUtf8(file));
    f.postScriptName = QString::fromUtf8(postScriptName);
    f.familyName = QStringLiteral("Family");
    f.styleName = QString::fromUtf8(style);
    return f;
}

QStringList idsOf(const QList<Font>& fonts)
{
    QStringList ids;
    for (const Font& f : fonts) {
        ids.append(f.id());
    }
    return ids;
}

} // namespace

TEST(SelectionState, TheSelectedIdsFollowEveryChangeOfTheFonts)
{
    SelectionState state;
    EXPECT_FALSE(state.first());
    EXPECT_TRUE(state.fontIDs().isEmpty());

    const Font a = font("a.ttc", "A-Regular");
    const Font b = font("a.ttc", "A-Bold", "Bold"); // another face of the same file
    const Font c = font("c.ttf", "C-Regular");
    state.setFonts({a, b});
    EXPECT_EQ(state.fontIDs(), (QSet<QString>{a.id(), b.id()}));
    EXPECT_EQ(state.first()->id(), a.id());

    // Toggling goes by id: a record of the same face with other details takes it out.
    Font renamed = a;
    renamed.styleName = QStringLiteral("Book");
    state.setFonts(state.toggled(renamed));
    EXPECT_EQ(idsOf(state.fonts()), QStringList{b.id()});
    EXPECT_EQ(state.fontIDs(), QSet<QString>{b.id()});
    state.setFonts(state.toggled(c));
    state.setFonts(state.toggled(a));
    EXPECT_EQ(idsOf(state.fonts()), (QStringList{b.id(), c.id(), a.id()}));
    EXPECT_EQ(state.fontIDs().size(), 3);

    state.setFonts({});
    EXPECT_TRUE(state.fontIDs().isEmpty());
}

TEST(SelectionState, AllAndAnyOfTheSelection)
{
    SelectionState state;
    const auto bold = [](const Font& f) { return f.styleName == u"Bold"; };
    EXPECT_FALSE(state.allSelected(bold)); // nothing selected is not "all"
    EXPECT_FALSE(state.anySelected(bold));
    state.setFonts({font("a.ttf", "A", "Bold"), font("b.ttf", "B")});
    EXPECT_FALSE(state.allSelected(bold));
    EXPECT_TRUE(state.anySelected(bold));
    state.setFonts({font("a.ttf", "A", "Bold")});
    EXPECT_TRUE(state.allSelected(bold));
}

TEST(SelectionState, TheShownRow)
{
    SelectionState state;
    EXPECT_TRUE(state.sidebar() == SidebarSelection::allFonts());
    const QUuid tag = QUuid::createUuid();
    const SidebarSelection previous = state.setSidebar(SidebarSelection::tag(tag));
    EXPECT_TRUE(previous == SidebarSelection::allFonts());
    EXPECT_TRUE(state.showsTag(tag));
    EXPECT_FALSE(state.showsTag(QUuid::createUuid()));
    EXPECT_TRUE(state.shows({Kind::recent, Kind::tag}));
    EXPECT_FALSE(state.shows({Kind::recent, Kind::favorites}));
    state.setSidebar(SidebarSelection::recent());
    EXPECT_FALSE(state.showsTag(tag));
}
