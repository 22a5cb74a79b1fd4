#include "library/TagList.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

QUrl file(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral("/fonts/") + QString::fromUtf8(name));
}

Font fontOf(const char* name)
{
    Font font;
    font.fileURL = file(name);
    return font;
}

Tag tag(const char* name, qint64 sortOrder, QSet<QUrl> fonts = {})
{
    Tag t;
    t.id = QUuid::createUuid();
    t.name = QString::fromUtf8(name);
    t.sortOrder = sortOrder;
    t.fontURLs = std::move(fonts);
    return t;
}

QStringList names(const QList<Tag>& tags)
{
    QStringList out;
    for (const Tag& t : tags) {
        out.append(t.name + QLatin1Char('=') + QString::number(t.sortOrder));
    }
    return out;
}

} // namespace

// Stored orders may have gaps and ties (a hand-edited or restored file): the display order is by
// sortOrder with ties in stored order, a new tag goes after the largest, and a move numbers the
// whole list afresh.
TEST(TagList, OrderOfTagsWithGapsAndTies)
{
    TagList list;
    const Tag c = tag("c", 7), a = tag("a", -2), b1 = tag("b1", 3), b2 = tag("b2", 3);
    list.setTags({c, a, b1, b2});
    EXPECT_EQ(names(list.inDisplayOrder()), QStringList({"a=-2", "b1=3", "b2=3", "c=7"}));
    EXPECT_EQ(list.newTag("d")->sortOrder, 8);
    EXPECT_EQ(TagList().newTag("first")->sortOrder, 0);

    EXPECT_EQ(names(*list.moved(a.id, c.id, false)), QStringList({"b1=0", "b2=1", "c=2", "a=3"}));
    EXPECT_EQ(names(*list.moved(c.id, b1.id, true)), QStringList({"a=0", "c=1", "b1=2", "b2=3"}));
    // Dropped where it is: still numbered afresh.
    EXPECT_EQ(names(*list.moved(b1.id, b2.id, true)), QStringList({"a=0", "b1=1", "b2=2", "c=3"}));
    EXPECT_FALSE(list.moved(a.id, a.id, true));
    EXPECT_FALSE(list.moved(a.id, QUuid::createUuid(), true));
    EXPECT_FALSE(list.moved(QUuid::createUuid(), a.id, true));
    EXPECT_EQ(list.tags().first().id, c.id) << "the list itself is left alone";

    EXPECT_EQ(names(list.without(b1.id)), QStringList({"c=7", "a=-2", "b2=3"}));
    EXPECT_EQ(list.without(QUuid::createUuid()).size(), 4);
}

TEST(TagList, FontsOfTags)
{
    TagList list;
    const Tag serif = tag("serif", 0, {file("a.ttf"), file("b.ttf")});
    const Tag mono = tag("mono", 1, {file("c.ttf"), file("a.ttf")});
    list.setTags({serif, mono});
    EXPECT_EQ(list.fontURLs(mono.id), mono.fontURLs);
    EXPECT_TRUE(list.fontURLs(QUuid::createUuid()).isEmpty());
    EXPECT_EQ(list.taggedFontURLs(), (QSet<QUrl>{file("a.ttf"), file("b.ttf"), file("c.ttf")}));

    const struct {
        QList<Font> fonts;
        int state;
    } states[] = {
        {{fontOf("a.ttf"), fontOf("b.ttf")}, 2},
        {{fontOf("a.ttf"), fontOf("c.ttf")}, 1},
        {{fontOf("c.ttf")}, 0},
        {{}, 0},
    };
    for (const auto& s : states) {
        EXPECT_EQ(list.state(s.fonts, serif.id), s.state) << s.fonts.size();
    }
    EXPECT_EQ(list.state({fontOf("a.ttf")}, QUuid::createUuid()), 0);

    const auto addA = [](QSet<QUrl>& files) { files.insert(file("a.ttf")); };
    EXPECT_FALSE(list.withChangedFonts(serif.id, true, addA)) << "nothing new";
    const std::optional<QList<Tag>> same = list.withChangedFonts(serif.id, false, addA);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, list.tags());
    const std::optional<QList<Tag>> cleared =
        list.withChangedFonts(mono.id, true, [](QSet<QUrl>& files) { files.clear(); });
    ASSERT_TRUE(cleared);
    EXPECT_TRUE((*cleared)[1].fontURLs.isEmpty());
    EXPECT_EQ((*cleared)[0], serif);
    EXPECT_FALSE(list.withChangedFonts(QUuid::createUuid(), false, addA));
}

TEST(TagList, RenamingKeepsNamesApart)
{
    TagList list;
    const Tag one = tag("one", 0), two = tag("two", 1);
    list.setTags({one, two});
    EXPECT_EQ((*list.renamed(one.id, "  New Name "))[0].name, "new-name");
    EXPECT_TRUE(list.renamed(two.id, "TWO")) << "its own name";
    EXPECT_FALSE(list.renamed(one.id, "Two"));
    EXPECT_FALSE(list.renamed(one.id, "   "));
    EXPECT_FALSE(list.renamed(QUuid::createUuid(), "three"));
    EXPECT_EQ(TagList::validName(QString(TagList::maxNameLength, QLatin1Char('x'))),
              QString(TagList::maxNameLength, QLatin1Char('x')));
    EXPECT_FALSE(TagList::validName(QString(TagList::maxNameLength + 1, QLatin1Char('x'))));

    EXPECT_FALSE(list.setFamilyCounts({}));
    EXPECT_TRUE(list.setFamilyCounts({{one.id, 2}}));
    EXPECT_FALSE(list.setFamilyCounts({{one.id, 2}}));
    EXPECT_EQ(list.familyCounts().value(one.id), 2);
}
