// The written list of controls reached otherwise (KeyboardReachedOtherwise.cpp) holds: for each
// control it lists, the key or the menu command it names does what the control does. Each proof
// does the control's job with the pointer, as a user does, undoes it, and does it again with the
// key or the command, in the program as its user starts it; every listed control has one.
#include "KeyboardWalkSupport.h"

#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/PaneDivider.h"
#include "ui/list/ListCoordinator.h"
#include "ui/settings/SettingsView.h"
#include "ui/sidebar/SourceTreeNode.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <cctype>

using namespace vantyr;
using namespace vantyr::testing;
using namespace vantyr::testing::walk;

namespace {

// The item of the open menu whose text (without its letter's mark) is `text`, chosen with the
// arrows and Return; false when the menu has none.
bool chooseInOpenMenu(KeyboardWalk& t, const QString& text)
{
    QMenu* menu = openMenu();
    if (!menu) {
        return false;
    }
    QAction* item = nullptr;
    for (QAction* a : menu->actions()) {
        if (QString(a->text()).remove(QLatin1Char('&')) == text) {
            item = a;
        }
    }
    for (int i = 0; item && i < 30 && menu->activeAction() != item; ++i) {
        t.walker().press(Qt::Key_Down);
    }
    if (!item || menu->activeAction() != item) {
        closeMenus();
        return false;
    }
    t.walker().press(Qt::Key_Return);
    return true;
}

// A font's mark (a favourite, an activation) set from the pointer on the icon `button` of the
// font's card or row, and from the keyboard: the command `command` of the font's menu, which
// leaves the same fonts marked.
struct Mark {
    const char* button;
    const char* command;
    std::function<QSet<QUrl>(KeyboardWalk&)> marked;
};

void proveMark(KeyboardWalk& t, const Mark& mark, bool inList)
{
    t.launch({.mode = ViewMode::grid});
    if (inList) {
        t.switchMode(ViewMode::list);
    }
    // The pointer: the icon of the first card or row (which shows under the pointer).
    QWidget* icon = nullptr;
    if (inList) {
        t.clickRow(0);
        ASSERT_TRUE(waitUntil([&] {
            for (QAbstractButton* b :
                 t.list()->findChildren<QAbstractButton*>(QString::fromLatin1(mark.button))) {
                const QRect r(b->mapTo(t.list()->viewport(), QPoint(0, 0)), b->size());
                if (b->isVisible() && t.list()->rowRect(0).intersects(r)) {
                    icon = b;
                }
            }
            return icon != nullptr;
        }));
    } else {
        ASSERT_TRUE(waitUntil([&] {
            NativeCardItem* card = t.gridView()->grid()->cardAt(0);
            icon = card ? card->findChild<QAbstractButton*>(QString::fromLatin1(mark.button))
                        : nullptr;
            return icon != nullptr;
        }));
    }
    ASSERT_TRUE(icon);
    const QSet<QUrl> before = mark.marked(t);
    clickThroughWindow(icon);
    ASSERT_TRUE(waitUntil([&] { return mark.marked(t) != before; }))
        << mark.button << " changed nothing";
    const QSet<QUrl> byPointer = mark.marked(t);
    clickThroughWindow(icon);
    ASSERT_TRUE(waitUntil([&] { return mark.marked(t) == before; }));
    t.waitIdle();

    // The keyboard, on the same font.
    if (inList) {
        t.clickRow(0);
    } else {
        t.clickCard(0);
    }
    const auto expectMarked = [&](const char* how, const QSet<QUrl>& wanted) {
        t.waitIdle();
        EXPECT_TRUE(waitUntil([&] { return mark.marked(t) == wanted; }))
            << how << " does not do what " << mark.button << " does: it leaves "
            << mark.marked(t).size() << " fonts marked, not " << wanted.size() << " ("
            << QApplication::focusWidget()->metaObject()->className() << " has the keyboard)";
    };
    for (const Qt::Key key : {Qt::Key_Menu, Qt::Key_F10}) {
        t.walker().press(key, key == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(chooseInOpenMenu(t, L(QString::fromLatin1(mark.command))))
            << "the font's menu has no " << mark.command;
        expectMarked("the font's menu", byPointer);
        // Back as it was, for the next key.
        clickThroughWindow(icon);
        ASSERT_TRUE(waitUntil([&] { return mark.marked(t) == before; }));
        if (inList) {
            t.clickRow(0);
        } else {
            t.clickCard(0);
        }
    }
}

const Mark kFavorite = {"favoriteButton", "Add to Favorites",
                        [](KeyboardWalk& t) { return t.model().favoriteFonts(); }};
const Mark kActivation = {"activationButton", "Activate", [](KeyboardWalk& t) {
                              const auto& on = t.model().activatedFonts();
                              return QSet<QUrl>(on.keyBegin(), on.keyEnd());
                          }};

// The menu bar's titles: a click on each opens its menu, and so do F10 with the arrows and Alt
// with the title's letter.
void proveMenuBar(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    t.firstKey(Qt::Key_Up);
    QMenuBar* bar = t.window().menuBar();
    const QList<QAction*> titles = bar->actions();
    ASSERT_FALSE(titles.isEmpty());
    for (int i = 0; i < titles.size(); ++i) {
        QAction* title = titles.at(i);
        QMenu* menu = title->menu();
        SCOPED_TRACE(title->text().toStdString());
        ASSERT_TRUE(menu);
        clickThroughWindow(bar, bar->actionGeometry(title).center());
        ASSERT_EQ(openMenu(), menu) << "a click on the title opens another menu";
        closeMenus();
        t.waitIdle();

        t.walker().press(Qt::Key_F10);
        for (int k = 0; k < i; ++k) {
            t.walker().press(Qt::Key_Right);
        }
        EXPECT_EQ(openMenu(), menu) << "F10 and Right do not come to it";
        closeMenus();
        t.waitIdle();

        const QString text = title->text();
        const qsizetype mark = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(mark, 0) << "the title has no letter";
        const QChar letter = text.at(mark + 1).toUpper();
        t.walker().press(Qt::Key(letter.unicode()), Qt::AltModifier);
        EXPECT_EQ(openMenu(), menu)
            << "Alt+" << QString(letter).toStdString() << " does not open it";
        closeMenus();
        t.waitIdle();
    }
}

// A scroll bar of the grid: a click below its handle scrolls the grid down, as Page Down does;
// Page Up scrolls it back, End scrolls to the grid's bottom and Home to its top, and the arrows
// scroll to the card they come to.
void proveScrollBar(KeyboardWalk& t)
{
    // A window small enough for the grid to scroll.
    t.launch({.mode = ViewMode::grid, .size = QSize(900, 560)});
    auto* area = qobject_cast<QAbstractScrollArea*>(t.gridView()->grid());
    ASSERT_TRUE(area);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }))
        << "the grid does not scroll";
    ASSERT_EQ(bar->value(), 0);
    clickThroughWindow(bar, QPoint(bar->width() / 2, bar->height() - 3));
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }));
    bar->setValue(0);
    t.waitIdle();

    t.clickCard(0);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 0; }));
    t.walker().press(Qt::Key_PageDown);
    EXPECT_TRUE(waitUntil([&] { return bar->value() > 0; })) << "Page Down does not scroll";
    t.walker().press(Qt::Key_PageUp);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 0; }))
        << "Page Up does not scroll back (" << bar->value() << " of " << bar->maximum() << ")";
    t.walker().press(Qt::Key_End);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }))
        << "End does not scroll to the bottom (" << bar->value() << " of " << bar->maximum() << ")";
    t.walker().press(Qt::Key_Home);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 0; }))
        << "Home does not scroll to the top (" << bar->value() << " of " << bar->maximum() << ")";
    t.walker().press(Qt::Key_Down);
    t.walker().press(Qt::Key_Down);
    t.walker().press(Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return bar->value() > 0; }))
        << "the arrows do not scroll to the card they come to";
}

// The list's chevron opens and closes a family of several fonts; Right and Left on its row do.
void proveChevron(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    t.switchMode(ViewMode::list);
    ListTableView* table = t.list();
    ASSERT_TRUE(table);
    ListCoordinator& rows = table->coordinator();
    // The first family row with a chevron.
    int row = -1;
    QAbstractButton* chevron = nullptr;
    for (int r = 0; r < rows.rowCount() && !chevron; ++r) {
        for (QAbstractButton* b :
             table->findChildren<QAbstractButton*>(QStringLiteral("chevronButton"))) {
            const QRect at(b->mapTo(table->viewport(), QPoint(0, 0)), b->size());
            if (b->isVisible() && table->rowRect(r).intersects(at)) {
                chevron = b;
                row = r;
            }
        }
    }
    ASSERT_TRUE(chevron) << "no family of the list opens";
    const QString family = rows.familyName(row).value_or(QString());
    ASSERT_FALSE(family.isEmpty());
    clickThroughWindow(chevron);
    ASSERT_TRUE(waitUntil([&] { return rows.expandedFamilies().contains(family); }));
    clickThroughWindow(chevron);
    ASSERT_TRUE(waitUntil([&] { return !rows.expandedFamilies().contains(family); }));

    t.clickRow(row);
    t.walker().press(Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return rows.expandedFamilies().contains(family); }))
        << "Right does not open the family";
    t.walker().press(Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return !rows.expandedFamilies().contains(family); }))
        << "Left does not close the family";
}

// The sidebar's folder chevron opens and closes the source's folders; Right and Left on its row.
void proveFolderChevron(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    SourceTreeNode* node =
        t.sidebar()->sourceNode(FileURL::fromFolderPath(t.homePath(QStringLiteral("Library"))));
    ASSERT_TRUE(node);
    ASSERT_TRUE(waitUntil([&] { return node->hasVisibleChildren(); }));
    QAbstractButton* chevron = node->row()->chevron();
    ASSERT_TRUE(chevron && chevron->isVisible());
    const bool closed = node->isExpanded();
    clickThroughWindow(chevron);
    ASSERT_TRUE(waitUntil([&] { return node->isExpanded() != closed; }));
    clickThroughWindow(chevron);
    ASSERT_TRUE(waitUntil([&] { return node->isExpanded() == closed; }));
    t.waitIdle();

    clickThroughWindow(node->row());
    t.waitIdle();
    ASSERT_TRUE(waitUntil([&] { return node->isSelected(); }));
    if (node->isExpanded()) {
        t.walker().press(Qt::Key_Left);
        EXPECT_TRUE(waitUntil([&] { return !node->isExpanded(); })) << "Left does not close it";
    }
    t.walker().press(Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return node->isExpanded(); })) << "Right does not open it";
    t.walker().press(Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return !node->isExpanded(); })) << "Left does not close it";
}

// A double click on a gallery card's covers opens the cover viewer; Space on the card does.
void proveGalleryCovers(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    t.switchMode(ViewMode::gallery);
    GalleryCardItem* card = nullptr;
    QWidget* covers = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (GalleryCardItem* c : t.gridView()->grid()->visibleGalleryCards()) {
            QWidget* area = c->findChild<QWidget*>(QStringLiteral("galleryImageArea"));
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c);
            const QString name = node ? node->text(QAccessible::Name) : QString();
            if (area && area->isVisible() && name.contains(QLatin1String("DejaVu Sans")) &&
                !name.contains(QLatin1String("Mono"))) {
                card = c;
                covers = area;
            }
        }
        return card != nullptr;
    })) << "no gallery card of DejaVu Sans, whose covers lie beside it";
    QWindow* window = t.window().windowHandle();
    const QPoint at = window->mapFromGlobal(covers->mapToGlobal(covers->rect().center()));
    QTest::mouseMove(window, at);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return t.model().coverLightbox().has_value(); }));
    const QList<QUrl> shown = t.model().coverLightbox()->urls;
    t.walker().press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !t.model().coverLightbox(); }));
    t.waitIdle();

    clickThroughWindow(card, QPoint(card->width() / 2, card->height() - 12));
    t.waitIdle();
    t.walker().press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] {
        return t.model().coverLightbox() && t.model().coverLightbox()->urls == shown;
    })) << "Space on the card does not open its covers";
}

// A click on a section of the settings window chooses it; Up, Down, Home and End on the chosen
// section choose the others.
void proveSettingsSections(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid});
    t.firstKey(Qt::Key_Up);
    t.walker().press(Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* view = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        view = SettingsView::existing();
        return view && view->isVisible() && QApplication::activeWindow() == view;
    }));
    const QList<SettingsSection>& all = SettingsSections::all();
    const auto row = [&](SettingsSection s) {
        return view->findChild<QWidget*>(QStringLiteral("settingsSection_") +
                                         SettingsSections::rawValue(s));
    };
    for (SettingsSection s : {all.at(3), all.at(1)}) {
        QWidget* entry = row(s);
        ASSERT_TRUE(entry);
        clickThroughWindow(entry);
        ASSERT_TRUE(waitUntil([&] { return view->selectedSection() == s; }));
    }
    t.waitIdle();
    const auto expectChosen = [&](const char* key, SettingsSection s) {
        t.waitIdle();
        EXPECT_TRUE(waitUntil([&] { return view->selectedSection() == s; }))
            << key << " does not choose " << SettingsSections::rawValue(s).toStdString();
    };
    t.walker().press(Qt::Key_Down);
    expectChosen("Down", all.at(2));
    t.walker().press(Qt::Key_Up);
    expectChosen("Up", all.at(1));
    t.walker().press(Qt::Key_End);
    expectChosen("End", all.last());
    t.walker().press(Qt::Key_Home);
    expectChosen("Home", all.first());
}

// A pane's divider dragged to the window's edge hides the pane and dragged back shows it; View ›
// Toggle Sidebar (Ctrl+T) and Toggle Detail Panel (Ctrl+I) hide and show it.
void provePaneDividers(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid, .detailPanel = true});
    t.clickCard(0);
    ContentView* content = t.window().content();
    const auto detailShown = [&] {
        return content->detailPane()->isVisible() && content->detailPanelWidth() > 0;
    };
    struct Pane {
        PaneDivider* divider;
        std::function<bool()> shown;
        // Where the drag hides the pane: the window's edge on the pane's side.
        bool leftEdge;
        Qt::Key key;
        const char* command;
    };
    const Pane panes[] = {
        {content->sidebarDivider(), [&] { return content->isSidebarVisible(); }, true, Qt::Key_T,
         "action_toggle_sidebar"},
        {content->detailDivider(), detailShown, false, Qt::Key_I, "action_toggle_detail_panel"},
    };
    QWindow* window = t.window().windowHandle();
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.command);
        ASSERT_TRUE(pane.divider && pane.divider->handle());
        ASSERT_TRUE(waitUntil(pane.shown));
        QWidget* handle = pane.divider->handle();
        const QPoint from = window->mapFromGlobal(handle->mapToGlobal(handle->rect().center()));
        const QPoint edge(pane.leftEdge ? 2 : window->width() - 2, from.y());
        QTest::mouseMove(window, from);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step) {
            QTest::mouseMove(window, from + (edge - from) * step / 8);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, edge);
        Walker::settle();
        ASSERT_TRUE(waitUntil([&] { return !pane.shown(); })) << "the drag does not hide it";
        t.walker().press(pane.key, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil(pane.shown)) << "the shortcut does not show it";
        t.walker().press(pane.key, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return !pane.shown(); })) << "the shortcut does not hide it";
        t.chooseFromMenuBar("viewMenu", pane.command);
        EXPECT_TRUE(waitUntil(pane.shown)) << "the View menu's command does not show it";
        t.waitIdle();
    }
}

// A failed Google Fonts card's Retry, which the card's description names the key of: a click on
// it downloads the family again, and Enter on another failed card, the grid's one stop, does.
void proveRetry(KeyboardWalk& t)
{
    t.launch({.mode = ViewMode::grid, .failingGoogle = true});
    t.clickSidebarRow(QStringLiteral("sidebarGoogleFontsRow"));
    ASSERT_TRUE(waitUntil([&] { return t.failedGoogleCards().size() == 2; }))
        << "not both failing families failed to download";
    t.waitIdle();
    const QList<GoogleCardItem*> failed = t.failedGoogleCards();
    for (GoogleCardItem* card : failed) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->text(QAccessible::Description).contains(QLatin1String("Press Enter")))
            << "the failed card does not name the key that retries it: "
            << node->text(QAccessible::Description).toStdString();
    }

    // The pointer, on the last failed card: its file is served now, and a click on Retry brings
    // the family.
    QPointer<GoogleCardItem> clicked = failed.last();
    const QString family = clicked->accessibleName();
    auto* retry = clicked->findChild<QAbstractButton*>(QStringLiteral("googleRetryButton"));
    ASSERT_TRUE(retry && retry->isVisible());
    const int before = t.googleFileRequests(family);
    t.serveFailedFiles();
    clickThroughWindow(retry);
    ASSERT_TRUE(waitUntil([&] {
        return clicked && clicked->displayState() == GoogleCardItem::DisplayState::ready;
    })) << "a click on Retry does not download "
        << family.toStdString() << " again";
    EXPECT_GT(t.googleFileRequests(family), before);
    t.waitIdle();

    // The keyboard, on the other.
    EXPECT_TRUE(t.retryAFailedCardWithEnter()) << qPrintable(t.walker().report());
}

struct Proof {
    const char* control;
    void (*prove)(KeyboardWalk&);
};

const Proof kProofs[] = {
    {"QMenuBar", proveMenuBar},
    {"QMenuBar/menu item", proveMenuBar},
    {"QScrollBar", proveScrollBar},
    {"favoriteButton", [](KeyboardWalk& t) { proveMark(t, kFavorite, false); }},
    {"activationButton", [](KeyboardWalk& t) { proveMark(t, kActivation, false); }},
    {"chevronButton", proveChevron},
    {"galleryImageArea", proveGalleryCovers},
    {"googleRetryButton", proveRetry},
    {"sidebarFolderChevron", proveFolderChevron},
    {"settingsSection_*", proveSettingsSections},
    {"PaneDivider", provePaneDividers},
};

// The list's rows and the card's icons stand in the list once each: the rows' icons are proved
// in the list too.
const Proof kAlsoInTheList[] = {
    {"favoriteButton", [](KeyboardWalk& t) { proveMark(t, kFavorite, true); }},
    {"activationButton", [](KeyboardWalk& t) { proveMark(t, kActivation, true); }},
};

const Proof* proofOf(const char* control)
{
    for (const Proof& proof : kProofs) {
        if (QLatin1String(proof.control) == QLatin1String(control)) {
            return &proof;
        }
    }
    return nullptr;
}

// One test per listed control (and per control of the list's rows), by index.
std::vector<int> listedIndices()
{
    std::vector<int> indices;
    const int listed = int(reachedOtherwise().size());
    for (int i = 0; i < listed + int(std::size(kAlsoInTheList)); ++i) {
        indices.push_back(i);
    }
    return indices;
}

const Proof* proofAt(int index, std::string& name)
{
    const int listed = int(reachedOtherwise().size());
    const char* control = index < listed ? reachedOtherwise().at(index).control
                                         : kAlsoInTheList[index - listed].control;
    name = control;
    if (index >= listed) {
        name += "_inTheList";
    }
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            c = '_';
        }
    }
    return index < listed ? proofOf(control) : &kAlsoInTheList[index - listed];
}

class KeyboardReachedOtherwise : public KeyboardWalk {};

std::string proofName(const ::testing::TestParamInfo<KeyboardWalk::ParamType>& info)
{
    std::string name;
    proofAt(std::get<0>(info.param), name);
    return name;
}

} // namespace

TEST_P(KeyboardReachedOtherwise, TheKeyOrCommandListedDoesTheControlsJob)
{
    std::string name;
    const Proof* proof = proofAt(std::get<0>(GetParam()), name);
    ASSERT_TRUE(proof) << name << " stands in the list of controls reached otherwise, with no "
                       << "proof here that what the list names for it does its job";
    prepare(QString::fromStdString(name), std::get<1>(GetParam()));
    proof->prove(*this);
}

INSTANTIATE_TEST_SUITE_P(Listed, KeyboardReachedOtherwise,
                         ::testing::Combine(::testing::ValuesIn(listedIndices()),
                                            ::testing::Values(std::string("en"))),
                         proofName);
