#include "platform/FontRegistry.h"

#include "platform/AppPaths.h"
#include "platform/FileURL.h"
#include "platform/FontconfigConfig.h"
#include "platform/Logging.h"
#include "platform/SystemFontFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <utility>
#include FT_FREETYPE_H
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr {

namespace {

constexpr int kNameMax = 255;
// Hex digits of the path hash that name a link; 64 bits keep names of different files apart.
constexpr int kLinkHashDigits = 16;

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

// A link whose target cannot be reached any more.
bool isDangling(const QByteArray& link)
{
    struct stat st;
    return ::stat(link.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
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

} // namespace

struct FontRegistry::Impl {
    FT_Library freetype = nullptr;
    FcConfig* config = nullptr;
    QString configKey;

    ~Impl()
    {
        if (config) {
            FcConfigDestroy(config);
        }
        if (freetype) {
            FT_Done_FreeType(freetype);
        }
    }

    // A file FreeType can open as a font (or font collection).
    bool isFontFile(const QByteArray& path)
    {
        if (!freetype && FT_Init_FreeType(&freetype) != 0) {
            freetype = nullptr;
            return true; // cannot check; let fontconfig judge
        }
        FT_Face face = nullptr;
        if (FT_New_Face(freetype, path.constData(), -1, &face) != 0) {
            return false;
        }
        FT_Done_Face(face);
        return true;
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
    for (const QHash<QString, int>* fonts :
         {&registry.m_processFonts, &registry.m_userMirrors, &registry.m_sessionMirrors}) {
        for (const int id : *fonts) {
            QFontDatabase::removeApplicationFont(id);
        }
    }
    registry.m_processFonts.clear();
    registry.m_userMirrors.clear();
    registry.m_sessionMirrors.clear();
    registry.m_changedFolders.clear();
    registry.m_mirrorChanges.clear();
    registry.m_batchDepth = 0;
    registry.m_spreadsLinks = true;
    registry.d = std::make_unique<Impl>();
}

FontRegistry::FontRegistry()
    : d(std::make_unique<Impl>())
{}

FontRegistry::~FontRegistry() = default;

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
        return m_processFonts.contains(cleaned);
    }
    const QByteArray link = encoded(linkPath(cleaned, scope));
    return readLink(link) == encoded(cleaned) && !isDangling(link);
}

Result<void> FontRegistry::registerInProcess(const QString& path)
{
    if (m_processFonts.contains(path)) {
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
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a font file the text system can use: %1").arg(path)};
    }
    m_processFonts.insert(path, id);
    return {};
}

Result<void> FontRegistry::unregisterInProcess(const QString& path)
{
    const auto it = m_processFonts.constFind(path);
    if (it == m_processFonts.constEnd()) {
        return Error{FontRegistryError::notRegistered,
                     QStringLiteral("Not registered for this process: %1").arg(path)};
    }
    if (!QFontDatabase::removeApplicationFont(it.value())) {
        return Error{FontRegistryError::registrationFailed,
                     QStringLiteral("The text system kept %1").arg(path)};
    }
    m_processFonts.erase(it);
    return {};
}

Result<void> FontRegistry::registerLinked(const QString& path, FontScope scope)
{
    if (SystemFontFolders::contains(path)) {
        return Error{FontRegistryError::systemRequired,
                     QStringLiteral("A system font is always on: %1").arg(path)};
    }
    if (isInsideOwnFolders(path)) {
        return Error{FontRegistryError::invalidFilePath,
                     QStringLiteral("Refusing a link of our own: %1").arg(path)};
    }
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
    if (!d->isFontFile(file)) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a readable font file: %1").arg(path)};
    }

    const QString link = linkPath(path, scope);
    const QByteArray linkBytes = encoded(link);
    const QString folder = parentOf(link);
    bool replacing = false;
    struct stat linkStat;
    if (::lstat(linkBytes.constData(), &linkStat) == 0) {
        if (!S_ISLNK(linkStat.st_mode)) {
            return Error{FontRegistryError::registrationFailed,
                         QStringLiteral("Something else is in the way at %1").arg(link)};
        }
        const QByteArray target = readLink(linkBytes);
        if (target == file) {
            queueProcessMirror(path, scope, true);
            updateCachesIfIdle();
            return Error{FontRegistryError::alreadyRegistered,
                         QStringLiteral("Already registered: %1").arg(path)};
        }
        if (!isDangling(linkBytes)) {
            return Error{FontRegistryError::registrationFailed,
                         QStringLiteral("The link name %1 is taken by %2")
                             .arg(link, QFile::decodeName(target))};
        }
        replacing = true;
    }

    if (scope == FontScope::session) {
        if (Result<void> written = ensureSessionConfig(); !written) {
            return written;
        }
    }

    // Make the missing folders one by one so that a failure can take back what was made.
    QStringList created;
    {
        QStringList missing;
        for (QString dir = folder; !QFileInfo::exists(dir) && dir.size() > 1; dir = parentOf(dir)) {
            missing.prepend(dir);
        }
        for (const QString& dir : std::as_const(missing)) {
            const mode_t mode = scope == FontScope::session ? 0700 : 0755;
            if (::mkdir(encoded(dir).constData(), mode) != 0 && errno != EEXIST) {
                const int error = errno;
                for (auto it = created.crbegin(); it != created.crend(); ++it) {
                    ::rmdir(encoded(*it).constData());
                }
                return fileSystemError(error,
                                       QStringLiteral("Can't create the folder %1").arg(dir));
            }
            created.append(dir);
        }
    }

    int linkError = 0;
    if (replacing) {
        // Replace the stale link in one step so that no reader sees the name missing.
        const QByteArray temporary = linkBytes + ".new";
        ::unlink(temporary.constData());
        if (::symlink(file.constData(), temporary.constData()) != 0) {
            linkError = errno;
        } else if (::rename(temporary.constData(), linkBytes.constData()) != 0) {
            linkError = errno;
            ::unlink(temporary.constData());
        }
    } else if (::symlink(file.constData(), linkBytes.constData()) != 0) {
        linkError = errno;
    }
    if (linkError != 0) {
        for (auto it = created.crbegin(); it != created.crend(); ++it) {
            ::rmdir(encoded(*it).constData());
        }
        return fileSystemError(linkError, QStringLiteral("Can't add the font to %1").arg(folder));
    }

    for (const QString& dir : std::as_const(created)) {
        markChanged(parentOf(dir), scope);
    }
    markChanged(folder, scope);
    queueProcessMirror(path, scope, true);
    updateCachesIfIdle();
    return {};
}

Result<void> FontRegistry::unregisterLinked(const QString& path, FontScope scope)
{
    if (SystemFontFolders::contains(path)) {
        return Error{FontRegistryError::systemRequired,
                     QStringLiteral("A system font can't be turned off: %1").arg(path)};
    }
    const QString link = linkPath(path, scope);
    const QByteArray linkBytes = encoded(link);
    struct stat linkStat;
    if (::lstat(linkBytes.constData(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode) ||
        readLink(linkBytes) != encoded(path)) {
        queueProcessMirror(path, scope, false);
        updateCachesIfIdle();
        return Error{FontRegistryError::notRegistered,
                     QStringLiteral("Not registered: %1").arg(path)};
    }
    if (::unlink(linkBytes.constData()) != 0) {
        return fileSystemError(errno,
                               QStringLiteral("Can't remove the font from %1").arg(parentOf(link)));
    }
    markChanged(parentOf(link), scope);
    queueProcessMirror(path, scope, false);
    updateCachesIfIdle();
    return {};
}

void FontRegistry::queueProcessMirror(const QString& path, FontScope scope, bool add)
{
    m_mirrorChanges.append({path, scope, add});
}

void FontRegistry::applyProcessMirrors()
{
    // After the caches: the text system of this process may read fontconfig while it takes in
    // the change, and should find current caches rather than scan (and write caches of its own).
    const QList<MirrorChange> changes = std::exchange(m_mirrorChanges, {});
    for (const MirrorChange& change : changes) {
        QHash<QString, int>& mirrors =
            change.scope == FontScope::user ? m_userMirrors : m_sessionMirrors;
        const auto it = mirrors.constFind(change.path);
        if (change.add && it == mirrors.constEnd()) {
            const int id = QFontDatabase::addApplicationFont(change.path);
            if (id >= 0) {
                mirrors.insert(change.path, id);
            }
        } else if (!change.add && it != mirrors.constEnd()) {
            QFontDatabase::removeApplicationFont(it.value());
            mirrors.erase(it);
        }
    }
}

Result<void> FontRegistry::ensureSessionConfig()
{
    const QString file = sessionConfigFile();
    const QByteArray text = sessionConfigText().toUtf8();
    QFile existing(file);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) {
        return {};
    }
    existing.close();
    if (!QDir().mkpath(parentOf(file))) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't create the folder %1").arg(parentOf(file))};
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't write %1: %2").arg(file, out.errorString())};
    }
    VLOG_INFO(Logger::activation(), "Wrote the fontconfig fragment for temporary fonts: %s",
              qPrintable(file));
    return {};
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
        if (::lstat(link.constData(), &st) != 0 || !S_ISLNK(st.st_mode) || !isDangling(link)) {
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
    updateFontconfigCaches();
    applyProcessMirrors();
}

void FontRegistry::updateFontconfigCaches()
{
    if (m_changedFolders.isEmpty()) {
        return;
    }
    FcConfig* config = d->cacheConfig();
    // Deepest first: emptied subfolders are removed, which changes their parent in turn.
    while (!m_changedFolders.isEmpty()) {
        QString deepest;
        for (const QString& folder : std::as_const(m_changedFolders)) {
            if (folder.count(QLatin1Char('/')) > deepest.count(QLatin1Char('/'))) {
                deepest = folder;
            }
        }
        m_changedFolders.remove(deepest);
        const QByteArray folderBytes = encoded(deepest);
        const bool isOwnFolder = isInsideOwnFolders(deepest);
        const bool isLinkSubfolder =
            isOwnFolder && deepest != userFolder() && deepest != sessionFolder();
        if (isOwnFolder) {
            // Links to files that have gone would only be skipped by every reader.
            sweepFolder(deepest);
        }
        if (isLinkSubfolder && QDir(deepest).isEmpty(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot)) {
            if (config) {
                FcDirCacheUnlink(reinterpret_cast<const FcChar8*>(folderBytes.constData()), config);
            }
            if (::rmdir(folderBytes.constData()) == 0) {
                m_changedFolders.insert(parentOf(deepest));
                continue;
            }
        }
        if (!QFileInfo::exists(deepest)) {
            if (config) {
                FcDirCacheUnlink(reinterpret_cast<const FcChar8*>(folderBytes.constData()), config);
            }
            continue;
        }
        if (!config) {
            continue;
        }
        FcCache* cache = FcDirCacheRead(reinterpret_cast<const FcChar8*>(folderBytes.constData()),
                                        FcTrue, config);
        if (cache) {
            FcDirCacheUnload(cache);
        } else {
            VLOG_ERROR(Logger::activation(), "Couldn't update the font cache of %s",
                       folderBytes.constData());
        }
    }
}

QStringList FontRegistry::registeredPaths(FontScope scope) const
{
    if (scope == FontScope::process) {
        QStringList paths = m_processFonts.keys();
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
    updateCachesIfIdle();
    return removed;
}

} // namespace vantyr
