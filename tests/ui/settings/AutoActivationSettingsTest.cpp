/*
 * Tests the auto-activation page of the settings: the main switch, the launch-at-login row, the
 * box of programs and the list of recent events. The fixture replaces the shared services before
 * and after each test, so a test that needs the feature on, a login item or an Adobe program sets
 * that up itself before it builds the widget. From there the tests click real controls and read
 * back both the widgets and what the click stored in the preferences, the filter or a fake.
 * Updates that arrive through the event loop are awaited with waitUntil before they are checked.
 */
#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AdobeAutoActivation.h"
#include "autoactivation/AutoActivationService.h"
#include "support/AdobeScriptTable.h"
#include "support/LogCapture.h"
#include "support/ScriptedAdobe.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/LoginItem.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"
#include "ui/settings/AutoActivationSettingsContent.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class AutoActivationSettingsTest : public IsolatedTest {
protected:
    // The order matters: the base prepares the isolated environment, the services are then made
    // anew, and only after that are the language and socket path set, since a later reset would
    // drop the responder that holds the path.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        resetServices();
        // The tests compare English texts word for word, so the language is fixed and the
        // localization manager is reset after the preference is written.
        Preferences::shared().setValue("appLanguage", QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        // The socket lies inside the test's own folder, so a responder started here does not meet
        // one from another process.
        AutoActivationService::shared().responder().socketPath =
            env().path(QStringLiteral("test.sock"));
    }
    void TearDown() override
    {
        // The services go before the base takes the environment down, so that none of them
        // outlives the folders it was working in.
        resetServices();
        IsolatedTest::TearDown();
    }
    static void resetServices()
    {
        AdobeAutoActivation::resetSharedForTesting();
        AutoActivationService::resetSharedForTesting();
        FontActivationService::resetSharedForTesting();
        TemporaryActivations::resetSharedForTesting();
        FontRegistry::resetSharedForTesting();
    }

    // The row is found by the program's desktop ID and the label inside it. A missing row gives a
    // null pointer that is used at once, so the program must be installed before the content is
    // built.
    static QLabel* adobeStatus(const QWidget& content, const QString& id)
    {
        return content.findChild<QWidget*>(QStringLiteral("appRow:") + id)
            ->findChild<QLabel*>(QStringLiteral("appStatus"));
    }
    // Unlike the row, the button itself may be missing, and the result is then null. A button that
    // exists but is hidden is still returned, so callers check isVisible().
    static QPushButton* adobeAllow(const QWidget& content, const QString& id)
    {
        return content.findChild<QWidget*>(QStringLiteral("appRow:") + id)
            ->findChild<QPushButton*>(QStringLiteral("allowButton"));
    }

    // The ASSERT leaves this helper only, not the test that called it. The file must be written
    // before the widget is built, because the tests expect the program to be listed from the
    // start.
    void install(const QString& desktopID, const QString& name)
    {
        // Programs come from the test's own desktop files only: the home's XDG_DATA_DIRS.
        ASSERT_TRUE(writeFile(env().dataDirs() + "/applications/" + desktopID + ".desktop",
                              "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n"));
    }

    // A login item whose answers the test decides.
    struct FakeLoginItem {
        AutoActivationSettingsContent::LoginStatus status =
            AutoActivationSettingsContent::LoginStatus::notRegistered;
        // The status that a successful registration leads to. Setting it to requiresApproval plays
        // a system that accepts the request but still waits for the user.
        AutoActivationSettingsContent::LoginStatus afterRegistering =
            AutoActivationSettingsContent::LoginStatus::enabled;
        // When set, each registration fails with this text and the status stays as it was.
        std::optional<QString> failure;
        int registrations = 0;
        int settingsOpened = 0;

        // The callbacks keep a pointer to this object, so it must outlive the content it is given
        // to and must not be moved. In return the test can read the counters and change the
        // answers while the content is alive.
        AutoActivationSettingsContent::LoginItemAccess make()
        {
            AutoActivationSettingsContent::LoginItemAccess item;
            item.registerItem = [this]() -> Result<void> {
                // Counted before the failure check, so failed attempts are included: a failure
                // followed by another try gives 2.
                ++registrations;
                if (failure) {
                    return Error{1, *failure};
                }
                status = afterRegistering;
                return {};
            };
            // Read at each call and not copied once, so the content sees the new status right
            // after registering.
            item.status = [this] { return status; };
            item.openSettings = [this] { ++settingsOpened; };
            return item;
        }
    };

    static AutoActivationEvent event(const QString& font, const QString& app, bool temporary,
                                     const QDateTime& when = QDateTime::currentDateTime())
    {
        AutoActivationEvent e;
        e.id = QUuid::createUuid();
        e.date = Date::fromQDateTime(when);
        e.appName = app;
        e.fontName = font;
        e.isTemporary = temporary;
        return e;
    }
};

TEST_F(AutoActivationSettingsTest, TheSwitchDrivesTheServiceTheLoginRowAndTheAppsBox)
{
    AutoActivationService::shared().setEnabled(true);
    FakeLoginItem login;
    AutoActivationSettingsContent content(nullptr, login.make());
    // The content must be shown, because isVisible() is false for a child of a hidden window
    // whatever the row's own state.
    content.resize(640, 700);
    content.show();
    EXPECT_TRUE(content.toggle()->isChecked());
    EXPECT_TRUE(content.toggle()->isEnabled());
    EXPECT_TRUE(content.showsLoginRow());
    // The divider separates the switch from the login row below it, so it comes and goes with that
    // row.
    EXPECT_TRUE(content.findChild<SettingsRow*>("toggleRow")->showsDivider());
    EXPECT_TRUE(content.launchAtLoginButton()->isVisible());
    EXPECT_TRUE(content.appsSection()->box()->isEnabled());

    content.toggle()->click();
    // One click is followed through four places: the stored preference, the service, the login row
    // with its divider, and the apps box.
    EXPECT_EQ(Preferences::shared().value("autoActivation"), QVariant(false));
    EXPECT_FALSE(AutoActivationService::shared().isEnabled());
    EXPECT_FALSE(content.launchAtLoginButton()->isVisible());
    EXPECT_FALSE(content.findChild<SettingsRow*>("toggleRow")->showsDivider());
    EXPECT_FALSE(content.appsSection()->box()->isEnabled());

    content.toggle()->click();
    EXPECT_TRUE(AutoActivationService::shared().isEnabled());
    EXPECT_TRUE(content.launchAtLoginButton()->isVisible());

    // Registering: the preference is set and the row goes away.
    content.launchAtLoginButton()->click();
    EXPECT_EQ(login.registrations, 1);
    EXPECT_EQ(Preferences::shared().value("launchAtLogin"), QVariant(true));
    EXPECT_FALSE(content.showsLoginRow());
    EXPECT_FALSE(content.launchAtLoginButton()->isVisible());

    // Already a login item: no row from the start.
    AutoActivationSettingsContent again(nullptr, login.make());
    // The same fake is used again. Its status became enabled with the click above, and that alone
    // keeps the row out of the second content.
    EXPECT_FALSE(again.showsLoginRow());
}

TEST_F(AutoActivationSettingsTest, AWaitingOrFailedRegistrationKeepsTheRow)
{
    AutoActivationService::shared().setEnabled(true);
    FakeLoginItem waiting;
    waiting.afterRegistering = AutoActivationSettingsContent::LoginStatus::requiresApproval;
    AutoActivationSettingsContent pending(nullptr, waiting.make());
    // The content is not shown here: click() works on a hidden button as long as it is enabled.
    // Visibility is therefore judged by showsLoginRow(), not by isVisible().
    pending.launchAtLoginButton()->click();
    EXPECT_EQ(waiting.settingsOpened, 1);
    // Waiting for approval counts as turned on for the preference, yet the row stays because the
    // item is not enabled yet, and the system's settings are opened once.
    EXPECT_EQ(Preferences::shared().value("launchAtLogin"), QVariant(true));
    EXPECT_TRUE(pending.showsLoginRow());

    // The first half left the preference true. Without this line the check for false below would
    // fail even if the failed registration wrote nothing.
    Preferences::shared().setValue("launchAtLogin", false);
    FakeLoginItem failing;
    failing.failure = QStringLiteral("The autostart folder is read-only");
    AutoActivationSettingsContent content(nullptr, failing.make());
    // Capturing starts before the click, as the message is logged while the click is handled.
    LogCapture log;
    content.launchAtLoginButton()->click();
    EXPECT_EQ(log.count("vantyr.app", "Failed to enable launch at login"), 1);
    ASSERT_TRUE(content.loginItemAlert());
    EXPECT_EQ(content.loginItemAlert()->accessibleName(),
              QStringLiteral("Couldn't turn on launch at login"));
    // The short title is the alert's accessible name and the cause its description, so a screen
    // reader gets both.
    EXPECT_EQ(content.loginItemAlert()->accessibleDescription(), *failing.failure);
    EXPECT_EQ(content.loginItemError(), failing.failure);
    EXPECT_EQ(Preferences::shared().value("launchAtLogin"), QVariant(false));
    EXPECT_TRUE(content.showsLoginRow());
    content.loginItemAlert()->buttons().first()->click();
    // The alert goes away through the event loop, so its end is awaited. The stored error must be
    // gone with it.
    ASSERT_TRUE(waitUntil([&] { return !content.loginItemAlert(); }));
    EXPECT_FALSE(content.loginItemError());
    // A failure does not block the button: the second click reaches the login item again, which
    // makes two registrations.
    content.launchAtLoginButton()->click();
    EXPECT_EQ(failing.registrations, 2);
}

TEST_F(AutoActivationSettingsTest, WritesTheRealAutostartEntry)
{
    AutoActivationService::shared().setEnabled(true);
    // No fake is passed, so the content uses the real login item and the click writes an actual
    // autostart file.
    AutoActivationSettingsContent content;
    ASSERT_TRUE(content.showsLoginRow());
    content.launchAtLoginButton()->click();
    EXPECT_TRUE(LoginItem::isRegistered());
    EXPECT_TRUE(QFileInfo::exists(LoginItem::autostartFilePath()));
    EXPECT_EQ(Preferences::shared().value("launchAtLogin"), QVariant(true));
    EXPECT_FALSE(content.showsLoginRow());
}

TEST_F(AutoActivationSettingsTest, ListsRecentEventsNewestFirstWithDividersBetween)
{
    AutoActivationSettingsContent content;
    content.resize(520, 600);
    content.show();
    // With no events the box is not empty but holds one placeholder row, without a divider as
    // nothing follows it.
    QList<SettingsRow*> rows = content.recentBox()->findChildren<SettingsRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->objectName(), QStringLiteral("emptyRecentRow"));
    EXPECT_FALSE(rows.first()->showsDivider());

    AutoActivationService& service = AutoActivationService::shared();
    AutoActivationIndex::Entry pages{QUrl::fromLocalFile("/f/A.otf"), "Alpha Regular", "Alpha"};
    service.recordAdobeEvent(pages, AdobeApp::illustrator, std::nullopt);
    const QString longName = QStringLiteral("Extraordinarily Long Family Name Of A Font Display "
                                            "Condensed Extra Bold Italic Regular Edition");
    service.recordAdobeEvent({QUrl::fromLocalFile("/f/B.otf"), longName, "B"}, AdobeApp::indesign,
                             std::nullopt);
    service.recordAdobeEvent({QUrl::fromLocalFile("/f/C.otf"), "Gamma Bold", "Gamma"},
                             AdobeApp::indesign, std::nullopt);
    // Recording an event does not promise that the rows are there on return, so the test waits for
    // all three. The name filter leaves out the placeholder row.
    ASSERT_TRUE(waitUntil(
        [&] { return content.recentBox()->findChildren<SettingsRow*>("eventRow").size() == 3; }));
    rows = content.recentBox()->findChildren<SettingsRow*>("eventRow");
    // Until the layout has run, new rows can share one position. Three different y values show
    // that each has its own place, which the sort below relies on.
    ASSERT_TRUE(waitUntil([&] {
        QSet<int> tops;
        for (const SettingsRow* row : rows) {
            tops.insert(row->y());
        }
        return tops.size() == 3;
    })) << "laid out one under the other";
    // findChildren() follows the order of the object tree, not of the screen, so the rows are
    // sorted from top to bottom before they are indexed.
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    EXPECT_TRUE(rows[0]->showsDivider());
    EXPECT_TRUE(rows[1]->showsDivider());
    EXPECT_FALSE(rows[2]->showsDivider());
    // Gamma was recorded last and stands first; Alpha, recorded first, is in rows[2], the one
    // without a divider.
    EXPECT_EQ(rows[0]->findChild<QLabel*>("eventFont")->text(), QStringLiteral("Gamma Bold"));
    EXPECT_TRUE(waitUntil([&] {
        return rows[2]->findChild<QLabel*>("eventApp")->text() ==
               QStringLiteral("Adobe Illustrator · temporarily");
    }));
    // The long name is shortened in the middle: "Extra" at the start and "Edition" at the end both
    // remain, so that the style at the end can still be read.
    const QString shown = rows[1]->findChild<QLabel*>("eventFont")->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Extra")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Edition")));
    const QLabel* time = rows[1]->findChild<QLabel*>("eventTime");
    // The long name gives way, not the time: its label keeps at least the width it asks for.
    EXPECT_GE(time->width(), time->sizeHint().width());

    // A fixed "now" keeps the result independent of the clock. A time on the same day, 09:05, is
    // shown alone; one from another day gets day and month in front, 31.12, and no year even
    // though it differs.
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
    EXPECT_EQ(
        AutoActivationSettingsContent::timeText(QDateTime(QDate(2026, 3, 4), QTime(9, 5)), now),
        QStringLiteral("09:05"));
    EXPECT_EQ(
        AutoActivationSettingsContent::timeText(QDateTime(QDate(2024, 12, 31), QTime(23, 59)), now),
        QStringLiteral("31.12 23:59"));
}

TEST_F(AutoActivationSettingsTest, AppsBoxListsInstalledProgramsAndWritesTheFilter)
{
    install("com.apple.TextEdit", "TextEdit");
    {
        // With no Adobe program installed there is one program row and the row for other apps,
        // which is last and so has no divider. The scope ends this section before more programs
        // are installed.
        AutoActivationAppsSection only(true);
        ASSERT_EQ(only.apps().size(), 1);
        EXPECT_TRUE(only.findChild<SettingsRow*>("appRow:com.apple.TextEdit")->showsDivider());
        EXPECT_FALSE(only.findChild<SettingsRow*>("otherAppsRow")->showsDivider());
        EXPECT_EQ(only.findChild<QWidget*>("adobeNoteRow"), nullptr);
    }

    install("com.adobe.illustrator", "Adobe Illustrator");
    install("com.adobe.InDesign", "Adobe InDesign");
    install("com.adobe.Photoshop", "Adobe Photoshop");
    // Illustrator is left out on purpose: a program without an entry is treated as not asked yet,
    // which the texts below tell apart from a denied one.
    QHash<AdobeApp, AutomationPermission> permissions{
        {AdobeApp::indesign, AutomationPermission::denied}};
    QList<AdobeApp> requested;
    int refreshes = 0;
    AutoActivationAppsSection::AdobePermissions adobe;
    // The map is captured by reference, so a later change to it is what the section gets when it
    // next reads the permissions.
    adobe.permissions = [&permissions] { return permissions; };
    adobe.refresh = [&refreshes] { ++refreshes; };
    adobe.request = [&requested](AdobeApp app) { requested << app; };
    AutoActivationAppsSection section(true, nullptr, adobe);
    section.resize(560, 600);
    section.show();
    EXPECT_EQ(refreshes, 1);
    // The row for other apps now has a divider because the Adobe note follows it.
    EXPECT_TRUE(section.findChild<SettingsRow*>("otherAppsRow")->showsDivider());
    ASSERT_NE(section.findChild<QWidget*>("adobeNoteRow"), nullptr);

    const auto status = [&section](const char* id) {
        return section.findChild<QWidget*>(QStringLiteral("appRow:") + id)
            ->findChild<QLabel*>("appStatus");
    };
    const auto allow = [&section](const char* id) {
        return section.findChild<QWidget*>(QStringLiteral("appRow:") + id)
            ->findChild<QPushButton*>("allowButton");
    };
    EXPECT_EQ(status("com.adobe.illustrator")->text(),
              QStringLiteral("You will be asked for permission when you open it"));
    EXPECT_FALSE(allow("com.adobe.illustrator")->isVisible());
    EXPECT_EQ(status("com.adobe.InDesign")->text(), QStringLiteral("Needs permission"));
    ASSERT_TRUE(allow("com.adobe.InDesign")->isVisible());
    allow("com.adobe.InDesign")->click();
    EXPECT_EQ(requested, QList<AdobeApp>{AdobeApp::indesign});
    // Photoshop is listed like the others but has no permission to show: its status label is
    // hidden and no Allow button was made, hence the check for null and not for visibility.
    EXPECT_FALSE(status("com.adobe.Photoshop")->isVisible());
    EXPECT_EQ(allow("com.adobe.Photoshop"), nullptr);

    int notifications = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::autoActivationAppsDidChange, &context,
                                         [&notifications](const QVariant&) { ++notifications; });
    // Unticking a program puts its ID into the stored set of disabled ones and sends one
    // notification. Its permission no longer matters then, so both the status and the Allow button
    // disappear.
    section.checkBoxFor("com.adobe.InDesign")->click();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(status("com.adobe.InDesign")->isVisible());
    EXPECT_FALSE(allow("com.adobe.InDesign")->isVisible());
    EXPECT_EQ(AutoActivationAppFilter::load().disabled, QSet<QString>{"com.adobe.InDesign"});

    section.otherAppsCheckBox()->click();
    EXPECT_FALSE(AutoActivationAppFilter::load().otherApps);
    section.otherAppsCheckBox()->click();
    EXPECT_TRUE(AutoActivationAppFilter::load().otherApps);

    permissions[AdobeApp::illustrator] = AutomationPermission::granted;
    // Changing the map alone tells the section nothing; this call makes it read the permissions
    // again and update the rows.
    section.permissionsChanged();
    EXPECT_EQ(status("com.adobe.illustrator")->text(), QStringLiteral("Works"));

    // While auto-activation is off, clicks change nothing.
    section.setIsOn(false);
    // The counter starts again from zero, so that only clicks made while the section is off are
    // counted.
    notifications = 0;
    QTest::mouseClick(section.checkBoxFor("com.apple.TextEdit"), Qt::LeftButton);
    QTest::mouseClick(section.otherAppsCheckBox(), Qt::LeftButton);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(section.checkBoxFor("com.apple.TextEdit")->isChecked());
}

// Every control can be named and told apart by a screen reader.
TEST_F(AutoActivationSettingsTest, EveryControlHasAnAccessibleNameAndRole)
{
    install("org.inkscape.Inkscape", "Inkscape");
    install("com.adobe.InDesign", "Adobe InDesign");
    AutoActivationService::shared().setEnabled(true);
    AutoActivationAppsSection::AdobePermissions adobe;
    adobe.permissions = [] {
        return QHash<AdobeApp, AutomationPermission>{
            {AdobeApp::indesign, AutomationPermission::notAsked}};
    };
    FakeLoginItem login;
    AutoActivationSettingsContent content(nullptr, login.make(), adobe);
    content.show();
    int controls = 0;
    // The search also returns buttons that are currently hidden. isVisibleTo() leaves those out,
    // since they are not offered to the user.
    for (QAbstractButton* button : content.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&content)) {
            continue;
        }
        ++controls;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << qPrintable(button->objectName());
        // The expected role follows the widget's class: check boxes must say that they are one,
        // and the rest count as plain buttons.
        const QAccessible::Role expected =
            qobject_cast<QCheckBox*>(button) ? QAccessible::CheckBox : QAccessible::Button;
        EXPECT_EQ(accessible->role(), expected) << qPrintable(button->objectName());
    }
    // The sum is 1 switch, 1 login button, 2 program boxes, 1 Allow for InDesign, which is
    // notAsked, and 1 box for other apps. A new visible button changes this number.
    EXPECT_EQ(controls, 6) << "switch, login button, two programs, their Allow, other apps";
    QAccessibleInterface* inkscape = QAccessible::queryAccessibleInterface(
        content.appsSection()->checkBoxFor("org.inkscape.Inkscape"));
    EXPECT_EQ(inkscape->text(QAccessible::Name), QStringLiteral("Inkscape"));
}

// The Adobe rows bound to the program's own document watcher. On this system neither program
// ever runs: each row shows the state of a program never asked, with nothing to press.
TEST_F(AutoActivationSettingsTest, AdobeProgramsThatAreNotRunningShowTheStateOfNeverAsked)
{
    install("com.adobe.illustrator", "Adobe Illustrator");
    install("com.adobe.InDesign", "Adobe InDesign");
    AdobeAutoActivation::shared().start();
    AutoActivationSettingsContent content;
    content.resize(600, 900);
    content.show();
    for (const QString& id : {ScriptedAdobe::illustrator, ScriptedAdobe::indesign}) {
        EXPECT_EQ(adobeStatus(content, id)->text(),
                  QStringLiteral("You will be asked for permission when you open it"));
        EXPECT_TRUE(adobeStatus(content, id)->isVisible());
        EXPECT_FALSE(adobeAllow(content, id)->isVisible());
    }
    // "Never asked" is the absence of an entry, not a stored value, so the map stays empty
    // although both rows show a text.
    EXPECT_TRUE(AdobeAutoActivation::shared().permissions().isEmpty());
}

TEST_F(AutoActivationSettingsTest, ADeniedAdobePermissionShowsNeedsPermissionAndIsLoggedOnce)
{
    install("com.adobe.illustrator", "Adobe Illustrator");
    install("com.adobe.InDesign", "Adobe InDesign");
    // Created before the service starts, so that the first denial is among the captured messages.
    LogCapture log;
    auto bridge = std::make_unique<ScriptedAdobe>(adobeScriptTable());
    // Ownership passes to the shared service below. The plain pointer stays usable until the
    // service is reset again, which happens in TearDown.
    ScriptedAdobe* adobe = bridge.get();
    const qint32 pid = adobe->launch(ScriptedAdobe::indesign);
    // The permission belongs to the running process, so the program is launched first and its pid
    // used. Both come before start(), so the service meets the denial on its first query.
    adobe->setPermission(pid, ScriptBridge::permissionDenied);
    AdobeAutoActivation::resetSharedForTesting(std::move(bridge));
    AdobeAutoActivation::shared().start();

    AutoActivationSettingsContent content;
    content.resize(600, 900);
    content.show();
    ASSERT_TRUE(waitUntil([&] {
        return adobeStatus(content, ScriptedAdobe::indesign)->text() ==
               QStringLiteral("Needs permission");
    }));
    EXPECT_TRUE(adobeAllow(content, ScriptedAdobe::indesign)->isVisible());
    EXPECT_EQ(adobeStatus(content, ScriptedAdobe::illustrator)->text(),
              QStringLiteral("You will be asked for permission when you open it"));

    // Shown again: asked again, with nothing new to say.
    content.hide();
    // Taken while the content is hidden, so that any higher count afterwards comes from showing it
    // again.
    const int queries = adobe->permissionQueries();
    content.show();
    ASSERT_TRUE(waitUntil([&] { return adobe->permissionQueries() > queries; }));
    adobeAllow(content, ScriptedAdobe::indesign)->click();
    EXPECT_EQ(adobe->settingsOpened(), 1) << "denied: shown where to allow it";
    // A program that has already been denied is not prompted again; the click leads to the
    // settings instead.
    EXPECT_EQ(adobe->prompts(), 0);
    // The permission was queried at least twice by now, yet the message stands once: a repeated
    // denial is not logged again.
    EXPECT_EQ(
        log.count(QStringLiteral("vantyr.activation"),
                  QStringLiteral("Auto-activation (Adobe): Adobe InDesign permission denied")),
        1);
}

} // namespace
