#pragma once

#include "persistence/PersistenceService.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace vantyr::testing {

// A fresh home and a fresh shared PersistenceService per test; the service's messages for the
// user are collected in `messages` once captureMessages() was called.
class PersistenceTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        PersistenceService::resetSharedForTesting();
        // The messages are read in English.
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        PersistenceService::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    PersistenceService& service() { return PersistenceService::shared(); }
    void captureMessages()
    {
        service().onSaveError = [this](QString message) { messages.append(message); };
    }

    QString dataFolder() { return env().dataHome() + QStringLiteral("/Vantyr"); }
    QString documentsFolder() { return env().home() + QStringLiteral("/Documents/Vantyr"); }
    QString dataFile(const QString& name) { return dataFolder() + QLatin1Char('/') + name; }
    QUrl dataFileURL(const QString& name) { return QUrl::fromLocalFile(dataFile(name)); }

    // Names in `folder` that start with `prefix`, FIFOs, devices and links included.
    static QStringList entriesStartingWith(const QString& folder, const QString& prefix)
    {
        QStringList out;
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot)) {
            if (name.startsWith(prefix)) {
                out.append(name);
            }
        }
        return out;
    }

    static void setAge(const QString& path, qint64 secondsAgo)
    {
        fileops::setModificationDate(path, QDateTime::currentDateTime().addSecs(-secondsAgo));
    }

    QStringList messages;
};

} // namespace vantyr::testing

// Every persistence test file speaks of the same few names.
using namespace vantyr;
using vantyr::testing::LogCapture;
using vantyr::testing::PersistenceTest;
using vantyr::testing::readFile;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

// In a check run in a child process (runInChild): what the child reports, empty when every
// check held.
#define CHILD_CHECK(condition, what)                                                               \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            return QStringLiteral("%1 (line %2)").arg(QStringLiteral(what)).arg(__LINE__);         \
        }                                                                                          \
    } while (false)

// The log channel all persistence lines go to.
inline const QString kCategory = QStringLiteral("vantyr.persistence");
