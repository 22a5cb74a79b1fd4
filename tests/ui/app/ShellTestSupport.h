#pragma once

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "basics/BackgroundTasks.h"
#include "basics/Environment.h"
#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsCatalog.h"
#include "library/AppState.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "settings/KeyboardShortcuts.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"
#include "ui/app/ContentView.h"
#include "ui/app/QtTranslations.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/kit/Style.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

// A fresh home, English texts and fresh shared shell state for every widget test.
class ShellTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Widths and overlays change at once; the animation tests turn motion back on.
        vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "1");
        vantyr::Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        vantyr::LocalizationManager::shared().resetForTesting();
        vantyr::AppState::shared().resetForTesting();
        vantyr::KeyboardShortcutsManager::shared().reloadForTesting();
        resetServices();
        // The windows' library models read no system fonts: none of the machine's are parsed.
        vantyr::FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList();
        vantyr::ContentView::setLibraryEnvironment(environment);
    }

    void TearDown() override
    {
        restoreSchemeAndLanguage();
        resetServices();
        IsolatedTest::TearDown();
    }

    // The interface in `language` ("en", "ru"), Qt's own texts too, until the test ends.
    static void useLanguage(const char* language)
    {
        vantyr::Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                               QString::fromLatin1(language));
        vantyr::LocalizationManager::shared().resetForTesting();
        vantyr::QtTranslations::install();
    }

    // The light or the dark scheme until the test ends.
    static void useScheme(bool dark)
    {
        vantyr::Preferences::shared().setValue(
            QStringLiteral("appTheme"), dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
        vantyr::Theme::apply();
    }

    // A source folder in the test's home holding copies of the three test faces (Alpha, Beta and
    // Gamma, one family each).
    QString testFacesFolder()
    {
        const QString root = env().path(QStringLiteral("Sources"));
        QDir().mkpath(root);
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            const QString file = QStringLiteral("VantyrTest%1-Regular.ttf").arg(name);
            QFile::copy(vantyr::testing::fixturePath(QStringLiteral("activation/") + file),
                        root + QLatin1Char('/') + file);
        }
        return root;
    }

    // Whether `grid` shows the three test faces of `testFacesFolder` as cards, their library
    // read and filtered.
    static bool showsTheTestFaces(const vantyr::FontCollectionGrid* grid,
                                  vantyr::FontLibraryViewModel& model)
    {
        return grid->families().size() == 3 && grid->cardAt(0) && grid->cardAt(0)->isVisible() &&
               model.isFilteringIdle();
    }

    // The shipped Google Fonts catalogue, every file address moved to a port of this machine
    // where nothing listens, put where the service looks first: the data folder. Its cards fail
    // to load and nothing reaches the internet.
    static void writeOfflineCatalogue()
    {
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        QFile shipped(vantyr::shippedGoogleFontsCatalogPath());
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        auto catalog = vantyr::GoogleFontsCatalog::fromJson(shipped.readAll());
        ASSERT_TRUE(catalog.ok());
        for (vantyr::GoogleFont& font : catalog->families) {
            for (QList<QUrl>* urls : {&font.staticFiles, &font.variableFiles}) {
                for (QUrl& url : *urls) {
                    url.setScheme(QStringLiteral("http"));
                    url.setHost(QStringLiteral("127.0.0.1"));
                    url.setPort(closedPort);
                }
            }
        }
        const QString data =
            vantyr::FileURL::path(vantyr::PersistenceService::shared().appFolderURL());
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(vantyr::testing::writeFile(data + QStringLiteral("/google_fonts_catalog.json"),
                                               catalog->toJsonBytes()));
    }

    // A library model of the test's own whose system fonts are an empty folder of its home, so
    // that none of the machine's fonts are parsed.
    std::unique_ptr<vantyr::FontLibraryViewModel> makeLibraryModel()
    {
        vantyr::FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList{env().path(QStringLiteral("system"))};
        QDir().mkpath(env().path(QStringLiteral("system")));
        return std::make_unique<vantyr::FontLibraryViewModel>(environment);
    }

    // The system's scheme and English again after a test that chose others (with the helpers
    // above, in the settings window or by hand), also when a failed assertion ended it early: the
    // palette and Qt's translations belong to the whole program, and the next test would start
    // with them.
    static void restoreSchemeAndLanguage()
    {
        vantyr::Preferences& preferences = vantyr::Preferences::shared();
        if (preferences.contains(QStringLiteral("appTheme"))) {
            preferences.remove(QStringLiteral("appTheme"));
            vantyr::Theme::apply();
        }
        // (The next test's own texts are English from its start.)
        if (vantyr::QtTranslations::isRussianInstalled()) {
            useLanguage("en");
        }
    }

    // Fresh services in the test's home; work that models left running has ended first.
    static void resetServices()
    {
        for (auto priority :
             {vantyr::tasks::Priority::userInitiated, vantyr::tasks::Priority::utility,
              vantyr::tasks::Priority::background, vantyr::tasks::Priority::drawing,
              vantyr::tasks::Priority::scanning, vantyr::tasks::Priority::copying}) {
            vantyr::tasks::pool(priority).waitForDone();
        }
        vantyr::FileWatcherService::resetSharedForTesting();
        vantyr::FontActivationService::resetSharedForTesting();
        vantyr::TemporaryActivations::resetSharedForTesting();
        vantyr::FontRegistry::resetSharedForTesting();
        vantyr::PersistenceService::resetSharedForTesting();
    }
};
