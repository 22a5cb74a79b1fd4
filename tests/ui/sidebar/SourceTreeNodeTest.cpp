#include "SidebarTestSupport.h"

#include "support/UnansweringFolder.h"
#include "ui/sidebar/SourceTreeNode.h"

#include <QSemaphore>
#include <atomic>
#include <unistd.h>

using namespace vantyr;

namespace {
QUrl sub(const QUrl& folder, const QString& relative)
{
    return FileURL::fromFolderPath(FileURL::path(folder) + QLatin1Char('/') + relative);
}
} // namespace

TEST_F(SidebarTest, ListingKeepsFoldersAndLinksSortedByNameWithoutHiddenOnes)
{
    const QString root = env().path(QStringLiteral("listing"));
    for (const char* name : {"b", "A", "10 Sans", "2 Sans", ".hidden", "target"}) {
        QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(name));
    }
    vantyr::testing::writeFile(root + QStringLiteral("/file.ttf"), "x");
    ASSERT_EQ(::symlink(qPrintable(root + QStringLiteral("/target")),
                        qPrintable(root + QStringLiteral("/link"))),
              0);
    QStringList names;
    for (const QUrl& url : SourceTreeNode::listSubfolders(root)) {
        names << FileURL::lastPathComponent(url);
    }
    EXPECT_EQ(names, (QStringList{"10 Sans", "2 Sans", "A", "b", "link", "target"}));
    EXPECT_TRUE(SourceTreeNode::listSubfolders(env().path(QStringLiteral("missing"))).isEmpty());
}

TEST_F(SidebarTest, TreeShowsFontBearingSubfoldersAndFollowsRebuilds)
{
    const QUrl source = fontFolder(
        QStringLiteral("Source"),
        {{QStringLiteral("Only/Deep/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
         {QStringLiteral("Only/Deep/DejaVuSans-Bold.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")}});
    QDir().mkpath(FileURL::path(source) + QStringLiteral("/Empty"));
    addSource(source);
    SourceTreeNode* node = sidebar().sourceNode(source);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(waitFor([&] { return node->didScan() && node->subfolders().size() == 2; }));
    // Its one font-bearing subfolder holds every family of the source: nothing to expand.
    EXPECT_FALSE(node->hasVisibleChildren());
    EXPECT_FALSE(node->row()->chevron()->isVisible());

    // A rebuild that adds a family elsewhere brings the chevron and the subfolder.
    fontFolder(QStringLiteral("Source"),
               {{QStringLiteral("Other/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    model().rebuildFontCache();
    ASSERT_TRUE(waitFor([&] { return node->visibleSubfolders().size() == 2; }));
    EXPECT_EQ(node->visibleSubfolders(), (QList<QUrl>{sub(source, "Only"), sub(source, "Other")}));
    EXPECT_TRUE(node->row()->chevron()->isVisible());
    EXPECT_EQ(node->count(), 2);

    // Expanding builds child rows; a click on one selects that folder; the chevron does not.
    const SidebarSelection before = model().selection();
    QTest::mouseClick(node->row()->chevron(), Qt::LeftButton);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_EQ(model().selection(), before);
    SourceTreeNode* only = node->childNode(sub(source, "Only"));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->row()->leadingPadding(), 32);
    QTest::mouseClick(only->row(), Qt::LeftButton);
    EXPECT_EQ(model().selection(), SidebarSelection::folder(sub(source, "Only")));
    EXPECT_TRUE(only->row()->isBadgeShown());
    EXPECT_EQ(only->row()->count(), 1);

    // A paused source lists every subfolder, font-bearing or not, and so do its children.
    model().togglePausedSource(source);
    ASSERT_TRUE(waitFor([&] { return node->visibleSubfolders().size() == 3; }));
    EXPECT_TRUE(node->childNode(sub(source, "Only"))->isPaused());
    model().togglePausedSource(source);
    ASSERT_TRUE(waitFor([&] { return node->visibleSubfolders().size() == 2; }));

    // Collapsing drops the children.
    node->toggleExpanded();
    EXPECT_EQ(node->childNode(sub(source, "Only")), nullptr);
}

TEST_F(SidebarTest, ASlowListingOvertakenByANewerOneIsDropped)
{
    const QUrl source =
        fontFolder(QStringLiteral("Source"),
                   {{QStringLiteral("One/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
                    {QStringLiteral("Two/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    addSource(source);
    // The first listing hangs until released and then answers with an outdated list.
    QSemaphore release;
    std::atomic<int> calls{0};
    SourceTreeNode::setListingFunctionForTesting([&](const QString& path) {
        if (calls.fetch_add(1) == 0) {
            release.acquire();
            return QList<QUrl>{FileURL::fromFolderPath(path + QStringLiteral("/Gone"))};
        }
        return SourceTreeNode::listSubfolders(path);
    });
    SourceTreeNode* node = sidebar().sourceNode(source);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(waitFor([&] { return calls.load() == 1; }));
    QSignalSpy applied(node, &SourceTreeNode::listingApplied);
    model().rebuildFontCache();
    ASSERT_TRUE(waitFor([&] { return applied.count() == 1; }));
    EXPECT_EQ(node->subfolders(), (QList<QUrl>{sub(source, "One"), sub(source, "Two")}));
    release.release();
    vantyr::testing::settleBackgroundWork(); // the overtaken listing has ended and been dropped
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(node->subfolders(), (QList<QUrl>{sub(source, "One"), sub(source, "Two")}));
    SourceTreeNode::setListingFunctionForTesting({});
}

// A source that does not answer (on a mount whose server stopped) shows as one that is not there,
// with a mark a screen reader hears as the row's state, in either language, and is not listed
// while it does not answer: a listing would keep its worker for good. Once it answers, the mark
// goes and its subfolders are listed.
TEST_F(SidebarTest, ASourceThatDoesNotAnswerIsMarkedAndNotListedUntilItAnswers)
{
    struct Case {
        const char* language;
        const char* note;
    };
    for (const Case& test : {Case{"en", "not answering"}, Case{"ru", "не отвечает"}}) {
        SCOPED_TRACE(test.language);
        useLanguage(test.language);
        m_window.reset();
        m_model.reset();
        const QUrl local =
            fontFolder(QStringLiteral("Local-%1").arg(test.language),
                       {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
        const QUrl nas = fontFolder(
            QStringLiteral("NAS-%1").arg(test.language),
            {{QStringLiteral("Serif/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")},
             {QStringLiteral("Mono/DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono.ttf")}});
        addSource(local);
        addSource(nas);
        SourceTreeNode* node = sidebar().sourceNode(nas);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(waitFor([&] { return node->hasVisibleChildren(); }));
        auto* row = qobject_cast<FolderRow*>(node->row());
        ASSERT_NE(row, nullptr);
        // The source added last is selected.
        sidebar().selectSidebarItem(SidebarSelection::allFonts());
        ASSERT_TRUE(waitFor([&] { return !row->isSelected(); }));
        EXPECT_TRUE(row->accessibleDescription().isEmpty());

        std::atomic<int> listings{0};
        SourceTreeNode::setListingFunctionForTesting(
            [&listings, path = FileURL::path(nas)](const QString& listed) {
                if (QDir::cleanPath(listed) == QDir::cleanPath(path)) {
                    ++listings;
                }
                return SourceTreeNode::listSubfolders(listed);
            });
        // The looks of the checks so far have answered.
        QSignalSpy checked(&model(), &FontLibraryViewModel::unavailableSourcesChanged);
        model().checkUnavailableSources();
        ASSERT_TRUE(waitFor([&] { return checked.count() > 0; }));
        {
            vantyr::testing::UnansweringFolder stalled(FileURL::path(nas));
            model().checkUnavailableSources();
            ASSERT_TRUE(waitFor([&] { return row->isNotAnswering(); }));
            EXPECT_EQ(row->accessibleDescription(), QString::fromUtf8(test.note));
            EXPECT_EQ(row->stateNote(), QString::fromUtf8(test.note));
            EXPECT_TRUE(QRect(QPoint(), row->size()).contains(row->stateMarkRect()));
            sidebar().selectSidebarItem(SidebarSelection::folder(nas));
            ASSERT_TRUE(waitFor([&] { return row->isSelected(); }));
            EXPECT_EQ(row->accessibleDescription(),
                      L("selected") + QStringLiteral(", ") + QString::fromUtf8(test.note));
            // A rebuild lists every shown folder again, but not this one.
            QSignalSpy rebuilt(&model(), &FontLibraryViewModel::libraryRebuilt);
            model().rebuildFontCache();
            ASSERT_TRUE(waitFor([&] { return rebuilt.count() > 0; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(listings.load(), 0);
            EXPECT_FALSE(node->hasVisibleChildren());
        }
        ASSERT_TRUE(waitFor([&] { return !row->isNotAnswering(); }));
        EXPECT_EQ(row->accessibleDescription(), L("selected"));
        EXPECT_TRUE(waitFor([&] { return listings.load() > 0 && node->hasVisibleChildren(); }));
        SourceTreeNode::setListingFunctionForTesting({});
    }
}
