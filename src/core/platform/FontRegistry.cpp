#include "platform/FontRegistry.h"

#include "platform/AppPaths.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileOperations.h"
#include "platform/FileURL.h"
#include "platform/FontEngine.h"
#include "platform/FontconfigConfig.h"
#include "platform/Logging.h"
#include "platform/SafeFiles.h"
#include "platform/SystemFontFolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <limits.h>
#include <mutex>
#include <queue>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantyr {

namespace {

constexpr int kNameMax = 255;
// Hex digits of the path hash that name a link; 64 bits keep names of different files apart.
constexpr int kLinkHashDigits = 16;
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

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

Error fileSystemError(int error, const QString& what)
{
    return Error{isPermissionError(error) ? FontRegistryError::insufficientPermissions
                                          : FontRegistryError::registrationFailed,
                 QStringLiteral("%1: %2").arg(what, errnoText(error))};
}

// The target of a symbolic link, exactly as stored; empty when `link` is not a link.
QByteArray readLink(const QByteArray& link)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) {
        return {};
    }
    return QByteArray(buffer, n);
}

// Whether `link` is a symbolic link to exactly `target`, as this program makes them.
bool isOwnLink(const QByteArray& link, const QByteArray& target)
{
    struct stat st;
    return ::lstat(link.constData(), &st) == 0 && S_ISLNK(st.st_mode) && readLink(link) == target;
}

// A link whose target cannot be reached any more.
bool isDangling(const QByteArray& link)
{
    struct stat st;
    return ::stat(link.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// What stands where a font's link belongs.
enum class LinkPlace { free, stale, taken };

// The checks of a file about to be linked at `link` that read only the file system, so that any
// thread may make them: the file is a readable font file, and `link` is free, a link of ours to a
// file that is gone (`stale`, replaced), or already this file's link (`taken`, told as
// alreadyRegistered).
Result<LinkPlace> checkLinkable(const QString& path, const QString& link)
{
    const QByteArray file = encoded(path);
    struct stat st;
    if (::stat(file.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Error{FontRegistryError::fileNotFound,
                         QStringLiteral("No such file: %1").arg(path)};
        }
        return fileSystemError(error, QStringLiteral("Can't reach %1").arg(path));
    }
    if (!S_ISREG(st.st_mode)) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a font file: %1").arg(path)};
    }
    if (::access(file.constData(), R_OK) != 0) {
        return fileSystemError(errno, QStringLiteral("Can't read %1").arg(path));
    }
    const QByteArray linkBytes = encoded(link);
    LinkPlace place = LinkPlace::free;
    struct stat linkStat;
    if (::lstat(linkBytes.constData(), &linkStat) == 0) {
        if (!S_ISLNK(linkStat.st_mode)) {
            return Error{FontRegistryError::registrationFailed,
                         QStringLiteral("Something else is in the way at %1").arg(link)};
        }
        const QByteArray target = readLink(linkBytes);
        if (target == file) {
            return LinkPlace::taken;
        }
        if (!isDangling(linkBytes)) {
            return Error{FontRegistryError::registrationFailed,
                         QStringLiteral("The link name %1 is taken by %2")
                             .arg(link, QFile::decodeName(target))};
        }
        place = LinkPlace::stale;
    }
    // Read as the font engine reads every font file: opened without blocking, read without a
    // mapping (threads that map files side by side wait for each other).
    if (FontFace::faceCount(path) <= 0) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a readable font file: %1").arg(path)};
    }
    return place;
}

// Makes the link, a stale one replaced in one step so that no reader sees the name missing;
// 0 or the error.
int placeLink(const QByteArray& file, const QByteArray& link, LinkPlace place)
{
    if (place != LinkPlace::stale) {
        return ::symlink(file.constData(), link.constData()) == 0 ? 0 : errno;
    }
    const QByteArray temporary = link + ".new";
    ::unlink(temporary.constData());
    if (::symlink(file.constData(), temporary.constData()) != 0) {
        return errno;
    }
    if (::rename(temporary.constData(), link.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return error;
    }
    return 0;
}

// Link folders taken out of the fonts' tree whole are renamed to this prefix, which fontconfig
// passes over as it does every hidden name.
constexpr char kTakenOutPrefix[] = ".vantyr-off-";

// Removes the links in a link folder taken out of the fonts' tree, then the folder. Anything but
// a link found in it stays, and the folder with it.
bool removeTakenOutFolder(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        return errno == ENOENT;
    }
    const QByteArray prefix = folder + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray link = prefix + entry->d_name;
        struct stat st;
        if (entry->d_type == DT_LNK ||
            (entry->d_type == DT_UNKNOWN && ::lstat(link.constData(), &st) == 0 &&
             S_ISLNK(st.st_mode))) {
            ::unlink(link.constData());
        }
    }
    ::closedir(dir);
    if (::rmdir(folder.constData()) == 0) {
        return true;
    }
    VLOG_ERROR(Logger::activation(), "Left %s in place: it holds more than links (%s)",
               folder.constData(), std::strerror(errno));
    return false;
}

QString scopeRoot(FontScope scope)
{
    // The folder fontconfig itself is told about: caches below it are ours to keep current.
    return scope == FontScope::user ? AppPaths::userFontsDirectory()
                                    : FontRegistry::sessionFolder();
}

QString scopeFolder(FontScope scope)
{
    return scope == FontScope::user ? FontRegistry::userFolder() : FontRegistry::sessionFolder();
}

QString parentOf(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

unsigned holderBit(FontScope scope)
{
    return 1u << static_cast<unsigned>(scope);
}

QString sessionConfigText()
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                          "<!-- Written by Vantyr: the fonts it turns on until you log out. -->\n"
                          "<fontconfig>\n"
                          "  <dir>%1</dir>\n"
                          "</fontconfig>\n")
        .arg(FontRegistry::sessionFolder().toHtmlEscaped());
}

// Writes the fragment in place of what is there (a regular file, or a link to one, which keeps
// leading there).
Result<void> writeSessionConfig(const QString& file, const QByteArray& text)
{
    if (!QDir().mkpath(parentOf(file))) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't create the folder %1").arg(parentOf(file))};
    }
    QString writeError;
    if (!fileops::writeAtomically(file, text, &writeError)) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't write %1: %2").arg(file, writeError)};
    }
    VLOG_INFO(Logger::activation(), "Wrote the fontconfig fragment for temporary fonts: %s",
              qPrintable(file));
    return {};
}

// Sets aside what stands under the fragment's name and is no fragment; what lies where, or
// nothing when it could not be moved.
std::optional<FontRegistry::SetAsideConfig> setAsideSessionConfig(const QString& file,
                                                                  const QString& reason)
{
    QString error;
    const std::optional<QString> copy = safefiles::setAsideOwnFile(file, &error);
    if (!copy) {
        VLOG_ERROR(Logger::activation(), "Cannot set aside the fontconfig fragment %s (%s): %s",
                   qPrintable(file), qPrintable(reason), qPrintable(error));
        return std::nullopt;
    }
    VLOG_ERROR(Logger::activation(), "Set aside the fontconfig fragment %s as %s: %s",
               qPrintable(file), qPrintable(QFileInfo(*copy).fileName()), qPrintable(reason));
    return FontRegistry::SetAsideConfig{file, *copy, reason};
}

QMutex& setAsideConfigMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<FontRegistry::SetAsideConfig>& setAsideConfig()
{
    static std::optional<FontRegistry::SetAsideConfig> value;
    return value;
}

} // namespace

struct FontRegistry::Impl {
    FcConfig* config = nullptr;
    QString configKey;
    // Receives the end of each cache rebuild on the main thread.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    ~Impl()
    {
        if (config) {
            FcConfigDestroy(config);
        }
    }

    // The configuration cache files are written with, loaded again when the user's folders move.
    FcConfig* cacheConfig()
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
};

// Rebuilds fontconfig caches on a pool thread, one rebuild after the other, so that two never
// write the same folder's cache at once.
struct FontRegistry::CacheWorker {
    struct Job {
        quint64 ticket = 0;
        // A reference of its own: the registry may load another configuration meanwhile.
        FcConfig* config = nullptr;
        // Deepest first. A folder that is gone when its turn comes has its cache deleted.
        QList<QByteArray> folders;
        QObject* context = nullptr;
        FontRegistry* registry = nullptr;
        // The program that rebuilds caches in processes of their own; empty: none found.
        QByteArray helper;
        // Link folders taken out of the fonts' tree, removed before the caches are read.
        QList<QByteArray> takenOut;
    };

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool running = false;

    void submit(const std::shared_ptr<CacheWorker>& self, Job job)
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
            std::stable_sort(waiting.folders.begin(), waiting.folders.end(),
                             [](const QByteArray& a, const QByteArray& b) {
                                 return a.count('/') > b.count('/');
                             });
            waiting.takenOut.append(job.takenOut);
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

    void waitUntilIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !running; });
    }

    void drain()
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

    static bool isFolder(const QByteArray& folder)
    {
        struct stat st;
        return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    static void update(const QByteArray& folder, FcConfig* config)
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
    static QList<QByteArray> updateInHelpers(const QByteArray& helper,
                                             const QList<QByteArray>& folders)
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
            if (::posix_spawn(&pid, helper.constData(), nullptr, nullptr, argv.data(), environ) ==
                0) {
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

    // The folders of one depth are independent of each other (each has a cache file of its
    // own), so they are read side by side; a parent waits for its subfolders, which are deeper.
    // Spread over the 256 link folders, thousands of fonts are read in a fraction of the time.
    // Many folders are read in helper processes: threads of this process would mostly wait for
    // each other (and hold up the main thread) while FreeType maps and unmaps the font files.
    static void run(const Job& job)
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

    // Removing a link may wait for the disk (see unlinkFonts): the folders go side by side.
    static void removeTakenOut(const QList<QByteArray>& folders)
    {
        tasks::parallelFor(folders.size(), 1, [&folders](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                removeTakenOutFolder(folders.at(i));
            }
        });
    }
};

FontRegistry& FontRegistry::shared()
{
    static std::unique_ptr<FontRegistry> instance;
    if (!instance) {
        instance = std::make_unique<FontRegistry>();
    }
    return *instance;
}

void FontRegistry::resetSharedForTesting()
{
    FontRegistry& registry = shared();
    registry.waitForCacheUpdates();
    registry.removeAllAppFonts();
    registry.m_changedFolders.clear();
    registry.m_takenOutFolders.clear();
    registry.m_batchDepth = 0;
    registry.m_spreadsLinks = true;
    registry.d = std::make_unique<Impl>();
}

FontRegistry::FontRegistry()
    : d(std::make_unique<Impl>())
    , m_cacheWorker(std::make_shared<CacheWorker>())
{}

FontRegistry::~FontRegistry()
{
    // Qt may be gone already (the shared registry lives until exit): only the rebuild is awaited.
    m_cacheWorker->waitUntilIdle();
}

QString FontRegistry::userFolder()
{
    return AppPaths::userFontsDirectory() + QStringLiteral("/Vantyr");
}

QString FontRegistry::sessionFolder()
{
    return AppPaths::runtimeHome() + QStringLiteral("/vantyr/fonts");
}

QString FontRegistry::sessionConfigFile()
{
    return AppPaths::configHome() + QStringLiteral("/fontconfig/conf.d/60-vantyr.conf");
}

bool FontRegistry::isInsideOwnFolders(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    return FileURL::isPath(cleaned, userFolder()) || FileURL::isPath(cleaned, sessionFolder());
}

QString FontRegistry::linkPath(const QString& path, FontScope scope) const
{
    const QByteArray hash =
        QCryptographicHash::hash(encoded(path), QCryptographicHash::Sha256).toHex();
    // Names stay unique per source path through the hash; the file's own name follows it so that
    // people looking into the folder see what is there. Trimmed to fit a file name.
    QString name = FileURL::lastPathComponent(QUrl::fromLocalFile(path));
    // Room is also left for the ".new" of a replacement made in one step.
    const qsizetype room = kNameMax - kLinkHashDigits - 1 - 4;
    while (!name.isEmpty() && encoded(name).size() > room) {
        name.remove(0, 1);
    }
    const QString linkName =
        QString::fromLatin1(hash.left(kLinkHashDigits)) + QLatin1Char('-') + name;
    QString folder = scopeFolder(scope);
    if (m_spreadsLinks) {
        folder += QLatin1Char('/') + QString::fromLatin1(hash.left(2));
    }
    return folder + QLatin1Char('/') + linkName;
}

Result<void> FontRegistry::registerFont(const QString& path, FontScope scope)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return Error{FontRegistryError::invalidFilePath,
                     QStringLiteral("Not an absolute file path: %1").arg(path)};
    }
    const QString cleaned = QDir::cleanPath(path);
    if (scope == FontScope::process) {
        return registerInProcess(cleaned);
    }
    return registerLinked(cleaned, scope);
}

Result<void> FontRegistry::linkFont(const QString& path, FontScope scope)
{
    return linkFonts(QStringList{path}, scope).first();
}

QList<bool> FontRegistry::unlinkFonts(const QStringList& paths, FontScope scope)
{
    struct Link {
        QByteArray link;
        QByteArray target;
        bool removed = false;
    };
    std::vector<Link> links;
    links.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        const QString cleaned = QDir::cleanPath(path);
        const bool ours = scope != FontScope::process && QDir::isAbsolutePath(cleaned) &&
                          !SystemFontFolders::contains(cleaned);
        links.push_back(
            {ours ? encoded(linkPath(cleaned, scope)) : QByteArray(), encoded(cleaned)});
    }
    // Removing a link whose target does not fit in its inode frees a block, and on a disk that
    // discards freed blocks at once each removal waits for the device: side by side they overlap.
    tasks::parallelFor(qsizetype(links.size()), 16, [&links](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            Link& entry = links[size_t(i)];
            if (entry.link.isEmpty() || !isOwnLink(entry.link, entry.target)) {
                continue;
            }
            entry.removed = ::unlink(entry.link.constData()) == 0;
        }
    });
    QList<bool> removed;
    removed.reserve(paths.size());
    for (const Link& entry : links) {
        if (entry.removed) {
            markChanged(parentOf(QFile::decodeName(entry.link)), scope);
        }
        removed.append(entry.removed);
    }
    return removed;
}

QList<bool> FontRegistry::unlinkWholeFolders(const QStringList& paths, FontScope scope)
{
    QList<bool> removed(paths.size(), false);
    if (scope == FontScope::process || !m_spreadsLinks) {
        return removed;
    }
    struct Folder {
        QByteArray path;
        QByteArray hiddenPath;
        // The names of the links wanted gone in it, with the files they lead to.
        QHash<QByteArray, QByteArray> links;
        // Those found there; the folder is taken out only when it holds nothing else.
        QSet<QByteArray> found;
        bool takenOut = false;
    };
    std::vector<Folder> folders;
    QHash<QByteArray, size_t> folderOf;
    // For each path: its folder and its link's name; no folder for a path that has no link.
    std::vector<std::pair<size_t, QByteArray>> linkOf(size_t(paths.size()), {SIZE_MAX, {}});
    const QByteArray hiddenPrefix = encoded(scopeFolder(scope)) + '/' + kTakenOutPrefix;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString cleaned = QDir::cleanPath(paths.at(i));
        if (!QDir::isAbsolutePath(cleaned) || SystemFontFolders::contains(cleaned)) {
            continue;
        }
        const QByteArray link = encoded(linkPath(cleaned, scope));
        const qsizetype slash = link.lastIndexOf('/');
        const QByteArray folder = link.left(slash);
        auto known = folderOf.constFind(folder);
        if (known == folderOf.constEnd()) {
            known = folderOf.insert(folder, folders.size());
            folders.push_back(Folder{folder,
                                     hiddenPrefix + folder.mid(folder.lastIndexOf('/') + 1) + '-' +
                                         QByteArray::number(::getpid()) + '-' +
                                         QByteArray::number(++m_takenOutCount),
                                     {},
                                     {},
                                     false});
        }
        Folder& entry = folders[*known];
        entry.links.insert(link.mid(slash + 1), encoded(cleaned));
        linkOf[size_t(i)] = {*known, link.mid(slash + 1)};
    }
    tasks::parallelFor(qsizetype(folders.size()), 1, [&folders](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            Folder& folder = folders[size_t(i)];
            DIR* dir = ::opendir(folder.path.constData());
            if (!dir) {
                continue;
            }
            const QByteArray prefix = folder.path + '/';
            bool onlyThese = true;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name == "." || name == "..") {
                    continue;
                }
                const auto target = folder.links.constFind(name);
                if (target == folder.links.constEnd() || !isOwnLink(prefix + name, *target)) {
                    onlyThese = false;
                    break;
                }
                folder.found.insert(name);
            }
            ::closedir(dir);
            // Never over anything: a name taken (by a run of an earlier process of this number
            // that was ended) leaves the folder to have its links removed one by one.
            folder.takenOut = onlyThese && !folder.found.isEmpty() &&
                              ::renameat2(AT_FDCWD, folder.path.constData(), AT_FDCWD,
                                          folder.hiddenPath.constData(), RENAME_NOREPLACE) == 0;
        }
    });
    qsizetype fonts = 0;
    qsizetype takenOut = 0;
    for (const Folder& folder : folders) {
        if (!folder.takenOut) {
            continue;
        }
        ++takenOut;
        fonts += folder.found.size();
        m_takenOutFolders.append(folder.hiddenPath);
        const QString path = QFile::decodeName(folder.path);
        markChanged(path, scope);
        markChanged(parentOf(path), scope);
    }
    for (size_t i = 0; i < linkOf.size(); ++i) {
        const auto& [folder, name] = linkOf[i];
        removed[qsizetype(i)] =
            folder != SIZE_MAX && folders[folder].takenOut && folders[folder].found.contains(name);
    }
    if (takenOut > 0) {
        VLOG_INFO(Logger::activation(), "Took %lld link folders with %lld fonts out of %s",
                  static_cast<long long>(takenOut), static_cast<long long>(fonts),
                  qPrintable(scopeFolder(scope)));
    }
    return removed;
}

Result<void> FontRegistry::unregisterFont(const QString& path, FontScope scope)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return Error{FontRegistryError::invalidFilePath,
                     QStringLiteral("Not an absolute file path: %1").arg(path)};
    }
    const QString cleaned = QDir::cleanPath(path);
    if (scope == FontScope::process) {
        return unregisterInProcess(cleaned);
    }
    return unregisterLinked(cleaned, scope);
}

bool FontRegistry::isRegistered(const QString& path, FontScope scope) const
{
    const QString cleaned = QDir::cleanPath(path);
    if (scope == FontScope::process) {
        const auto font = m_appFonts.constFind(cleaned);
        return font != m_appFonts.constEnd() && (font->holders & holderBit(scope)) != 0;
    }
    const QByteArray link = encoded(linkPath(cleaned, scope));
    return readLink(link) == encoded(cleaned) && !isDangling(link);
}

Result<void> FontRegistry::registerInProcess(const QString& path)
{
    if (isRegistered(path, FontScope::process)) {
        return Error{FontRegistryError::alreadyRegistered,
                     QStringLiteral("Already registered for this process: %1").arg(path)};
    }
    const QByteArray file = encoded(path);
    if (::access(file.constData(), F_OK) != 0) {
        return Error{FontRegistryError::fileNotFound, QStringLiteral("No such file: %1").arg(path)};
    }
    if (::access(file.constData(), R_OK) != 0) {
        return fileSystemError(errno, QStringLiteral("Can't read %1").arg(path));
    }
    if (!holdAppFont(path, FontScope::process)) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a font file the text system can use: %1").arg(path)};
    }
    return {};
}

Result<void> FontRegistry::unregisterInProcess(const QString& path)
{
    if (!isRegistered(path, FontScope::process)) {
        return Error{FontRegistryError::notRegistered,
                     QStringLiteral("Not registered for this process: %1").arg(path)};
    }
    releaseAppFont(path, FontScope::process);
    updateCachesIfIdle();
    return {};
}

bool FontRegistry::isKnownToProcess(const QString& link)
{
    if (!m_knownToProcessLoaded) {
        m_knownToProcessLoaded = true;
        // The configuration Qt's font database reads (it asks fontconfig for the current one).
        if (FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                    !file) {
                    continue;
                }
                const QString path = QFile::decodeName(reinterpret_cast<const char*>(file));
                if (isInsideOwnFolders(path)) {
                    m_knownToProcess.insert(path, fileops::stampOf(path));
                }
            }
        }
    }
    const auto known = m_knownToProcess.constFind(link);
    return known != m_knownToProcess.constEnd() && *known == fileops::stampOf(link);
}

int FontRegistry::takeOrAddAppFont(const QString& path, const FileStamp& stamp)
{
    // A font released a moment ago is taken back as long as the file is the one Qt read.
    for (auto it = m_releasedFonts.find(path); it != m_releasedFonts.end() && it.key() == path;
         ++it) {
        if (it->stamp == stamp) {
            const int id = it->id;
            m_releasedFonts.erase(it);
            return id;
        }
    }
    return QFontDatabase::addApplicationFont(path);
}

bool FontRegistry::holdAppFont(const QString& path, FontScope scope)
{
    const bool throughFontconfig =
        scope != FontScope::process && isKnownToProcess(linkPath(path, scope));
    auto held = m_appFonts.find(path);
    if (held != m_appFonts.end() && (held->id >= 0 || throughFontconfig)) {
        held->holders |= holderBit(scope);
        return true;
    }
    if (held == m_appFonts.end() && throughFontconfig) {
        m_appFonts.insert(path, AppFont{-1, {}, holderBit(scope)});
        return true;
    }
    const FileStamp stamp = fileops::stampOf(path);
    const int id = takeOrAddAppFont(path, stamp);
    if (id < 0) {
        return false;
    }
    if (held == m_appFonts.end()) {
        held = m_appFonts.insert(path, AppFont{});
    }
    held->id = id;
    held->stamp = stamp;
    held->holders |= holderBit(scope);
    return true;
}

void FontRegistry::releaseAppFont(const QString& path, FontScope scope)
{
    if (scope != FontScope::process) {
        // Once its link goes, a reload of this process's fontconfig no longer lists the font.
        m_knownToProcess.remove(linkPath(path, scope));
    }
    const auto held = m_appFonts.find(path);
    if (held == m_appFonts.end()) {
        return;
    }
    held->holders &= ~holderBit(scope);
    if (held->holders == 0) {
        if (held->id >= 0) {
            m_releasedFonts.insert(path, ReleasedFont{held->id, held->stamp, 0});
        }
        m_appFonts.erase(held);
    }
}

void FontRegistry::removeReleasedFonts(quint64 doneTicket)
{
    for (auto it = m_releasedFonts.begin(); it != m_releasedFonts.end();) {
        if (it->ticket != 0 && it->ticket <= doneTicket) {
            QFontDatabase::removeApplicationFont(it->id);
            it = m_releasedFonts.erase(it);
        } else {
            ++it;
        }
    }
}

void FontRegistry::removeAllAppFonts()
{
    for (const AppFont& font : std::as_const(m_appFonts)) {
        if (font.id >= 0) {
            QFontDatabase::removeApplicationFont(font.id);
        }
    }
    for (const ReleasedFont& font : std::as_const(m_releasedFonts)) {
        QFontDatabase::removeApplicationFont(font.id);
    }
    m_appFonts.clear();
    m_releasedFonts.clear();
    m_knownToProcess.clear();
    m_knownToProcessLoaded = false;
}

Result<void> FontRegistry::refuseLink(const QString& path) const
{
    if (SystemFontFolders::contains(path)) {
        return Error{FontRegistryError::systemRequired,
                     QStringLiteral("A system font is always on: %1").arg(path)};
    }
    if (isInsideOwnFolders(path)) {
        return Error{FontRegistryError::invalidFilePath,
                     QStringLiteral("Refusing a link of our own: %1").arg(path)};
    }
    return {};
}

Result<QStringList> FontRegistry::createFolders(const QString& folder, FontScope scope)
{
    // Made one by one so that a failure can take back what was made.
    QStringList missing;
    for (QString dir = folder; !QFileInfo::exists(dir) && dir.size() > 1; dir = parentOf(dir)) {
        missing.prepend(dir);
    }
    QStringList created;
    for (const QString& dir : std::as_const(missing)) {
        const mode_t mode = scope == FontScope::session ? 0700 : 0755;
        if (::mkdir(encoded(dir).constData(), mode) != 0 && errno != EEXIST) {
            const int error = errno;
            removeFolders(created);
            return fileSystemError(error, QStringLiteral("Can't create the folder %1").arg(dir));
        }
        created.append(dir);
    }
    return created;
}

void FontRegistry::removeFolders(const QStringList& created)
{
    for (auto it = created.crbegin(); it != created.crend(); ++it) {
        ::rmdir(encoded(*it).constData());
    }
}

Result<void> FontRegistry::registerLinked(const QString& path, FontScope scope)
{
    // The caches are brought up to date once the font is held here too.
    Batch batch(*this);
    Result<void> linked = linkFonts(QStringList{path}, scope).first();
    // This process does not see fontconfig changes while it runs; a font linked before was read
    // as a font when it was linked.
    if (linked || linked.error().code == FontRegistryError::alreadyRegistered) {
        holdAppFont(path, scope);
    }
    return linked;
}

QList<Result<void>> FontRegistry::linkFonts(const QStringList& paths, FontScope scope)
{
    QList<Result<void>> results(paths.size(), Result<void>{});
    struct Entry {
        qsizetype index = 0;
        QString path;
        QString link;
        bool placed = false;
    };
    // By link folder: each is made (when missing) and filled by one thread.
    struct Folder {
        QString path;
        std::vector<Entry> entries;
        bool ready = false;
        bool created = false;
        int createError = 0;
    };
    std::vector<Folder> folders;
    QHash<QString, size_t> folderOf;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString cleaned = QDir::cleanPath(paths.at(i));
        if (scope == FontScope::process || paths.at(i).isEmpty() ||
            !QDir::isAbsolutePath(cleaned)) {
            results[i] =
                Error{FontRegistryError::invalidFilePath,
                      QStringLiteral("Not an absolute file path to link: %1").arg(paths.at(i))};
            continue;
        }
        if (Result<void> refused = refuseLink(cleaned); !refused) {
            results[i] = refused;
            continue;
        }
        const QString link = linkPath(cleaned, scope);
        const QString folder = parentOf(link);
        auto known = folderOf.constFind(folder);
        if (known == folderOf.constEnd()) {
            known = folderOf.insert(folder, folders.size());
            folders.push_back(Folder{folder, {}, false, false, 0});
        }
        folders[*known].entries.push_back(Entry{i, cleaned, link, false});
    }
    if (folders.empty()) {
        return results;
    }
    auto failEvery = [&folders, &results](const Error& error) {
        for (const Folder& folder : folders) {
            for (const Entry& entry : folder.entries) {
                results[entry.index] = error;
            }
        }
        return results;
    };
    if (scope == FontScope::session) {
        if (Result<void> written = ensureSessionConfig(); !written) {
            return failEvery(written.error());
        }
    }
    // The scope's own folder and those above it first, then every link folder side by side.
    const Result<QStringList> above = createFolders(scopeFolder(scope), scope);
    if (!above) {
        return failEvery(above.error());
    }
    Result<void>* out = results.data();
    const mode_t mode = scope == FontScope::session ? 0700 : 0755;
    tasks::parallelFor(
        qsizetype(folders.size()), 1, [&folders, out, mode](qsizetype begin, qsizetype end) {
            for (qsizetype f = begin; f < end; ++f) {
                Folder& folder = folders[size_t(f)];
                for (Entry& entry : folder.entries) {
                    const Result<LinkPlace> place = checkLinkable(entry.path, entry.link);
                    if (!place) {
                        out[entry.index] = place.error();
                        continue;
                    }
                    if (*place == LinkPlace::taken) {
                        out[entry.index] =
                            Error{FontRegistryError::alreadyRegistered,
                                  QStringLiteral("Already registered: %1").arg(entry.path)};
                        continue;
                    }
                    // Made for the first file that needs it.
                    if (!folder.ready && folder.createError == 0) {
                        if (::mkdir(encoded(folder.path).constData(), mode) == 0) {
                            folder.created = true;
                            folder.ready = true;
                        } else if (errno == EEXIST) {
                            folder.ready = true;
                        } else {
                            folder.createError = errno;
                        }
                    }
                    if (folder.createError != 0) {
                        out[entry.index] = fileSystemError(
                            folder.createError,
                            QStringLiteral("Can't create the folder %1").arg(folder.path));
                        continue;
                    }
                    if (const int error =
                            placeLink(encoded(entry.path), encoded(entry.link), *place);
                        error != 0) {
                        out[entry.index] = fileSystemError(
                            error, QStringLiteral("Can't add the font to %1").arg(folder.path));
                        continue;
                    }
                    entry.placed = true;
                }
            }
        });
    bool anyPlaced = false;
    for (const Folder& folder : folders) {
        const bool placed = std::any_of(folder.entries.cbegin(), folder.entries.cend(),
                                        [](const Entry& entry) { return entry.placed; });
        if (!placed) {
            if (folder.created) {
                ::rmdir(encoded(folder.path).constData());
            }
            continue;
        }
        anyPlaced = true;
        if (folder.created) {
            markChanged(parentOf(folder.path), scope);
        }
        markChanged(folder.path, scope);
    }
    if (!anyPlaced) {
        removeFolders(*above);
    } else {
        for (const QString& dir : *above) {
            markChanged(parentOf(dir), scope);
        }
    }
    updateCachesIfIdle();
    return results;
}

Result<void> FontRegistry::unregisterLinked(const QString& path, FontScope scope)
{
    if (SystemFontFolders::contains(path)) {
        return Error{FontRegistryError::systemRequired,
                     QStringLiteral("A system font can't be turned off: %1").arg(path)};
    }
    const QString link = linkPath(path, scope);
    const QByteArray linkBytes = encoded(link);
    if (!isOwnLink(linkBytes, encoded(path))) {
        releaseAppFont(path, scope);
        updateCachesIfIdle();
        return Error{FontRegistryError::notRegistered,
                     QStringLiteral("Not registered: %1").arg(path)};
    }
    if (::unlink(linkBytes.constData()) != 0) {
        return fileSystemError(errno,
                               QStringLiteral("Can't remove the font from %1").arg(parentOf(link)));
    }
    markChanged(parentOf(link), scope);
    releaseAppFont(path, scope);
    updateCachesIfIdle();
    return {};
}

Result<void> FontRegistry::ensureSessionConfig()
{
    const QString file = sessionConfigFile();
    const QByteArray text = sessionConfigText().toUtf8();
    safefiles::OwnFile existing;
    const std::optional<QByteArray> bytes =
        safefiles::readOwnFile(file, sessionConfigSizeLimit, &existing);
    if (bytes == text) {
        return {};
    }
    // Put in its place while the program runs: never written through, as at the start.
    if (existing.state == safefiles::OwnFile::State::damaged &&
        !setAsideSessionConfig(file, existing.reason)) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't set aside %1, which is %2").arg(file, existing.reason)};
    }
    return writeSessionConfig(file, text);
}

std::optional<FontRegistry::SetAsideConfig> FontRegistry::checkSessionConfig()
{
    const QString file = sessionConfigFile();
    safefiles::OwnFile existing;
    safefiles::readOwnFile(file, sessionConfigSizeLimit, &existing);
    if (existing.state != safefiles::OwnFile::State::damaged) {
        return std::nullopt;
    }
    std::optional<SetAsideConfig> setAside = setAsideSessionConfig(file, existing.reason);
    if (!setAside) {
        return std::nullopt;
    }
    if (Result<void> written = writeSessionConfig(file, sessionConfigText().toUtf8()); !written) {
        VLOG_ERROR(Logger::activation(), "%s", qPrintable(written.error().message));
    }
    QMutexLocker lock(&setAsideConfigMutex());
    setAsideConfig() = setAside;
    return setAside;
}

std::optional<FontRegistry::SetAsideConfig> FontRegistry::takeSetAsideConfig()
{
    QMutexLocker lock(&setAsideConfigMutex());
    return std::exchange(setAsideConfig(), std::nullopt);
}

void FontRegistry::markChanged(const QString& folder, FontScope scope)
{
    if (FileURL::isPath(folder, scopeRoot(scope))) {
        m_changedFolders.insert(folder);
    }
}

void FontRegistry::updateCachesIfIdle()
{
    if (m_batchDepth == 0) {
        updateCaches();
    }
}

FontRegistry::Batch::Batch(FontRegistry& registry)
    : m_registry(registry)
{
    ++m_registry.m_batchDepth;
}

FontRegistry::Batch::~Batch()
{
    if (--m_registry.m_batchDepth == 0) {
        m_registry.updateCaches();
    }
}

int FontRegistry::sweepFolder(const QString& folder)
{
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir) {
        return 0;
    }
    int removed = 0;
    const QByteArray prefix = encoded(folder) + '/';
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        const QByteArray link = prefix + entry->d_name;
        struct stat st;
        if (entry->d_type == DT_UNKNOWN &&
            (::lstat(link.constData(), &st) != 0 || !S_ISLNK(st.st_mode))) {
            continue;
        }
        if (!isDangling(link)) {
            continue;
        }
        const QByteArray target = readLink(link);
        if (::unlink(link.constData()) == 0) {
            ++removed;
            VLOG_INFO(Logger::activation(), "Removed the link of a font file that is gone: %s",
                      target.constData());
        }
    }
    ::closedir(dir);
    return removed;
}

void FontRegistry::updateCaches()
{
    startFontconfigCacheUpdate();
    // Removing a font makes Qt read every font again at its next use, and fontconfig may then
    // reload too and scan each folder whose cache is stale, on this thread. So the removals wait
    // for the rebuild that is running.
    const bool rebuilding = m_lastTicket > m_doneTicket;
    QList<int> removeNow;
    for (auto it = m_releasedFonts.begin(); it != m_releasedFonts.end();) {
        if (it->ticket != 0) {
            ++it;
        } else if (rebuilding) {
            it->ticket = m_lastTicket;
            ++it;
        } else {
            removeNow.append(it->id);
            it = m_releasedFonts.erase(it);
        }
    }
    for (const int id : std::as_const(removeNow)) {
        QFontDatabase::removeApplicationFont(id);
    }
}

void FontRegistry::cacheUpdateFinished(quint64 ticket)
{
    m_doneTicket = std::max(m_doneTicket, ticket);
    removeReleasedFonts(m_doneTicket);
}

void FontRegistry::waitForCacheUpdates()
{
    m_cacheWorker->waitUntilIdle();
    cacheUpdateFinished(m_lastTicket);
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

QStringList FontRegistry::registeredPaths(FontScope scope) const
{
    if (scope == FontScope::process) {
        QStringList paths;
        for (auto it = m_appFonts.cbegin(); it != m_appFonts.cend(); ++it) {
            if ((it->holders & holderBit(scope)) != 0) {
                paths.append(it.key());
            }
        }
        paths.sort();
        return paths;
    }
    QStringList paths;
    const QString root = scopeFolder(scope);
    QStringList folders{root};
    QDir top(root);
    for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        folders.append(root + QLatin1Char('/') + sub);
    }
    for (const QString& folder : std::as_const(folders)) {
        DIR* dir = ::opendir(encoded(folder).constData());
        if (!dir) {
            continue;
        }
        const QByteArray prefix = encoded(folder) + '/';
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray target = readLink(prefix + entry->d_name);
            if (!target.isEmpty()) {
                paths.append(QFile::decodeName(target));
            }
        }
        ::closedir(dir);
    }
    paths.sort();
    return paths;
}

int FontRegistry::removeDanglingLinks(FontScope scope)
{
    if (scope == FontScope::process) {
        return 0;
    }
    const QString root = scopeFolder(scope);
    QStringList folders{root};
    for (const QString& sub : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        folders.append(root + QLatin1Char('/') + sub);
    }
    int removed = 0;
    for (const QString& folder : std::as_const(folders)) {
        if (const int n = sweepFolder(folder); n > 0) {
            removed += n;
            markChanged(folder, scope);
        }
    }
    for (const QString& left : takenOutFolders(scope)) {
        const QByteArray folder = encoded(left);
        if (!m_takenOutFolders.contains(folder)) {
            m_takenOutFolders.append(folder);
        }
    }
    updateCachesIfIdle();
    return removed;
}

QStringList FontRegistry::takenOutFolders(FontScope scope)
{
    QStringList folders;
    const QString root = scopeFolder(scope);
    DIR* dir = ::opendir(encoded(root).constData());
    if (!dir) {
        return folders;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kTakenOutPrefix, sizeof kTakenOutPrefix - 1) != 0) {
            continue;
        }
        const QString folder = root + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        struct stat st;
        if (::lstat(encoded(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folders.append(folder);
        }
    }
    ::closedir(dir);
    return folders;
}

} // namespace vantyr
