#include "library/FontLibraryViewModel.h"

#include "activation/FontActivationService.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "packs/FontPackInstaller.h"
#include "persistence/PersistenceService.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

// The library model's side of a pack installation: the wait for the scan that the plan needs,
// and the installation itself behind the busy guard, with its progress and its hand-back to the
// library. Only the installer's file work runs in the background.
namespace vantyr {

namespace {

QString folderPath(const QUrl& url)
{
    return QDir::cleanPath(FileURL::path(url));
}

bool isUnderAnyPrefix(const QString& path, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString& prefix) { return path.startsWith(prefix); });
}

struct PackInstallOutcome {
    StaleTrashResult trash;
    // Nothing when there were no entries to unpack.
    std::optional<PackResult<QUrl>> unpacked;
};

void reportPackTrashFailures(FontLibraryViewModel& model, const QStringList& failed)
{
    model.setErrorMessage(Lf("Couldn't move %d fonts from the pack to the Trash: %@", failed.size(),
                             failed.join(QStringLiteral(", "))));
}

void finishPackInstall(FontLibraryViewModel& model, const QUrl& folder,
                       const QStringList& trashFailures)
{
    model.setOperationProgress(std::nullopt);
    const QString path = folderPath(folder);
    // A pack folder that the user once removed as a source comes back with the update.
    PersistenceService::shared().intentionallyRemovedPaths.remove(path);
    const QList<QUrl> folders = model.folders();
    const auto source = std::find_if(folders.begin(), folders.end(),
                                     [&](const QUrl& url) { return folderPath(url) == path; });
    if (source != folders.end()) {
        model.rebuildFontCache();
        model.setSelection(SidebarSelection::folder(*source));
    } else {
        model.addFolder(folder);
    }
    if (!trashFailures.isEmpty()) {
        reportPackTrashFailures(model, trashFailures);
    }
}

} // namespace

void FontLibraryViewModel::waitForLibraryScan(double timeoutSeconds, QObject* context,
                                              std::function<void()> ready)
{
    // A library is loaded once a scan has published it and none runs; before the first scan a
    // library with sources is still loading. A library whose sources hold no fonts counts as
    // loaded once scanned, instead of keeping the caller waiting for the whole time-out.
    const auto isReady = [this] {
        return !isScanningLibrary() &&
               (!allFontsCache().isEmpty() || folders().isEmpty() || sourcesTreeVersion() > 0);
    };
    auto* waiter = new QObject(context);
    auto finish = [waiter, ready = std::move(ready)] {
        if (waiter->property("done").toBool()) {
            return;
        }
        waiter->setProperty("done", true);
        waiter->deleteLater();
        ready();
    };
    if (isReady()) {
        // Always later, so that callers see the same order whether or not the library is ready.
        QTimer::singleShot(0, waiter, finish);
        return;
    }
    const auto check = [isReady, finish] {
        if (isReady()) {
            finish();
        }
    };
    connect(this, &FontLibraryViewModel::isScanningLibraryChanged, waiter, check);
    connect(this, &FontLibraryViewModel::libraryRebuilt, waiter, check);
    connect(this, &FontLibraryViewModel::foldersChanged, waiter, check);
    const int ms = int(std::clamp(timeoutSeconds, 0.0, 3600.0) * 1000);
    QTimer::singleShot(ms, waiter, [finish, timeoutSeconds] {
        VLOG_ERROR(Logger::app(),
                   "pack: library scan didn't finish in %lds — the plan may be inaccurate",
                   long(std::lround(timeoutSeconds)));
        finish();
    });
}

QSet<QString> FontLibraryViewModel::libraryPostScriptNames() const
{
    QSet<QString> names;
    names.reserve(allFontsCache().size());
    for (const Font& font : allFontsCache()) {
        names.insert(font.postScriptName);
    }
    return names;
}

void FontLibraryViewModel::installPack(const QUrl& packURL, const QList<FontPackEntry>& entries,
                                       const QString& name, const std::optional<QString>& packId,
                                       const QStringList& staleFolders)
{
    if (entries.isEmpty() && staleFolders.isEmpty()) {
        return;
    }
    if (operationProgress()) {
        setErrorMessage(L("Wait for the current operation to finish, then open the pack again."));
        return;
    }
    const QUrl packsFolder = PersistenceService::shared().packsFolderURL();
    // Their fonts are let go before the folders leave, so that nothing stays on from the Trash.
    if (packId && !packId->isEmpty() && !staleFolders.isEmpty()) {
        if (const std::optional<QUrl> earlier = findPackInstall(*packId, packsFolder)) {
            QList<QUrl> folders;
            for (const QString& stale : staleFolders) {
                folders.append(
                    FileURL::fromFolderPath(folderPath(*earlier) + QLatin1Char('/') + stale));
            }
            if (QString failure; !forgetPackFonts(folders, &failure)) {
                // clang-format off
                setErrorMessage(Lf("Couldn't update the pack: the list of activated fonts could not be saved (%@). Nothing was changed.", failure));
                // clang-format on
                return;
            }
        }
    }
    const QString title = L("Adding pack...");
    setOperationProgress(OperationProgress{title, 0, std::max<qint64>(1, qint64(entries.size()))});

    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto* watcher = new QFutureWatcher<PackInstallOutcome>(this);
    connect(watcher, &QObject::destroyed, [alive] { alive->store(false); });
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
            [this, watcher, title](int done) {
                // The future also reports on its own (at its start and end): only the unpack's
                // counts, each once, reach the window.
                const OperationProgress next{title, done, watcher->progressMaximum()};
                if (next.total > 0 && operationProgress() && *operationProgress() != next) {
                    setOperationProgress(next);
                }
            });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const PackInstallOutcome outcome = watcher->result();
        const QStringList& failed = outcome.trash.failed;
        if (!outcome.unpacked) {
            setOperationProgress(std::nullopt);
            rebuildFontCache();
            if (!failed.isEmpty()) {
                reportPackTrashFailures(*this, failed);
            }
        } else if (outcome.unpacked->ok()) {
            finishPackInstall(*this, outcome.unpacked->value(), failed);
        } else {
            // The folders already in the Trash stay there; only the unpack's failure is told.
            setOperationProgress(std::nullopt);
            setErrorMessage(fontPackErrorMessage(outcome.unpacked->error()));
        }
    });
    // The pack may lie on a mount that stops answering part of the way through the unpack: on
    // the pool a quit waits for only a while. A new install takes its name only once complete,
    // and what an unpack left behind goes at the next start.
    watcher->setFuture(QtConcurrent::run(
        &tasks::pool(tasks::Priority::copying),
        [alive, packURL, entries, name, packId, staleFolders,
         packsFolder](QPromise<PackInstallOutcome>& promise) {
            PackInstallOutcome outcome;
            if (!alive->load()) {
                promise.addResult(outcome);
                return;
            }
            if (!staleFolders.isEmpty()) {
                outcome.trash = trashStalePackFolders(staleFolders, packId, packsFolder);
                VLOG_INFO(Logger::app(),
                          "pack: moved %ld folder(s) the pack no longer carries to the Trash, "
                          "%ld could not be moved",
                          long(outcome.trash.trashed), long(outcome.trash.failed.size()));
            }
            if (!entries.isEmpty()) {
                promise.setProgressRange(0, int(entries.size()));
                outcome.unpacked = unpackPackEntries(packURL, entries, name, packId, packsFolder,
                                                     [&promise](qint64 done, qint64 total) {
                                                         promise.setProgressRange(0, int(total));
                                                         promise.setProgressValue(int(done));
                                                     });
            }
            promise.addResult(outcome);
        }));
}

void FontLibraryViewModel::removePackUnpackLeftovers()
{
    tasks::run(
        tasks::Priority::background,
        [packs = PersistenceService::shared().packsFolderURL()] { removeUnpackLeftovers(packs); });
}

bool FontLibraryViewModel::forgetPackFonts(const QList<QUrl>& folders, QString* failure)
{
    QStringList prefixes;
    for (const QUrl& folder : folders) {
        prefixes.append(folderPath(folder) + QLatin1Char('/'));
    }
    // The activated fonts inside, and the saved activations there that the start-up restore has
    // not turned on again: named by their files, which is all that saving them as off needs.
    QList<Font> leaving;
    for (auto it = activatedFonts().cbegin(); it != activatedFonts().cend(); ++it) {
        if (isUnderAnyPrefix(folderPath(it.key()), prefixes)) {
            leaving.append(it.value());
        }
    }
    for (const QString& path : unrestoredActivationPaths) {
        if (isUnderAnyPrefix(QDir::cleanPath(path), prefixes)) {
            Font font;
            font.fileURL = FileURL::fromPath(path);
            leaving.append(font);
        }
    }
    if (!leaving.isEmpty()) {
        // Saved as off before a link goes: a list that still named them would turn them on again
        // at the next start, from a folder in the Trash.
        if (!saveAsOffFirst(leaving, failure)) {
            return false;
        }
        {
            FontActivationService& service = FontActivationService::shared();
            FontActivationService::Batch batch(service);
            for (const Font& font : std::as_const(leaving)) {
                if (!service.deactivate(font.fileURL, false)) {
                    VLOG_ERROR(Logger::app(),
                               "pack: couldn't deactivate a font from a removed folder");
                }
                // Dropped in either case: its folder is on its way to the Trash.
                m_activations.turnedOff(font.fileURL);
            }
        }
        setActivatedFonts(m_activations.fonts());
        NotificationCenter::shared().post(Notifications::activatedFontsChanged);
    }

    QList<QUrl> recent = recentFontURLs();
    for (const QString& prefix : prefixes) {
        FavoritesAndRecents remaining;
        remaining.setRecents(recent);
        recent = remaining.recentsOutside(prefix);
    }
    if (recent.size() != recentFontURLs().size()) {
        setRecentFontURLs(recent);
        saveRecentFontsNow();
    }
    return true;
}

} // namespace vantyr
