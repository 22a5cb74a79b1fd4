/*
 * Checks the Illustrator and InDesign rows of the auto-activation settings against the shared
 * AdobeAutoActivation, first as it is built by default and then with a ScriptedAdobe bridge put in
 * its place. Each test starts the shared watcher before it builds the settings content, then finds
 * a row's label and button by object name. The services are shared by the whole process, so the
 * fixture resets them on both sides of a test.
 */
#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AdobeAutoActivation.h"
#include "autoactivation/AutoActivationService.h"
#include "platform/FontRegistry.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "support/AdobeScriptTable.h"
#include "support/LogCapture.h"
#include "support/ScriptedAdobe.h"
#include "support/TestEnvironment.h"
#include "ui/settings/AutoActivationSettingsContent.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The apps box of the settings bound to the program's own Adobe watcher.
class AdobeWatcherSettingsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // An earlier test in the same process may have left shared instances behind, so they are
        // dropped before anything below asks for one.
        resetServices();
        // The tests compare English texts. The preference is written before the localization
        // manager is reset, so that the manager starts over with it.
        Preferences::shared().setValue("appLanguage", QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        // Application lookups through this variable find the two entries written below under
        // share/applications, not the programs installed on the machine.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(env().path(QStringLiteral("share"))));
        AutoActivationService::shared().responder().socketPath =
            env().path(QStringLiteral("test.sock"));
        for (const char* id : {"com.adobe.illustrator", "com.adobe.InDesign"}) {
            ASSERT_TRUE(writeFile(env().path(QStringLiteral("share/applications/%1.desktop").arg(id)),
                                  "[Desktop Entry]\nType=Application\nName=" + QByteArray(id) +
                                      "\n"));
        }
    }
    void TearDown() override
    {
        // The services go while the test's folders still stand; the base class takes its
        // environment down afterwards.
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

    static QLabel* status(const AutoActivationSettingsContent& content, const QString& id)
    {
        // The row must already exist: the result of the first search is used at once, so ask only
        // for an id that has a row in `content`.
        return content.findChild<QWidget*>(QStringLiteral("appRow:") + id)
            ->findChild<QLabel*>(QStringLiteral("appStatus"));
    }
    static QPushButton* allow(const AutoActivationSettingsContent& content, const QString& id)
    {
        return content.findChild<QWidget*>(QStringLiteral("appRow:") + id)
            ->findChild<QPushButton*>(QStringLiteral("allowButton"));
    }
};

// On this system neither program ever runs: each row shows the state of a program never asked,
// with nothing to press.
TEST_F(AdobeWatcherSettingsTest, ProgramsThatAreNotRunningShowTheStateOfNeverAsked)
{
    AdobeAutoActivation::shared().start();
    AutoActivationSettingsContent content;
    content.resize(600, 900);
    // isVisible() is true only when the ancestors are shown too, so without this the checks on
    // visibility would say nothing.
    content.show();
    for (const QString& id : {ScriptedAdobe::illustrator, ScriptedAdobe::indesign}) {
        EXPECT_EQ(status(content, id)->text(),
                  QStringLiteral("You will be asked for permission when you open it"));
        EXPECT_TRUE(status(content, id)->isVisible());
        EXPECT_FALSE(allow(content, id)->isVisible());
    }
    // A program never asked has no entry at all, which differs from an entry holding notAsked.
    EXPECT_TRUE(AdobeAutoActivation::shared().permissions().isEmpty());
}

TEST_F(AdobeWatcherSettingsTest, ADeniedPermissionShowsNeedsPermissionAndIsLoggedOnce)
{
    LogCapture log;
    auto bridge = std::make_unique<ScriptedAdobe>(adobeScriptTable());
    // Ownership moves to the watcher below; this plain pointer stays usable as long as the watcher
    // keeps the bridge, so don't reset the watcher before the last use.
    ScriptedAdobe* adobe = bridge.get();
    const qint32 pid = adobe->launch(ScriptedAdobe::indesign);
    adobe->setPermission(pid, ScriptBridge::permissionDenied);
    AdobeAutoActivation::resetSharedForTesting(std::move(bridge));
    AdobeAutoActivation::shared().start();

    AutoActivationSettingsContent content;
    content.resize(600, 900);
    content.show();
    ASSERT_TRUE(waitUntil([&] {
        return status(content, ScriptedAdobe::indesign)->text() == QStringLiteral("Needs permission");
    }));
    EXPECT_TRUE(allow(content, ScriptedAdobe::indesign)->isVisible());
    EXPECT_EQ(status(content, ScriptedAdobe::illustrator)->text(),
              QStringLiteral("You will be asked for permission when you open it"));

    // Shown again: asked again, nothing new to say.
    content.hide();
    // The count is taken while the content is hidden, so only a later query can raise it: after 3
    // queries the wait ends at 4 or more.
    const int queries = adobe->permissionQueries();
    content.show();
    ASSERT_TRUE(waitUntil([&] { return adobe->permissionQueries() > queries; }));
    allow(content, ScriptedAdobe::indesign)->click();
    EXPECT_EQ(adobe->settingsOpened(), 1) << "denied: shown where to allow it";
    EXPECT_EQ(adobe->prompts(), 0);
    ASSERT_TRUE(waitUntil([&] {
        return AdobeAutoActivation::shared().permissions().value(AdobeApp::indesign) ==
               AutomationPermission::denied;
    }));
    // The capture began before the watcher started, so the single line has to cover the first
    // refusal, the second showing and the click.
    EXPECT_EQ(log.count(QStringLiteral("vantyr.activation"),
                        QStringLiteral("Auto-activation (Adobe): Adobe InDesign permission denied")),
              1);
}

} // namespace
