#include "ListTestSupport.h"

#include "../app/ScreenshotSupport.h"

#include "googlefonts/GoogleFontsService.h"
#include "support/LocalHttpServer.h"
#include "support/TextAlerts.h"
#include "system/FileManager.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
// Titles in order, "-" for a separator.
QStringList titles(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions()) {
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return result;
}

QAction* action(const QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == title) {
            return a;
        }
    }
    return nullptr;
}

QMenu* submenu(const QMenu* menu, const QString& title)
{
    QAction* holder = action(menu, title);
    return holder ? holder->menu() : nullptr;
}

// Builds the menu of a row, chooses the entry at `path` ("Tags/#serif") and drops the menu.
bool choose(ListCoordinator& c, int row, const QString& path)
{
    std::unique_ptr<QMenu> menu(c.contextMenu(row));
    if (!menu) {
        return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    const QMenu* at = menu.get();
    for (int i = 0; i + 1 < parts.size() && at; ++i) {
        at = submenu(at, parts.at(i));
    }
    QAction* entry = at ? action(at, parts.last()) : nullptr;
    if (!entry || !entry->isEnabled()) {
        return false;
    }
    entry->trigger();
    return true;
}

class ListMenuTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // Family 000 has three fonts, the others one.
        showFonts(makeFonts(5, [](int i) { return i == 0 ? 3 : 1; }));
        makeList();
    }
    QList<Font> family() { return model->cachedGroupedFonts().first().fonts; }
};
} // namespace

TEST_F(ListMenuTest, OneFontMenuHasItsEntriesInOrder)
{
    ListCoordinator& c = coordinator();
    std::unique_ptr<QMenu> menu(c.contextMenu(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu.get()),
              QStringList({"Activate", "Add to Favorites", "Expand Styles", "-", "Tags", "Category",
                           "Export...", "-", "Copy Font Name", "Show in File Manager"}));
    EXPECT_EQ(c.menuTargetFamily(), QStringLiteral("Family 000"));
    // Without tags: a note and the way to make one.
    const QMenu* tags = submenu(menu.get(), QStringLiteral("Tags"));
    EXPECT_EQ(titles(tags), QStringList({"No tags yet", "-", "Create new tag…"}));
    EXPECT_FALSE(action(tags, QStringLiteral("No tags yet"))->isEnabled());
    // Seven categories, the detected one checked, and "Automatic" checked but not choosable.
    const QMenu* categories = submenu(menu.get(), QStringLiteral("Category"));
    EXPECT_EQ(titles(categories), QStringList({"Sans Serif", "Serif", "Slab Serif", "Monospace",
                                               "Script", "Display", "Symbols", "-", "Automatic"}));
    EXPECT_TRUE(action(categories, QStringLiteral("Sans Serif"))->isChecked());
    EXPECT_TRUE(action(categories, QStringLiteral("Automatic"))->isChecked());
    EXPECT_FALSE(action(categories, QStringLiteral("Automatic"))->isEnabled());

    // A font row of an expanded family has no expand entry; neither has a family of one font.
    c.toggleExpanded(QStringLiteral("Family 000"));
    menu.reset(c.contextMenu(1));
    EXPECT_EQ(titles(menu.get()).mid(0, 3), QStringList({"Activate", "Add to Favorites", "-"}));
    EXPECT_FALSE(c.menuTargetFamily());
    menu.reset(c.contextMenu(0));
    EXPECT_TRUE(action(menu.get(), QStringLiteral("Collapse Styles")));
    menu.reset(c.contextMenu(4));
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Expand Styles")));
    // Outside the rows: no menu.
    EXPECT_EQ(c.contextMenu(-1), nullptr);
    EXPECT_EQ(c.contextMenu(99), nullptr);
}

TEST_F(ListMenuTest, ActivationAndFavouritesActOnTheWholeFamily)
{
    ListCoordinator& c = coordinator();
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Add to Favorites")));
    for (const Font& f : family()) {
        EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
    }
    // One favourite is enough to offer removing them all.
    model->setFavorite(false, {family().at(0), family().at(1)});
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Remove from Favorites")));
    EXPECT_TRUE(model->favoriteFonts().isEmpty());

    // One activated style of three: "Deactivate", which turns that one off.
    model->setActivation(true, {family().at(2)}, true);
    ASSERT_TRUE(waitUntil([&] { return model->isActivated(family().at(2)); }));
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Deactivate")));
    ASSERT_TRUE(waitUntil([&] { return !model->isActivated(family().at(2)); }));
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Activate")));
    ASSERT_TRUE(waitUntil([&] {
        const QList<Font> fonts = family();
        return std::all_of(fonts.begin(), fonts.end(),
                           [&](const Font& f) { return model->isActivated(f); });
    }));
    // The row shows it.
    settle();
    EXPECT_EQ(table().leadCell(0)->activationButton()->iconName(),
              QStringLiteral("icon-activated-fill"));
    model->setActivation(false, family(), true);
}

TEST_F(ListMenuTest, TagsAreToggledAndCreated)
{
    ListCoordinator& c = coordinator();
    const std::optional<Tag> serif = model->createTag(QStringLiteral("serif"));
    const std::optional<Tag> body = model->createTag(QStringLiteral("body"));
    ASSERT_TRUE(serif && body);
    model->addFonts({family().at(0), family().at(1)}, serif->id);
    // Two of three in the tag: mixed; choosing it adds the third.
    std::unique_ptr<QMenu> menu(c.contextMenu(0));
    const QMenu* tags = submenu(menu.get(), QStringLiteral("Tags"));
    EXPECT_EQ(titles(tags), QStringList({"#serif", "#body", "-", "Create new tag…"}));
    EXPECT_EQ(action(tags, QStringLiteral("#serif"))->property("tagState").toInt(), 1);
    EXPECT_FALSE(action(tags, QStringLiteral("#body"))->isChecked());
    menu.reset();
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Tags/#serif")));
    EXPECT_EQ(model->tagState(family(), serif->id), 2);
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Tags/#serif")));
    EXPECT_EQ(model->tagState(family(), serif->id), 0);

    // A new tag, from the row's menu opened with a right click, in the program's alert (its
    // title as the heading, a field of 220 x 24 with the keyboard, Create and Cancel, over the
    // dimmed window): blanks, Escape, Cancel and a name the model refuses make none; a name
    // makes one holding the targets.
    ASSERT_TRUE(activateWindow(list->windowHandle()));
    auto createWith = [&](const QString& text, AlertAnswer answer) {
        ASSERT_TRUE(
            chooseInContextMenu(table().viewport(), table().rowRect(0).center(),
                                {QStringLiteral("Tags"), QStringLiteral("Create new tag…")}));
        QMessageBox* alert = shownAlert(QStringLiteral("createTagAlert"));
        expectTextAlertForm(alert, list.get(), QStringLiteral("Create new tag…"), QString(),
                            QStringLiteral("Create"), QStringLiteral("Cancel"));
        answerTextAlert(alert, text, answer, QStringLiteral("Create"), QStringLiteral("Cancel"));
        settle();
    };
    const qsizetype before = model->tags().size();
    createWith(QStringLiteral("   "), AlertAnswer::acceptClick);
    createWith(QString(), AlertAnswer::returnKey);
    createWith(QStringLiteral("display"), AlertAnswer::escapeKey);
    createWith(QStringLiteral("display"), AlertAnswer::cancelClick);
    createWith(QString(40, QLatin1Char('x')), AlertAnswer::returnKey);
    EXPECT_EQ(model->tags().size(), before);
    createWith(QStringLiteral("  Headline Faces "), AlertAnswer::returnKey);
    ASSERT_EQ(model->tags().size(), before + 1);
    EXPECT_EQ(model->tags().last().name, QStringLiteral("headline-faces"));
    EXPECT_EQ(model->tagState(family(), model->tags().last().id), 2);
}

TEST_F(ListMenuTest, CategoriesAreSetAndReset)
{
    ListCoordinator& c = coordinator();
    // With a category of the user's, "Automatic" can be chosen and takes it away.
    PersistenceService::shared().saveCategoryOverrides(
        {{QStringLiteral("Family 000"), FontCategory::display}});
    std::unique_ptr<QMenu> menu(c.contextMenu(0));
    const QMenu* categories = submenu(menu.get(), QStringLiteral("Category"));
    EXPECT_FALSE(action(categories, QStringLiteral("Automatic"))->isChecked());
    EXPECT_TRUE(action(categories, QStringLiteral("Automatic"))->isEnabled());
    menu.reset();
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Category/Automatic")));
    EXPECT_FALSE(model->categoryOverride(QStringLiteral("Family 000")));

    // Choosing a category stores it for the family and builds the rows again at once.
    const int rebuilds = c.rebuildCount();
    ASSERT_TRUE(choose(c, 1, QStringLiteral("Category/Script")));
    EXPECT_EQ(model->categoryOverride(QStringLiteral("Family 001")), FontCategory::script);
    EXPECT_EQ(c.rebuildCount(), rebuilds + 1);
}

TEST_F(ListMenuTest, ExportCopyAndRevealTakeTheClickedFontOnly)
{
    ListCoordinator& c = coordinator();
    const Font shown = *c.font(0);
    const QString destination = env().path(QStringLiteral("Exported"));
    QDir().mkpath(destination);
    model->chooseFolder = [&](const QString&, const QString&) {
        return std::optional<QUrl>(QUrl::fromLocalFile(destination));
    };
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Export...")));
    ASSERT_TRUE(waitUntil([&] { return QDir(destination).entryList(QDir::Files).size() == 1; }));
    EXPECT_EQ(QDir(destination).entryList(QDir::Files).first(),
              QFileInfo(shown.fileURL.toLocalFile()).fileName());

    ASSERT_TRUE(choose(c, 0, QStringLiteral("Copy Font Name")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown.postScriptName);

    QStringList revealed;
    FileManager::setOpenerForTesting([&](const QString& what, const QList<QUrl>& urls) {
        for (const QUrl& url : urls) {
            revealed << what + QLatin1Char(' ') + url.toLocalFile();
        }
    });
    ASSERT_TRUE(choose(c, 0, QStringLiteral("Show in File Manager")));
    FileManager::setOpenerForTesting({});
    EXPECT_EQ(revealed, QStringList({QStringLiteral("revealFile ") + shown.fileURL.toLocalFile()}));
}

TEST_F(ListMenuTest, SeveralSelectedFontsShareOneMenu)
{
    ListCoordinator& c = coordinator();
    const QList<Font> chosen = {*c.font(1), *c.font(2), *c.font(3)};
    model->setSelectedFonts(chosen);
    model->setFavorite(true, {chosen.at(0)});
    std::unique_ptr<QMenu> menu(c.contextMenu(2));
    // No tags yet: no tag entry; no separators.
    EXPECT_EQ(titles(menu.get()), QStringList({"Activate (3)", "Add to Favorites (3)"}));
    EXPECT_EQ(c.massTargets(), chosen);
    // The selection changing afterwards leaves the menu's fonts as they were.
    model->setSelectedFonts({chosen.at(0)});
    action(menu.get(), QStringLiteral("Add to Favorites (3)"))->trigger();
    for (const Font& f : chosen) {
        EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
    }
    model->setSelectedFonts(chosen);
    model->createTag(QStringLiteral("kept"));
    menu.reset(c.contextMenu(1));
    EXPECT_EQ(titles(menu.get()),
              QStringList({"Activate (3)", "Remove from Favorites (3)", "Tags"}));
    ASSERT_TRUE(choose(c, 1, QStringLiteral("Tags/#kept")));
    EXPECT_EQ(model->tagState(chosen, model->tags().last().id), 2);

    // A font outside the selection gets its own menu, and the selection stays.
    menu.reset(c.contextMenu(4));
    EXPECT_EQ(titles(menu.get()).first(), QStringLiteral("Activate"));
    EXPECT_EQ(model->selectedFonts(), chosen);
}

TEST_F(ListMenuTest, SecondaryClicksOpenTheMenuOfTheRowUnderThePointer)
{
    const QRect row = table().rowRect(2);
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, row.center(),
                            table().viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(table().viewport(), &onRow);
    auto* menu = table().findChild<QMenu*>(QStringLiteral("fontListMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(onRow.isAccepted());
    EXPECT_EQ(coordinator().menuTargetFont(), coordinator().font(2));
    menu->close();
    ASSERT_TRUE(waitUntil(
        [&] { return table().findChild<QMenu*>(QStringLiteral("fontListMenu")) == nullptr; }));
    // Below the last row: no list menu.
    const QPoint below(200, table().viewport()->height() - 3);
    QContextMenuEvent empty(QContextMenuEvent::Mouse, below,
                            table().viewport()->mapToGlobal(below));
    QApplication::sendEvent(table().viewport(), &empty);
    EXPECT_EQ(table().findChild<QMenu*>(QStringLiteral("fontListMenu")), nullptr);
}

namespace {
// A list of the Google Fonts view over the given catalogue, 400 pixels high.
class CatalogueListTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        GoogleFontsService::resetSharedForTesting();
    }
    void TearDown() override
    {
        list.reset();
        GoogleFontsService::resetSharedForTesting();
        ListTest::TearDown();
    }
    void showCatalogue(const QList<GoogleFont>& catalogue)
    {
        model->googleCatalogFamilies = [=] { return catalogue; };
        model->setSelection(SidebarSelection::googleFonts());
        settle();
        list = std::make_unique<FontListNative>(*model, true);
        list->resize(1100, 400);
        list->show();
        settle();
    }
    // Outlives the list and the service, which may still be talking to it as they close.
    LocalHttpServer server;
};
} // namespace

// The catalogue: rows resolve into the family's preview font as they are shown; a family whose
// file cannot be had stays without a font, a menu or a selection.
TEST_F(CatalogueListTest, RowsResolveLazily)
{
    QFile dejavu(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(dejavu.open(QIODevice::ReadOnly));
    server.serve(QStringLiteral("/fonts/Served-Regular.ttf"), dejavu.readAll());
    GoogleFont served;
    served.family = QStringLiteral("Served Sans");
    served.category = QStringLiteral("Handwriting");
    served.weights = {QStringLiteral("regular"), QStringLiteral("700")};
    served.staticFiles = {server.url(QStringLiteral("/fonts/Served-Regular.ttf"))};
    GoogleFont missing = served;
    missing.family = QStringLiteral("Missing Sans");
    missing.staticFiles = {server.url(QStringLiteral("/fonts/Missing-Regular.ttf"))};
    showCatalogue({missing, served});
    ListCoordinator& c = coordinator();
    ASSERT_EQ(rowNames(), QStringList({"G:Missing Sans", "G:Served Sans"}));
    EXPECT_EQ(c.cellText(1, ListCoordinator::stylesColumn), QStringLiteral("2 styles"));
    EXPECT_EQ(c.cellText(1, ListCoordinator::categoryColumn), QStringLiteral("Script"));
    EXPECT_EQ(c.cellText(1, ListCoordinator::formatColumn), QStringLiteral("TT"));
    EXPECT_EQ(c.cellText(1, ListCoordinator::dateColumn), QStringLiteral("\u2014"));
    // Not resolved yet: no font, no buttons, no menu; a click changes nothing.
    EXPECT_FALSE(c.font(1));
    EXPECT_EQ(c.contextMenu(1), nullptr);
    c.rowClicked(1, {});
    EXPECT_TRUE(model->selectedFonts().isEmpty());

    table().viewport()->repaint();
    ASSERT_TRUE(waitUntil([&] { return c.font(1).has_value(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return c.googleFailed().contains(QStringLiteral("Missing Sans")); },
                          20000));
    EXPECT_FALSE(c.font(0));
    settle();
    EXPECT_TRUE(table().leadCell(1)->favoriteButton()->isVisible());
    EXPECT_FALSE(table().leadCell(0)->favoriteButton()->isVisible());
    c.rowClicked(1, {});
    ASSERT_EQ(model->selectedFonts().size(), 1);
    EXPECT_TRUE(c.isRowSelected(1));
    // The catalogue's own categories: no category entry.
    std::unique_ptr<QMenu> menu(c.contextMenu(1));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(action(menu.get(), QStringLiteral("Category")), nullptr);
}

// Only the catalogue rows on screen fetch their preview file; rows scrolled away call their
// fetch off and stay unresolved, while the rows now on screen take their turn.
TEST_F(CatalogueListTest, OnlyRowsOnScreenFetchTheirFiles)
{
    QFile dejavu(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(dejavu.open(QIODevice::ReadOnly));
    const QByteArray body = dejavu.readAll();
    QList<GoogleFont> catalogue;
    for (int i = 0; i < 60; ++i) {
        const QString path = QStringLiteral("/fonts/Family%1-Regular.ttf").arg(i);
        server.serve(path, LocalHttpServer::Response{200, body, 0, false, true});
        GoogleFont font;
        font.family = QStringLiteral("Catalogue %1").arg(i, 2, 10, QLatin1Char('0'));
        font.category = QStringLiteral("Sans Serif");
        font.weights = {QStringLiteral("regular")};
        font.staticFiles = {server.url(path)};
        catalogue.append(font);
    }
    showCatalogue(catalogue);
    ListCoordinator& c = coordinator();
    ASSERT_EQ(c.rowCountAll(), 60);
    auto path = [](int row) { return QStringLiteral("/fonts/Family%1-Regular.ttf").arg(row); };
    auto family = [&](int row) { return c.googleSnapshot().at(row).family; };

    table().viewport()->repaint();
    const QList<int> first = table().visibleRows();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_LT(first.last(), 30);
    // Each row on screen asks once (the network takes a few hosts' files at a time).
    for (const int row : first) {
        EXPECT_TRUE(c.isResolvingGoogleFamily(family(row))) << qPrintable(family(row));
    }
    ASSERT_TRUE(waitUntil([&] { return server.heldRequests(path(first.first())) > 0; }, 20000));
    for (int row = first.last() + 1; row < 60; ++row) {
        EXPECT_FALSE(c.isResolvingGoogleFamily(family(row))) << qPrintable(family(row));
        EXPECT_EQ(server.requestCount(path(row)), 0) << qPrintable(family(row));
    }
    // Waiting rows turn an indicator before their name, left of where the name is drawn.
    EXPECT_TRUE(table().showsSpinner(first.first()));
    EXPECT_TRUE(table().spinnersTurning());
    const QImage waiting = table().viewport()->grab().toImage();
    const QRect firstRow = table().rowRect(first.first());
    const int previewX = table().columnViewportPosition(ListCoordinator::previewColumn);
    const double scale = waiting.width() / double(table().viewport()->width());
    auto inkAt = [&](const QImage& image, int x, int width) {
        const QRect area(x, firstRow.top() + 4, width, firstRow.height() - 8);
        return darkPixelsIn(image, QRect(area.topLeft() * scale, area.size() * scale));
    };
    EXPECT_GT(inkAt(waiting, previewX + 12, ListTableView::spinnerSize), 5);

    // Scrolled to the end: the first rows' fetches are called off, the last rows' start.
    table().verticalScrollBar()->setValue(table().verticalScrollBar()->maximum());
    table().viewport()->repaint();
    const QList<int> last = table().visibleRows();
    ASSERT_FALSE(last.isEmpty());
    ASSERT_GT(last.first(), first.last());
    for (const int row : first) {
        EXPECT_TRUE(waitUntil([&] { return !c.isResolvingGoogleFamily(family(row)); }))
            << qPrintable(family(row));
    }
    for (const int row : last) {
        EXPECT_TRUE(c.isResolvingGoogleFamily(family(row))) << qPrintable(family(row));
    }
    for (int i = 0; i < 60; ++i) {
        server.release(path(i));
    }
    for (const int row : last) {
        ASSERT_TRUE(waitUntil([&] { return c.font(row).has_value(); }, 20000))
            << qPrintable(family(row));
    }
    // With no row on screen waiting, the indicators stop.
    EXPECT_TRUE(waitUntil([&] { return !table().spinnersTurning(); }));
    EXPECT_FALSE(table().showsSpinner(last.first()));
    // The answers for the rows scrolled away reach nobody: those rows wait to be shown again.
    for (const int row : first) {
        EXPECT_FALSE(c.font(row)) << qPrintable(family(row));
        EXPECT_FALSE(c.googleFailed().contains(family(row))) << qPrintable(family(row));
    }
}
