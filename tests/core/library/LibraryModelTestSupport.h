#pragma once

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsService.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace vantyr::testing {

inline const QString debianDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

// A fresh home, fresh services and library models that read their system fonts from a folder
// of the test's own (so that no test parses the machine's fonts).
class LibraryModelTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        resetServices();
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        QDir().mkpath(systemFolder());
    }

    void TearDown() override
    {
        m_models.clear();
        resetServices();
        IsolatedTest::TearDown();
    }

    // Like a restart of the program: no model, services built afresh; the files stay.
    void restart()
    {
        m_models.clear();
        resetServices();
    }

    static void resetServices()
    {
        // Work of models that are gone may still be running; the services must be idle.
        for (tasks::Priority priority : {tasks::Priority::userInitiated, tasks::Priority::utility,
                                         tasks::Priority::background}) {
            tasks::pool(priority).waitForDone();
        }
        GoogleFontsService::resetSharedForTesting();
        FileWatcherService::resetSharedForTesting();
        FontActivationService::resetSharedForTesting();
        TemporaryActivations::resetSharedForTesting();
        FontRegistry::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
    }

    QString systemFolder() { return env().path(QStringLiteral("system-fonts")); }

    FontLibraryViewModel& makeModel()
    {
        FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList{systemFolder()};
        m_models.push_back(std::make_unique<FontLibraryViewModel>(environment));
        return *m_models.back();
    }

    // A folder of the test filled with copies of Debian fonts: {relative path, DejaVu file}.
    QUrl fontFolder(const QString& name, const QList<QPair<QString, QString>>& files)
    {
        const QString root = env().path(name);
        QDir().mkpath(root);
        for (const auto& [relative, dejaVu] : files) {
            copyFont(dejaVu, root + QLatin1Char('/') + relative);
        }
        return FileURL::fromFolderPath(root);
    }

    static bool copyFont(const QString& source, const QString& destination)
    {
        QDir().mkpath(QFileInfo(destination).absolutePath());
        const QString from = source.startsWith(QLatin1Char('/')) ? source : debianDejaVu + source;
        return QFile::copy(from, destination);
    }

    // A copy of one of the activation fixtures ("Alpha", "Beta", "Gamma"), whose names no other
    // font on the machine has.
    QString fixtureFont(const QString& fixture)
    {
        return fixturePath(QStringLiteral("activation/VantyrTest%1-Regular.ttf").arg(fixture));
    }

    // Files to import: `count` copies of the Alpha and Beta fixtures, each under a name of its own
    // ("Font-<n>.ttf") in the folder "Drops".
    QList<QUrl> filesToImport(int count)
    {
        QList<QUrl> files;
        for (int i = 0; i < count; ++i) {
            const QString path = env().path(QStringLiteral("Drops/Font-%1.ttf").arg(i));
            EXPECT_TRUE(copyFont(fixtureFont(i % 2 ? "Alpha" : "Beta"), path));
            files.append(FileURL::fromPath(path));
        }
        return files;
    }

    // A new model with these sources, once it has read them.
    FontLibraryViewModel& libraryOf(const QList<QUrl>& sources)
    {
        FontLibraryViewModel& model = makeModel();
        for (const QUrl& source : sources) {
            model.addFolder(source);
        }
        EXPECT_TRUE(waitForLibrary(model));
        return model;
    }

    // The duplicates the model finds, once found.
    static QList<DuplicateGroup> searchDuplicates(FontLibraryViewModel& model)
    {
        QFuture<QList<DuplicateGroup>> future = model.findDuplicates();
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
        return future.result();
    }

    static bool waitForLibrary(FontLibraryViewModel& model, int timeoutMs = 60000)
    {
        return waitUntil([&model] { return !model.isScanningLibrary(); }, timeoutMs);
    }

    static QStringList postScriptNames(const QList<Font>& fonts, bool sorted = true)
    {
        QStringList names;
        for (const Font& font : fonts) {
            names.append(font.postScriptName);
        }
        if (sorted) {
            names.sort();
        }
        return names;
    }

    QString dataFile(const QString& name)
    {
        return FileURL::path(PersistenceService::shared().appFolderURL()) + QLatin1Char('/') + name;
    }

private:
    std::vector<std::unique_ptr<FontLibraryViewModel>> m_models;
};

} // namespace vantyr::testing
