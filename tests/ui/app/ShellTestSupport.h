#pragma once

#include "platform/AppState.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "settings/KeyboardShortcuts.h"
#include "support/TestEnvironment.h"

// A fresh home, English texts and fresh shared shell state for every widget test.
class ShellTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Widths and overlays change at once; the animation tests turn motion back on.
        qputenv("VANTYR_REDUCE_MOTION", "1");
        vantyr::Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        vantyr::LocalizationManager::shared().resetForTesting();
        vantyr::AppState::shared().resetForTesting();
        vantyr::KeyboardShortcutsManager::shared().reloadForTesting();
    }
};
