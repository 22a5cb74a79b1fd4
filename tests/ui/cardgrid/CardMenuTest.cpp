/*
 * Builds the context menu of a font card and checks what it offers, what choosing an item does to
 * the library model, and how it copies a name or reveals a file outside the program. The fixture
 * puts a three-member family, Trio, and some generated families on a grid, and menus are built
 * from whichever card its pointer names. After the model changes, a new menu is built before its
 * texts or marks are read. The clipboard, URL handler, file manager name and session bus belong to
 * the whole process, not to one test.
 */
#include "CardTestSupport.h"

#include "support/SessionBusDaemon.h"
#include "support/TextAlerts.h"
#include "support/WindowClicks.h"
#include "system/FileManager.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
// Flattens a menu to one string per action, so a single list comparison checks texts, order and
// grouping. A submenu adds just its own title; its contents need a call of their own.
QStringList titles(const QMenu* menu)
{
    QStringList result;
    for (const QAction* action : menu->actions()) {
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return result;
}

// Receives the folders the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In order of arrival. Staying empty is a result too: it shows that the fallback to opening a
    // folder was not taken.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to remain a slot of this name, because QDesktopServices finds it through the meta-object
    // system from the string "open".
    void open(const QUrl& url) { opened << url; }
};

// A file manager on a private session bus that notes what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One flat list over all calls, so a second request lengthens it instead of replacing the
    // first.
    QStringList shown;
public Q_SLOTS:
    // The slot's name and parameter types form the D-Bus signature that callers must match;
    // changing either makes the call miss. The second argument is accepted for that reason and
    // ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};
} // namespace

class CardMenuTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        // Three faces under one family name give the tests a family that can be partly tagged or
        // partly favourite.
        const QList<Font> trio =
            family(QStringLiteral("Trio"), {dejavu(QStringLiteral("DejaVuSans.ttf")),
                                            dejavu(QStringLiteral("DejaVuSans-Bold.ttf")),
                                            dejavu(QStringLiteral("DejaVuSans-ExtraLight.ttf"))});
        showFonts(trio + makeFonts(2));
        makeGrid(1000, 700);
        card = cardFor(QStringLiteral("Trio"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the card
        // without checking it again.
        ASSERT_NE(card, nullptr);
    }
    // The caller owns the menu. Assigning a new one to the same variable deletes the old menu with
    // its actions and submenus, so pointers taken from it must be fetched again.
    std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(card->makeContextMenu()); }
    // Not owned. Tests point it at other cards, and menu() follows.
    NativeCardItem* card = nullptr;
};

TEST_F(CardMenuTest, ItemsInTheirOrderFollowTheFamilysState)
{
    auto m = menu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(
        titles(m.get()),
        (QStringList{QStringLiteral("Activate"), QStringLiteral("Add to Favorites"),
                     QStringLiteral("-"), QStringLiteral("Tags"), QStringLiteral("Category"),
                     QStringLiteral("Export..."), QStringLiteral("Show all styles in this family"),
                     QStringLiteral("-"), QStringLiteral("Copy Font Name"),
                     QStringLiteral("Show in File Manager")}));
    const QMenu* tags = menuItem(m.get(), QStringLiteral("Tags"))->menu();
    EXPECT_EQ(titles(tags), (QStringList{QStringLiteral("No tags yet"), QStringLiteral("-"),
                                         QStringLiteral("Create new tag…")}));
    EXPECT_FALSE(tags->actions().first()->isEnabled());

    // With one favourite member the item removes; a one-member family has no "Show all styles".
    model->setFavorite(true, {card->family()->members.at(1)});
    m = menu();
    EXPECT_EQ(m->actions().at(1)->text(), QStringLiteral("Remove from Favorites"));
    card = cardFor(QStringLiteral("Family 000"));
    m = menu();
    EXPECT_EQ(menuItem(m.get(), QStringLiteral("Show all styles in this family")), nullptr);

    // A family in the system's font folders cannot be turned off: no activation item.
    const QList<Font> system =
        FontParser::parseFile(QUrl::fromLocalFile(dejavu(QStringLiteral("DejaVuSerif.ttf"))));
    // Hands the family straight to the card, so neither the model nor the grid has to contain it.
    card->configure(model.get(), FontFamily{QStringLiteral("DejaVu Serif"), system},
                    grid->textStore());
    m = menu();
    EXPECT_EQ(m->actions().first()->text(), QStringLiteral("Add to Favorites"));

    // Tag names are shown as stored, also in Russian.
    model->createTag(QStringLiteral("cyrillic"));
    // Written before the reset, so that the manager finds Russian when it starts over.
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("ru"));
    LocalizationManager::shared().resetForTesting();
    m = menu();
    EXPECT_EQ(m->actions().first()->text(), QStringLiteral("Добавить в избранное"));
    // Without the activation item every index moves up by one: favourites is 0, the separator 1
    // and Tags 2, where Tags was 3 in the first menu.
    const QMenu* ruTags = m->actions().at(2)->menu();
    EXPECT_EQ(ruTags->actions().first()->text(), QStringLiteral("#cyrillic"));
}

TEST_F(CardMenuTest, TagsAndCategoriesReachTheModel)
{
    const std::optional<Tag> tag = model->createTag(QStringLiteral("display"));
    ASSERT_TRUE(tag.has_value());
    const QList<Font> members = card->family()->members;
    // Tagging one of three members sets up the mixed state. The states are 0 for none, 1 for some
    // and 2 for all, and the two triggers below take the family from 1 to 2 and then from 2 to 0.
    model->addFonts({members.first()}, tag->id);

    auto m = menu();
    QMenu* tags = menuItem(m.get(), QStringLiteral("Tags"))->menu();
    QAction* item = menuItem(tags, QStringLiteral("#display"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("tagState").toInt(), 1); // mixed: one of three
    item->trigger();
    EXPECT_EQ(model->tagState(members, tag->id), 2);
    m = menu();
    item = menuItem(menuItem(m.get(), QStringLiteral("Tags"))->menu(), QStringLiteral("#display"));
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_EQ(model->tagState(members, tag->id), 0);

    // Several fonts selected, the card's among them: the tag items act on the selection.
    const Font other = cardFor(QStringLiteral("Family 001"))->family()->representativeFont();
    // The tag is on no Trio member at this point, so afterwards the outsider at 2 and an
    // unselected Trio member at 0 together prove that the selection was tagged and not the family.
    model->setSelectedFonts({card->family()->representativeFont(), other});
    m = menu();
    menuItem(menuItem(m.get(), QStringLiteral("Tags"))->menu(), QStringLiteral("#display"))
        ->trigger();
    Font notRepresentative = members.first();
    for (const Font& member : members) {
        if (!(member == card->family()->representativeFont())) {
            notRepresentative = member;
        }
    }
    EXPECT_EQ(model->tagState({other}, tag->id), 2);
    EXPECT_EQ(model->tagState({notRepresentative}, tag->id), 0);
    // A selection holding another member, not the representative, does not count.
    model->setSelectedFonts({notRepresentative, other});
    // The targets fall back to the card's whole family, without the selected outsider.
    EXPECT_EQ(card->menuTargets(), members);

    // Category: the detected one and "Automatic" are marked; an override moves the mark.
    m = menu();
    QMenu* categories = menuItem(m.get(), QStringLiteral("Category"))->menu();
    EXPECT_EQ(
        titles(categories),
        (QStringList{QStringLiteral("Sans Serif"), QStringLiteral("Serif"),
                     QStringLiteral("Slab Serif"), QStringLiteral("Monospace"),
                     QStringLiteral("Script"), QStringLiteral("Display"), QStringLiteral("Symbols"),
                     QStringLiteral("-"), QStringLiteral("Automatic")}));
    QAction* automatic = menuItem(categories, QStringLiteral("Automatic"));
    // With no override there is nothing to clear, so the item is marked but disabled. Choosing
    // Serif reverses both.
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(automatic->isEnabled());
    menuItem(categories, QStringLiteral("Serif"))->trigger();
    EXPECT_EQ(model->categoryOverride(QStringLiteral("Trio")), FontCategory::serif);
    m = menu();
    categories = menuItem(m.get(), QStringLiteral("Category"))->menu();
    automatic = menuItem(categories, QStringLiteral("Automatic"));
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_TRUE(automatic->isEnabled());
    automatic->trigger();
    // Clearing leaves no stored value at all, rather than an override equal to the detected
    // category.
    EXPECT_FALSE(model->categoryOverride(QStringLiteral("Trio")).has_value());
}

// "Create new tag…", from the card's menu opened with a right click, asks in the program's
// alert: the title as its heading, a field of 220 x 24 that has the keyboard, Create and Cancel,
// over the middle of the dimmed window. Return or Create makes the tag of the trimmed name and
// tags the card's family with it; Escape, Cancel and a blank name make none.
TEST_F(CardMenuTest, CreateNewTagAsksInTheProgramsAlertAndTagsTheFamily)
{
    struct Case {
        const char* typed;
        AlertAnswer answer;
        const char* made; // none: no tag
    };
    const Case cases[] = {
        {"", AlertAnswer::acceptClick, nullptr},
        {"   ", AlertAnswer::returnKey, nullptr},
        {"display", AlertAnswer::escapeKey, nullptr},
        {"display", AlertAnswer::cancelClick, nullptr},
        {"  headline  ", AlertAnswer::returnKey, "headline"},
        {"body", AlertAnswer::acceptClick, "body"},
    };
    const QList<Font> members = card->family()->members;
    ASSERT_TRUE(activateWindow(grid->windowHandle()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Counted anew in each round because created tags stay in the model: "headline" takes the
        // count from 0 to 1, then "body" from 1 to 2.
        const qsizetype before = model->tags().size();
        ASSERT_TRUE(
            chooseInContextMenu(card, QPoint(card->width() / 2, 20),
                                {QStringLiteral("Tags"), QStringLiteral("Create new tag…")}));
        QMessageBox* alert = shownAlert(QStringLiteral("createTagAlert"));
        expectTextAlertForm(alert, grid.get(), QStringLiteral("Create new tag…"), QString(),
                            QStringLiteral("Create"), QStringLiteral("Cancel"));
        answerTextAlert(alert, QString::fromUtf8(c.typed), c.answer, QStringLiteral("Create"),
                        QStringLiteral("Cancel"));
        EXPECT_FALSE(SheetFrame::dimmedFor(grid.get())) << "the window bright again";
        if (!c.made) {
            EXPECT_EQ(model->tags().size(), before);
            continue;
        }
        ASSERT_EQ(model->tags().size(), before + 1);
        // Relies on the model appending new tags at the end.
        const Tag made = model->tags().last();
        EXPECT_EQ(made.name, QString::fromUtf8(c.made));
        EXPECT_EQ(model->tagState(members, made.id), 2);
    }
}

TEST_F(CardMenuTest, TogglesActOnTheFamilyTheMenuWasOpenedFor)
{
    auto m = menu();
    QAction* favorite = m->actions().at(1);
    // The card shows another family by the time the item is chosen: nothing happens.
    card->configure(model.get(), cardFor(QStringLiteral("Family 000"))->family().value(),
                    grid->textStore());
    favorite->trigger();
    EXPECT_TRUE(model->favoriteFonts().isEmpty());

    // The card was reconfigured behind the grid's back, so a lookup by name may find no Trio.
    card = cardFor(QStringLiteral("Trio"));
    if (!card) {
        grid->updateFromModel();
        card = grid->visibleCards().first();
    }
    // Card and model agree again whichever card was found, and the loop below reads its members
    // from the card instead of assuming Trio.
    card->configure(model.get(), model->cachedFamilyCards().first(), grid->textStore());
    m = menu();
    m->actions().at(1)->trigger();
    for (const Font& member : card->family()->members) {
        EXPECT_TRUE(model->favoriteFonts().contains(member.fileURL));
    }
}

TEST_F(CardMenuTest, CopiesThePostScriptNameOfTheShownMemberAndRevealsItsFile)
{
    hover(card, true);
    // SetUp lists the Bold file second, yet its chip is at index 2: chips do not follow file
    // order.
    card->footerControls()->chips().at(2)->click(); // Bold
    auto m = menu();
    menuItem(m.get(), QStringLiteral("Copy Font Name"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), card->currentMember()->postScriptName);
    // The literal catches a click that left another member current, which the comparison above
    // would let pass.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("DejaVuSans-Bold"));

    // No file manager answers: the file's folder is opened, as a URL and never through a shell.
    UrlCatcher catcher;
    // Installed before the trigger, so the request lands here instead of opening a real window.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    FileManager::setServiceNameForTesting(QStringLiteral("org.vantyr.NoSuchFileManager"));
    menuItem(m.get(), QStringLiteral("Show in File Manager"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !catcher.opened.isEmpty(); }));
    EXPECT_EQ(catcher.opened.first(),
              QUrl::fromLocalFile(
                  QFileInfo(card->currentMember()->fileURL.toLocalFile()).absolutePath()));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(CardMenuTest, RevealAsksTheFileManagerOverTheSessionBus)
{
    const vantyr::testing::SessionBusDaemon daemon;
    const QString address = daemon.address();
    if (address.isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon here";
    }
    QDBusConnection serving = QDBusConnection::connectToBus(address, QStringLiteral("serving"));
    ASSERT_TRUE(serving.isConnected());
    FakeFileManager fake;
    // The object is exported before the name is claimed, so a caller that sees the name also finds
    // the object.
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.vantyr.TestFileManager")));
    FileManager::setServiceNameForTesting(QStringLiteral("org.vantyr.TestFileManager"));
    // The program's session bus is opened once per process: when another test opened it first,
    // it is not this private bus.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // The name was registered on the private daemon, so seeing it here proves that both
    // connections share one bus.
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.vantyr.TestFileManager"))) {
        GTEST_SKIP() << "the session bus was opened earlier in this process";
    }

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto m = menu();
    std::optional<FileManager::Shown> result;
    menuItem(m.get(), QStringLiteral("Show in File Manager"))->trigger();
    // The fake lives in this thread, so its slot runs only while the wait processes events.
    ASSERT_TRUE(waitUntil([&] { return !fake.shown.isEmpty(); }, 10000));
    // D-Bus carries the URI in encoded form, where a space would be %20.
    EXPECT_EQ(fake.shown, QStringList{QString::fromUtf8(
                              card->family()->representativeFont().fileURL.toEncoded())});
    // The menu item reports no outcome, so the same request is made directly to read the result
    // from its callback.
    FileManager::showItems({card->family()->representativeFont().fileURL},
                           [&](FileManager::Shown shown) { result = shown; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(*result, FileManager::Shown::selected);
    EXPECT_TRUE(catcher.opened.isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Qt keeps a named connection until it is closed by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
}

#include "CardMenuTest.moc"
