/*
 * Draws the sidebar in several states, saves the pictures by scene and language, and checks their
 * pixels for ink, cut-off content and background colour. Each test runs only on an X server and
 * goes through its scenes in English and then in Russian, with the language set before the widgets
 * are built, since a built sidebar is not asked to translate itself again. A scene is brought
 * about through the model or the view, waited for, and only then grabbed. Positions of child
 * widgets are mapped into the grabbed widget's coordinates, so that they can be used directly on
 * the picture.
 */
#include "SidebarTestSupport.h"

#include "support/Screenshots.h"
#include "support/UnansweringFolder.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SourceTreeNode.h"
#include "ui/sidebar/TagRowView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVariantAnimation>

using namespace vantyr;
using vantyr::testing::inkIn;

namespace {

// The scene and language both go into the name, so the second language does not overwrite the
// first: "tree" and "en" give "sidebar-tree-en".
void save(const QImage& image, const QString& name, const char* language)
{
    vantyr::testing::saveScreenshot(
        image, QStringLiteral("sidebar-%1-%2").arg(name, QString::fromLatin1(language)));
}

// Maps the widget's top left corner into `sidebar` and keeps its size. `sidebar` must be an
// ancestor of the widget, as mapTo() requires.
QRect inSidebar(const QWidget* widget, const QWidget* sidebar)
{
    return QRect(widget->mapTo(sidebar, QPoint(0, 0)), widget->size());
}

} // namespace

// The sidebar of a real main window holding two sources (one with a nested folder tree,
// expanded two levels), tags, a selected folder and a hovered-looking tag, in both languages;
// kept under the build folder and checked for ink inside every row and nothing cut off.
TEST_F(SidebarTest, ScreenshotOfSourcesTreeAndTags)
{
    // The skip comes before any font is copied or window built, so other platforms do no work
    // here.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    // Three folders lie directly in the source and three more in Sans. The wait for Sans's three
    // subfolders further down depends on this layout.
    const QUrl type = fontFolder(
        QStringLiteral("Type Library"),
        {{QStringLiteral("Sans/Book/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
         {QStringLiteral("Sans/Bold/DejaVuSans-Bold.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")},
         {QStringLiteral("Sans/Condensed/DejaVuSansCondensed.ttf"),
          QStringLiteral("DejaVuSansCondensed.ttf")},
         {QStringLiteral("Serif/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")},
         {QStringLiteral("Mono/DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono.ttf")}});
    const QUrl client = fontFolder(
        QStringLiteral("Client Work"),
        {{QStringLiteral("DejaVuSerif-Bold.ttf"), QStringLiteral("DejaVuSerif-Bold.ttf")}});

    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        MainWindow window;
        window.resize(1100, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        FontLibraryViewModel& m = window.content()->viewModel();
        auto* view = window.content()->sidebarPane()->findChild<SidebarView*>();
        ASSERT_NE(view, nullptr);
        // A window that already knows the sources, say from the first language's pass, does not
        // get them a second time.
        if (m.folders().isEmpty()) {
            QSignalSpy rebuilt(&m, &FontLibraryViewModel::libraryRebuilt);
            m.addFolder(type);
            m.addFolder(client);
            // Both sources must have delivered fonts before the tag is filled, because the tag
            // takes whatever allFontsCache() holds at that moment.
            ASSERT_TRUE(waitFor([&] { return m.fontCount(client) > 0 && m.fontCount(type) > 0; }));
        }
        if (m.tags().isEmpty()) {
            // Only this tag receives fonts; the other two stay empty, and the last has a long name
            // to try the row's width.
            const std::optional<Tag> branding = m.createTag(QStringLiteral("branding"));
            m.createTag(QStringLiteral("editorial"));
            m.createTag(QStringLiteral("display faces for posters"));
            ASSERT_TRUE(branding);
            m.addFonts(m.allFontsCache(), branding->id);
        }
        SourceTreeNode* root = view->sourceNode(type);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(waitFor([&] { return root->hasVisibleChildren(); }));
        root->toggleExpanded();
        SourceTreeNode* sans = nullptr;
        // The node for Sans may not exist at the first look, so each try fetches it again. Once
        // the wait succeeds, `sans` points to a node that has children to open.
        ASSERT_TRUE(waitFor([&] {
            sans = root->childNode(FileURL::fromFolderPath(FileURL::path(type) + "/Sans"));
            return sans && sans->hasVisibleChildren();
        }));
        sans->toggleExpanded();
        ASSERT_TRUE(waitFor([&] { return sans->visibleSubfolders().size() == 3; }));
        // Selected before the wait for the animations, because a change of selection can start
        // one, and the plate's colour is compared below.
        view->selectSidebarItem(
            SidebarSelection::folder(FileURL::fromFolderPath(FileURL::path(type) + "/Sans")));
        // Every row's plate has come to rest: no selection or hover animation runs.
        ASSERT_TRUE(waitFor([&] {
            // The animations are looked up afresh at each try, so one started since the last look
            // is waited for too.
            const QList<QVariantAnimation*> all = view->findChildren<QVariantAnimation*>();
            return std::none_of(all.begin(), all.end(), [](const QVariantAnimation* animation) {
                return animation->state() == QAbstractAnimation::Running;
            });
        }));
        // Layout requests still in the queue are carried out now, so the picture and the geometry
        // read below agree.
        QCoreApplication::sendPostedEvents();

        QWidget* pane = window.content()->sidebarPane();
        const QImage image = pane->grab().toImage();
        save(image, QStringLiteral("tree"), language);

        // Every visible row carries ink (icon and title) and its title fits or is elided, never
        // cut by the pane.
        QList<QWidget*> rows;
        // Rows that are hidden, by a closed folder for instance, have no meaningful place in the
        // picture and are left out.
        for (SidebarRow* row : view->findChildren<SidebarRow*>()) {
            if (row->isVisible()) {
                rows << row;
            }
        }
        for (TagRowView* row : view->findChildren<TagRowView*>()) {
            if (row->isVisible()) {
                rows << row;
            }
        }
        // This is a minimum, not an exact count: with Sans open the tree shows six folders, three
        // in the source and three in Sans, where the sum asks for four.
        EXPECT_GE(rows.size(), 5 + 2 + 4 + 3);
        for (QWidget* row : rows) {
            const QRect r = inSidebar(row, pane);
            EXPECT_TRUE(pane->rect().contains(r)) << qPrintable(row->accessibleName());
            // The left eighth, 8 pixels on the right and 3 above and below are left out, so the
            // ink must come from the row's inside. In a row 240 wide the count starts 30 pixels
            // in.
            EXPECT_GT(inkIn(image, r.adjusted(row->width() / 8, 3, -8, -3)), 20)
                << qPrintable(row->accessibleName());
        }
        // The selected subfolder's plate stands out from the sidebar's background.
        SidebarRow* selected = sans->row();
        // Both samples are taken at the same height, one just inside the plate's right end and one
        // in the pane's margin at x 2, so the plate is the difference between them.
        const QRect plate = inSidebar(selected, pane);
        EXPECT_NE(image.pixelColor(plate.right() - 3, plate.center().y()),
                  image.pixelColor(2, plate.center().y()));
        // The list is drawn on the sidebar's own background, as the header is: no lighter band
        // below the header. Sampled in the margins, away from rows.
        const QColor background = Palette::windowBackground(view);
        const QRect header =
            inSidebar(view->findChild<QWidget*>(QStringLiteral("sidebarHeader")), pane);
        const QRect list =
            inSidebar(view->findChild<QWidget*>(QStringLiteral("sidebarList")), pane);
        EXPECT_EQ(image.pixelColor(header.left() + 2, header.center().y()), background);
        // Three heights, near the top, in the middle and near the bottom, catch a band of another
        // colour that covers just part of the list.
        for (const int y : {list.top() + 4, list.center().y(), list.bottom() - 4}) {
            EXPECT_EQ(image.pixelColor(list.left() + 2, y), background) << "list at y " << y;
        }
        // The nested rows step inwards.
        SourceTreeNode* book =
            sans->childNode(FileURL::fromFolderPath(FileURL::path(type) + "/Sans/Book"));
        ASSERT_NE(book, nullptr);
        // Book lies one level below Sans, so the difference of their paddings is the step of a
        // single level.
        EXPECT_EQ(book->row()->leadingPadding() - sans->row()->leadingPadding(), 16);

        // The add popover and the confirmation of a tag's deletion.
        view->showAddPopover();
        // The popover may be created and shown later than the call, so both its existence and its
        // visibility are waited for.
        ASSERT_TRUE(waitFor([&] { return view->addPopover() && view->addPopover()->isVisible(); }));
        QCoreApplication::sendPostedEvents();
        const QImage popover = view->addPopover()->grab().toImage();
        save(popover, QStringLiteral("add-popover"), language);
        EXPECT_GT(inkIn(popover, popover.rect().adjusted(4, 4, -4, -4)), 100);
        view->addPopover()->close();
        // This only asks for the deletion. The alert is rejected after the grab, so the tag stays
        // in the library.
        view->requestDeleteTag(m.tags().first());
        ASSERT_TRUE(
            waitFor([&] { return view->currentAlert() && view->currentAlert()->isVisible(); }));
        QCoreApplication::sendPostedEvents();
        save(view->currentAlert()->grab().toImage(), QStringLiteral("delete-tag-alert"), language);
        view->currentAlert()->reject();
        // The alert must be gone before the window closes, or the next pass could begin with a
        // dialog still open.
        ASSERT_TRUE(waitFor([&] { return !view->currentAlert(); }));

        // The empty states, on a window of its own with an empty library.
        window.close();
    }
}

// No source or tag is added here, so the cards that stand in for the two empty lists show in both
// passes.
TEST_F(SidebarTest, ScreenshotOfEmptyStates)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        // Builds the window on this call, after the language has been set; with a window left from
        // before, the old one would come back in the old language.
        SidebarView& view = sidebar();
        // Both cards must be there and visible in the same try; the first one missing ends the
        // try.
        ASSERT_TRUE(waitFor([&] {
            for (const char* name : {"sidebarSourcesEmpty", "sidebarTagsEmpty"}) {
                const QWidget* card = view.findChild<QWidget*>(QString::fromLatin1(name));
                if (!card || !card->isVisible()) {
                    return false;
                }
            }
            return true;
        }));
        QCoreApplication::sendPostedEvents();
        const QImage image = view.grab().toImage();
        save(image, QStringLiteral("empty"), language);
        for (QWidget* card : {view.findChild<QWidget*>(QStringLiteral("sidebarSourcesEmpty")),
                              view.findChild<QWidget*>(QStringLiteral("sidebarTagsEmpty"))}) {
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(card->isVisible());
            const QRect r = inSidebar(card, &view);
            EXPECT_TRUE(view.rect().contains(r));
            EXPECT_GT(inkIn(image, r.adjusted(12, 8, -12, -8)), 200);
            for (QLabel* label : card->findChildren<QLabel*>()) {
                // A label that wraps may be narrower than its hint without losing text, so just
                // single-line labels are measured. One whose hint is wider than itself would be
                // cut off.
                if (!label->wordWrap() && !label->text().isEmpty()) {
                    EXPECT_LE(label->sizeHint().width(), label->width())
                        << qPrintable(label->text());
                }
            }
        }
        // Drops the window but keeps the model, so the next sidebar() call builds new widgets in
        // the next language.
        m_window.reset();
    }
}

// A source that does not answer among one that does, selected and not, in both languages: its
// title in the secondary style as a source that is not there, its mark in the trailing area with
// the title ending short of it; kept under the build folder.
TEST_F(SidebarTest, ScreenshotOfASourceThatDoesNotAnswer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QUrl local =
        fontFolder(QStringLiteral("Type Library"),
                   {{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")}});
    // The name is long on purpose: its title has to be shortened to leave room for the mark.
    const QUrl nas =
        fontFolder(QStringLiteral("Studio NAS with a rather long name"),
                   {{QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
    // Both sources are added while their folders still answer, because addSource() waits for a
    // rebuild of the library.
    addSource(local);
    addSource(nas);
    // The looks of the checks so far have answered.
    QSignalSpy checked(&model(), &FontLibraryViewModel::unavailableSourcesChanged);
    model().checkUnavailableSources();
    ASSERT_TRUE(waitFor([&] { return checked.count() > 0; }));
    // Made after the earlier check has reported and kept until the test ends, so the folder stays
    // silent through both languages. The check started next is the one that meets it.
    vantyr::testing::UnansweringFolder stalled(FileURL::path(nas));
    model().checkUnavailableSources();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        // The model outlives the window, so the new sidebar shows a source already under check.
        m_window.reset();
        SidebarView& view = sidebar();
        SourceTreeNode* node = nullptr;
        // The node and its state may both come late, so the node is looked up again at each try.
        ASSERT_TRUE(waitFor([&] {
            node = view.sourceNode(nas);
            return node && qobject_cast<FolderRow*>(node->row())->isNotAnswering();
        }));
        auto* row = qobject_cast<FolderRow*>(node->row());
        // The unselected look needs an explicit move to All Fonts: in the second language the
        // model still has this source selected from the first.
        for (const bool selected : {false, true}) {
            view.selectSidebarItem(selected ? SidebarSelection::folder(nas)
                                            : SidebarSelection::allFonts());
            ASSERT_TRUE(waitFor([&] {
                const QList<QVariantAnimation*> all = view.findChildren<QVariantAnimation*>();
                return row->isSelected() == selected &&
                       std::none_of(all.begin(), all.end(), [](const QVariantAnimation* a) {
                           return a->state() == QAbstractAnimation::Running;
                       });
            }));
            QCoreApplication::sendPostedEvents();
            const QImage image = view.grab().toImage();
            save(image,
                 QStringLiteral("not-answering%1")
                     .arg(selected ? QStringLiteral("-selected") : QString()),
                 language);
            // stateMarkRect() is in the row's coordinates. A mark at (200, 5) in a row at (0, 300)
            // is looked for at (200, 305) in the picture.
            const QRect mark = row->stateMarkRect().translated(inSidebar(row, &view).topLeft());
            EXPECT_TRUE(view.rect().contains(mark));
            EXPECT_GT(inkIn(image, mark), 10);
            // Between the elided title and the mark lies only the row's plate.
            const QRect gap(mark.left() - SidebarLook::itemSpacing + 2, mark.top(),
                            SidebarLook::itemSpacing - 3, mark.height());
            // The strip leaves out two pixels at the title's end and one at the mark, where
            // smoothed edges may reach. With a mark at x 200 and a spacing of 8 it covers x 194 to
            // 198.
            EXPECT_EQ(inkIn(image, gap), 0);
        }
    }
}
