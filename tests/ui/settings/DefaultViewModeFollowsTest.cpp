// The Appearance section's "Default view mode" shows the mode a main window chose last, also when
// the window changes it while the settings window is open.
#include "SettingsTestSupport.h"

#include "basics/FileURL.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/settings/AppearanceSettingsContent.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}
} // namespace

// The settings window on Appearance and, beside it, a main window over a library of three
// families, with its toolbar.
class DefaultViewModeFollowsTest : public SettingsTest {
protected:
    void TearDown() override
    {
        window.reset();
        settings.reset();
        SettingsTest::TearDown();
    }

    void openBoth()
    {
        window.reset();
        settings = std::make_unique<SettingsView>();
        settings->selectSection(SettingsSection::appearance);
        settings->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
        auto* appearance = qobject_cast<AppearanceSettingsContent*>(settings->sectionContent());
        ASSERT_TRUE(appearance);
        picker = appearance->viewModePicker();
        if (m_root.isEmpty()) {
            m_root = testFacesFolder();
        }
        window = std::make_unique<MainWindow>();
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        window->content()->viewModel().addFolder(FileURL::fromFolderPath(m_root));
        auto* grid = window->findChild<FontGridView*>();
        ASSERT_TRUE(grid);
        toggle = grid->viewModeToggle();
        ASSERT_TRUE(waitUntil([&] { return toggle->isVisible(); }, 60000));
    }

    std::unique_ptr<SettingsView> settings;
    std::unique_ptr<MainWindow> window;
    SegmentedPicker* picker = nullptr;
    ViewModeToggle* toggle = nullptr;

private:
    QString m_root;
};

TEST_F(DefaultViewModeFollowsTest, ThePickerFollowsTheMainWindowsViewMode)
{
    ASSERT_NO_FATAL_FAILURE(openBoth());
    ASSERT_EQ(picker->currentIndex(), 0);

    // The picker's segments stand in the order of the modes: grid, list, paragraph, gallery.
    const struct {
        const char* how;
        std::function<void()> act;
        int shown;
    } steps[] = {
        {"a click on List", [&] { click(toggle->segment(ViewMode::list)); }, 1},
        {"the view-mode shortcut",
         [] { vantyr::testing::press(Qt::Key_Backslash, Qt::ControlModifier); }, 2},
        {"a click on Gallery", [&] { click(toggle->segment(ViewMode::gallery)); }, 3},
        {"a click on Grid", [&] { click(toggle->segment(ViewMode::grid)); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        step.act();
        ASSERT_TRUE(waitUntil([&] { return picker->currentIndex() == step.shown; }))
            << picker->currentIndex();
        EXPECT_TRUE(picker->segment(step.shown)->isChecked());
        EXPECT_EQ(picker->segment(step.shown)->focusPolicy(), Qt::TabFocus);
    }
    // Shown, not written back: the window's choice is what is stored.
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("defaultViewMode")),
              QStringLiteral("grid"));
}

// Pictures of the Appearance section after a main window chose List, in both languages.
TEST_F(DefaultViewModeFollowsTest, ScreenshotsOfThePickerFollowing)
{
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        ASSERT_NO_FATAL_FAILURE(openBoth());
        click(toggle->segment(ViewMode::list));
        ASSERT_TRUE(waitUntil([&] { return picker->currentIndex() == 1; }));
        flushBeforeGrab();
        saveScreenshot(
            settings->grab().toImage(),
            QStringLiteral("settings-default-view-mode-follows-%1").arg(QLatin1String(language)));
        click(toggle->segment(ViewMode::grid));
        ASSERT_TRUE(waitUntil([&] { return picker->currentIndex() == 0; }));
    }
}
