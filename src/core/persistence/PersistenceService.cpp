#include "persistence/PersistenceService.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "system/SetAsideNotices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>

namespace vantyr {

namespace {

std::atomic<PersistenceService*> g_shared{nullptr};

QMutex& sharedMutex()
{
    static QMutex mutex;
    return mutex;
}

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

PersistenceService& PersistenceService::shared()
{
    if (PersistenceService* existing = g_shared.load(std::memory_order_acquire)) {
        return *existing;
    }
    QMutexLocker lock(&sharedMutex());
    if (PersistenceService* existing = g_shared.load(std::memory_order_acquire)) {
        return *existing;
    }
    // The constructor runs the legacy migration, which may reach shared() again through the
    // services it calls; it only uses `this`, so the pointer is published afterwards.
    auto* service = new PersistenceService();
    g_shared.store(service, std::memory_order_release);
    return *service;
}

void PersistenceService::resetSharedForTesting()
{
    QMutexLocker lock(&sharedMutex());
    delete g_shared.exchange(nullptr);
}

PersistenceService::PersistenceService()
    : m_mainThreadContext(std::make_unique<QObject>())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (m_mainThreadContext->thread() != app->thread()) {
            m_mainThreadContext->moveToThread(app->thread());
        }
    }
    // Trouble the preference file shows while the program runs is told as it is found, on the
    // main thread; a call still in the queue goes with the service's context.
    Preferences::shared().setTroubleListener([this] {
        QMetaObject::invokeMethod(
            m_mainThreadContext.get(), [this] { tellPreferencesTrouble(); }, Qt::QueuedConnection);
    });
    // What stood where the fontconfig fragment or a socket belongs, found while the program runs
    // (by the first temporary activation, or as auto-activation starts serving). Whatever comes
    // before the queued call runs is told with it.
    SetAsideNotices::shared().setListener([this] {
        QMetaObject::invokeMethod(
            m_mainThreadContext.get(), [this] { tellSetAsideFiles(); }, Qt::QueuedConnection);
    });
    migrateLegacyFoldersIfNeeded();
}

PersistenceService::~PersistenceService()
{
    Preferences::shared().setTroubleListener({});
    SetAsideNotices::shared().setListener({});
}

bool PersistenceService::appFolderSetupDone() const
{
    QMutexLocker lock(&m_folderMutex);
    return m_appFolderSetupDone;
}

QSet<QString> PersistenceService::corruptedFilesThisSession() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_corruptedFilesThisSession;
}

// ---- Data folder ----

QUrl PersistenceService::appFolderURL()
{
    const QStringList supportDirs = AppPaths::applicationSupportDirectories();
    if (!supportDirs.isEmpty()) {
        const QString folder = joined(supportDirs.first(), currentFolderName);
        const QUrl url = FileURL::fromFolderPath(folder);
        QMutexLocker lock(&m_folderMutex);
        if (!m_appFolderSetupDone) {
            QDir().mkpath(folder);
            migrateFromDocuments(url);
            m_appFolderSetupDone = true;
        }
        return url;
    }

    const QStringList documents = AppPaths::documentsDirectories();
    const QString base = documents.isEmpty() ? AppPaths::homeDirectory() : documents.first();
    const QString folder = joined(base, currentFolderName);
    VLOG_FAULT(Logger::persistence(), "Data folder unavailable — falling back to %s",
               qUtf8Printable(folder));
    reportToUser(Lf("The data folder is not available. Vantyr keeps its data in %@ instead.",
                    QDir::toNativeSeparators(folder)));
    QDir().mkpath(folder);
    return FileURL::fromFolderPath(folder);
}

QUrl PersistenceService::subfolderURL(const QString& name)
{
    const QString folder = joined(FileURL::path(appFolderURL()), name);
    QDir().mkpath(folder);
    return FileURL::fromFolderPath(folder);
}

QUrl PersistenceService::googleFontsFolderURL()
{
    return subfolderURL(QStringLiteral("Google Fonts"));
}

QUrl PersistenceService::importedFontsFolderURL()
{
    return subfolderURL(QStringLiteral("Imported Fonts"));
}

QUrl PersistenceService::packsFolderURL()
{
    return subfolderURL(QStringLiteral("Packs"));
}

QUrl PersistenceService::dataFileURL(const QString& name)
{
    return FileURL::fromPath(joined(FileURL::path(appFolderURL()), name));
}

Date PersistenceService::fileDate(const QUrl& url)
{
    const QFileInfo info(FileURL::path(url));
    if (!info.exists()) {
        return Date::distantPast();
    }
    const QDateTime modified = info.lastModified();
    if (modified.isValid()) {
        return Date::fromQDateTime(modified);
    }
    const QDateTime created = info.birthTime();
    if (created.isValid()) {
        return Date::fromQDateTime(created);
    }
    return Date::distantPast();
}

void PersistenceService::migrateFromDocuments(const QUrl& dataFolder)
{
    const QStringList documents = AppPaths::documentsDirectories();
    if (documents.isEmpty()) {
        return;
    }
    const QString source = joined(documents.first(), currentFolderName);
    if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink()) {
        return;
    }
    const QString destination = FileURL::path(dataFolder);

    const QStringList names = {activatedFontsFile,
                               foldersFile,
                               favoritesFile,
                               collectionsFile,
                               tagsFile,
                               recentFontsFile,
                               textPresetsFile,
                               fontsCacheFile,
                               systemFontsCacheFile,
                               QStringLiteral("category_overrides.json")};
    long migrated = 0;
    for (const QString& name : names) {
        const QString src = joined(source, name);
        const QString dst = joined(destination, name);
        if (!fileops::exists(src)) {
            continue;
        }
        if (!fileops::exists(dst)) {
            QString error;
            if (fileops::moveItem(src, dst, &error)) {
                ++migrated;
            } else {
                VLOG_ERROR(Logger::persistence(), "Failed to migrate %s from Documents: %s",
                           qUtf8Printable(name), qUtf8Printable(error));
            }
            continue;
        }
        if (fileDate(FileURL::fromPath(src)) <= fileDate(FileURL::fromPath(dst))) {
            continue;
        }
        const QString backup = dst + QStringLiteral(".superseded-") + fileops::localTimestamp();
        QString error;
        if (!fileops::moveItem(dst, backup, &error) || !fileops::moveItem(src, dst, &error)) {
            VLOG_ERROR(Logger::persistence(), "Failed to prefer newer Documents copy of %s: %s",
                       qUtf8Printable(name), qUtf8Printable(error));
            continue;
        }
        ++migrated;
        VLOG_INFO(
            Logger::persistence(),
            "Documents copy of %s is newer — kept it, old Application Support copy moved to %s",
            qUtf8Printable(name), qUtf8Printable(QFileInfo(backup).fileName()));
    }
    if (migrated > 0) {
        VLOG_INFO(Logger::persistence(),
                  "Migrated %ld files from Documents/Vantyr back to Application Support", migrated);
    }

    const QDir folder(source);
    if (QFileInfo(source).isDir() && folder.isReadable()) {
        const QStringList entries =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (entries.isEmpty()) {
            QDir().rmdir(source);
        }
    }
}

// ---- Legacy data folders ----

const QStringList& PersistenceService::legacyFolderNames()
{
    static const QStringList names = {QStringLiteral("VantyrHq"), QStringLiteral("TypeCabinet")};
    return names;
}

void PersistenceService::migrateLegacyFoldersIfNeeded()
{
    Preferences& prefs = Preferences::shared();
    if (prefs.boolValue(QStringLiteral("hasMigratedLegacyFolders"))) {
        return;
    }
    if (migrateLegacyFolders()) {
        prefs.setValue(QStringLiteral("hasMigratedLegacyFolders"), true);
    }
}

bool PersistenceService::migrateLegacyFolders()
{
    const QStringList supportDirs = AppPaths::applicationSupportDirectories();
    if (supportDirs.isEmpty()) {
        return false;
    }
    const QStringList files = {activatedFontsFile, foldersFile,     favoritesFile,  collectionsFile,
                               tagsFile,           textPresetsFile, recentFontsFile};
    bool result = true;
    for (const QString& legacyName : legacyFolderNames()) {
        const QString legacyFolder = joined(supportDirs.first(), legacyName);
        if (!fileops::exists(legacyFolder)) {
            continue;
        }
        VLOG_INFO(Logger::persistence(), "Found legacy data folder: %s, migrating...",
                  qUtf8Printable(legacyName));
        // The copies go into the data folder, so its first-use setup (with the move back from
        // Documents) runs now, before anything is copied.
        const QString dataFolder = FileURL::path(appFolderURL());
        for (const QString& file : files) {
            const QString src = joined(legacyFolder, file);
            if (!fileops::exists(src)) {
                continue;
            }
            const QString dst = joined(dataFolder, file);
            if (fileops::exists(dst)) {
                continue;
            }
            QString error;
            if (fileops::copyFile(src, dst, &error)) {
                VLOG_INFO(Logger::persistence(), "Migrated: %s", qUtf8Printable(file));
            } else {
                VLOG_ERROR(Logger::persistence(), "Failed to migrate %s: %s", qUtf8Printable(file),
                           qUtf8Printable(error));
                result = false;
            }
        }
        VLOG_INFO(Logger::persistence(), "Migration from %s completed", qUtf8Printable(legacyName));
    }
    return result;
}

// ---- Messages for the user ----

void PersistenceService::tellPreferencesTrouble()
{
    while (const std::optional<Preferences::Trouble> trouble =
               Preferences::shared().takeTrouble()) {
        tellPreferencesTrouble(*trouble);
    }
}

void PersistenceService::tellPreferencesTrouble(const Preferences::Trouble& trouble)
{
    // Composed now, in the language the program shows: a language that was lost with the file
    // is the default one the whole window shows as well.
    const QString name = QFileInfo(trouble.path).fileName();
    const QFileInfo copy(trouble.copyPath);
    const QString folder = QDir::toNativeSeparators(copy.absolutePath());
    switch (trouble.kind) {
    case Preferences::Trouble::Kind::setAside:
        // clang-format off
        reportToUser(
            Lf("Preference file %@ was damaged. Saved as %@.", name, copy.fileName()) +
            QLatin1Char(' ') +
            Lf("The copy keeps the damaged contents as they were, in %@. The app goes on with its default settings.", folder));
        // clang-format on
        return;
    case Preferences::Trouble::Kind::valuesDropped:
        // clang-format off
        reportToUser(
            Lf("Some settings in preference file %@ could not be read and are back to their defaults: %@. All other settings were kept.", name, trouble.droppedKeys.join(QStringLiteral(", "))) +
            QLatin1Char(' ') +
            Lf("The file as it was is saved as %@, in %@.", copy.fileName(), folder));
        // clang-format on
        return;
    case Preferences::Trouble::Kind::replacedWhileRunning:
        // clang-format off
        reportToUser(
            Lf("Preference file %@ was damaged. Saved as %@.", name, copy.fileName()) +
            QLatin1Char(' ') +
            Lf("What was there is kept as it was, in %@. The app goes on with the settings it had and saved them to a new file.", folder));
        // clang-format on
        return;
    case Preferences::Trouble::Kind::notSetAside:
        // clang-format off
        reportToUser(Lf("Preference file %@ was damaged and could not be set aside. The app goes on with its default settings and will not overwrite the file until it is restarted.", name));
        // clang-format on
        return;
    case Preferences::Trouble::Kind::notWritten:
        // clang-format off
        reportToUser(
            Lf("Vantyr could not save its settings: %@.", describeFileError(trouble.errorNumber, trouble.error)) +
            QLatin1Char(' ') +
            L("The changes stay in effect, and Vantyr tries again at the next change and when it quits."));
        // clang-format on
        return;
    case Preferences::Trouble::Kind::unreadable:
        // clang-format off
        reportToUser(Lf("Preference file %@ could not be read: permission denied. The app goes on with its default settings and will not overwrite the file until it is restarted.", name));
        // clang-format on
        return;
    }
}

void PersistenceService::tellSetAsideFiles()
{
    QStringList lines;
    for (const SetAsideNotices::Notice& notice : SetAsideNotices::shared().take()) {
        const QString name = QFileInfo(notice.path).fileName();
        const QFileInfo copy(notice.copyPath);
        const QString folder = QDir::toNativeSeparators(copy.absolutePath());
        switch (notice.kind) {
        case SetAsideNotices::Kind::fontconfigFragment:
            // clang-format off
            lines << Lf("Font settings file %@ was damaged. Saved as %@.", name, copy.fileName()) +
                         QLatin1Char(' ') +
                         Lf("What was there is kept as it was, in %@. The app wrote a new one in its place and goes on as usual.", folder);
            // clang-format on
            break;
        case SetAsideNotices::Kind::instanceSocket:
            // clang-format off
            lines << Lf("%@ in the runtime folder was not Vantyr's instance socket. Saved as %@.", name, copy.fileName()) +
                         QLatin1Char(' ') +
                         Lf("What was there is kept as it was, in %@. Vantyr goes on as usual.", folder);
            // clang-format on
            break;
        case SetAsideNotices::Kind::fontRequestSocket:
            // clang-format off
            lines << Lf("%@ in the runtime folder was not the font-request socket. Saved as %@.", name, copy.fileName()) +
                         QLatin1Char(' ') +
                         Lf("What was there is kept as it was, in %@. Auto-activation goes on as usual.", folder);
            // clang-format on
            break;
        }
    }
    if (!lines.isEmpty()) {
        reportToUser(lines.join(QLatin1Char('\n')));
    }
}

void PersistenceService::reportToUser(const QString& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        if (onSaveError) {
            onSaveError(message);
        }
        return;
    }
    // The context object dies with the service, which drops a call still in the queue.
    QMetaObject::invokeMethod(
        m_mainThreadContext.get(),
        [this, message] {
            if (onSaveError) {
                onSaveError(message);
            }
        },
        Qt::QueuedConnection);
}

} // namespace vantyr
