// The program from the keyboard alone: the menus' letters and F10, the settings window's key
// (recordable like the other bindings), and closing the settings and About windows. Every key
// goes in at the window as the window system delivers it.
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "support/Announcements.h"
#include "support/WindowClicks.h"
#include "ui/app/AboutWindow.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Mnemonics.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowChrome.h"
#include "ui/settings/KeyboardSettingsContent.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/sidebar/SidebarEmptyCard.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/TagRowView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::closeMenus;
using vantyr::testing::openMenu;
using vantyr::testing::press;
using vantyr::testing::tabTo;
using vantyr::testing::waitUntil;

namespace {

// The letter a menu text marks, upper case; none when it marks none.
QChar markedLetter(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (text.at(i + 1) != QLatin1Char('&')) {
                return text.at(i + 1).toUpper();
            }
            ++i;
        }
    }
    return {};
}

// The interface language switched while the windows are open, as the settings window does.
void switchLanguage(AppLanguage language)
{
    LocalizationManager::shared().setCurrentLanguage(language);
}

} // namespace

TEST(MnemonicsTest, EachTextGetsAFreeLetterOfItsOwnScript)
{
    struct Case {
        QStringList texts;
        QStringList expected;
    };
    const Case cases[] = {
        // A word's first letter where it is free, else the next free letter.
        {{"File", "Edit", "View", "Font", "Help"}, {"&File", "&Edit", "&View", "F&ont", "&Help"}},
        {{"Show All Fonts", "Show Favorites"}, {"&Show All Fonts", "Show &Favorites"}},
        // A Russian text never takes a Latin letter, even a free one at a word's start.
        {{"Закрыть окно", "Завершить Vantyr"}, {"&Закрыть окно", "З&авершить Vantyr"}},
        {{"Показать/скрыть боковую панель", "Показать/скрыть панель сведений"},
         {"&Показать/скрыть боковую панель", "Показать/&скрыть панель сведений"}},
        // Upper and lower case are one key; a text's own ampersand stays a character.
        {{"Tags", "tools & more"}, {"&Tags", "tools && &more"}},
        // Nothing free: the text stays unmarked.
        {{"Ab", "ba", "ab", "…"}, {"&Ab", "&ba", "ab", "…"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mnemonics::assign(c.texts), c.expected) << qPrintable(c.texts.join('|'));
        QStringList shown;
        for (const QString& marked : c.expected) {
            shown << Mnemonics::plain(marked);
        }
        EXPECT_EQ(shown, c.texts);
    }
}

class KeyboardAccessTest : public ShellTest {
protected:
    void TearDown() override
    {
        for (QWidget* w : {static_cast<QWidget*>(SettingsView::existing()),
                           static_cast<QWidget*>(AuxWindows::existing("about"))}) {
            delete w;
        }
        window.reset();
        ShellTest::TearDown();
    }

    MainWindow& showWindow()
    {
        window = std::make_unique<MainWindow>();
        window->setSettingsOpener([] { SettingsView::open(); });
        window->show();
        EXPECT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
        return *window;
    }

    static SettingsView* shownSettings()
    {
        waitUntil([] {
            SettingsView* s = SettingsView::existing();
            return s && s->isVisible() && QApplication::activeWindow() == s;
        });
        return SettingsView::existing();
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(KeyboardAccessTest, EveryMenuHasLettersWithoutClashesInBothLanguages)
{
    MainWindow& w = showWindow();
    for (AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        SCOPED_TRACE(qPrintable(appLanguageRawValue(language)));
        switchLanguage(language);
        const QChar::Script script =
            language == AppLanguage::russian ? QChar::Script_Cyrillic : QChar::Script_Latin;
        QSet<QChar> titles;
        for (QAction* title : w.menuBar()->actions()) {
            QMenu* menu = title->menu();
            ASSERT_TRUE(menu);
            const QChar letter = markedLetter(menu->title());
            EXPECT_EQ(letter.script(), script) << qPrintable(menu->title());
            EXPECT_FALSE(titles.contains(letter)) << qPrintable(menu->title());
            titles.insert(letter);
            QSet<QChar> items;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator()) {
                    continue;
                }
                const QChar itemLetter = markedLetter(item->text());
                EXPECT_EQ(itemLetter.script(), script) << qPrintable(item->text());
                EXPECT_FALSE(items.contains(itemLetter)) << qPrintable(item->text());
                items.insert(itemLetter);
            }
        }
    }
}

TEST_F(KeyboardAccessTest, AltLettersAndF10OpenTheMenusAndTheirItems)
{
    MainWindow& w = showWindow();
    QMenu* file = w.menuNamed("fileMenu");
    ASSERT_EQ(file->title(), QStringLiteral("&File"));

    // Alt+F opens File; its letter S runs Settings….
    press(Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(openMenu(), file);
    EXPECT_EQ(w.namedAction("settingsAction")->text(), QStringLiteral("&Settings…"));
    press(Qt::Key_S);
    SettingsView* settings = shownSettings();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(file->isVisible());
    delete settings;
    ASSERT_TRUE(vantyr::testing::activateWindow(w.windowHandle()));

    // F10 opens the first menu; the arrows go on to the next one.
    press(Qt::Key_F10);
    ASSERT_EQ(openMenu(), file);
    press(Qt::Key_Right);
    EXPECT_EQ(openMenu(), w.menuNamed("editMenu"));
    closeMenus();

    // In Russian the letters are Russian: Alt+Ш opens "Шрифт", and Н runs "Найти дубликаты…",
    // whose sheet Escape closes.
    w.content()->setDuplicatesSheetFactory([](FontLibraryViewModel&, QWidget* parent) {
        auto* sheet = new QDialog(parent);
        sheet->setObjectName(QStringLiteral("duplicatesSheet"));
        return sheet;
    });
    switchLanguage(AppLanguage::russian);
    QMenu* font = w.menuNamed("fontMenu");
    ASSERT_EQ(font->title(), QStringLiteral("&Шрифт"));
    ASSERT_EQ(w.namedAction("findDuplicatesAction")->text(), QStringLiteral("&Найти дубликаты…"));
    press(Qt::Key(0x0428), Qt::AltModifier, QStringLiteral("ш"));
    ASSERT_EQ(openMenu(), font);
    press(Qt::Key(0x041D), {}, QStringLiteral("н"));
    auto sheet = [&] { return w.findChild<QDialog*>(QStringLiteral("duplicatesSheet")); };
    ASSERT_TRUE(waitUntil([&] {
        return sheet() && sheet()->isVisible() && QApplication::activeWindow() == sheet();
    }));
    EXPECT_FALSE(font->isVisible());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet() || !sheet()->isVisible(); }));

    // "About Vantyr" by its letter: Alt+С (Справка), then О.
    ASSERT_TRUE(vantyr::testing::activateWindow(w.windowHandle()));
    press(Qt::Key(0x0421), Qt::AltModifier, QStringLiteral("с"));
    ASSERT_EQ(openMenu(), w.menuNamed("helpMenu"));
    press(Qt::Key(0x041E), {}, QStringLiteral("о"));
    EXPECT_TRUE(waitUntil([] { return AuxWindows::existing("about") != nullptr; }));
}

TEST_F(KeyboardAccessTest, CtrlCommaOpensSettingsAndIsRecordableLikeTheOtherBindings)
{
    MainWindow& w = showWindow();
    QAction* settingsItem = w.namedAction("settingsAction");
    EXPECT_EQ(settingsItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(w.actionFor(ShortcutAction::openSettings), settingsItem);
    press(Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settings = shownSettings();
    ASSERT_TRUE(settings);

    // The Keyboard section lists it under General; recording Ctrl+Shift+P moves the window to it.
    settings->selectSection(SettingsSection::keyboard);
    auto* keyboard = qobject_cast<KeyboardSettingsContent*>(settings->sectionContent());
    ASSERT_TRUE(keyboard);
    ShortcutBadge* badge = keyboard->badge(ShortcutAction::openSettings);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->shortcut(), (KeyboardShortcut{",", KeyboardShortcut::command}));
    QTest::mouseClick(badge->capsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return badge->recorder() && badge->recorder()->hasFocus(); }));
    // Escape cancels the recording and leaves the window open.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !badge->isRecording(); }));
    EXPECT_TRUE(settings->isVisible());
    QTest::mouseClick(badge->capsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return badge->recorder() && badge->recorder()->hasFocus(); }));
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return !badge->isRecording(); }));
    EXPECT_EQ(KeyboardShortcutsManager::shared().shortcut(ShortcutAction::openSettings),
              (KeyboardShortcut{"p", KeyboardShortcut::command | KeyboardShortcut::shift}));
    EXPECT_EQ(settingsItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    settings->close();
    ASSERT_TRUE(waitUntil([] { return SettingsView::existing() == nullptr; }));

    ASSERT_TRUE(vantyr::testing::activateWindow(w.windowHandle()));
    press(Qt::Key_Comma, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(SettingsView::existing(), nullptr) << "Ctrl+, was given up";
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(shownSettings());

    // Kept across launches, and reset with the others.
    KeyboardShortcutsManager::shared().reloadForTesting();
    EXPECT_EQ(settingsItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    KeyboardSettingsContent::resetAllShortcuts();
    EXPECT_EQ(settingsItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
}

TEST_F(KeyboardAccessTest, TheSettingsSectionListTakesTabAndArrowsAndEscapeOrCtrlWCloses)
{
    showWindow();
    press(Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settings = shownSettings();
    ASSERT_TRUE(settings);

    // The keyboard starts on the list, at the selected section; the arrows choose sections.
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() == settings->sidebarRow(SettingsSection::general);
    }));
    press(Qt::Key_Down);
    EXPECT_EQ(settings->selectedSection(), SettingsSection::sidebar);
    EXPECT_EQ(QApplication::focusWidget(), settings->sidebarRow(SettingsSection::sidebar));
    press(Qt::Key_End);
    EXPECT_EQ(settings->selectedSection(), SettingsSection::backup);
    press(Qt::Key_Up);
    EXPECT_EQ(settings->selectedSection(), SettingsSection::keyboard);
    press(Qt::Key_Home);
    EXPECT_EQ(settings->selectedSection(), SettingsSection::general);
    press(Qt::Key_Up);
    EXPECT_EQ(settings->selectedSection(), SettingsSection::general) << "the list ends there";

    // Tab leaves the list for the section's first control; Shift+Tab comes back to the list.
    press(Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first);
    EXPECT_TRUE(settings->sectionContent()->isAncestorOf(first)) << first->objectName().data();
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), settings->sidebarRow(SettingsSection::general));

    // Escape closes from the list and from a control of the section.
    press(Qt::Key_Tab);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return SettingsView::existing() == nullptr; }));

    // So does Ctrl+W; it does not close the main window behind.
    ASSERT_TRUE(vantyr::testing::activateWindow(window->windowHandle()));
    press(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(shownSettings());
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return SettingsView::existing() == nullptr; }));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(KeyboardAccessTest, EscapeAndCtrlWCloseTheAboutWindow)
{
    for (auto keys : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                      std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        SCOPED_TRACE(qPrintable(QKeySequence(keys.first | keys.second).toString()));
        AboutWindow* about = AboutWindow::open();
        ASSERT_TRUE(about);
        ASSERT_TRUE(vantyr::testing::activateWindow(about->windowHandle()));
        press(keys.first, keys.second);
        ASSERT_TRUE(waitUntil([] { return AuxWindows::existing("about") == nullptr; }));
    }
}

namespace {

bool focused(const QWidget* widget)
{
    return widget && QApplication::focusWidget() == widget;
}

bool accessiblyFocused(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible && accessible->state().focused;
}

} // namespace

TEST_F(KeyboardAccessTest, TheSidebarListIsATabStopWhoseArrowsWalkTheRowsAndOpenTheirMenus)
{
    MainWindow& w = showWindow();
    FontLibraryViewModel& model = w.content()->viewModel();
    ASSERT_TRUE(model.createTag(QStringLiteral("mono")));
    auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    QWidget* list = sidebar->list();
    SidebarLibrarySection* library = sidebar->librarySection();
    vantyr::testing::HeardAnnouncements heard;

    // Tab comes to the list with the keyboard on the selected row, which screen readers hear.
    ASSERT_EQ(model.selection(), SidebarSelection::allFonts());
    // (The window gives the list the focus when it opens, which is no entry by the keyboard.)
    press(Qt::Key_Tab);
    ASSERT_TRUE(tabTo(&w, list));
    EXPECT_EQ(model.keyboardZone(), KeyboardZone::sidebar);
    ASSERT_TRUE(
        waitUntil([&] { return sidebar->keyboard()->currentRow() == library->allFontsRow(); }));
    EXPECT_TRUE(accessiblyFocused(library->allFontsRow()));
    EXPECT_TRUE(waitUntil([&] {
        return !heard.items().isEmpty() &&
               heard.items().last() == std::pair<QObject*, bool>(library->allFontsRow(), true);
    }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name),
              "Sidebar items");

    // Down selects the next row; the ring and the focus go with it.
    press(Qt::Key_Down);
    EXPECT_EQ(model.selection(), SidebarSelection::systemFonts());
    ASSERT_TRUE(
        waitUntil([&] { return sidebar->keyboard()->currentRow() == library->systemFontsRow(); }));
    EXPECT_TRUE(accessiblyFocused(library->systemFontsRow()));
    EXPECT_FALSE(accessiblyFocused(library->allFontsRow()));
    EXPECT_TRUE(focused(list));
    press(Qt::Key_Up);
    EXPECT_EQ(model.selection(), SidebarSelection::allFonts());

    // A row without a menu offers the list's own; a tag row its own.
    press(Qt::Key_Menu);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "sidebarAddMenu");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(focused(list));
    const QUuid tagID = model.tags().first().id;
    for (int i = 0; i < 12 && model.selection() != SidebarSelection::tag(tagID); ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(model.selection(), SidebarSelection::tag(tagID));
    ASSERT_TRUE(
        waitUntil([&] { return sidebar->keyboard()->currentRow() == sidebar->tagRow(tagID); }));
    press(Qt::Key_F10, Qt::ShiftModifier);
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "sidebarTagMenu");
    EXPECT_TRUE(menu->activeAction()) << "the menu starts at its first item";
    closeMenus();
}

TEST_F(KeyboardAccessTest, TabIntoTheSidebarWithItsSelectionHiddenSelectsTheFirstRow)
{
    Preferences::shared().setValue(QStringLiteral("showAllFonts"), false);
    MainWindow& w = showWindow();
    FontLibraryViewModel& model = w.content()->viewModel();
    auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    ASSERT_EQ(model.selection(), SidebarSelection::allFonts());
    ASSERT_FALSE(sidebar->librarySection()->allFontsRow()->isVisible());
    press(Qt::Key_Tab);
    ASSERT_TRUE(tabTo(&w, sidebar->list()));
    EXPECT_EQ(model.selection(), SidebarSelection::systemFonts());
    EXPECT_TRUE(waitUntil([&] {
        return sidebar->keyboard()->currentRow() == sidebar->librarySection()->systemFontsRow();
    }));
    press(Qt::Key_Down);
    EXPECT_EQ(model.selection(), SidebarSelection::activated());
}

TEST_F(KeyboardAccessTest, TabReachesTheSidebarsButtonsAndTheSearchFieldsClearButton)
{
    MainWindow& w = showWindow();
    FontLibraryViewModel& model = w.content()->viewModel();
    auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    // With no source and no tag the sidebar shows both empty cards.
    auto* chooseFolder = sidebar->findChild<SidebarEmptyCard*>("sidebarSourcesEmpty")->button();
    auto* newTag = sidebar->findChild<SidebarEmptyCard*>("sidebarTagsEmpty")->button();
    auto* add = sidebar->findChild<QAbstractButton*>("sidebarAddButton");
    ASSERT_TRUE(chooseFolder->isVisible() && newTag->isVisible() && add);
    ASSERT_TRUE(tabTo(&w, chooseFolder));
    EXPECT_TRUE(AppStyle::showsFocusRing(chooseFolder));
    ASSERT_TRUE(tabTo(&w, newTag));

    // Space on "+ New tag" opens the field for a name, with the keyboard in it.
    press(Qt::Key_Space);
    ASSERT_TRUE(
        waitUntil([&] { return sidebar->newTagField() && focused(sidebar->newTagField()); }));
    QTest::keyClicks(sidebar->newTagField(), QStringLiteral("serif"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model.tags().size() == 1; }));
    EXPECT_EQ(model.tags().first().name, "serif");

    // Space on the add button opens its popover with the keyboard on its first button.
    ASSERT_TRUE(tabTo(&w, add));
    EXPECT_TRUE(AppStyle::showsFocusRing(add));
    press(Qt::Key_Space);
    ASSERT_TRUE(
        waitUntil([&] { return sidebar->addPopover() && sidebar->addPopover()->isVisible(); }));
    auto* popoverNewTag = sidebar->addPopover()->findChild<QWidget*>("sidebarNewTagButton");
    ASSERT_TRUE(waitUntil([&] { return focused(popoverNewTag); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(
        waitUntil([&] { return !sidebar->addPopover() || !sidebar->addPopover()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return focused(add); }));

    // The search field's clear button follows the field while there is text; Space clears and
    // leaves the keyboard in the field. The toolbar shows once the library has fonts.
    const QString folder = env().path(QStringLiteral("Fonts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                            folder + QStringLiteral("/DejaVuSans.ttf")));
    model.addFolder(FileURL::fromFolderPath(folder));
    SearchField* search = w.findChild<SearchField*>();
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitUntil([&] { return search->field()->isVisible(); }));
    ASSERT_TRUE(tabTo(&w, search->field()));
    QTest::keyClicks(search->field(), QStringLiteral("Deja"));
    ASSERT_TRUE(search->clearButton()->isVisible());
    press(Qt::Key_Tab);
    ASSERT_TRUE(focused(search->clearButton()));
    EXPECT_TRUE(AppStyle::showsFocusRing(search->clearButton()));
    press(Qt::Key_Space);
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_TRUE(search->clearButton()->isHidden());
    EXPECT_TRUE(focused(search->field()));
}

TEST_F(KeyboardAccessTest, ScreenReadersHearTheWindowsAndEveryScrollBarByName)
{
    // The program's own style, as it starts with.
    Theme::apply();
    MainWindow& w = showWindow();
    press(Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settings = shownSettings();
    ASSERT_TRUE(settings);
    AboutWindow* about = AboutWindow::open();
    ASSERT_TRUE(about);
    // Windows of their own, not panes of one.
    for (QWidget* window : {static_cast<QWidget*>(settings), static_cast<QWidget*>(about)}) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window)
            << qPrintable(window->objectName());
    }
    auto* sidebar = w.content()->sidebarPane()->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    // The list of shortcuts is longer than the window.
    settings->selectSection(SettingsSection::keyboard);
    settings->resize(settings->minimumSize());
    ASSERT_TRUE(waitUntil([&] {
        const QList<QScrollBar*> bars = settings->findChildren<QScrollBar*>();
        return std::any_of(bars.begin(), bars.end(),
                           [](QScrollBar* bar) { return bar->isVisible(); });
    }));
    for (AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        SCOPED_TRACE(qPrintable(appLanguageRawValue(language)));
        switchLanguage(language);
        const bool russian = language == AppLanguage::russian;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sidebar->list())->text(QAccessible::Name),
                  russian ? QStringLiteral("Пункты боковой панели")
                          : QStringLiteral("Sidebar items"));
        int bars = 0;
        for (QWidget* window : {static_cast<QWidget*>(&w), static_cast<QWidget*>(settings)}) {
            for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
                // A screen reader meets a scroll bar only while it shows.
                if (!bar->isVisible()) {
                    continue;
                }
                ++bars;
                const QString name =
                    QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name);
                const bool vertical = bar->orientation() == Qt::Vertical;
                EXPECT_EQ(name, russian
                                    ? (vertical ? QStringLiteral("Вертикальная полоса прокрутки")
                                                : QStringLiteral("Горизонтальная полоса прокрутки"))
                                    : (vertical ? QStringLiteral("Vertical scroll bar")
                                                : QStringLiteral("Horizontal scroll bar")))
                    << qPrintable(bar->parentWidget()->objectName());
            }
        }
        EXPECT_GE(bars, 1);
    }
}
