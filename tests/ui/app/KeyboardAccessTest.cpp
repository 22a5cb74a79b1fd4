// The program from the keyboard alone: the menus' letters and F10, the settings window's key
// (recordable like the other bindings), and closing the settings and About windows. Every key
// goes in at the window as the window system delivers it.
#include "ShellTestSupport.h"

#include "ui/app/AboutWindow.h"
#include "ui/app/MainWindow.h"
#include "ui/kit/Mnemonics.h"
#include "ui/kit/WindowChrome.h"
#include "ui/settings/KeyboardSettingsContent.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::waitUntil;

namespace {

// A key at the active popup or window; `text` for a letter QTest cannot spell (Cyrillic).
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target) {
        target = QApplication::activeWindow();
    }
    ASSERT_TRUE(target);
    if (text.isEmpty()) {
        QTest::keyClick(target->windowHandle(), key, modifiers);
    } else {
        QTest::sendKeyEvent(QTest::Click, target->windowHandle(), key, text, modifiers);
    }
}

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

void useLanguage(AppLanguage language)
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
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
        return *window;
    }

    static QMenu* openMenu()
    {
        QMenu* menu = nullptr;
        waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        });
        return menu;
    }

    static void closeMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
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
        useLanguage(language);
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
    w.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w; }));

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
    useLanguage(AppLanguage::russian);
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
    w.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w; }));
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

    w.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w; }));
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
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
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
        about->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == about; }));
        press(keys.first, keys.second);
        ASSERT_TRUE(waitUntil([] { return AuxWindows::existing("about") == nullptr; }));
    }
}
