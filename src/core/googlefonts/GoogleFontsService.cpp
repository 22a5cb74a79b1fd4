/*
 * Keeps the Google Fonts catalogue in memory, filled from disk or from a remote snapshot, and
 * tells listeners when it changes. Reading, decoding and filtering mostly run as background tasks,
 * whose results come back to the service through whenFinished. Each new catalogue passes through
 * applyFetchable, which replaces the family list and its name index together. The requests handed
 * to callers share their state with the service and can be cancelled by hand or by the end of a
 * context object.
 */
#include "googlefonts/GoogleFontsService.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/MainThread.h"
#include "googlefonts/GoogleFontsServiceInternals.h"
#include "persistence/LatestOnlySaves.h"
#include "persistence/PersistenceService.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"

#include <QNetworkAccessManager>

namespace vantyr {

namespace {

std::unique_ptr<GoogleFontsService>& sharedInstance()
{
    static std::unique_ptr<GoogleFontsService> instance;
    return instance;
}

} // namespace

bool isFetchableScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// ---- Requests

void GoogleFontsRequest::cancel()
{
    if (!m_state || !m_state->pending) {
        return;
    }
    // Cleared before the callback runs, so a callback that cancels again finds nothing pending.
    // Taking the callback out of the state also lets go of what it captured.
    m_state->pending = false;
    QObject::disconnect(m_state->contextWatch);
    if (const auto onCancel = std::exchange(m_state->onCancel, nullptr)) {
        onCancel();
    }
}

bool GoogleFontsRequest::isPending() const
{
    return m_state && m_state->pending;
}

GoogleFontsRequest GoogleFontsService::makeRequest(QObject* context, std::function<void()> onCancel)
{
    auto state = std::make_shared<GoogleFontsRequest::State>();
    state->onCancel = std::move(onCancel);
    if (context != nullptr) {
        // The handler holds the state weakly: a shared pointer would keep it alive for as long as
        // the connection lasts. When the state is already gone, the end of the context does
        // nothing.
        std::weak_ptr<GoogleFontsRequest::State> weak = state;
        state->contextWatch = connect(context, &QObject::destroyed, this, [weak] {
            if (const auto held = weak.lock()) {
                GoogleFontsRequest(held).cancel();
            }
        });
    }
    return GoogleFontsRequest(std::move(state));
}

void GoogleFontsService::later(std::function<void()> work)
{
    // Runs the work from the event loop, never inside the caller. With the service as context,
    // work still waiting when the service is destroyed is dropped.
    QTimer::singleShot(0, this, std::move(work));
}

// ---- The instance

GoogleFontsService& GoogleFontsService::shared()
{
    auto& instance = sharedInstance();
    if (!instance) {
        instance.reset(new GoogleFontsService());
    }
    return *instance;
}

void GoogleFontsService::resetSharedForTesting()
{
    // References obtained from shared() before this call dangle afterwards; the next shared()
    // builds a new service.
    sharedInstance().reset();
}

GoogleFontsService::GoogleFontsService()
    : m_storeIndexSaves(std::make_shared<LatestOnlySaves>())
{
    m_storeIndexSaveTimer.setSingleShot(true);
    m_storeIndexSaveTimer.setInterval(storeIndexSaveDelayMs);
    // The index is announced and written when the delay runs out. A save still waiting at exit
    // would be lost with the timer, hence the flush on termination below.
    connect(&m_storeIndexSaveTimer, &QTimer::timeout, this, [this] {
        NotificationCenter::shared().post(Notifications::googleFontsStoreIndexDidChange);
        writeStoreIndex();
    });
    NotificationCenter::shared().observe(Notifications::applicationWillTerminate, this,
                                         [this](const QVariant&) { flushStoreIndexSave(); });
}

GoogleFontsService::~GoogleFontsService()
{
    if (m_bulkTask) {
        m_bulkTask->token->cancel();
    }
}

QNetworkAccessManager& GoogleFontsService::network()
{
    if (m_network == nullptr) {
        // Made on first use and owned by the service as its parent, so it needs no deletion here.
        m_network = new QNetworkAccessManager(this);
        // Redirects are followed unless they lead from https down to http.
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *m_network;
}

// Signals even when the message is the same as before, so a repeated failure is announced again.
void GoogleFontsService::setLastError(const QString& message)
{
    m_lastError = message;
    VLOG_INFO(Logger::googleFonts(), "%s", qUtf8Printable(message));
    Q_EMIT lastErrorChanged();
}

// ---- Catalogue

QUrl GoogleFontsService::catalogFileURL()
{
    return FileURL::fromPath(FileURL::path(PersistenceService::shared().appFolderURL()) +
                             QStringLiteral("/google_fonts_catalog.json"));
}

std::optional<GoogleFont> GoogleFontsService::family(const QString& name) const
{
    // The index holds positions in m_families, so the two must only change together, as
    // applyFetchable does.
    const auto it = m_familyIndex.constFind(name);
    if (it == m_familyIndex.constEnd()) {
        return std::nullopt;
    }
    return m_families[*it];
}

void GoogleFontsService::loadCatalogIfNeeded(std::function<void()> done)
{
    if (!m_families.isEmpty()) {
        if (done) {
            // Posted rather than called, so done does not run before this method returns even when
            // the families are already there.
            later(std::move(done));
        }
        return;
    }
    // Overlapping requests (the sidebar and the grid ask together) share one read.
    if (done) {
        m_catalogWaiters.push_back(std::move(done));
    }
    // The waiter is queued before this test, so a caller arriving during a read is still answered
    // when that read ends.
    if (m_catalogLoading) {
        return;
    }
    m_catalogLoading = true;
    const QUrl url = catalogFileURL();
    whenFinished(this,
                 tasks::run(tasks::Priority::userInitiated,
                            [url] { return withFetchableFiles(GoogleFontsCatalog::load(url)); }),
                 [this](const std::optional<GoogleFontsCatalog>& catalog) {
                     m_catalogLoading = false;
                     // A blocking load or a sync may have filled the list while this read ran; its
                     // result is then dropped instead of replacing theirs.
                     if (m_families.isEmpty()) {
                         applyFetchable(catalog);
                     }
                     // The list is emptied before the calls because a waiter may ask for the
                     // catalogue again, which after a failed load adds to m_catalogWaiters.
                     // Waiters are called after a failure too, so they must not take the families
                     // for granted.
                     const auto waiters = std::exchange(m_catalogWaiters, {});
                     for (const auto& waiter : waiters) {
                         waiter();
                     }
                 });
}

void GoogleFontsService::loadCatalogNowIfNeeded()
{
    // Reads and decodes on the calling thread. Waiters of a background read already under way are
    // left to that read.
    if (m_families.isEmpty()) {
        apply(GoogleFontsCatalog::load(catalogFileURL()));
    }
}

QList<GoogleFont> GoogleFontsService::withFetchableFiles(const QList<GoogleFont>& families)
{
    QList<GoogleFont> result = families;
    qsizetype dropped = 0;
    const auto keep = [&dropped](QList<QUrl>& urls) {
        // Keeps only http and https addresses that also give a usable store name. A family that
        // loses all its files stays in the list, and its preview file is then absent.
        dropped += urls.removeIf([](const QUrl& url) {
            return !isFetchableScheme(url) || googleStoreFileName(url).isEmpty();
        });
    };
    for (GoogleFont& font : result) {
        keep(font.variableFiles);
        keep(font.staticFiles);
    }
    if (dropped > 0) {
        VLOG_INFO(Logger::googleFonts(),
                  "Left out %ld catalogue file(s) that cannot be fetched or stored", long(dropped));
    }
    return result;
}

std::optional<GoogleFontsCatalog>
GoogleFontsService::withFetchableFiles(std::optional<GoogleFontsCatalog> catalog)
{
    if (catalog) {
        catalog->families = withFetchableFiles(catalog->families);
    }
    return catalog;
}

void GoogleFontsService::apply(const std::optional<GoogleFontsCatalog>& catalog)
{
    // For catalogues straight from a load. The background paths filter inside their task and call
    // applyFetchable directly, which does not check the addresses itself.
    applyFetchable(withFetchableFiles(catalog));
}

void GoogleFontsService::applyFetchable(const std::optional<GoogleFontsCatalog>& catalog)
{
    // A failed load leaves the families already held, and their index, untouched.
    if (!catalog) {
        setLastError(L("Couldn't load the Google Fonts catalog."));
        return;
    }
    m_families = catalog->families;
    m_familyIndex.clear();
    m_localFileURLs.clear();
    qint64 styles = 0;
    for (qsizetype i = 0; i < m_families.size(); ++i) {
        // If a name occurs twice, the later position replaces the earlier one, so family() finds
        // the last entry while the list keeps both.
        m_familyIndex.insert(m_families[i].family, i);
        // Each weight entry is one style: "regular", "italic" and "700" add three.
        styles += m_families[i].weights.size();
    }
    m_totalStyles = styles;
    VLOG_INFO(Logger::googleFonts(), "Google Fonts catalogue: %ld families, %ld styles",
              long(m_families.size()), long(styles));
    // Emitted only after the list, index and total are all in place, so a slot that reads them
    // sees one catalogue.
    Q_EMIT familiesChanged();
    Q_EMIT totalStylesChanged();
}

void GoogleFontsService::countMissingPreviewFiles(std::function<void(qint64)> done)
{
    const auto publish = [this, done](qint64 count) {
        // The signal is sent only when the number changes, but done is called each time.
        if (m_missingPreviewFileCount != count) {
            m_missingPreviewFileCount = count;
            Q_EMIT missingPreviewFileCountChanged();
        }
        if (done) {
            done(count);
        }
    };
    if (m_families.isEmpty()) {
        // Goes through later() so that done is not called inside this method on the empty path
        // either.
        later([publish] { publish(0); });
        return;
    }
    // Where each preview file is stored is worked out with the count, off the main thread.
    whenFinished(this,
                 tasks::run(tasks::Priority::utility,
                            [families = m_families, dir = storeDir()] {
                                // The task works on its own copy of the list, which shares the
                                // data until one side changes it, so a catalogue applied meanwhile
                                // does not disturb the count.
                                qint64 missing = 0;
                                for (const GoogleFont& font : families) {
                                    const auto file = font.defaultPreviewFile();
                                    const auto local = file ? storeURLIn(dir, *file) : std::nullopt;
                                    // Only files with a place in the store count as missing;
                                    // families without a preview file, or whose file has no store
                                    // address, are skipped.
                                    if (local && !fileops::exists(FileURL::path(*local))) {
                                        ++missing;
                                    }
                                }
                                return missing;
                            }),
                 publish);
}

void GoogleFontsService::syncCatalog(std::function<void()> done)
{
    // Moves done out through the reference, so each use must be followed by a return: the fetch
    // below copies done and would get an emptied one.
    const auto finishNow = [this, &done] {
        if (done) {
            later(std::move(done));
        }
    };
    if (!remoteSnapshotURL) {
        setLastError(L("Catalog updates aren't available yet."));
        finishNow();
        return;
    }
    // A second call does not join the running sync: its done is posted at once, possibly long
    // before the new catalogue arrives.
    if (m_isSyncing) {
        finishNow();
        return;
    }
    m_isSyncing = true;
    Q_EMIT isSyncingChanged();
    fetchBody(*remoteSnapshotURL, std::make_shared<Cancellation>(),
              [this, done](const FetchOutcome& outcome) {
                  // A failed request and an answer that is no catalogue read alike to the user.
                  const QByteArray bytes = outcome.kind == FetchOutcome::Kind::failed ||
                                                   outcome.kind == FetchOutcome::Kind::refused
                                               ? QByteArray()
                                               : outcome.bytes;
                  // Empty bytes do not parse, so a failed or refused request takes the same path
                  // as a bad answer and ends in the one error message below.
                  whenFinished(
                      this,
                      tasks::run(tasks::Priority::userInitiated,
                                 [bytes] {
                                     Result<GoogleFontsCatalog> catalog =
                                         GoogleFontsCatalog::fromJson(bytes);
                                     return catalog ? withFetchableFiles(std::move(catalog).value())
                                                    : std::nullopt;
                                 }),
                      [this, bytes, done](const std::optional<GoogleFontsCatalog>& catalog) {
                          if (catalog) {
                              const QString path = FileURL::path(catalogFileURL());
                              // Written only once the answer has decoded, so a bad one does not
                              // replace the stored catalogue. The bytes go out as received, with
                              // the filtered-out addresses still in them; later loads filter
                              // again. The new families are applied without waiting for the write.
                              tasks::run(tasks::Priority::utility,
                                         [path, bytes] { fileops::writeAtomically(path, bytes); });
                              applyFetchable(catalog);
                          } else {
                              setLastError(L("Sync failed. Check your connection."));
                          }
                          // Cleared before done is called, so that done may start another sync.
                          m_isSyncing = false;
                          Q_EMIT isSyncingChanged();
                          if (done) {
                              done();
                          }
                      });
              });
}

} // namespace vantyr
