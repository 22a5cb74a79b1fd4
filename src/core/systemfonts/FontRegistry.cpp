/*
 * Turns fonts on and off for this process, for the session or for the user. Process fonts are
 * application fonts of Qt; the other two scopes are links in a folder of ours, and the font is
 * also held here because a running process does not notice new links. m_appFonts has one entry per
 * cleaned path with a bit for each scope that holds it. When the last bit goes, a font that Qt
 * loaded is parked in m_releasedFonts, and updateCaches() removes it at once or after the running
 * cache rebuild. Batch puts that update off until a group of changes is complete.
 */
#include "systemfonts/FontRegistry.h"

#include "basics/FileURL.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "systemfonts/FontRegistryInternals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vantyr {

namespace {

// Counted in bytes and not in characters, which is why linkPath() measures the encoded name.
constexpr int kNameMax = 255;
// Hex digits of the path hash that name a link; 64 bits keep names of different files apart.
constexpr int kLinkHashDigits = 16;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A read-only file system counts as a lack of permission too, since the user cannot write there
// either way.
bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

namespace fontregistry {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

Error fileSystemError(int error, const QString& what)
{
    return Error{isPermissionError(error) ? FontRegistryError::insufficientPermissions
                                          : FontRegistryError::registrationFailed,
                 QStringLiteral("%1: %2").arg(what, errnoText(error))};
}

// The outermost folder whose changes matter for a scope, used by markChanged(). For the user it is
// the whole fonts directory, one level above the folder that holds our links; for the session both
// are the same.
QString scopeRoot(FontScope scope)
{
    return scope == FontScope::user ? AppPaths::userFontsDirectory()
                                    : FontRegistry::sessionFolder();
}

// The folder that holds a scope's links. The process scope has none and would get the session's,
// so callers deal with that scope first.
QString scopeFolder(FontScope scope)
{
    return scope == FontScope::user ? FontRegistry::userFolder() : FontRegistry::sessionFolder();
}

// Works on the text alone: "/a/b" gives "/a", while "/a" and a text without any slash give "/".
QString parentOf(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

} // namespace fontregistry

using namespace fontregistry;

FontRegistry& FontRegistry::shared()
{
    static std::unique_ptr<FontRegistry> instance;
    if (!instance) {
        instance = std::make_unique<FontRegistry>();
    }
    return *instance;
}

// Waits for the rebuild before it drops the state, so that no update from before is still running.
// The worker and the ticket numbers are kept.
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

// The path is cleaned first, so "Vantyr/../x.ttf" does not pass as ours. Links are not resolved: a
// link in our folder is inside, wherever it points.
bool FontRegistry::isInsideOwnFolders(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    return FileURL::isPath(cleaned, userFolder()) || FileURL::isPath(cleaned, sessionFolder());
}

// The link's place follows from the path, the scope and m_spreadsLinks alone, so it can be found
// again without a record. The hash covers the exact spelling, so callers must pass a cleaned path.
QString FontRegistry::linkPath(const QString& path, FontScope scope) const
{
    const QByteArray hash =
        QCryptographicHash::hash(encoded(path), QCryptographicHash::Sha256).toHex();
    // Names stay unique per source path through the hash; the file's own name follows it so that
    // people looking into the folder see what is there. Trimmed to fit a file name.
    QString name = FileURL::lastPathComponent(QUrl::fromLocalFile(path));
    // Room is also left for the ".new" of a replacement made in one step.
    const qsizetype room = kNameMax - kLinkHashDigits - 1 - 4;
    // Leaves 255 - 16 - 1 - 4 = 234 bytes for the file's own name. It is cut from the front so
    // that the extension survives.
    while (!name.isEmpty() && encoded(name).size() > room) {
        name.remove(0, 1);
    }
    const QString linkName =
        QString::fromLatin1(hash.left(kLinkHashDigits)) + QLatin1Char('-') + name;
    QString folder = scopeFolder(scope);
    if (m_spreadsLinks) {
        // The first two hash digits name a subfolder, which spreads the links over at most 256
        // folders: a hash that begins with 3fa9 goes to "3f/3fa9...".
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
    // Different spellings of one path must lead to the same m_appFonts key and the same link name.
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
        const auto font = m_appFonts.constFind(cleaned);
        // An entry alone is not enough: the font may be held for the session or the user only.
        return font != m_appFonts.constEnd() && (font->holders & holderBit(scope)) != 0;
    }
    const QByteArray link = encoded(linkPath(cleaned, scope));
    // The link must name exactly this file and must not dangle, so a font whose file has gone
    // counts as not registered.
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
    // Releasing only parks the font; this is what has Qt drop it, unless an open Batch will do so
    // at its end.
    updateCachesIfIdle();
    return {};
}

// Tells whether this process already sees the font through fontconfig. The list is read once, with
// a stamp for each of our links; a link replaced since then has another stamp and no longer
// counts.
bool FontRegistry::isKnownToProcess(const QString& link)
{
    if (!m_knownToProcessLoaded) {
        m_knownToProcessLoaded = true;
        // The configuration Qt's font database reads (it asks fontconfig for the current one).
        if (FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem)) {
            // The set belongs to the configuration and must not be destroyed here.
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

// Gives Qt's id for the font, or a negative one when Qt cannot use the file. Taking back a parked
// id spares Qt a removal and a second reading of the same file.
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

// Makes the font usable in this process and notes the scope as a holder. An id of -1 marks a font
// that fontconfig already supplies, so Qt need not load it again. The process scope does not rely
// on that, since the link behind it may go.
bool FontRegistry::holdAppFont(const QString& path, FontScope scope)
{
    const bool throughFontconfig =
        scope != FontScope::process && isKnownToProcess(linkPath(path, scope));
    auto held = m_appFonts.find(path);
    // An entry with id -1 falls through when the new scope has no known link: held for the user
    // and now wanted for the process, it gets a real id below and keeps its user bit.
    if (held != m_appFonts.end() && (held->id >= 0 || throughFontconfig)) {
        held->holders |= holderBit(scope);
        return true;
    }
    if (held == m_appFonts.end() && throughFontconfig) {
        m_appFonts.insert(path, AppFont{-1, {}, holderBit(scope)});
        return true;
    }
    // Stamped before Qt reads the file: if the file changes in between, the stamp no longer
    // matches later and the font is read afresh.
    const FileStamp stamp = fileops::stampOf(path);
    const int id = takeOrAddAppFont(path, stamp);
    if (id < 0) {
        return false;
    }
    // `held` is still valid here, as takeOrAddAppFont() changes only m_releasedFonts.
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
            // Ticket 0 means not yet tied to a rebuild; updateCaches() decides about it. Fonts
            // with id -1 are not parked, because Qt has nothing to remove for them.
            m_releasedFonts.insert(path, ReleasedFont{held->id, held->stamp, 0});
        }
        m_appFonts.erase(held);
    }
}

// With ticket 3 done, fonts waiting for 2 or 3 go, while those waiting for 4 and those without a
// ticket stay.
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
    // Reports the link alone: whether Qt could take the font as well does not change the result.
    return linked;
}

// Folders outside the scope's root are ignored, so callers may pass any folder they touched.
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

// Batches nest by counting: with one opened inside another the depth goes 1, 2, 1, 0, and only the
// last step updates the caches.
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

void FontRegistry::updateCaches()
{
    // Comes before the test below, so that a rebuild begun here already holds the removals back.
    startFontconfigCacheUpdate();
    // Removing a font makes Qt read every font again at its next use, and fontconfig may then
    // reload too and scan each folder whose cache is stale, on this thread. So the removals wait
    // for the rebuild that is running.
    const bool rebuilding = m_lastTicket > m_doneTicket;
    QList<int> removeNow;
    for (auto it = m_releasedFonts.begin(); it != m_releasedFonts.end();) {
        // A font that waits for an earlier rebuild keeps its ticket, so further updates do not put
        // its removal off. With last ticket 5 and done ticket 4, a font at 0 gets 5 and goes when
        // 5 is reported.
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
    // The maximum keeps an older ticket reported late from turning the count back.
    m_doneTicket = std::max(m_doneTicket, ticket);
    removeReleasedFonts(m_doneTicket);
}

void FontRegistry::waitForCacheUpdates()
{
    m_cacheWorker->waitUntilIdle();
    // Counts the last rebuild as done without waiting for its own report; when that arrives, the
    // fonts tied to it are already gone.
    cacheUpdateFinished(m_lastTicket);
}

} // namespace vantyr
