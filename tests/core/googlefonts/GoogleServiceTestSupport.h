/*
 * Gives tests of the fonts service a shared fixture, with a local HTTP server and helpers that
 * make families, store paths and answers. Addresses from fontURL() or server().url() go into
 * family(), a call on service() reports to an Answer, and arrives() waits for it. The services are
 * shared by the whole process, so TearDown resets them in a set order to keep one test's state out
 * of the next.
 */
#pragma once

#include "activation/FontActivationService.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsService.h"
#include "persistence/PersistenceService.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace vantyr::testing {

// What an asynchronous call of the service handed back, and whether it did.
template <typename T> struct Answer {
    // Kept apart from value, because an empty optional is a valid answer and looks the same as
    // none.
    bool arrived = false;
    T value{};
    int calls = 0;
    // The function captures this, so the Answer must stay alive and in place until the call has
    // answered or been cancelled.
    std::function<void(T)> callback()
    {
        return [this](T v) {
            arrived = true;
            value = std::move(v);
            ++calls;
        };
    }
};

// A fresh home and fresh services per test, a local server with real fonts, and catalogue
// families that point at it.
class GoogleServiceTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The language is set before the localization manager is reset, so tests can compare
        // messages with their English text.
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        m_server = std::make_unique<LocalHttpServer>();
    }

    void TearDown() override
    {
        // The service goes first, while the server still exists. The pools are then drained before
        // the other services are reset, so a task still running cannot use one that is gone or
        // create it anew.
        GoogleFontsService::resetSharedForTesting();
        m_server.reset();
        for (tasks::Priority priority : {tasks::Priority::userInitiated, tasks::Priority::utility,
                                         tasks::Priority::background}) {
            tasks::pool(priority).waitForDone();
        }
        FontActivationService::resetSharedForTesting();
        FontRegistry::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    GoogleFontsService& service() { return GoogleFontsService::shared(); }
    LocalHttpServer& server() { return *m_server; }

    QString storePath() { return FileURL::path(service().storeDir()); }
    QString storeFile(const QString& name) { return storePath() + QLatin1Char('/') + name; }
    QString dataPath(const QString& name)
    {
        return FileURL::path(PersistenceService::shared().appFolderURL()) + QLatin1Char('/') + name;
    }

    // Serves a real font under /fonts/<name> and gives its address.
    QUrl fontURL(const QString& name, const QString& dejaVu = QStringLiteral("DejaVuSans.ttf"))
    {
        const QString path = QStringLiteral("/fonts/") + name;
        server().serve(path, debianFontBytes(dejaVu));
        return server().url(path);
    }

    // Gives one weight per file: the first is "regular", later ones are 100 times their index, so
    // three files get regular, 100 and 200.
    static GoogleFont family(const QString& name, const QList<QUrl>& staticFiles,
                             const QString& category = QStringLiteral("Sans Serif"))
    {
        GoogleFont font;
        font.family = name;
        font.category = category;
        font.subsets = {QStringLiteral("latin")};
        for (qsizetype i = 0; i < staticFiles.size(); ++i) {
            font.weights.append(i == 0 ? QStringLiteral("regular") : QString::number(100 * i));
        }
        font.license = QStringLiteral("SIL Open Font License, 1.1");
        font.staticFiles = staticFiles;
        return font;
    }

    void publish(const QList<GoogleFont>& families)
    {
        GoogleFontsCatalog catalog;
        catalog.version = 1;
        catalog.count = families.size();
        catalog.families = families;
        service().apply(catalog);
    }

    // Returns false on a timeout instead of failing the test, so callers wrap it in ASSERT_TRUE.
    // arrived is not reset, so each call needs an Answer of its own.
    template <typename T> static bool arrives(const Answer<T>& answer, int timeoutMs = 30000)
    {
        return waitUntil([&] { return answer.arrived; }, timeoutMs);
    }

private:
    // Held by pointer so that TearDown can destroy it midway; server() may be used only between
    // SetUp and that point.
    std::unique_ptr<LocalHttpServer> m_server;
};

} // namespace vantyr::testing
