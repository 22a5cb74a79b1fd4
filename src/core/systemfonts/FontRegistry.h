#pragma once

#include "basics/Result.h"
#include "system/FileOperations.h"
#include "system/SetAsideNotices.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vantyr {

// How long and for whom a font file stays registered. The numbers are the ones the font managers
// of other systems use for the same scopes, so that logs and stored codes read alike everywhere.
enum class FontScope {
    // This process only (previews): gone when the program quits.
    process = 1,
    // Every application of the user, across logins.
    user = 2,
    // Every application of the user until logout (temporary activations).
    session = 3,
};

// Error codes of registration and unregistration. Callers compare against these two in
// particular: `alreadyRegistered` and `notRegistered` mean the file is in the state asked for.
namespace FontRegistryError {
inline constexpr int fileNotFound = 101;
inline constexpr int insufficientPermissions = 102;
inline constexpr int unrecognizedFormat = 103;
inline constexpr int alreadyRegistered = 105;
inline constexpr int notRegistered = 201;
// The file lies in a system font folder: it is on for everyone already and never ours to change.
inline constexpr int systemRequired = 203;
inline constexpr int registrationFailed = 301;
inline constexpr int invalidFilePath = 306;
} // namespace FontRegistryError

// Registers font files with the system's font machinery without copying them.
//
// - user and session scope: a symbolic link to the file in a folder of our own that fontconfig
//   reads ($XDG_DATA_HOME/fonts/Vantyr for the user scope; $XDG_RUNTIME_DIR/vantyr/fonts for the
//   session scope, which our fragment $XDG_CONFIG_HOME/fontconfig/conf.d/60-vantyr.conf lists).
//   The links are spread over 256 small subfolders by a hash of the file's path, because
//   fontconfig caches per folder and a change makes it read the whole folder again. After a change
//   (or after the outermost Batch) the caches of the changed folders are rebuilt in the
//   background, so a program started afterwards finds the fonts without scanning anything; one
//   started while that runs sees them too, it only reads the changed folders itself.
//   The file is also added to this process, which does not see fontconfig changes while it runs.
// - process scope: QFontDatabase application fonts.
//
// This process holds one application font per file, whichever scopes ask for it, and none for a
// link its own fontconfig already listed when it started (the fonts turned on in earlier runs).
// Adding one is cheap; removing one makes Qt read every font again at its next use, each
// application font included, which also lets fontconfig reload (and scan the folders whose caches
// are stale). So removals wait for the end of the outermost Batch and for the cache rebuild it
// starts, and a file that is released and asked for again in between (a preview that becomes an
// activation, and back) keeps its font.
//
// Files in the system font folders are never registered or unregistered for the user or session.
// Links whose font file has gone (moved, deleted, on a volume that is not mounted) are removed
// whenever a folder of ours is looked at.
//
// Used on the main thread only (QFontDatabase lives there); only the cache rebuild runs elsewhere.
class FontRegistry {
public:
    static FontRegistry& shared();
    // Drops the shared instance (removing its application fonts) so that a test starts afresh.
    static void resetSharedForTesting();

    FontRegistry();
    virtual ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    // `path` is the absolute path of a font file. Errors carry a FontRegistryError code and a
    // message that names the file or folder and the reason.
    // Virtual so that tests can stand in for failures the system cannot be made to produce.
    virtual Result<void> registerFont(const QString& path, FontScope scope);
    virtual Result<void> unregisterFont(const QString& path, FontScope scope);
    // Makes the link of a user or session registration without making the file usable in this
    // process: the registration that follows finds the link made and only adds the font here.
    // A long run links every file first and starts the cache rebuild, so that fontconfig reads
    // the files in the background while this process reads them too, instead of after it.
    Result<void> linkFont(const QString& path, FontScope scope);
    // linkFont for many files at once, side by side; for each path, in order, what linkFont would
    // have returned.
    QList<Result<void>> linkFonts(const QStringList& paths, FontScope scope);
    // linkFonts for the user scope in two halves, so that the links of files that come one by one
    // on other threads (an import's copies) are made there: placeUserLinks does the work on the
    // file system, on any thread, and notePlacedLinks, on the main thread, has the caches of the
    // folders it changed brought up to date as linkFonts would.
    struct PlacedLinks {
        // For each path, in order, what linkFonts would have returned.
        QList<Result<void>> results;
        FontScope scope = FontScope::user;
        // The folders whose contents changed; whether any link was tried at all.
        QStringList changedFolders;
        bool attempted = false;
    };
    PlacedLinks placeUserLinks(const QStringList& paths) const;
    void notePlacedLinks(const PlacedLinks& placed);
    // Removes the links of a user or session registration of many files at once, without
    // touching this process's fonts: the unregistration that follows finds the link gone and
    // only lets the font go here. A long run removes every link first and starts the cache
    // rebuild. Removals that may wait for the disk run side by side. For each path, in order:
    // whether its link was removed now (false also for a link that is not ours or not there;
    // the unregistration then says why).
    QList<bool> unlinkFonts(const QStringList& paths, FontScope scope);
    // Takes every link subfolder of a scope that holds nothing but links of `paths` out of the
    // fonts' tree at once: it is renamed to a hidden name beside itself, which fontconfig never
    // reads, and its links are removed with the next cache update (at the end of the outermost
    // Batch), on the cache worker's thread before it reads the caches. When no cache update can
    // run (fontconfig's configuration cannot be loaded) they are removed at once on this thread
    // instead; a folder left by a run that was ended goes with the next removeDanglingLinks.
    // Turning thousands of fonts off then waits for a few hundred renames instead of a removal
    // per link, each of which may wait for the disk. For each path, in order: whether its link
    // went that way; the rest are left for unlinkFonts.
    QList<bool> unlinkWholeFolders(const QStringList& paths, FontScope scope);
    // For the user and session scopes this only reads the file system, so any thread may ask.
    bool isRegistered(const QString& path, FontScope scope) const;

    // The font files (as their absolute paths) that our links of a scope point to, sorted.
    // Process scope: the files registered through this instance.
    QStringList registeredPaths(FontScope scope) const;

    // Removes the links of a scope whose font file is gone, brings the caches up to date and
    // returns how many were removed. Link folders taken out whole and left behind by a run that
    // was ended before it could remove them go too.
    int removeDanglingLinks(FontScope scope);

    // While a Batch lives, fontconfig caches are brought up to date only once, when the outermost
    // batch ends, and this process's fonts are only added, not removed. The links themselves are
    // made at once.
    class Batch {
    public:
        explicit Batch(FontRegistry& registry = FontRegistry::shared());
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        FontRegistry& m_registry;
    };
    // Starts the rebuild of the caches of every folder changed since the last update and hands
    // this process's released fonts back once it is done.
    void updateCaches();
    // Blocks until every cache rebuild started so far has finished and the fonts waiting for it
    // are removed. For the way out, tests and measurements: the program itself never waits.
    void waitForCacheUpdates();

    // Our link folders. They are never shown as system fonts.
    static QString userFolder();
    static QString sessionFolder();
    // The fontconfig fragment that lists the session folder.
    static QString sessionConfigFile();
    // The largest fragment read; ours holds a few hundred bytes.
    static constexpr qint64 sessionConfigSizeLimit = 64 * 1024;
    // Looks at the fragment before anything in this process loads fontconfig's configuration,
    // which waits for good on a FIFO under its name and reads a device that a link leads to
    // without end: anything but a regular file within the size limit (after following a link)
    // is set aside beside itself, the link itself when it is one, and a new fragment is written
    // in its place. What was set aside is kept in SetAsideNotices to be told, as is what the
    // first temporary activation sets aside when something was put there while the program ran.
    // A missing fragment stays missing (the first temporary activation writes it), and one this
    // user may not read is left as it is (fontconfig passes over it). Only the process that goes on
    // to run the program calls it (a start that hands its files over leaves the fragment alone), so
    // that the one that set something aside is the one that tells.
    static std::optional<SetAsideNotices::Notice> checkSessionConfig();
    // Whether fontconfig can read the fragment as it stands without waiting: it is missing, a
    // regular file within the size limit (after following a link), or one this user may not
    // read. Only looks, without opening anything that could wait; any thread.
    static bool sessionConfigIsReadable();
    static bool isInsideOwnFolders(const QString& path);

    // The link that stands for `path` in a scope's folder (whether or not it exists).
    QString linkPath(const QString& path, FontScope scope) const;

    // Benchmarks compare spreading over subfolders with one flat folder.
    void setSpreadsLinks(bool spread) { m_spreadsLinks = spread; }

private:
    struct Impl;
    struct CacheWorker;

    // The file as it was when Qt read it: a font taken back must still be that file.
    using FileStamp = fileops::FileStamp;
    // One font this process can draw and the scopes that hold it.
    struct AppFont {
        // -1: drawn through the fontconfig entry this process started with.
        int id = -1;
        FileStamp stamp;
        unsigned holders = 0;
    };
    // An application font no scope holds any more, removed once `ticket`'s cache rebuild is done
    // (0: the batch it was released in has not ended yet).
    struct ReleasedFont {
        int id = -1;
        FileStamp stamp;
        quint64 ticket = 0;
    };

    // Refuses to link a system font or a link of our own.
    Result<void> refuseLink(const QString& path) const;
    // The links asked for by folder, the paths that cannot be linked refused; then made.
    struct LinkPlan;
    LinkPlan planLinks(const QStringList& paths, FontScope scope) const;
    static PlacedLinks placePlanned(LinkPlan& plan);
    // Makes `folder` and those above it that are missing; the folders it made, top first.
    static Result<QStringList> createFolders(const QString& folder, FontScope scope);
    // Removes folders createFolders made, deepest first, where they are still empty.
    static void removeFolders(const QStringList& created);
    Result<void> registerLinked(const QString& path, FontScope scope);
    Result<void> unregisterLinked(const QString& path, FontScope scope);
    Result<void> registerInProcess(const QString& path);
    Result<void> unregisterInProcess(const QString& path);
    // Makes the file usable in this process for `scope`; false when Qt can't read it.
    bool holdAppFont(const QString& path, FontScope scope);
    void releaseAppFont(const QString& path, FontScope scope);
    // An application font of the file, taken back from the released ones or added; -1 when Qt
    // can't read it.
    int takeOrAddAppFont(const QString& path, const FileStamp& stamp);
    // Whether this process's fontconfig listed `link` when it started, and the file it leads to
    // is still the one it read.
    bool isKnownToProcess(const QString& link);
    // Removes the released fonts whose cache rebuild is done.
    void removeReleasedFonts(quint64 doneTicket);
    void removeAllAppFonts();
    // Returns the ticket of the rebuild it started, 0 when nothing changed.
    quint64 startFontconfigCacheUpdate();
    void cacheUpdateFinished(quint64 ticket);
    Result<void> ensureSessionConfig();
    void markChanged(const QString& folder, FontScope scope);
    // Removes the dangling links directly in `folder`; returns how many.
    static int sweepFolder(const QString& folder);
    // Hidden link folders (taken out by unlinkWholeFolders) directly in a scope's folder.
    static QStringList takenOutFolders(FontScope scope);
    void updateCachesIfIdle();

    std::unique_ptr<Impl> d;
    std::shared_ptr<CacheWorker> m_cacheWorker;
    QHash<QString, AppFont> m_appFonts;
    QMultiHash<QString, ReleasedFont> m_releasedFonts;
    // Our links in the font list this process's fontconfig read first, with their files' stamps.
    // Only ever shrinks: a link removed once may be missing from a later reload.
    QHash<QString, FileStamp> m_knownToProcess;
    bool m_knownToProcessLoaded = false;
    QSet<QString> m_changedFolders;
    // Link folders taken out of the fonts' tree whose links the next cache update removes.
    QList<QByteArray> m_takenOutFolders;
    quint64 m_takenOutCount = 0;
    quint64 m_lastTicket = 0;
    quint64 m_doneTicket = 0;
    int m_batchDepth = 0;
    bool m_spreadsLinks = true;
};

} // namespace vantyr
