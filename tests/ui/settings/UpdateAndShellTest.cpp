// The update box, the update window and the sidebar card against a feed on 127.0.0.1; the menu
// commands of the main window; and "Restart Now" with a usable and an unusable program.
#include "SettingsTestSupport.h"

#include "support/TinyHttpServer.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/MainWindow.h"
#include "ui/settings/GeneralSettingsContent.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateViews.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::TinyHttpServer;
using vantyr::testing::waitUntil;

namespace {

// The build goes into sparkle:version and the version into shortVersionString, so feedWith("15",
// "1.4") describes build 15 shown as 1.4. The first literal is wrapped in QByteArray because two
// plain C strings cannot be joined with +. Both arguments go in unescaped and must hold no markup.
QByteArray feedWith(const char* build, const char* version)
{
    return QByteArray("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                      "<channel><item><link>https://vantyr.example/r</link><sparkle:version>") +
           build + "</sparkle:version><sparkle:shortVersionString>" + version +
           "</sparkle:shortVersionString></item></channel></rss>";
}

} // namespace

class UpdateViewsTest : public SettingsTest {
protected:
    void TearDown() override
    {
        // An assertion that fails returns from the test early and can leave the shared window
        // open. Deleting it here keeps it from being found by the next test through existing().
        if (UpdateCheckWindow* w = UpdateCheckWindow::existing()) {
            delete w;
        }
        SettingsTest::TearDown();
    }
    void useFeed(const QString& path)
    {
        // The address is stored before the reset, so no service made afterwards can start from the
        // feed of an earlier case. Views that talk to the service are built after this call for
        // the same reason.
        Preferences::shared().setValue("updateFeedURL", server.url(path).toString());
        UpdateService::resetSharedForTesting();
    }
    // Belongs to the fixture, which gtest builds anew for each test, so served paths and the
    // request count never carry over.
    TinyHttpServer server;
};

TEST_F(UpdateViewsTest, CheckNowReportsInTheUpdateWindow)
{
    // The running program is 1.3 (14): build 14 is therefore the same, build 15 is newer. The
    // third feed is answered with status 200 but breaks off after its opening tags, so its failure
    // comes from reading the content, not from the transfer.
    server.serve("/same.xml", {200, feedWith("14", "1.3"), {}, false});
    server.serve("/newer.xml", {200, feedWith("15", "1.4"), {}, false});
    server.serve("/broken.xml", {200, "<rss><channel>", {}, false});
    struct Case {
        const char* path;
        UpdateCheckWindow::State state;
        const char* title;
    };
    const Case cases[] = {
        {"/same.xml", UpdateCheckWindow::State::upToDate, "You’re up to date!"},
        {"/newer.xml", UpdateCheckWindow::State::available,
         "A new version of Vantyr is available!"},
        {"/broken.xml", UpdateCheckWindow::State::failed, "Couldn't check for updates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        useFeed(c.path);
        SettingsView window;
        // The cast holds only while the settings window opens on its general section.
        auto* general = qobject_cast<GeneralSettingsContent*>(window.sectionContent());
        QPushButton* checkNow = general->updates()->checkNowButton();
        EXPECT_EQ(general->updates()->versionLabel()->text(), "Version 1.3 (14)");
        ASSERT_TRUE(checkNow->isEnabled());
        checkNow->click();
        // Nothing has waited since the click, so the button must be disabled by the click itself
        // and not by some later event.
        EXPECT_FALSE(checkNow->isEnabled()) << "no second check while one runs";
        UpdateCheckWindow* updates = UpdateCheckWindow::existing();
        ASSERT_NE(updates, nullptr);
        ASSERT_TRUE(waitUntil([&] { return updates->state() == c.state; }, 20000));
        EXPECT_EQ(updates->titleText(), c.title);
        EXPECT_TRUE(checkNow->isEnabled());
        if (c.state == UpdateCheckWindow::State::available) {
            EXPECT_EQ(updates->messageText(), "Vantyr 1.4 is available. You have 1.3.");
            QList<QUrl> opened;
            // Takes the place of the browser; returning true reports the page as opened. The
            // address expected below is the link element that feedWith wrote into the item.
            UpdateService::shared().setPageOpenerForTesting([&](const QUrl& url) {
                opened << url;
                return true;
            });
            updates->primaryButton()->click();
            EXPECT_EQ(opened, QList<QUrl>{QUrl("https://vantyr.example/r")});
            EXPECT_TRUE(UpdateService::shared().updateReadyToInstall());
        } else {
            updates->primaryButton()->click();
        }
        // The window goes away some time after the click. The next pass must not start before
        // that, or existing() would hand it the old window with the old state.
        ASSERT_TRUE(waitUntil([] { return UpdateCheckWindow::existing() == nullptr; }));
    }
}

TEST_F(UpdateViewsTest, AScheduledFindShowsTheSidebarCardUntilSeen)
{
    server.serve("/newer.xml", {200, feedWith("15", "1.4"), {}, false});
    useFeed("/newer.xml");
    QWidget sidebar;
    auto* layout = new QVBoxLayout(&sidebar);
    // Owned by the sidebar widget, which lives on the stack and deletes it at the end of the test.
    auto* badgeWidget = new SidebarUpdateBadge(&sidebar);
    SidebarUpdateBadge& badge = *badgeWidget;
    layout->addWidget(badgeWidget);
    sidebar.resize(220, 200);
    // A child of a hidden parent is never visible, so the sidebar has to be shown first for the
    // next expectation to say something about the card itself.
    sidebar.show();
    EXPECT_FALSE(badge.isVisible()) << "nothing to tell, no room taken";

    UpdateService::shared().checkInBackground();
    ASSERT_TRUE(waitUntil([&] { return badge.isVisible(); }, 20000));
    EXPECT_EQ(badge.accessibleName(), "Version 1.4 is available");
    EXPECT_EQ(badge.toolTip(), "See what’s new");
    EXPECT_EQ(UpdateCheckWindow::existing(), nullptr) << "a scheduled find opens no window";

    // Clicking shows what was found without asking the feed again.
    const int requests = server.requestCount();
    // Cancelling must leave the find in place: the click below still opens the window in the
    // available state, and the equal request count shows that the answer was not fetched again.
    UpdateService::shared().cancelCheck();
    badge.click();
    UpdateCheckWindow* updates = UpdateCheckWindow::existing();
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->state(), UpdateCheckWindow::State::available);
    EXPECT_EQ(server.requestCount(), requests);
    // Putting the update off drops the found version, and the card hides with it.
    updates->secondaryButton()->click(); // "Remind Me Later"
    ASSERT_TRUE(waitUntil([&] { return !badge.isVisible(); }));
    EXPECT_FALSE(UpdateService::shared().availableVersion());
}

TEST_F(UpdateViewsTest, TheMainWindowsCommandsOpenSettingsAndCheckForUpdates)
{
    server.serve("/same.xml", {200, feedWith("14", "1.3"), {}, false});
    useFeed("/same.xml");
    int startedUpdater = 0;
    AppDelegate::Services services;
    // Launching calls this hook in place of the real start, and the count shows that it does so
    // exactly once.
    services.startUpdater = [&] { ++startedUpdater; };
    ApplicationShell shell;
    shell.launch({}, services);
    EXPECT_EQ(startedUpdater, 1);
    MainWindow* main = shell.mainWindow();
    QAction* settings = main->namedAction("settingsAction");
    QAction* updates = main->namedAction("checkForUpdatesAction");
    ASSERT_TRUE(settings->isEnabled());
    ASSERT_TRUE(updates->isEnabled());

    settings->trigger();
    SettingsView* window = SettingsView::existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    settings->trigger();
    EXPECT_EQ(SettingsView::existing(), window) << "one settings window";
    window->close();
    // Closing is not the end of the window at once; existing() turns null only after events have
    // run.
    ASSERT_TRUE(waitUntil([] { return SettingsView::existing() == nullptr; }));

    updates->trigger();
    EXPECT_FALSE(updates->isEnabled()) << "disabled while the check runs";
    ASSERT_NE(UpdateCheckWindow::existing(), nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looks the window up again at every poll, so it must stay open for the whole check;
            // the assertion above makes sure that it is there to begin with.
            return UpdateCheckWindow::existing()->state() == UpdateCheckWindow::State::upToDate;
        },
        20000));
    EXPECT_TRUE(updates->isEnabled());

    // No feed we may read: the command cannot start a check.
    Preferences::shared().setValue("updateFeedURL", "http://vantyr.example/appcast.xml");
    // Here the address changes under a running service, without the reset that useFeed does. The
    // command must have followed by the end of this call, since nothing waits before the
    // expectation.
    UpdateService::shared().cancelCheck();
    EXPECT_FALSE(updates->isEnabled());
}

TEST_F(UpdateViewsTest, RestartNowQuitsFirstAndReportsAProgramThatCannotStart)
{
    int quitRequests = 0;
    bool quitAllowed = true;
    // Replaces the real quit, so the test process goes on and can look at the mark afterwards. The
    // return value tells the caller whether the quit was accepted; it is read from quitAllowed at
    // each call, which lets the second call be refused.
    Relaunch::setQuitRequester([&] {
        ++quitRequests;
        // The restart is marked before the quit path runs, so the exit can act on it.
        EXPECT_TRUE(Relauncher::shared().isRequested());
        return quitAllowed;
    });
    Relauncher::shared().setProgramForTesting("/bin/true");
    Relaunch::relaunchApplication();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(Relauncher::shared().isRequested());

    // The accepted restart leaves its mark set because nothing really exits here. Clearing it by
    // hand makes sure that the mark seen in the second call was set by that call.
    Relauncher::shared().setRequested(false);
    quitAllowed = false;
    Relaunch::relaunchApplication();
    EXPECT_EQ(quitRequests, 2);
    EXPECT_FALSE(Relauncher::shared().isRequested()) << "a refused quit cancels the restart";

    // No program exists at this path. The count staying at 2 shows that this is found out before
    // the quit is requested, so the user keeps a running program and gets the alert.
    Relauncher::shared().setProgramForTesting(env().path("gone/vantyr"));
    // Created right before the call, so the single line counted below comes from this attempt.
    vantyr::testing::LogCapture log;
    Relaunch::relaunchApplication();
    EXPECT_EQ(quitRequests, 2) << "nothing quits";
    EXPECT_FALSE(Relauncher::shared().isRequested());
    QMessageBox* alert = alertNamed("relaunchFailedAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("Couldn't restart Vantyr"));
    EXPECT_EQ(alert->informativeText(), "Quit Vantyr and open it again.");
    EXPECT_EQ(log.count("vantyr.app", "Restart helper failed to start"), 1);
}
