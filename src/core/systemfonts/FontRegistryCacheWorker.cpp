// The rebuild of fontconfig's caches after links change, on a worker thread and in helper
// processes.
#include "systemfonts/FontRegistry.h"

#include "basics/BackgroundTasks.h"
#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "systemfonts/FontRegistryInternals.h"
#include "systemfonts/FontconfigConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <queue>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantyr {

using namespace fontregistry;

namespace {

// Fewer changed folders of one depth than this are read in this process: starting a helper
// process costs a few milliseconds.
constexpr qsizetype kFoldersForHelpers = 8;
// Each helper process takes at least this many folders.
constexpr qsizetype kFoldersPerHelper = 4;

// The program that rebuilds font caches in a process of its own: beside this program, else the
// one of the build (tests and benchmarks); empty when there is none.
QByteArray fontCacheHelper()
{
    static const QByteArray helper = [] {
        const QStringList candidates{QCoreApplication::applicationDirPath() +
                                         QStringLiteral("/vantyr-font-cache"),
                                     QStringLiteral(VANTYR_FONT_CACHE_HELPER)};
        for (const QString& candidate : candidates) {
            const QByteArray path = QFile::encodeName(candidate);
            if (::access(path.constData(), X_OK) == 0) {
                return path;
            }
        }
        return QByteArray();
    }();
    return helper;
}

bool isFolder(const QByteArray& folder)
{
    struct stat st;
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void update(const QByteArray& folder, FcConfig* config)
{
    const auto* dir = reinterpret_cast<const FcChar8*>(folder.constData());
    if (!isFolder(folder)) {
        FcDirCacheUnlink(dir, config);
        return;
    }
    if (FcCache* cache = FcDirCacheRead(dir, FcTrue, config)) {
        FcDirCacheUnload(cache);
    } else if (isFolder(folder)) {
        VLOG_ERROR(Logger::activation(), "Couldn't update the font cache of %s",
                   folder.constData());
    }
}

// Rebuilds the caches of `folders` in helper processes side by side, each taking a share;
// returns the folders of the helpers that could not be started or failed.
QList<QByteArray> updateInHelpers(const QByteArray& helper, const QList<QByteArray>& folders)
{
    const qsizetype processes =
        std::min<qsizetype>(std::max(1, QThread::idealThreadCount()),
                            (folders.size() + kFoldersPerHelper - 1) / kFoldersPerHelper);
    std::vector<QList<QByteArray>> shares(static_cast<size_t>(processes));
    for (qsizetype i = 0; i < folders.size(); ++i) {
        shares[static_cast<size_t>(i % processes)].append(folders.at(i));
    }
    QList<QByteArray> failed;
    std::vector<std::pair<pid_t, size_t>> running;
    for (size_t p = 0; p < shares.size(); ++p) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(helper.constData()));
        for (const QByteArray& folder : shares[p]) {
            argv.push_back(const_cast<char*>(folder.constData()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, helper.constData(), nullptr, nullptr, argv.data(), environ) == 0) {
            running.emplace_back(pid, p);
        } else {
            failed.append(shares[p]);
        }
    }
    for (const auto& [pid, p] : running) {
        int status = 0;
        pid_t waited = 0;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed.append(shares[p]);
        }
    }
    return failed;
}

} // namespace

FcConfig* FontRegistry::Impl::cacheConfig()
{
    const QString key = qEnvironmentVariable("FONTCONFIG_FILE") + QLatin1Char('\n') +
                        AppPaths::configHome() + QLatin1Char('\n') + AppPaths::cacheHome() +
                        QLatin1Char('\n') + AppPaths::homeDirectory();
    if (config && key == configKey) {
        return config;
    }
    if (config) {
        FcConfigDestroy(config);
        config = nullptr;
    }
    configKey = key;
    config = Fontconfig::loadUserConfig(false);
    return config;
}

void FontRegistry::CacheWorker::submit(const std::shared_ptr<CacheWorker>& self, Job job)
{
    std::lock_guard lock(mutex);
    if (!jobs.empty()) {
        // Batches that end while a rebuild runs are read in one go after it: many small
        // batches would otherwise read the shared parent folders again each time.
        Job& waiting = jobs.back();
        for (const QByteArray& folder : std::as_const(job.folders)) {
            if (!waiting.folders.contains(folder)) {
                waiting.folders.append(folder);
            }
        }
        std::stable_sort(
            waiting.folders.begin(), waiting.folders.end(),
            [](const QByteArray& a, const QByteArray& b) { return a.count('/') > b.count('/'); });
        // A folder a look at our folders found again while it waited is removed once.
        for (const QByteArray& folder : std::as_const(job.takenOut)) {
            if (!waiting.takenOut.contains(folder)) {
                waiting.takenOut.append(folder);
            }
        }
        FcConfigDestroy(waiting.config);
        waiting.config = job.config;
        waiting.ticket = job.ticket;
        return;
    }
    jobs.push_back(std::move(job));
    if (!running) {
        running = true;
        static_cast<void>(tasks::run(tasks::Priority::utility, [self] { self->drain(); }));
    }
}

void FontRegistry::CacheWorker::waitUntilIdle()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return !running; });
}

void FontRegistry::CacheWorker::drain()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex);
            if (jobs.empty()) {
                running = false;
                idle.notify_all();
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        run(job);
        FcConfigDestroy(job.config);
        // The registry waits for this thread before the context goes away.
        QMetaObject::invokeMethod(
            job.context,
            [registry = job.registry, ticket = job.ticket] {
                registry->cacheUpdateFinished(ticket);
            },
            Qt::QueuedConnection);
    }
}

// The folders of one depth are independent of each other (each has a cache file of its
// own), so they are read side by side; a parent waits for its subfolders, which are deeper.
// Spread over the 256 link folders, thousands of fonts are read in a fraction of the time.
// Many folders are read in helper processes: threads of this process would mostly wait for
// each other (and hold up the main thread) while FreeType maps and unmaps the font files.
void FontRegistry::CacheWorker::run(const Job& job)
{
    // First, as removing the folders changes the folder they are in, whose cache is read
    // below. Nobody reads them meanwhile: they are hidden.
    removeTakenOut(job.takenOut);
    qsizetype begin = 0;
    while (begin < job.folders.size()) {
        const qsizetype depth = job.folders.at(begin).count('/');
        qsizetype end = begin + 1;
        while (end < job.folders.size() && job.folders.at(end).count('/') == depth) {
            ++end;
        }
        // Folders that are gone only have their caches deleted, which reads no font.
        QList<QByteArray> level;
        QList<QByteArray> gone;
        for (qsizetype i = begin; i < end; ++i) {
            (isFolder(job.folders.at(i)) ? level : gone).append(job.folders.at(i));
        }
        if (!job.helper.isEmpty() && level.size() >= kFoldersForHelpers) {
            level = updateInHelpers(job.helper, level);
            if (!level.isEmpty()) {
                VLOG_ERROR(Logger::activation(),
                           "The font cache helper failed for %lld folders; reading them here",
                           static_cast<long long>(level.size()));
            }
        }
        level.append(gone);
        tasks::parallelFor(level.size(), 1, [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                update(level.at(i), job.config);
            }
        });
        begin = end;
    }
}

void FontRegistry::CacheWorker::removeTakenOut(const QList<QByteArray>& folders)
{
    tasks::parallelFor(folders.size(), 1, [&folders](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            removeTakenOutFolder(folders.at(i));
        }
    });
}

quint64 FontRegistry::startFontconfigCacheUpdate()
{
    if (m_changedFolders.isEmpty() && m_takenOutFolders.isEmpty()) {
        return 0;
    }
    CacheWorker::Job job;
    // Deepest first: emptied subfolders are removed, which changes their parent in turn. The
    // links themselves are settled here; only fontconfig's reading of the folders waits.
    using Entry = std::pair<qsizetype, QString>;
    std::priority_queue<Entry> queue;
    for (const QString& folder : std::as_const(m_changedFolders)) {
        queue.emplace(folder.count(QLatin1Char('/')), folder);
    }
    m_changedFolders.clear();
    QSet<QString> seen;
    while (!queue.empty()) {
        const QString deepest = queue.top().second;
        queue.pop();
        if (seen.contains(deepest)) {
            continue;
        }
        seen.insert(deepest);
        const QByteArray folderBytes = encoded(deepest);
        const bool isOwnFolder = isInsideOwnFolders(deepest);
        const bool isLinkSubfolder =
            isOwnFolder && deepest != userFolder() && deepest != sessionFolder();
        if (isOwnFolder) {
            // Links to files that have gone would only be skipped by every reader.
            sweepFolder(deepest);
        }
        // Fails, as it should, while the folder holds anything.
        if (isLinkSubfolder && ::rmdir(folderBytes.constData()) == 0) {
            const QString parent = parentOf(deepest);
            queue.emplace(parent.count(QLatin1Char('/')), parent);
        }
        job.folders.append(folderBytes);
    }
    job.takenOut = std::exchange(m_takenOutFolders, {});
    FcConfig* config = d->cacheConfig();
    if (!config) {
        CacheWorker::removeTakenOut(job.takenOut);
        return 0;
    }
    job.config = FcConfigReference(config);
    job.ticket = ++m_lastTicket;
    job.context = d->context.get();
    job.registry = this;
    job.helper = fontCacheHelper();
    m_cacheWorker->submit(m_cacheWorker, std::move(job));
    return m_lastTicket;
}

} // namespace vantyr
