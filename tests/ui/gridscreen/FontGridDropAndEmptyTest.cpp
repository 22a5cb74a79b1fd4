#include "FontGridViewTestSupport.h"

#include "filtering/FilterPipeline.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/gridscreen/DropHintOverlay.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FontFileDropCatcher.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Dropping files on the grid, and the empty states.

// Font files dropped on the grid are imported, each once; a folder is refused, whatever it holds
// or however it is named: folders become sources where the sidebar lists them.
TEST_F(FontGridViewTest, DroppedFontFilesAreImportedOnceEachAndFoldersAreRefused)
{
    // The shown folder is a source; a drop copies font files into it.
    const QString source = env().path(QStringLiteral("Source"));
    const QString outside = env().path(QStringLiteral("Outside"));
    QDir().mkpath(source);
    QDir().mkpath(outside + QStringLiteral("/Pack/Sub"));
    QDir().mkpath(outside + QStringLiteral("/Folder.ttf"));
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    QFile::copy(dejavu + "DejaVuSans.ttf", outside + "/Loose.ttf");
    QFile::copy(dejavu + "DejaVuSerif.ttf", outside + "/Second.TTF");
    QFile::copy(dejavu + "DejaVuSerif.ttf", outside + "/Pack/Inner.TTF");
    QFile::copy(dejavu + "DejaVuSansMono.ttf", outside + "/Pack/Sub/Deep.otf");
    QFile::copy(dejavu + "DejaVuSans-Bold.ttf", outside + "/Folder.ttf/Hidden.ttf");
    QFile note(outside + "/Pack/readme.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("not a font");
    note.close();
    model->setFolders({QUrl::fromLocalFile(source)});
    model->setSelection(SidebarSelection::folder(QUrl::fromLocalFile(source)));
    FontGridView& v = makeView();
    EXPECT_EQ(v.dropHintText(), QStringLiteral("Release to copy into “Source”"));

    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(outside + "/Loose.ttf"), QUrl::fromLocalFile(outside + "/Pack"),
         QUrl::fromLocalFile(outside + "/Loose.ttf"), QUrl::fromLocalFile(outside + "/Folder.ttf"),
         QUrl::fromLocalFile(outside + "/Second.TTF"),
         QUrl::fromLocalFile(outside + "/Pack/readme.txt")});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(v.isFinderDropTargeted());
    EXPECT_TRUE(v.dropHint()->isVisible());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(v.isFinderDropTargeted());
    EXPECT_EQ(v.dropCatcher()->deliveredDrops(), 1);
    // The two font files once each; nothing from inside the folders, no text file.
    ASSERT_TRUE(waitUntil(
        [&] { return QDir(source).entryList(QDir::Files).size() == 2 && !model->errorMessage(); }));
    settleBackgroundWork();
    EXPECT_EQ(QDir(source).entryList(QDir::Files, QDir::Name),
              (QStringList{"Loose.ttf", "Second.TTF"}));

    // A drag of folders alone (of fonts, or named like one) or of other files never shows the
    // hint and is not taken.
    for (const QStringList& paths :
         {QStringList{outside + "/Pack"}, QStringList{outside + "/Folder.ttf"},
          QStringList{outside + "/Pack/readme.txt"}}) {
        QMimeData other;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls.append(QUrl::fromLocalFile(path));
        }
        other.setUrls(urls);
        QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &other, Qt::LeftButton,
                                Qt::NoModifier);
        refused.ignore();
        QApplication::sendEvent(&v, &refused);
        EXPECT_FALSE(refused.isAccepted()) << paths.first().toStdString();
        EXPECT_FALSE(v.isFinderDropTargeted());
    }
    EXPECT_EQ(v.dropCatcher()->deliveredDrops(), 1);
}

TEST_F(FontGridViewTest, DropHintNamesWhatTheDropWillDo)
{
    FontGridView& v = makeView();
    struct Case {
        SidebarSelection selection;
        QString text;
    };
    const std::optional<Tag> tag = model->createTag(QStringLiteral("logos"));
    ASSERT_TRUE(tag);
    for (const Case& c :
         {Case{SidebarSelection::activated(), "Release to activate fonts"},
          Case{SidebarSelection::tag(tag->id), "Release to add tag “logos”"},
          Case{SidebarSelection::tag(QUuid::createUuid()), "Release to import and activate"},
          Case{SidebarSelection::favorites(), "Release to import and activate"},
          Case{SidebarSelection::folder(QUrl::fromLocalFile("/nowhere/Fonts Here")),
               "Release to copy into “Fonts Here”"}}) {
        model->setSelection(c.selection);
        EXPECT_EQ(v.dropHintText(), c.text);
    }
}

TEST_F(FontGridViewTest, EachEmptyStateAppearsForItsCase)
{
    FontGridView& v = makeView();
    // No sources, All Fonts: the welcome state, without a top bar while the sidebar shows.
    EXPECT_EQ(v.content(), FontGridView::Content::welcome);
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::none);
    EXPECT_EQ(v.currentContentWidget(), v.emptyState(FontGridView::Content::welcome));
    EXPECT_TRUE(v.emptyState(FontGridView::Content::welcome)->chooseFolderButton()->isVisible());
    // With the sidebar hidden only its toggle is left at the top.
    sidebarVisible = false;
    v.refresh();
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::minimal);
    EXPECT_TRUE(v.minimalBar()->isVisible());
    click(v.minimalSidebarToggle());
    EXPECT_TRUE(sidebarVisible);

    struct Case {
        SidebarSelection selection;
        const char* title;
        const char* symbol;
    };
    for (const Case& c :
         {Case{SidebarSelection::favorites(), "No favorites", "heart"},
          Case{SidebarSelection::recent(), "No recent fonts", "clock"},
          Case{SidebarSelection::activated(), "No activated fonts", "bolt"},
          Case{SidebarSelection::tag(QUuid::createUuid()), "No fonts in this tag", "tag"},
          Case{SidebarSelection::systemFonts(), "No Fonts", "textformat"}}) {
        model->setSelection(c.selection);
        ASSERT_TRUE(waitUntil([&] {
            v.refresh();
            return v.content() == FontGridView::Content::emptySelection;
        }));
        EmptyStateView* state = v.emptyState(FontGridView::Content::emptySelection);
        EXPECT_EQ(v.currentContentWidget(), state);
        EXPECT_EQ(state->titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(state->symbolName(), QString::fromLatin1(c.symbol));
    }

    // Fonts all filtered out: the toolbar stays, the no-match state names the filters.
    model->setSelection(SidebarSelection::allFonts());
    showFonts(variedFonts());
    model->setCategoryFilters({FontCategory::script});
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
    EmptyStateView* noMatch = v.emptyState(FontGridView::Content::noMatch);
    EXPECT_EQ(noMatch->detailText(), QStringLiteral("No fonts match the selected filters"));
    EXPECT_FALSE(noMatch->clearSearchLink()->isVisibleTo(noMatch));
    model->setSearchText(QStringLiteral("  "));
    v.refresh();
    EXPECT_EQ(noMatch->detailText(), QStringLiteral("No fonts match \"  \""));
    EXPECT_TRUE(noMatch->clearSearchLink()->isVisibleTo(noMatch));
    click(noMatch->clearFiltersLink());
    EXPECT_FALSE(model->hasActiveFilters());
    EXPECT_EQ(model->searchText(), QStringLiteral("  "));
}

TEST_F(FontGridViewTest, ALibraryStillBeingFilteredShowsScanningNotNoMatches)
{
    FontGridView& v = makeView();
    // A library larger than the pipeline filters on the main thread: its first result comes
    // from a worker, some time after the fonts are shown.
    const QList<Font> few = makeFonts(4);
    QList<Font> fonts;
    for (int i = 0; fonts.size() <= FilterPipeline::backgroundThreshold; ++i) {
        Font font = few.at(i % few.size());
        font.familyName = QStringLiteral("Family %1").arg(i, 5, 10, QLatin1Char('0'));
        font.postScriptName = QStringLiteral("Family%1-Regular").arg(i);
        fonts.append(font);
    }
    // Each refresh on the way records what the column showed.
    QList<FontGridView::Content> shown;
    const auto record =
        QObject::connect(model.get(), &FontLibraryViewModel::cachedFilteredFontsChanged, view.get(),
                         [&] { shown.append(v.content()); });
    model->setFonts(fonts);
    model->applyFilters();
    v.refresh();
    EXPECT_EQ(v.content(), FontGridView::Content::scanning);
    EXPECT_EQ(v.currentContentWidget(), v.emptyState(FontGridView::Content::scanning));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::fonts;
    }));
    EXPECT_FALSE(shown.contains(FontGridView::Content::noMatch));
    QObject::disconnect(record);
    // Once filtered, a search that matches nothing says so at once.
    model->setSearchText(QStringLiteral("zzzz"));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
}

TEST_F(FontGridViewTest, TabReachesTheEmptyStatesButtonAndLinksWithARingInBothSchemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useScheme(dark);
        FontGridView& v = makeView();
        ASSERT_EQ(v.content(), FontGridView::Content::welcome);
        ASSERT_TRUE(activateWindow(v.windowHandle()));
        QPushButton* choose = v.emptyState(FontGridView::Content::welcome)->chooseFolderButton();
        const QImage unfocused = choose->grab().toImage();
        // The window may open with the keyboard on the button already: the ring shows once Tab
        // brings it there.
        QTest::keyClick(v.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(tabTo(&v, choose));
        EXPECT_TRUE(AppStyle::showsFocusRing(choose));
        // A ring all round the plate, in the colour of its text.
        EXPECT_GE(changedPixels(choose->grab().toImage(), unfocused, 40),
                  choose->width() + choose->height())
            << "no ring to be seen";
        saveScreenshot(v.grab().toImage(),
                       QStringLiteral("welcome-focus-ring-%1")
                           .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        view.reset();
    }

    // The no-match state's link: Tab comes to it, it shows the ring, and Return clears the search.
    showFonts(variedFonts());
    FontGridView& v = makeView();
    model->setSearchText(QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    PaintedButton* link = v.emptyState(FontGridView::Content::noMatch)->clearSearchLink();
    const QImage unfocused = link->grab().toImage();
    QTest::keyClick(v.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(tabTo(&v, link));
    EXPECT_TRUE(AppStyle::showsFocusRing(link));
    EXPECT_GE(changedPixels(link->grab().toImage(), unfocused, 40), link->width())
        << "no ring to be seen";
    QTest::keyClick(v.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(model->searchText(), QString());
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::fonts;
    }));
}
