// The settings window: its sections, every preference's default and storage, and the actions
// of the General and Fonts sections.
#include "SettingsTestSupport.h"

#include "support/WindowClicks.h"

#include "system/NotificationCenter.h"
#include "ui/app/MainWindow.h"
#include "ui/kit/Style.h"
#include "ui/settings/AppearanceSettingsContent.h"
#include "ui/settings/FontsSettingsContent.h"
#include "ui/settings/GeneralSettingsContent.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarSettingsContent.h"
#include "ui/settings/UpdateViews.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::waitUntil;

namespace {

// Gives the chosen section's content as its own type, or null if the window built another kind of
// widget. Choosing a different section later replaces that content, so a pointer from here must
// not be used after moving on to the next section.
template <typename T> T* sectionOf(SettingsView& window, SettingsSection section)
{
    window.selectSection(section);
    return qobject_cast<T*>(window.sectionContent());
}

// Whether the row draws the focus ring: the accent line along its left edge, where the row's
// own plate is grey.
bool drawsRing(QWidget* row)
{
    // Looks at one pixel, second from the left at half the row's height. A grey has nearly equal
    // red and blue, so its difference stays near 0, while a blue accent puts blue far above red.
    // The threshold of 40 leaves room for slightly tinted greys; an accent that is not bluish
    // would not be recognised here.
    const QImage image = row->grab().toImage();
    const QColor edge = image.pixelColor(1, image.height() / 2);
    return edge.blue() - edge.red() > 40;
}

} // namespace

class SettingsWindowTest : public SettingsTest {};

// With no language stored the window comes up in Russian, which is why the texts expected here are
// Russian while most tests below expect English. The sections are opened one after another because
// the controls of a section exist only while it is selected.
TEST_F(SettingsWindowTest, AnEmptyStoreShowsEveryDefault)
{
    // The key goes first and the language manager is reset after it, so that the manager does not
    // keep the language the test began with. The window is built last, to take its texts from the
    // default language.
    Preferences::shared().remove("appLanguage");
    LocalizationManager::shared().resetForTesting();
    SettingsView window;
    EXPECT_EQ(window.selectedSection(), SettingsSection::general);
    EXPECT_EQ(window.windowTitle(), "Настройки");
    EXPECT_TRUE(window.sidebarRow(SettingsSection::general)->isSelected());
    EXPECT_GE(window.minimumWidth(), SettingsView::smallestSize.width());
    EXPECT_GE(window.minimumHeight(), SettingsView::smallestSize.height());
    EXPECT_EQ(window.size(), SettingsView::defaultSize);

    auto* general = qobject_cast<GeneralSettingsContent*>(window.sectionContent());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->languagePicker()->currentText(), "Русский");
    EXPECT_FALSE(general->launchAtLoginBox()->isChecked());
    EXPECT_TRUE(general->menuBarIconBox()->isChecked());
    EXPECT_FALSE(general->updates()->automaticChecksBox()->isChecked());

    auto* sidebar = sectionOf<SidebarSettingsContent>(window, SettingsSection::sidebar);
    ASSERT_NE(sidebar, nullptr);
    for (const QString& key : SidebarSettingsContent::keys()) {
        EXPECT_TRUE(sidebar->checkBox(key)->isChecked()) << qPrintable(key);
    }

    auto* appearance = sectionOf<AppearanceSettingsContent>(window, SettingsSection::appearance);
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->themePicker()->currentIndex(), 0);
    EXPECT_EQ(appearance->viewModePicker()->currentIndex(), 0);
    EXPECT_EQ(appearance->cardSizePicker()->currentIndex(), 1);
    EXPECT_EQ(appearance->previewSizeValue()->text(), "24 пт");
    EXPECT_EQ(appearance->previewSizeSlider()->value(), 24);
    EXPECT_TRUE(appearance->previewTextField()->text().isEmpty());
    EXPECT_EQ(appearance->previewTextField()->placeholderText(), "Текст образца");

    auto* fonts = sectionOf<FontsSettingsContent>(window, SettingsSection::fonts);
    ASSERT_NE(fonts, nullptr);
    // Reactivating at launch is on by default but greyed out, because it matters just when fonts
    // are deactivated on quit, and that is off by default.
    EXPECT_FALSE(fonts->deactivateOnQuitBox()->isChecked());
    EXPECT_TRUE(fonts->reactivateOnLaunchBox()->isChecked());
    EXPECT_FALSE(fonts->reactivateOnLaunchBox()->isEnabled());

    auto* backup = sectionOf<BackupSettingsContent>(window, SettingsSection::backup);
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(backup->autoBackupBox()->isChecked());
    // Looking is not changing: nothing was written.
    for (const char* key : {"launchAtLogin", "showMenuBarIcon", "appTheme", "defaultViewMode",
                            "previewFontSize", "previewText", "cardSize", "deactivateOnQuit",
                            "reactivateOnLaunch", "autoBackupOnQuit", "showFolders"}) {
        // A control may show its default without the key being there. Checking that the key is
        // absent tells a default merely read from one written back by opening the section.
        EXPECT_FALSE(Preferences::shared().contains(key)) << key;
    }
    // No control was read for this setting above, so its default is asked of the preferences
    // directly.
    EXPECT_TRUE(Preferences::shared().boolValue("autoActivation"));
}

// Each row of the table opens a section, works one control as a user would and compares the stored
// value. All rows share one window and one store, so what an earlier row changed is still in force
// for the later ones.
TEST_F(SettingsWindowTest, EveryControlStoresItsKey)
{
    SettingsView window;
    struct Case {
        SettingsSection section;
        const char* key;
        std::function<void(QWidget*)> change;
        QVariant expected;
    };
    // Builds the step that clicks a check box found by its object name. The inner function keeps
    // its own copy of the name pointer, as it runs long after this call has returned. A missing
    // box ends just that step, and the comparison in the loop still follows.
    auto click = [](const char* name) {
        return [name](QWidget* content) {
            auto* box = content->findChild<QCheckBox*>(QString::fromLatin1(name));
            ASSERT_NE(box, nullptr) << name;
            box->click();
        };
    };
    auto segment = [](const char* picker, int index) {
        return [picker, index](QWidget* content) {
            auto* p = content->findChild<SegmentedPicker*>(QString::fromLatin1(picker));
            ASSERT_NE(p, nullptr) << picker;
            p->segment(index)->click();
        };
    };
    // A click flips a box, so the expected value is the opposite of its default: false for those
    // that start on, true for those that start off. Order counts in two places. The "Dark" row
    // comes before "Light", so the theme is light when the loop ends. "deactivateOnQuit" comes
    // before "reactivateOnLaunch", whose box is disabled until the first is on, and clicking a
    // disabled box does nothing.
    const Case cases[] = {
        {SettingsSection::general, "showMenuBarIcon", click("showMenuBarIconCheckBox"), false},
        {SettingsSection::sidebar, "showAllFonts", click("showAllFontsCheckBox"), false},
        {SettingsSection::sidebar, "showSystemFonts", click("showSystemFontsCheckBox"), false},
        {SettingsSection::sidebar, "showActivated", click("showActivatedCheckBox"), false},
        {SettingsSection::sidebar, "showRecent", click("showRecentCheckBox"), false},
        {SettingsSection::sidebar, "showFavorites", click("showFavoritesCheckBox"), false},
        {SettingsSection::sidebar, "showTags", click("showTagsCheckBox"), false},
        // The box labelled "Sources" keeps the folders' key.
        {SettingsSection::sidebar, "showFolders", click("showFoldersCheckBox"), false},
        {SettingsSection::appearance, "appTheme", segment("themePicker", 2), "Dark"},
        {SettingsSection::appearance, "appTheme", segment("themePicker", 1), "Light"},
        {SettingsSection::appearance, "defaultViewMode", segment("viewModePicker", 3), "gallery"},
        {SettingsSection::appearance, "cardSize", segment("cardSizePicker", 0), "Small"},
        {SettingsSection::appearance, "previewFontSize",
         [](QWidget* c) { c->findChild<QSlider*>("previewSizeSlider")->setValue(72); }, 72.0},
        {SettingsSection::appearance, "previewText",
         [](QWidget* c) {
             // Return is not pressed and the focus does not move away before the value is
             // compared, so the field has to store its text as it is typed, down to the last
             // letter.
             auto* field = c->findChild<QLineEdit*>("previewTextField");
             field->setFocus();
             QTest::keyClicks(field, "Hamburgefonstiv");
         },
         "Hamburgefonstiv"},
        {SettingsSection::fonts, "deactivateOnQuit", click("deactivateOnQuitCheckBox"), true},
        {SettingsSection::fonts, "reactivateOnLaunch", click("reactivateOnLaunchCheckBox"), false},
        {SettingsSection::backup, "autoBackupOnQuit", click("autoBackupOnQuitCheckBox"), false},
        {SettingsSection::general, "automaticallyChecksForUpdates",
         click("automaticUpdateChecksCheckBox"), true},
    };
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        window.selectSection(c.section);
        c.change(window.sectionContent());
        EXPECT_EQ(Preferences::shared().value(c.key), c.expected);
    }
    // The theme took effect at once.
    EXPECT_EQ(Theme::current(), Theme::AppTheme::light);
    // The loop ended in the General section, so this builds the Appearance content anew. The label
    // then has to get its 72 from the stored size and not from the slider that was moved earlier.
    window.selectSection(SettingsSection::appearance);
    EXPECT_EQ(window.sectionContent()->findChild<QLabel*>("previewSizeValue")->text(), "72 pt");
}

// The stored names are matched whole: "Light" is what the picker itself writes, but "Light Theme"
// is not taken for it and falls back to the first segment. The card size falls back to the middle
// segment, index 1, which is its default.
TEST_F(SettingsWindowTest, StoredValuesThatNameNoCaseReadAsDefaults)
{
    Preferences& prefs = Preferences::shared();
    prefs.setValue("appTheme", "Light Theme");
    prefs.setValue("defaultViewMode", "tiles");
    prefs.setValue("cardSize", "Huge");
    prefs.setValue("previewFontSize", 30.7);
    SettingsView window;
    auto* appearance = sectionOf<AppearanceSettingsContent>(window, SettingsSection::appearance);
    EXPECT_EQ(appearance->themePicker()->currentIndex(), 0);
    EXPECT_EQ(appearance->viewModePicker()->currentIndex(), 0);
    EXPECT_EQ(appearance->cardSizePicker()->currentIndex(), 1);
    // The fraction is dropped, not rounded: 30.7 shows as 30, where rounding would give 31.
    EXPECT_EQ(appearance->previewSizeValue()->text(), "30 pt");
    prefs.setValue("previewFontSize", 200.0);
    // The pointer is fetched again because selecting a section may build new content. The label
    // shows a stored size of 200 as it is, without bringing it down to some largest size.
    appearance = sectionOf<AppearanceSettingsContent>(window, SettingsSection::appearance);
    EXPECT_EQ(appearance->previewSizeValue()->text(), "200 pt");
    // Nothing is rewritten until the user changes a setting.
    EXPECT_EQ(prefs.value("appTheme").toString(), "Light Theme");
    EXPECT_EQ(prefs.value("cardSize").toString(), "Huge");
    EXPECT_EQ(prefs.value("previewFontSize").toDouble(), 200.0);
}

TEST_F(SettingsWindowTest, OnlyTheSelectedSectionExistsAndStartsAfresh)
{
    SettingsView window;
    window.selectSection(SettingsSection::backup);
    // A QPointer turns null when its object is destroyed, so it can show that the first Backup
    // content is really gone and was not kept aside to be used again.
    QPointer<QWidget> first = window.sectionContent();
    window.sidebarRow(SettingsSection::general)->click();
    EXPECT_EQ(window.selectedSection(), SettingsSection::general);
    EXPECT_TRUE(window.sidebarRow(SettingsSection::general)->isSelected());
    EXPECT_FALSE(window.sidebarRow(SettingsSection::backup)->isSelected());
    window.sidebarRow(SettingsSection::backup)->click();
    // The replaced content may still be waiting for deletion, and no event loop runs here to carry
    // that out. Without this line the old section could outlive the check below and be counted as
    // a second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.findChildren<BackupSettingsContent*>().size(), 1);
    EXPECT_EQ(window.findChild<QLabel*>("settingsSectionTitle")->text(), "Backup");
}

TEST_F(SettingsWindowTest, TheAutoActivationSectionHostsItsContent)
{
    {
        // No factory is set yet, so the window falls back to its placeholder. The inner block
        // destroys this window before the factory is put in place.
        SettingsView window;
        window.selectSection(SettingsSection::autoActivation);
        EXPECT_EQ(window.sectionContent()->objectName(), "autoActivationPlaceholder");
        EXPECT_EQ(window.findChild<QLabel*>("settingsSectionTitle")->text(), "Auto-Activation");
    }
    int built = 0;
    SettingsView::setAutoActivationContentFactory([&](QWidget* parent) {
        ++built;
        auto* content = new QWidget(parent);
        content->setObjectName("hostedAutoActivation");
        return content;
    });
    SettingsView window;
    window.selectSection(SettingsSection::autoActivation);
    EXPECT_EQ(window.sectionContent()->objectName(), "hostedAutoActivation");
    window.selectSection(SettingsSection::general);
    window.selectSection(SettingsSection::autoActivation);
    // Once for the first visit and once for the return from General: the hosted content is built
    // per visit, like the other sections, and not kept between them.
    EXPECT_EQ(built, 2);
    // The factory is shared by all settings windows and refers to the local counter, so it has to
    // be taken out before this test returns. Later tests then get the placeholder again.
    SettingsView::setAutoActivationContentFactory({});
}

// Goes through the choice twice: the first round is cancelled, the second asks for the restart.
// The quit requester counts the calls and refuses, so the test process itself keeps running.
TEST_F(SettingsWindowTest, AnotherLanguageOffersARestartInThatLanguage)
{
    SettingsView window;
    window.show();
    auto* general = qobject_cast<GeneralSettingsContent*>(window.sectionContent());
    int quitRequests = 0;
    Relaunch::setQuitRequester([&] {
        ++quitRequests;
        return false; // the user chose to wait
    });
    // A command that ends at once with success takes the place of the program, so a restart that
    // did go through would not open a second copy of it.
    Relauncher::shared().setProgramForTesting("/bin/true");
    // Choosing the language already in force still asks.
    for (int round = 0; round < 2; ++round) {
        const int russian = general->languagePicker()->findText("Русский");
        general->languagePicker()->setCurrentIndex(russian);
        // A combo box emits activated when a user picks an item, not when code sets the index, so
        // the test sends the signal itself. In the second round the index is already the Russian
        // one and setting it changes nothing, which makes this signal the sole sign of a choice.
        Q_EMIT general->languagePicker()->activated(russian);
        EXPECT_EQ(Preferences::shared().stringValue("appLanguage"), "ru");
        QMessageBox* alert = alertNamed("restartAlert");
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->text().contains("Нужен перезапуск"));
        EXPECT_EQ(buttonTexts(alert), QStringList({"Перезапустить", "Отмена"}));
        press(alert, round == 0 ? "Отмена" : "Перезапустить");
        waitUntil([&] { return !anyAlertOpen(); });
        // The section follows the new language once the choice's handler has returned.
        ASSERT_TRUE(waitUntil([&] { return window.windowTitle() == "Настройки"; }));
        // The section may have been built again in the new language, which would leave the old
        // pointer dangling, so the next round works on the one now shown.
        general = qobject_cast<GeneralSettingsContent*>(window.sectionContent());
        ASSERT_NE(general, nullptr);
    }
    // A refused quit leaves the program running and no restart pending.
    EXPECT_EQ(quitRequests, 1);
    EXPECT_FALSE(Relauncher::shared().isRequested());
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::russian);
}

TEST_F(SettingsWindowTest, LaunchAtLoginWritesTheAutostartEntryAndSaysWhenItCannot)
{
    // A made-up program path, so that the entry does not depend on where the test runs. The checks
    // below ask whether the autostart file exists, not what it contains.
    LoginItem::setProgramPathForTesting("/opt/Vantyr Apps/vantyr");
    SettingsView window;
    window.show();
    auto* general = qobject_cast<GeneralSettingsContent*>(window.sectionContent());
    general->launchAtLoginBox()->click();
    EXPECT_TRUE(Preferences::shared().boolValue("launchAtLogin"));
    EXPECT_TRUE(QFileInfo::exists(LoginItem::autostartFilePath()));
    general->launchAtLoginBox()->click();
    EXPECT_FALSE(Preferences::shared().boolValue("launchAtLogin"));
    EXPECT_FALSE(QFileInfo::exists(LoginItem::autostartFilePath()));
    EXPECT_FALSE(anyAlertOpen());

    // The autostart folder cannot be made: the switch goes back and the user is told.
    QDir(env().configHome() + "/autostart").removeRecursively();
    // A plain file under the folder's name makes creating the folder fail whoever runs the test,
    // whereas taking away write permission would not stop the root user.
    ASSERT_TRUE(vantyr::testing::writeFile(env().configHome() + "/autostart", "a file"));
    // The capture has to be in place before the click, as the message is logged while the click is
    // handled. The count of 1 below also means that one failure is not reported twice.
    vantyr::testing::LogCapture log;
    general->launchAtLoginBox()->click();
    EXPECT_FALSE(general->launchAtLoginBox()->isChecked());
    EXPECT_FALSE(Preferences::shared().boolValue("launchAtLogin"));
    QMessageBox* alert = alertNamed("loginItemFailedAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("Couldn't turn on launch at login"));
    EXPECT_EQ(log.count("vantyr.app", "Failed to enable launch at login"), 1);
}

TEST_F(SettingsWindowTest, TheTrayIconSwitchTellsTheDelegate)
{
    int posts = 0;
    QObject context;
    // The check reads the counter before raising it. The icon is on by default, so the first
    // notice finds 0 and expects the stored value false, and the second finds 1 and expects true.
    NotificationCenter::shared().observe(
        Notifications::showMenuBarIconChanged, &context, [&](const QVariant&) {
            // The new value is stored before the notice goes.
            EXPECT_EQ(Preferences::shared().boolValue("showMenuBarIcon"), posts % 2 == 1);
            ++posts;
        });
    SettingsView window;
    auto* general = qobject_cast<GeneralSettingsContent*>(window.sectionContent());
    EXPECT_EQ(posts, 0) << "opening the window posts nothing";
    general->menuBarIconBox()->click();
    general->menuBarIconBox()->click();
    EXPECT_EQ(posts, 2);
}

TEST_F(SettingsWindowTest, DeactivateAllAsksFirst)
{
    int posts = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::deactivateAllFontsRequested, &context,
                                         [&](const QVariant&) { ++posts; });
    SettingsView window;
    window.show();
    auto* fonts = sectionOf<FontsSettingsContent>(window, SettingsSection::fonts);
    // Turning the first option on enables the second, and turning it off greys the second out
    // again without clearing its tick, so the user's choice is still there when it is next needed.
    fonts->deactivateOnQuitBox()->click();
    EXPECT_TRUE(fonts->reactivateOnLaunchBox()->isEnabled());
    fonts->deactivateOnQuitBox()->click();
    EXPECT_FALSE(fonts->reactivateOnLaunchBox()->isEnabled());
    EXPECT_TRUE(fonts->reactivateOnLaunchBox()->isChecked());

    for (const char* choice : {"Cancel", "Deactivate All"}) {
        // The click has to return while the alert is still open. If the alert ran its own event
        // loop inside the click, the test would wait here for good, with nobody to press a button.
        fonts->deactivateAllButton()->click();
        QMessageBox* alert = alertNamed("deactivateAllConfirm");
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->text().contains("Deactivate all fonts?"));
        // Return presses the default button, so a hasty Return leaves the fonts active.
        EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
        press(alert, choice);
        waitUntil([&] { return !anyAlertOpen(); });
    }
    // The two rounds together post one notice, so cancelling and confirming cannot both have
    // posted.
    EXPECT_EQ(posts, 1);
}

TEST_F(SettingsWindowTest, ControlsHaveNamesForScreenReaders)
{
    SettingsView window;
    window.show();
    for (SettingsSection section : SettingsSections::all()) {
        window.selectSection(section);
        SCOPED_TRACE(qPrintable(SettingsSections::rawValue(section)));
        EXPECT_EQ(window.sidebarRow(section)->accessibleName(), SettingsSections::title(section));
        // The search goes through all levels of the section and finds hidden controls too, so one
        // that appears later on must have its name already.
        for (QWidget* w : window.sectionContent()->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
            if (!control) {
                continue;
            }
            // A button may do without an accessible name if it has a text, because Qt reads that
            // text out as its name. Sliders, line edits and combo boxes have no such caption of
            // their own and need the name set.
            const auto* button = qobject_cast<QAbstractButton*>(w);
            const bool named =
                !w->accessibleName().isEmpty() || (button && !button->text().isEmpty());
            EXPECT_TRUE(named) << qPrintable(w->objectName()) << " "
                               << w->metaObject()->className();
        }
    }
}

TEST_F(SettingsWindowTest, TheSidebarFollowsItsSectionAtOnceAndHoldsTheUpdateCard)
{
    MainWindow main;
    // A widget counts as visible only when its window is shown as well, so without this the checks
    // on the Recent row would fail even with the row switched on.
    main.show();
    auto* sidebar = main.findChild<SidebarView*>();
    ASSERT_NE(sidebar, nullptr);
    // Looks the row up afresh at each call, so the test does not rely on the sidebar keeping the
    // same button after a change. The name is the English one.
    auto recentRow = [&]() -> QAbstractButton* {
        for (QAbstractButton* b : sidebar->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == "Recent") {
                return b;
            }
        }
        return nullptr;
    };
    ASSERT_NE(recentRow(), nullptr);
    EXPECT_TRUE(recentRow()->isVisible());
    SettingsView window;
    auto* section = sectionOf<SidebarSettingsContent>(window, SettingsSection::sidebar);
    section->checkBox("showRecent")->click();
    // The row is hidden and not removed: the search finds hidden buttons too, so it still returns
    // the row here. The main window is not told anything by the test, so the change has to reach
    // it from the settings section by itself.
    EXPECT_FALSE(recentRow()->isVisible());
    section->checkBox("showRecent")->click();
    EXPECT_TRUE(recentRow()->isVisible());
    // The reminder card sits in the sidebar and takes no room while there is nothing to tell.
    auto* badge = sidebar->findChild<SidebarUpdateBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
}

// The ring follows the row that has the keyboard: a click on another section takes the focus,
// and with it the ring, to that row, and the arrows go on from there. No row left behind keeps
// a ring.
TEST_F(SettingsWindowTest, AClickOnASectionMovesTheFocusAndItsRing)
{
    useLanguage("en");
    SettingsView window;
    window.show();
    // No widget has the keyboard focus until its window is active, so the key presses and focus
    // checks below depend on this.
    ASSERT_TRUE(vantyr::testing::activateWindow(window.windowHandle()));
    // Each row is checked both ways: the given one must have a ring and the others must not, which
    // catches a ring left behind on the row that had the focus before.
    const auto ringsOnly = [&](SettingsSection ringed) {
        for (SettingsSection section : SettingsSections::all()) {
            EXPECT_EQ(drawsRing(window.sidebarRow(section)), section == ringed)
                << qPrintable(SettingsSections::rawValue(section));
        }
    };
    // Down and Up cancel each other out: General is selected again, but now the focus has been
    // brought to it by the keyboard.
    vantyr::testing::press(Qt::Key_Down);
    vantyr::testing::press(Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), window.sidebarRow(SettingsSection::general));
    ringsOnly(SettingsSection::general);

    for (SettingsSection clicked : {SettingsSection::backup, SettingsSection::fonts}) {
        SCOPED_TRACE(qPrintable(SettingsSections::rawValue(clicked)));
        // The click is sent through the window, as from a real mouse, because calling click() on
        // the button would select the section without moving the focus.
        vantyr::testing::clickThroughWindow(window.sidebarRow(clicked));
        EXPECT_EQ(window.selectedSection(), clicked);
        EXPECT_EQ(QApplication::focusWidget(), window.sidebarRow(clicked));
        ringsOnly(clicked);
    }
    // Auto-Activation comes right after Fonts in the list, so arriving there shows that the arrow
    // started from the row clicked last and not from General, where the keyboard was before the
    // clicks.
    vantyr::testing::press(Qt::Key_Down);
    EXPECT_EQ(window.selectedSection(), SettingsSection::autoActivation);
    EXPECT_EQ(QApplication::focusWidget(), window.sidebarRow(SettingsSection::autoActivation));
    ringsOnly(SettingsSection::autoActivation);
    // The list stays one Tab stop, at the selected row.
    vantyr::testing::press(Qt::Key_Tab, Qt::ShiftModifier);
    // Coming back forwards enters the list from the side of its first row, yet the focus has to
    // land on the selected one.
    vantyr::testing::press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.sidebarRow(SettingsSection::autoActivation));
}
