#include "library/SourceList.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

QUrl folder(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

} // namespace

TEST(SourceList, WhichChangesOfTheFoldersChangeTheLibrary)
{
    const QUrl a = folder("/a/"), b = folder("/b/"), c = folder("/c/");
    struct Case {
        QList<QUrl> previous, next;
        bool changes;
    };
    const QList<Case> cases{
        {{a, b}, {b, a}, false},   // a reorder only
        {{a, b}, {a, b}, false},   // the same list again
        {{}, {}, true},            // emptied (again): the library is emptied
        {{a}, {a, b}, true},       // one more
        {{a, b}, {a, c}, true},    // one other
        {{a, b}, {a, a, b}, true}, // another length, the same set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceList::changesLibrary(c.previous, c.next), c.changes)
            << c.previous.size() << " -> " << c.next.size();
    }
}

TEST(SourceList, Reordering)
{
    const QUrl a = folder("/a/"), b = folder("/b/"), c = folder("/c/"), x = folder("/x/");
    const QList<QUrl> urls{a, b, c};
    EXPECT_EQ(SourceList::reorderedURLs(urls, a, c, false), (QList<QUrl>{b, c, a}));
    EXPECT_EQ(SourceList::reorderedURLs(urls, c, a, true), (QList<QUrl>{c, a, b}));
    EXPECT_FALSE(SourceList::reorderedURLs(urls, a, a, true));  // onto itself
    EXPECT_FALSE(SourceList::reorderedURLs(urls, x, a, true));  // not listed
    EXPECT_FALSE(SourceList::reorderedURLs(urls, a, x, true));  // no target
    EXPECT_FALSE(SourceList::reorderedURLs(urls, a, b, true));  // already there
    EXPECT_FALSE(SourceList::reorderedURLs(urls, b, a, false)); // already there
}

TEST(SourceList, NamesPathsAndActiveSources)
{
    SourceList list;
    const QUrl fonts = folder("/home/u/Fonts/");
    const QUrl more = folder("/home/u/More/");
    list.folders = {fonts, more};
    list.paused = {more};
    EXPECT_EQ(list.active(), QList<QUrl>{fonts});

    EXPECT_EQ(list.displayName(fonts), "Fonts");
    list.displayNames = list.renamed(fonts, "  Mine \n");
    EXPECT_EQ(list.displayName(fonts), "Mine");
    list.displayNames = list.renamed(fonts, "   ");
    EXPECT_EQ(list.displayName(fonts), "Fonts");
    EXPECT_TRUE(list.displayNames.isEmpty());

    EXPECT_EQ(SourceList::folderPath(folder("/home/u/Fonts/")), "/home/u/Fonts");
    EXPECT_EQ(SourceList::folderPath(folder("/")), "/");
    EXPECT_TRUE(list.containsPath(folder("/home/u/Fonts")));
    EXPECT_TRUE(list.containsPath(fonts));
    EXPECT_FALSE(list.containsPath(folder("/home/u/Font")));
}

TEST(SourceList, RemovingAndRecoveringSources)
{
    const QUrl a = folder("/a/"), b = folder("/b/"), late = folder("/volume/late/");
    SourceList list;
    list.folders = {a, b};
    list.displayNames = {{a, "First"}};
    list.paused = {a};
    list.lastSyncedAt = {{a, Date{100}}, {b, Date{200}}};

    const SourceList removed = list.without(a);
    EXPECT_EQ(removed.folders, QList<QUrl>{b});
    EXPECT_TRUE(removed.paused.isEmpty());
    EXPECT_EQ(removed.lastSyncedAt.keys(), QList<QUrl>{b});
    EXPECT_EQ(removed.displayNames.value(a), "First"); // kept for when it comes back

    SavedFolder lateRecord;
    lateRecord.path = "/volume/late";
    lateRecord.displayName = "Late";
    lateRecord.isPaused = true;
    lateRecord.lastSyncedAt = Date{300};
    SavedFolder again; // a folder listed already keeps what it has
    again.displayName = "Other";
    const SourceList recovered = list.withRecovered({{late, lateRecord}, {b, again}});
    EXPECT_EQ(recovered.folders, (QList<QUrl>{a, b, late}));
    EXPECT_EQ(recovered.displayName(late), "Late");
    EXPECT_EQ(recovered.displayName(b), "b");
    EXPECT_EQ(recovered.paused, (QSet<QUrl>{a, late}));
    EXPECT_EQ(recovered.lastSyncedAt.value(late), Date{300});
}
