#pragma once

#include "fonts/Font.h"
#include "fonts/FontFamily.h"
#include "googlefonts/GoogleFont.h"
#include "googlefonts/GoogleFontsCatalog.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vantyr {

class LatestOnlySaves;

// How far the running "Download entire library" has got: files dealt with (stored before,
// downloaded or failed) of the files it set out to fetch.
struct GoogleBulkProgress {
    qint64 done = 0;
    qint64 total = 0;
    bool operator==(const GoogleBulkProgress&) const = default;
};

// What the service knows of one catalogue family in this run, for cards and rows that show it.
enum class GoogleFamilyState {
    idle,    // nothing asked for yet
    loading, // a preview fetch or a whole-family download of it is running
    ready,   // the last one that finished gave fonts
    failed,  // the last one that finished gave nothing (download failed, file unusable)
};

// A caller's hold on one answer of the service. cancel() says that the caller no longer waits:
// its callback is then never called, and work that nobody else waits for stops. Copies share the
// hold; dropping every copy does not cancel.
class GoogleFontsRequest {
public:
    GoogleFontsRequest() = default;
    void cancel();
    // The callback may still come.
    bool isPending() const;

    struct State;
    explicit GoogleFontsRequest(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {}
    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

// The Google Fonts catalogue and the store of its downloaded files: the one process-wide place
// that loads the catalogue, downloads font files into the store folder ("Google Fonts" in the
// data folder), keeps the index of the stored files ("google_store_index.json") and turns them
// into Font records with the catalogue's category.
//
// Main thread only. Downloads go through one QNetworkAccessManager (at most six connections to a
// host, 15 s without data or 60 s in all end a request); only http and https are fetched, a body
// must start with a font signature and stay under a size cap, and a file is written whole or not
// at all. Parsing, existence counts, the index rebuild and every write run in background tasks.
// Callbacks run on the main thread; one given with a context object is dropped, and its wait
// cancelled, when that object is destroyed.
class GoogleFontsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<vantyr::GoogleFont> families READ families NOTIFY familiesChanged)
    Q_PROPERTY(qint64 totalStyles READ totalStyles NOTIFY totalStylesChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<vantyr::GoogleBulkProgress> bulkProgress READ bulkProgress NOTIFY
                   bulkProgressChanged)
    Q_PROPERTY(qint64 missingPreviewFileCount READ missingPreviewFileCount NOTIFY
                   missingPreviewFileCountChanged)
    Q_PROPERTY(bool storeIndexBuilt READ storeIndexBuilt NOTIFY storeIndexBuiltChanged)

public:
    static GoogleFontsService& shared();
    // Drops the shared instance with all its work (tests only).
    static void resetSharedForTesting();

    ~GoogleFontsService() override;

    // The index entries' reader version: an entry of another version is read again.
    static constexpr int storeIndexParserVersion = 23;
    static constexpr int retryDelayMs = 800;
    static constexpr int requestTimeoutMs = 15000;
    static constexpr int resourceTimeoutMs = 60000;
    static constexpr int storeIndexSaveDelayMs = 2000;
    static constexpr int bulkBatchSize = 6;
    // Larger than any font of the catalogue by far; a body beyond it is no font we want.
    static constexpr qint64 defaultMaxDownloadBytes = 64 * 1024 * 1024;

    // ======== Catalogue (GoogleFontsService.cpp)

    // The catalogue's families in catalogue order; empty until a catalogue is loaded. Files that
    // cannot be fetched (not http or https) or stored (see googleStoreFileName) are left out.
    const QList<GoogleFont>& families() const { return m_families; }
    // The sum of the families' style counts.
    qint64 totalStyles() const { return m_totalStyles; }
    // The catalogue family of that exact name.
    std::optional<GoogleFont> family(const QString& name) const;
    bool isSyncing() const { return m_isSyncing; }
    // The service's latest failure for the user: the catalogue could not be loaded, the answer of
    // "Sync Now", or the bulk download's summary. Never cleared; lastErrorChanged comes with every
    // report, also when the text repeats, so a screen can show one line per failed action.
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Publishes the catalogue of "google_fonts_catalog.json" in the data folder when that is
    // valid, else the shipped one; decoded in the background. Nothing when one is published.
    void loadCatalogIfNeeded(std::function<void()> done = {});
    // The same on the calling thread.
    void loadCatalogNowIfNeeded();
    // Publishes a catalogue, or records that none could be loaded.
    void apply(const std::optional<GoogleFontsCatalog>& catalog);
    // Counts the families whose preview file is not in the store (in the background), publishes
    // the figure as missingPreviewFileCount and gives it to `done`.
    void countMissingPreviewFiles(std::function<void(qint64)> done = {});
    qint64 missingPreviewFileCount() const { return m_missingPreviewFileCount; }
    // "Sync Now": fetches the catalogue at remoteSnapshotURL, stores it as the data folder's
    // catalogue and publishes it. Without an address it reports that updates are not available.
    void syncCatalog(std::function<void()> done = {});
    std::optional<QUrl> remoteSnapshotURL;

    // ======== Store folder and index (GoogleFontsServiceStore.cpp)

    // "Google Fonts" in the data folder, created on first use.
    QUrl storeDir();
    // Where a catalogue file is stored, or nothing when its name cannot be stored.
    std::optional<QUrl> storeURL(const QUrl& remote);
    // The store URLs of every file of a family (and of its preview file), stored or not.
    QList<QUrl> localFileURLs(const GoogleFont& font);
    // Stored file -> its first face, with the catalogue's category once a fetch has passed it.
    const QHash<QUrl, Font>& storeIndex() const { return m_storeIndex; }
    bool storeIndexBuilt() const { return m_storeIndexBuilt; }
    // Reads the index file and the store folder once per run, in the background; posts
    // "GoogleFontsStoreIndexReady" when done.
    void loadStoreIndexIfNeeded();
    // The record of a stored file; starts the index load when it has not run.
    std::optional<Font> storedFont(const QUrl& url);
    // Saves the index 2.0 s after the last call, posting "GoogleFontsStoreIndexDidChange" first.
    void scheduleStoreIndexSave();
    // Writes a pending save now (the quit sequence calls it through applicationWillTerminate).
    void flushStoreIndexSave();

    // ======== One file (GoogleFontsServiceDownload.cpp)

    // Downloads `from` and writes it whole to `to`: true when `to` now holds the new bytes. A
    // network or write error is tried once more after 0.8 s; a status outside 200-299, a body
    // that is no font or one over the cap ends it at once. Callers choose `to` with storeURL.
    GoogleFontsRequest downloadFile(const QUrl& from, const QUrl& to,
                                    std::function<void(bool)> done, QObject* context = nullptr);
    // At least five bytes that start with a TrueType, OpenType, collection or WOFF signature.
    static bool looksLikeFontData(const QByteArray& bytes);
    // Creates the parent folder and replaces the file in one rename; off the main thread.
    static bool writeDownloadedFile(const QByteArray& bytes, const QUrl& to,
                                    QString* error = nullptr, int* errorNumber = nullptr);
    qint64 maxDownloadBytes() const { return m_maxDownloadBytes; }
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }

    // ======== Previews and families (GoogleFontsServiceFetch.cpp)

    // A one-font family of `file` (default: the family's preview file), for a card or a row.
    // Callers asking for the same file share one download and one read; the download stops
    // when every one of them has cancelled. Nothing when the file cannot be had.
    GoogleFontsRequest previewFamily(const GoogleFont& font, const std::optional<QUrl>& file,
                                     std::function<void(std::optional<FontFamily>)> done,
                                     QObject* context = nullptr);
    // What previewFamily would give at once, without starting anything.
    std::optional<FontFamily> cachedPreviewFamily(const GoogleFont& font,
                                                  const std::optional<QUrl>& file) const;
    // Every file of the family (its variable files when it is variable), downloading what is
    // missing, as Font records with the catalogue's category, registered for previews and kept
    // in the index. Nothing when no file could be had and no earlier family is known.
    GoogleFontsRequest loadFamily(const GoogleFont& font,
                                  std::function<void(std::optional<FontFamily>)> done,
                                  QObject* context = nullptr);
    GoogleFamilyState familyState(const QString& family) const;

    // ======== Whole library (GoogleFontsServiceBulk.cpp)

    // Fetches the missing preview file of every family, six at a time. Nothing while a run is
    // active or when nothing is missing.
    void downloadEntireLibrary();
    // Stops the run at once: progress disappears, no summary is reported.
    void cancelBulkDownload();
    const std::optional<GoogleBulkProgress>& bulkProgress() const { return m_bulkProgress; }
    // From the start until the run ends or is cancelled; also while it is still being planned,
    // before any progress is published (a run that finds nothing to fetch ends there).
    bool isBulkDownloadActive() const;

Q_SIGNALS:
    void familiesChanged();
    void totalStylesChanged();
    void isSyncingChanged();
    void lastErrorChanged();
    void bulkProgressChanged();
    void missingPreviewFileCountChanged();
    void storeIndexBuiltChanged();
    void familyStateChanged(const QString& family);

private:
    GoogleFontsService();

    struct Cancellation;
    using CancelToken = std::shared_ptr<Cancellation>;
    struct FileDownload;
    struct FetchOutcome;
    struct InFlight;
    struct BulkRun;
    struct StoreIndexBuild {
        QHash<QUrl, Font> fonts;
        bool changed = false;
    };

    QNetworkAccessManager& network();
    QUrl catalogFileURL();
    void setLastError(const QString& message);
    static QList<GoogleFont> withFetchableFiles(const QList<GoogleFont>& families);
    // The catalogue with only the files that can be fetched and stored: worked out where the
    // catalogue is read, off the main thread.
    static std::optional<GoogleFontsCatalog>
    withFetchableFiles(std::optional<GoogleFontsCatalog> catalog);
    // apply() of a catalogue that withFetchableFiles has passed.
    void applyFetchable(const std::optional<GoogleFontsCatalog>& catalog);
    // Where a catalogue file is stored inside the store folder `dir`, or nothing when its name
    // cannot be stored. From any thread.
    static std::optional<QUrl> storeURLIn(const QUrl& dir, const QUrl& remote);

    // Store
    // A temporary file of a download that no write holds is what a killed run left, and is
    // removed.
    static StoreIndexBuild buildStoreIndex(const QString& indexPath, const QString& storePath);
    void applyBuiltStoreIndex(const StoreIndexBuild& build);
    void writeStoreIndex();
    QString storeIndexPath();
    // Deletes a plain file that lies directly in the store folder; nothing else.
    void removeStoreFile(const QUrl& url);
    // Registers the file for previews, unless its earlier registration could never be removed.
    static void registerForPreview(const QUrl& url);

    // Downloads
    // One GET of `url`, its body held in memory up to the cap; a cancel of `token` aborts it.
    void fetchBody(const QUrl& url, const CancelToken& token,
                   std::function<void(const FetchOutcome&)> done);
    // How a download ended: unreachable means that both tries failed on the way (no answer, a
    // broken connection, a time-out), which is what a machine without a network sees;
    // notWritten that the font came but could not be stored (a full disk, no permission), the
    // cause in m_lastWriteError.
    enum class DownloadResult { stored, rejected, unreachable, notWritten };
    // downloadFile under a token of the service's own work.
    void fetchFile(const QUrl& from, const QUrl& to, const CancelToken& token,
                   std::function<void(DownloadResult)> done);
    void downloadAttempt(const std::shared_ptr<FileDownload>& download);
    void finishAttempt(const std::shared_ptr<FileDownload>& download, const FetchOutcome& outcome);
    void endDownload(const std::shared_ptr<FileDownload>& download, DownloadResult result);
    void retryLater(const std::shared_ptr<FileDownload>& download);
    // A hold for one caller: `onCancel` runs when the caller cancels or `context` is destroyed.
    GoogleFontsRequest makeRequest(QObject* context, std::function<void()> onCancel);
    // Calls `work` from the event loop, never inside the call that asked for it.
    void later(std::function<void()> work);

    // The text for downloads that came but could not be stored in the store folder; with the
    // number of fonts a bulk run left unsaved.
    QString writeFailureMessage(std::optional<qint64> notSaved);
    // A preview or family download could not be stored: told once until a download is stored
    // again, however many cards fail the same way.
    void tellWriteFailure();

    // Fetches
    void startPreviewFetch(const GoogleFont& font, const QUrl& remote, const QUrl& local,
                           const QString& key, bool isDefaultFile);
    void continueFamily(const GoogleFont& font, QList<QUrl> stored,
                        std::function<void(std::optional<FontFamily>)> finish);
    std::optional<FontFamily> cachedFamily(const QString& family) const;
    void beginFamilyWork(const QString& family);
    void endFamilyWork(const QString& family, bool gaveFonts);

    // Bulk
    void runBulkBatch(const std::shared_ptr<BulkRun>& run);
    void publishBulkProgress(const std::shared_ptr<BulkRun>& run);
    void finishBulkRun(const std::shared_ptr<BulkRun>& run);

    // Catalogue
    QList<GoogleFont> m_families;
    QHash<QString, qsizetype> m_familyIndex;
    qint64 m_totalStyles = 0;
    bool m_isSyncing = false;
    std::optional<QString> m_lastError;
    qint64 m_missingPreviewFileCount = 0;
    bool m_catalogLoading = false;
    std::vector<std::function<void()>> m_catalogWaiters;

    // Network
    QNetworkAccessManager* m_network = nullptr;
    qint64 m_maxDownloadBytes = defaultMaxDownloadBytes;

    // Store
    std::optional<QUrl> m_storeDir;
    QHash<QString, QList<QUrl>> m_localFileURLs;
    QHash<QUrl, Font> m_storeIndex;
    bool m_storeIndexBuilt = false;
    bool m_storeIndexBuilding = false;
    QTimer m_storeIndexSaveTimer;
    std::shared_ptr<LatestOnlySaves> m_storeIndexSaves;

    // Fetches
    QHash<QString, FontFamily> m_familyCache;
    QHash<QString, FontFamily> m_previewFamilyCache;
    QHash<QString, std::shared_ptr<InFlight>> m_inFlight;
    QHash<QString, int> m_familyWork;
    QHash<QString, GoogleFamilyState> m_familyStates;

    // The errno of the latest download that could not be stored, and whether the user has been
    // told of such a failure since the last stored download.
    int m_lastWriteError = 0;
    bool m_writeFailureTold = false;

    // Bulk
    std::optional<GoogleBulkProgress> m_bulkProgress;
    std::shared_ptr<BulkRun> m_bulkTask;
    qint64 m_bulkGeneration = 0;
};

} // namespace vantyr

Q_DECLARE_METATYPE(vantyr::GoogleBulkProgress)
