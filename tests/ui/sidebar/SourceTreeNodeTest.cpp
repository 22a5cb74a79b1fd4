#include "SidebarTestSupport.h"

#include "support/UnansweringFolder.h"
#include "ui/kit/Tooltips.h"
#include "ui/sidebar/SourceTreeNode.h"

#include <QSemaphore>
#include <QToolButton>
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

// A source that is not there (its folder gone, its volume not mounted) is drawn with its title in
// the secondary style, and a screen reader hears it as missing; and what a screen reader hears
// of every source row's state, and the tooltip of one that does not answer, follow the language
// the user switches to while the program runs.
TEST_F(SidebarTest, AMissingSourceIsHeardAsMissingAndTheRowsStatesFollowTheLanguage)
{
    useLanguage("en");
    const QUrl local =
        fontFolder(QStringLiteral("Local"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    const QUrl gone =
        fontFolder(QStringLiteral("Gone"),
                   {{QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    const QUrl nas =
        fontFolder(QStringLiteral("NAS"),
                   {{QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono.ttf")}});
    for (const QUrl& folder : {local, gone, nas}) {
        addSource(folder);
    }
    const auto rowOf = [this](const QUrl& folder) {
        SourceTreeNode* node = sidebar().sourceNode(folder);
        return node ? qobject_cast<FolderRow*>(node->row()) : nullptr;
    };
    FolderRow* localRow = rowOf(local);
    FolderRow* goneRow = rowOf(gone);
    FolderRow* nasRow = rowOf(nas);
    ASSERT_TRUE(localRow && goneRow && nasRow);
    sidebar().selectSidebarItem(SidebarSelection::folder(nas));
    ASSERT_TRUE(waitFor([&] { return nasRow->isSelected(); }));

    const QString gonePath = FileURL::path(gone);
    ASSERT_TRUE(QDir(gonePath).removeRecursively());
    vantyr::testing::UnansweringFolder stalled(FileURL::path(nas));
    model().checkUnavailableSources();
    ASSERT_TRUE(waitFor(
        [&] { return goneRow->state() == FolderRow::State::missing && nasRow->isNotAnswering(); }));
    // The missing row keeps its look: the secondary title, no mark and no tooltip.
    EXPECT_FALSE(goneRow->isNotAnswering());
    EXPECT_EQ(goneRow->findChild<Tooltip*>(), nullptr);
    EXPECT_EQ(localRow->state(), FolderRow::State::present);

    struct Heard {
        AppLanguage language;
        const char* missing;
        const char* selectedNotAnswering;
    };
    // Switched to while the program runs, and back.
    for (const Heard& heard : {Heard{AppLanguage::russian, "нет на месте", "выбрано, не отвечает"},
                               Heard{AppLanguage::english, "missing", "selected, not answering"}}) {
        LocalizationManager::shared().setCurrentLanguage(heard.language);
        SCOPED_TRACE(heard.missing);
        EXPECT_EQ(goneRow->accessibleDescription(), QString::fromUtf8(heard.missing));
        EXPECT_EQ(nasRow->accessibleDescription(), QString::fromUtf8(heard.selectedNotAnswering));
        EXPECT_TRUE(localRow->accessibleDescription().isEmpty());
        const auto* tip = nasRow->findChild<Tooltip*>();
        ASSERT_NE(tip, nullptr);
        // clang-format off
        EXPECT_EQ(tip->title(), L("This folder does not answer: its disk or server does not respond. Its fonts come back when it answers again."));
        // clang-format on
        EXPECT_NE(tip->title().startsWith(QLatin1String("This folder")),
                  heard.language == AppLanguage::russian);
        EXPECT_EQ(nasRow->menuButton()->accessibleName(), L("Source actions"));
    }

    // The folder back in its place: the row is a present source's again.
    ASSERT_TRUE(QDir().mkpath(gonePath));
    model().checkUnavailableSources();
    ASSERT_TRUE(waitFor([&] { return goneRow->state() == FolderRow::State::present; }));
    EXPECT_TRUE(goneRow->accessibleDescription().isEmpty());
}
