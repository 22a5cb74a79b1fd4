/*
 * Drives the sidebar's Google Fonts row through its count label, menu, selection and hover button,
 * with the view model and the catalogue service behind it. A test may publish a small catalogue
 * first, then builds the row inside a real sidebar with makeRow. The number of missing downloads
 * comes from a recount that finishes later, so tests that read it wait for recountsFinished to
 * move on. Menus are built afresh for each reading and show the state of that moment, which is why
 * a menu made before a change is not used after it.
 */
#include "../cardgrid/GoogleTestSupport.h"

#include "persistence/PersistenceService.h"
#include "system/FileManager.h"
#include "ui/sidebar/GoogleFontsRow.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessible>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class GoogleRow : public GoogleUiTest {
protected:
    void TearDown() override
    {
        // The opener may hold references to locals of a test that has ended, so it is dropped
        // first. The window goes before the base class cleans up because its widgets were built on
        // a reference to the model.
        FileManager::setOpenerForTesting({});
        window.reset();
        GoogleUiTest::TearDown();
    }

    GoogleFontsRow& makeRow()
    {
        window = std::make_unique<QWidget>();
        window->resize(260, 600);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* sidebar = new SidebarView(*model, window.get());
        layout->addWidget(sidebar);
        // Lets the row finish a folder rename that is still open in the sidebar. The callback
        // keeps a bare pointer, so the sidebar has to exist before the row and stay alive as long
        // as the row may call it.
        row = new GoogleFontsRow(*model, [sidebar] { sidebar->commitPendingFolderRename(); });
        sidebar->setGoogleFontsRow(row);
        window->show();
        return *row;
    }

    // The menu's texts, "-" for a separator, "(off)" after a disabled item.
    QStringList menuTexts()
    {
        // Made without a parent, so the caller owns the menu and has to free it.
        std::unique_ptr<QMenu> menu(row->makeMenu(nullptr));
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts.append(action->isSeparator()
                             ? QStringLiteral("-")
                             : action->text() +
                                   (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        return texts;
    }

    // Matches by prefix because some texts end in changing numbers, such as "Download entire
    // library (3)". Gives null when nothing matches; callers use the result directly, so the item
    // must be in the menu.
    QAction* menuAction(QMenu& menu, const QString& prefix)
    {
        for (QAction* action : menu.actions()) {
            if (action->text().startsWith(prefix)) {
                return action;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    // Set by makeRow and not owning: invalid once the window is reset.
    GoogleFontsRow* row = nullptr;
};

} // namespace

TEST_F(GoogleRow, CountsTheShippedCatalogueAndOffersItsWholeDownload)
{
    GoogleFontsRow& r = makeRow();
    // Until the first recount the last item says there is nothing to fetch.
    EXPECT_EQ(menuTexts().last(), "Library fully downloaded (off)");
    ASSERT_TRUE(waitUntil([&] { return r.recountsFinished() >= 1; }));
    // Counts families still to fetch in the shipped catalogue, so it changes with that catalogue.
    // The label counts styles instead, hence the larger number below.
    EXPECT_EQ(r.pendingGoogleDownloads(), 1908);
    EXPECT_EQ(r.countLabel(), QString::number(service().totalStyles()));
    EXPECT_GT(service().totalStyles(), 1908);
    // Four digits and more are never grouped.
    EXPECT_EQ(menuTexts(), (QStringList{"Show in File Manager", "-", "Sync Now", "-",
                                        "Download entire library (1908)"}));
    EXPECT_EQ(r.accessibleName(), "Google Fonts");
}

TEST_F(GoogleRow, ShowsTheWholeDownloadsProgressAndCancelsIt)
{
    // The label adds up styles, 2 + 3 + 1 = 6, while the menu counts the 3 families. The server
    // holds their files back until release, which keeps the progress at 0/3 while the test looks
    // at it.
    const QList<GoogleFont> families = {family("Held A", 1, 2, true, true),
                                        family("Held B", 1, 3, true, true),
                                        family("Held C", 1, 1, true, true)};
    publish(families);
    GoogleFontsRow& r = makeRow();
    ASSERT_TRUE(waitUntil([&] { return r.recountsFinished() >= 1; }));
    EXPECT_EQ(r.countLabel(), "6");
    EXPECT_EQ(menuTexts().last(), "Download entire library (3)");

    std::unique_ptr<QMenu> menu(r.makeMenu(nullptr));
    menuAction(*menu, "Download entire library")->trigger();
    ASSERT_TRUE(waitUntil([&] { return service().bulkProgress().has_value(); }));
    EXPECT_EQ(r.countLabel(), "0/3");
    EXPECT_EQ(menuTexts().last(), "Cancel download (0/3)");

    // Read before cancelling, so that the wait below can only be met by a recount that finished
    // afterwards.
    const int recounts = r.recountsFinished();
    // The earlier menu was built before the download began and has no cancel item.
    menu.reset(r.makeMenu(nullptr));
    menuAction(*menu, "Cancel download")->trigger();
    EXPECT_FALSE(service().bulkProgress().has_value());
    EXPECT_EQ(r.countLabel(), "6");
    // Its end recounts what is missing.
    ASSERT_TRUE(waitUntil([&] { return r.recountsFinished() > recounts; }));
    EXPECT_EQ(menuTexts().last(), "Download entire library (3)");
    // Lets go of the answers still held, now that the cancelled download no longer needs them.
    for (const GoogleFont& f : families) {
        server->release(path(f.family, 0));
    }
}

TEST_F(GoogleRow, SelectsTheCatalogueAndRecountsWhenItIsLeft)
{
    publish({family("Kept Sans", 1, 1)});
    GoogleFontsRow& r = makeRow();
    ASSERT_TRUE(waitUntil([&] { return r.recountsFinished() >= 1; }));
    EXPECT_EQ(r.pendingGoogleDownloads(), 1);

    QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(40, r.height() / 2));
    EXPECT_EQ(model->selection(), SidebarSelection::googleFonts());
    EXPECT_TRUE(r.isSelected());
    // Selecting it again assigns again, and starts no recount.
    QSignalSpy selections(model.get(), &FontLibraryViewModel::selectionChanged);
    QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(40, r.height() / 2));
    EXPECT_EQ(selections.count(), 1);
    // An unwanted recount would finish late, so background work has to settle before an unchanged
    // count of 1 proves anything.
    settleBackgroundWork();
    EXPECT_EQ(r.recountsFinished(), 1);

    // What was downloaded while it was shown is counted once it is left.
    ASSERT_TRUE(fetchPreview(service().families().first()));
    model->setSelection(SidebarSelection::allFonts());
    EXPECT_FALSE(r.isSelected());
    // One recount from building the row and one from leaving the catalogue make 2. The fetched
    // family then takes the missing number from 1 to 0.
    ASSERT_TRUE(waitUntil([&] { return r.recountsFinished() == 2; }));
    EXPECT_EQ(r.pendingGoogleDownloads(), 0);
    EXPECT_EQ(menuTexts().last(), "Library fully downloaded (off)");
}

TEST_F(GoogleRow, ShowsTheStoreFolderAndFadesItsMenuButtonIn)
{
    publish({family("Kept Sans", 1, 1)});
    GoogleFontsRow& r = makeRow();
    QList<QUrl> shown;
    QString what;
    FileManager::setOpenerForTesting([&](const QString& w, const QList<QUrl>& urls) {
        what = w;
        shown = urls;
    });
    std::unique_ptr<QMenu> menu(r.makeMenu(nullptr));
    menuAction(*menu, "Show in File Manager")->trigger();
    EXPECT_EQ(what, "showFolder");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), PersistenceService::shared().googleFontsFolderURL());
    // The folder must really exist by the time it is handed over, not just be named.
    EXPECT_TRUE(QFileInfo(FileURL::path(shown.first())).isDir());

    // Motion is reduced in tests: the cross-fade is a jump.
    EXPECT_FALSE(r.menuButton()->isVisible());
    hover(&r, true);
    ASSERT_TRUE(waitUntil([&] { return r.menuButton()->opacity() == 1; }));
    EXPECT_TRUE(r.menuButton()->isVisible());
    EXPECT_EQ(r.menuButton()->accessibleName(), "Google Fonts options");
    hover(&r, false);
    ASSERT_TRUE(waitUntil([&] { return r.menuButton()->isHidden(); }));

    // Screen readers open the menu from the row itself.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&r);
    ASSERT_TRUE(accessible->actionInterface());
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The menu opens after the action has returned, and openMenu is null until then, so both are
    // checked at each poll.
    ASSERT_TRUE(waitUntil([&] { return r.openMenu() && r.openMenu()->isVisible(); }));
    // While open, the menu is the last accessible child of the row, which is how a screen reader
    // finds it from there.
    EXPECT_EQ(accessible->child(accessible->childCount() - 1)->object(), r.openMenu());
    r.openMenu()->close();
}
