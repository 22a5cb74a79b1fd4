/*
 * Drives the app delegate through opened files, quitting and the tray item. The quit tests give it
 * services that write their names into a list and an exit handler that counts, so the order of the
 * steps can be compared without ending the test process. The other tests look at the main window
 * and at shared state such as AppState and Preferences, which outlives a single step and is
 * therefore reset or set anew between the parts of a test.
 */
#include "ShellTestSupport.h"

#include "system/NotificationCenter.h"
#include "system/QuitSignals.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/MainWindow.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {
QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// The services capture `this`, so a recorder has to stay in place and outlive its delegate; the
// tests declare it first for that, as locals are destroyed in reverse order.
struct QuitRecorder {
    QStringList steps;
    // Empty until deactivateAll is called. It then keeps the delegate's callback uncalled, so the
    // test decides when the deactivation ends.
    std::optional<std::function<void()>> pendingDeactivation;
    AppDelegate::Services services()
    {
        AppDelegate::Services s;
        s.makePreUpdateBackup = [this] { steps << "preUpdateBackup"; };
        s.autoBackupOnQuit = [this]() -> std::optional<QUrl> {
            steps << "autoBackup";
            return QUrl::fromLocalFile("/backups/quit.json");
        };
        s.deactivateAll = [this](std::function<void()> done) {
            steps << "deactivateAll";
            pendingDeactivation = std::move(done);
        };
        s.stopAllSecurityScopedAccess = [this] { steps << "releaseFolders"; };
        return s;
    }
};
} // namespace

class AppDelegateTest : public ShellTest {};

TEST_F(AppDelegateTest, FilesWithinTheDelayMergeAndAPackNoLongerDropsFonts)
{
    MainWindow window;
    AppDelegate delegate({});
    AppState& state = AppState::shared();

    // Font files twice within 0.3 s: one import request with all of them, in order.
    delegate.openURLs({file("/f/A.ttf"), file("/f/notes.txt")});
    delegate.openURLs({file("/f/B.OTF"), file("/f/C.ttc")});
    // The window comes up with the call itself, while the sheet request is held back until the
    // delay has run out.
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(state.showImportSheet());
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return state.showImportSheet(); }));
    // Of the four files notes.txt drops out, and the extension in capitals counts like one in
    // small letters.
    EXPECT_EQ(state.importFontURLs(),
              (QList<QUrl>{file("/f/A.ttf"), file("/f/B.OTF"), file("/f/C.ttc")}));
    EXPECT_TRUE(delegate.pendingFontURLs().isEmpty());
    // The first import request is still held by the shared state; the next part has to start
    // without it.
    state.resetForTesting();

    // A font file, then within 0.3 s a pack: both are kept, the pack first.
    QStringList order;
    // Declared after `order` and so destroyed before it, which cuts both connections while the
    // list they write to still exists.
    QObject context;
    // Records a sheet only as it is switched on; a signal for switching it off would otherwise add
    // to the two entries awaited below.
    QObject::connect(&state, &AppState::showPackSheetChanged, &context, [&](bool on) {
        if (on)
            order << "pack";
    });
    QObject::connect(&state, &AppState::showImportSheetChanged, &context, [&](bool on) {
        if (on)
            order << "import";
    });
    delegate.openURLs({file("/f/D.ttf")});
    delegate.openURLs({file("/p/Set.VANTYR")});
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"pack", "import"}));
    EXPECT_EQ(state.packURL(), file("/p/Set.VANTYR"));
    EXPECT_EQ(state.importFontURLs(), QList<QUrl>{file("/f/D.ttf")});

    // Files of other types request nothing.
    state.resetForTesting();
    // The first part left the window visible, so it is hidden here to let the last check tell
    // whether openURLs showed it again.
    window.hide();
    delegate.openURLs({file("/f/web.woff"), file("/f/readme")});
    EXPECT_FALSE(delegate.hasPendingSheetRequest());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AppDelegateTest, QuitBacksUpAndReleasesFoldersInOrder)
{
    QuitRecorder recorder;
    AppDelegate delegate(recorder.services());
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    delegate.requestQuit();
    // Neither quit preference is set here: the backup runs unless it is switched off, and
    // deactivateAll is missing because it runs only when switched on.
    EXPECT_EQ(recorder.steps, (QStringList{"preUpdateBackup", "autoBackup", "releaseFolders"}));
    EXPECT_EQ(exits, 1);
    // A second request while quitting does nothing more.
    delegate.requestQuit();
    EXPECT_EQ(exits, 1);
}

TEST_F(AppDelegateTest, QuitPreferencesAndTheOperationGuard)
{
    {
        // Backups switched off: no backup; deactivation on: the quit waits for it.
        Preferences::shared().setValue("autoBackupOnQuit", false);
        Preferences::shared().setValue("deactivateOnQuit", true);
        QuitRecorder recorder;
        AppDelegate delegate(recorder.services());
        int exits = 0;
        delegate.setExitHandler([&] { ++exits; });
        delegate.requestQuit();
        EXPECT_EQ(recorder.steps, (QStringList{"preUpdateBackup", "deactivateAll"}));
        // The callback has not been called yet, and both the release of the folders and the exit
        // have to wait for it.
        EXPECT_EQ(exits, 0);
        ASSERT_TRUE(recorder.pendingDeactivation);
        (*recorder.pendingDeactivation)();
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(recorder.steps.last(), "releaseFolders");
    }
    {
        // Brings back the defaults that the full list of steps at the end of this block relies on.
        Preferences::shared().remove("autoBackupOnQuit");
        Preferences::shared().remove("deactivateOnQuit");
        AppState::shared().setOperationInProgress(true);
        QuitRecorder recorder;
        AppDelegate delegate(recorder.services());
        int exits = 0, asked = 0;
        // The question reads this by reference, so the same handler first refuses the quit and,
        // once the flag is set, allows it.
        bool quitAnyway = false;
        delegate.setExitHandler([&] { ++exits; });
        delegate.setOperationQuestion([&] {
            ++asked;
            return quitAnyway;
        });
        delegate.requestQuit(); // "Wait"
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(recorder.steps.isEmpty());
        EXPECT_EQ(exits, 0);
        // A refused quit must not leave the delegate in its quitting state, or the next request
        // would be ignored like the repeated one in the test above.
        EXPECT_FALSE(delegate.isQuitting());
        quitAnyway = true;
        delegate.requestQuit();
        EXPECT_EQ(recorder.steps, (QStringList{"preUpdateBackup", "autoBackup", "releaseFolders"}));
        EXPECT_EQ(exits, 1);
    }
}

TEST_F(AppDelegateTest, SigtermRunsTheSameQuitSequence)
{
    QuitRecorder recorder;
    AppDelegate delegate(recorder.services());
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    QuitSignals signalsWatcher;
    // Has to hold before the signal is raised: the default action of SIGTERM would end the whole
    // test process.
    ASSERT_TRUE(signalsWatcher.isInstalled());
    QObject::connect(&signalsWatcher, &QuitSignals::quitRequested, &delegate,
                     &AppDelegate::requestQuit);
    std::raise(SIGTERM);
    // Waits instead of checking at once, as the request may reach the delegate only when the event
    // loop runs.
    ASSERT_TRUE(vantyr::testing::waitUntil([&] { return exits == 1; }));
    EXPECT_EQ(recorder.steps, (QStringList{"preUpdateBackup", "autoBackup", "releaseFolders"}));
}

TEST_F(AppDelegateTest, TrayItemFollowsThePreferenceAndDecidesWhetherClosingQuits)
{
    MainWindow window;
    window.show();
    window.showMinimized();
    AppDelegate delegate({});
    // Read by reference whenever the delegate asks, so changing it below plays a tray that
    // disappears and returns while the item itself stays.
    bool desktopHasTray = true;
    delegate.setTrayAvailability([&] { return desktopHasTray; });
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.statusItem());
    EXPECT_FALSE(delegate.shouldQuitWhenLastWindowCloses());
    // An item on a desktop without a tray is shown nowhere: closing the window must quit.
    desktopHasTray = false;
    EXPECT_TRUE(delegate.shouldQuitWhenLastWindowCloses());
    desktopHasTray = true;
    delegate.statusItemClicked();
    EXPECT_FALSE(window.isMinimized());
    // A maximized window comes back maximized.
    window.showMaximized();
    // Minimizing adds its flag to the maximized one. Restoring has to clear just the minimized
    // flag; showNormal would clear both and lose the maximized state.
    window.showMinimized();
    delegate.statusItemClicked();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());

    Preferences::shared().setValue("showMenuBarIcon", false);
    NotificationCenter::shared().post(Notifications::showMenuBarIconChanged);
    EXPECT_FALSE(delegate.statusItem());
    EXPECT_TRUE(delegate.shouldQuitWhenLastWindowCloses());
    Preferences::shared().setValue("showMenuBarIcon", true);
    NotificationCenter::shared().post(Notifications::showMenuBarIconChanged);
    // A repeated notice while the item exists must not make another; the count at the end would
    // then be 2.
    NotificationCenter::shared().post(Notifications::showMenuBarIconChanged);
    EXPECT_TRUE(delegate.statusItem());
    // The item taken away is deleted later; then only the new one is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate.findChildren<QSystemTrayIcon*>().size(), 1);
}
