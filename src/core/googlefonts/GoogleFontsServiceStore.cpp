/*
 * Manages the folder of downloaded fonts and an index of the face parsed from each file, so that
 * unchanged files need no new parse. The first storedFont call starts a background build that
 * compares the saved JSON index with the folder; its result is merged into m_storeIndex, which
 * fetches may have been filling meanwhile. Changes go back to disk through a delayed save, or at
 * once after a build that found differences. Index keys are store URLs, so paths must be spelled
 * the same way wherever they are made.
 */
#include "googlefonts/GoogleFontsService.h"

#include "activation/FontActivationService.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/JsonDecoding.h"
#include "basics/Logging.h"
#include "basics/MainThread.h"
#include "fonts/FontParser.h"
#include "googlefonts/GoogleFontsServiceInternals.h"
#include "persistence/LatestOnlySaves.h"
#include "persistence/PersistenceService.h"
#include "system/FileOperations.h"
#include "system/NotificationCenter.h"
#include "system/SafeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vantyr {

namespace {

// One stored file as google_store_index.json keeps it.
struct StoreIndexEntry {
    // Path, size and parser version together decide whether the saved font may be used without
    // parsing the file again. An entry with no version never matches and is read anew.
    QString path;
    qint64 size = 0;
    Font font;
    std::optional<qint64> parserVersion;
};

Json toJson(const StoreIndexEntry& entry)
{
    Json object = Json::object();
    object["path"] = entry.path;
    object["size"] = entry.size;
    object["font"] = toJson(entry.font);
    if (entry.parserVersion) {
        object["parserVersion"] = *entry.parserVersion;
    }
    return object;
}

// Errors gather in the reader and are checked at the end; the font is decoded only while the
// fields before it were good. A missing parserVersion is accepted, a malformed one fails the
// entry.
std::optional<StoreIndexEntry> storeIndexEntryFromJson(const Json& value)
{
    json::ObjectReader reader(value);
    StoreIndexEntry entry;
    entry.path = reader.requiredString("path");
    entry.size = reader.requiredInt64("size");
    if (const Json* font = reader.required("font"); font != nullptr && reader.ok()) {
        Result<Font> decoded = fontFromJson(*font, QStringLiteral("font"));
        if (!decoded) {
            return std::nullopt;
        }
        entry.font = std::move(decoded).value();
    }
    if (reader.member("parserVersion") != nullptr) {
        entry.parserVersion = reader.requiredInt64("parserVersion");
    }
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entry;
}

// The entries of the index file by path, the first of a repeated path winning; nothing usable
// when the file is missing or any part of it does not decode.
QHash<QString, StoreIndexEntry> readStoreIndexFile(const QString& path)
{
    QHash<QString, StoreIndexEntry> entries;
    const std::optional<QByteArray> bytes =
        safefiles::readOwnFile(path, safefiles::ownDocumentSizeLimit);
    if (!bytes) {
        return entries;
    }
    const std::optional<Json> document = json::parse(*bytes);
    if (!document || !document->is_array()) {
        return entries;
    }
    for (const Json& value : *document) {
        std::optional<StoreIndexEntry> entry = storeIndexEntryFromJson(value);
        // One bad entry discards those already read too, which makes buildStoreIndex parse every
        // font in the store again.
        if (!entry) {
            return {};
        }
        if (!entries.contains(entry->path)) {
            entries.insert(entry->path, std::move(*entry));
        }
    }
    return entries;
}

// Judged by the last suffix in any letter case: "A.b.TTF" counts.
bool isStoreFontFile(const QFileInfo& info)
{
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("ttf") || suffix == QLatin1String("otf") ||
           suffix == QLatin1String("ttc");
}

} // namespace

// Asked of the persistence service once and kept from then on.
QUrl GoogleFontsService::storeDir()
{
    if (!m_storeDir) {
        m_storeDir = PersistenceService::shared().googleFontsFolderURL();
    }
    return *m_storeDir;
}

std::optional<QUrl> GoogleFontsService::storeURL(const QUrl& remote)
{
    return storeURLIn(storeDir(), remote);
}

// Takes the folder as a parameter and uses no member. No value means that the remote address gives
// no usable file name.
std::optional<QUrl> GoogleFontsService::storeURLIn(const QUrl& dir, const QUrl& remote)
{
    const QString name = googleStoreFileName(remote);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return FileURL::fromPath(FileURL::path(dir) + QLatin1Char('/') + name);
}

// Lists where the family's files belong in the store, whether or not they have been downloaded:
// variable files, then static ones, then the default preview if it is not among them.
QList<QUrl> GoogleFontsService::localFileURLs(const GoogleFont& font)
{
    // Asked for every family on every pass of the catalogue filters: kept per family.
    const auto published = m_familyIndex.constFind(font.family);
    // The cache serves only the record that the catalogue currently publishes. A font with the
    // same family name but other contents is worked out anew and not kept, so it cannot replace
    // the published list.
    const bool isPublished =
        published != m_familyIndex.constEnd() && m_families.at(*published) == font;
    if (const auto cached = m_localFileURLs.constFind(font.family);
        isPublished && cached != m_localFileURLs.constEnd()) {
        return *cached;
    }
    QList<QUrl> urls;
    QSet<QUrl> seen;
    const auto add = [&](const QUrl& remote) {
        if (const auto local = storeURL(remote); local && !seen.contains(*local)) {
            seen.insert(*local);
            urls.append(*local);
        }
    };
    for (const QUrl& url : font.variableFiles) {
        add(url);
    }
    for (const QUrl& url : font.staticFiles) {
        add(url);
    }
    if (const auto preview = font.defaultPreviewFile()) {
        add(*preview);
    }
    if (isPublished) {
        m_localFileURLs.insert(font.family, urls);
    }
    return urls;
}

QString GoogleFontsService::storeIndexPath()
{
    return FileURL::path(PersistenceService::shared().appFolderURL()) +
           QStringLiteral("/google_store_index.json");
}

// The two flags let one build run and none follow it, so this may be called on every lookup.
void GoogleFontsService::loadStoreIndexIfNeeded()
{
    if (m_storeIndexBuilt || m_storeIndexBuilding) {
        return;
    }
    m_storeIndexBuilding = true;
    // Both paths are fetched before the task starts, since storeDir may write m_storeDir and the
    // task should not touch the service's members.
    const QString indexPath = storeIndexPath();
    const QString storePath = FileURL::path(storeDir());
    whenFinished(
        this,
        tasks::run(tasks::Priority::utility,
                   [indexPath, storePath] { return buildStoreIndex(indexPath, storePath); }),
        [this](const StoreIndexBuild& build) { applyBuiltStoreIndex(build); });
}

// Runs in a background task, so it works from its two paths and the disk alone and hands back a
// result to be merged.
GoogleFontsService::StoreIndexBuild GoogleFontsService::buildStoreIndex(const QString& indexPath,
                                                                        const QString& storePath)
{
    const QHash<QString, StoreIndexEntry> known = readStoreIndexFile(indexPath);
    StoreIndexBuild build;
    qsizetype kept = 0;
    qsizetype read = 0;
    // The store's own files only: a link placed there is not something we downloaded.
    const QFileInfoList files =
        QDir(storePath).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& info : files) {
        if (info.fileName().startsWith(QLatin1String(fileops::atomicWritePrefix))) {
            // What a killed download left; one that runs holds its file.
            fileops::removeAbandonedSave(info.absoluteFilePath());
            continue;
        }
        if (!isStoreFontFile(info)) {
            continue;
        }
        // Named as storeURL names it, so that the keys meet.
        const QString path = storePath + QLatin1Char('/') + info.fileName();
        const QUrl url = FileURL::fromPath(path);
        const qint64 size = info.size();
        // A saved font is reused when path, size and parser version all agree. A file saved with
        // 1000 bytes that now has 1200 is parsed again, and so is every file after
        // storeIndexParserVersion changes.
        if (const auto entry = known.constFind(path);
            entry != known.constEnd() && entry->size == size &&
            entry->parserVersion == storeIndexParserVersion) {
            build.fonts.insert(url, entry->font);
            ++kept;
            continue;
        }
        const QList<Font> fonts = FontParser::parseFile(url);
        // Stays on disk but out of the index, and is tried again at the next build.
        if (fonts.isEmpty()) {
            continue;
        }
        build.fonts.insert(url, fonts.first());
        ++kept;
        ++read;
    }
    // Both tests are needed. Ten entries with one file gone give kept 9 and read 0, and the count
    // shows it; if a new file has also come, kept is 10 again and only read, now 1, tells.
    build.changed = read > 0 || kept != known.size();
    return build;
}

void GoogleFontsService::applyBuiltStoreIndex(const StoreIndexBuild& build)
{
    // What a fetch recorded meanwhile carries the catalogue's category: it stays.
    for (auto it = build.fonts.cbegin(); it != build.fonts.cend(); ++it) {
        if (!m_storeIndex.contains(it.key())) {
            m_storeIndex.insert(it.key(), it.value());
        }
    }
    // Set before the signal, so that a listener that asks again finds the index built.
    m_storeIndexBuilt = true;
    m_storeIndexBuilding = false;
    Q_EMIT storeIndexBuiltChanged();
    NotificationCenter::shared().post(Notifications::googleFontsStoreIndexReady);
    if (build.changed) {
        // Writes the merged m_storeIndex, not just the build's result, so records from fetches are
        // saved as well.
        writeStoreIndex();
    }
}

// Never waits. Until the build has ended, no value may only mean that the file has not been looked
// at yet; storeIndexBuiltChanged tells when to ask again.
std::optional<Font> GoogleFontsService::storedFont(const QUrl& url)
{
    loadStoreIndexIfNeeded();
    const auto it = m_storeIndex.constFind(url);
    if (it == m_storeIndex.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// Starting a running timer sets it back, so a burst of changes ends in one save.
void GoogleFontsService::scheduleStoreIndexSave()
{
    m_storeIndexSaveTimer.start();
}

// A running timer is the sign that changes wait to be saved; without it there is nothing to do.
// The write itself still happens in a background task, so the file may not be on disk when this
// returns.
void GoogleFontsService::flushStoreIndexSave()
{
    if (!m_storeIndexSaveTimer.isActive()) {
        return;
    }
    m_storeIndexSaveTimer.stop();
    NotificationCenter::shared().post(Notifications::googleFontsStoreIndexDidChange);
    writeStoreIndex();
}

void GoogleFontsService::writeStoreIndex()
{
    // Writes of the rebuild and of delayed saves may overlap: they run one at a time, and one
    // that a newer write has replaced is skipped, so the file ends with the newest index.
    const quint64 ticket = m_storeIndexSaves->request();
    // The index is captured by value: later changes to m_storeIndex do not reach this write, and
    // the task shares no container with the service.
    tasks::run(tasks::Priority::utility, [saves = m_storeIndexSaves, ticket, index = m_storeIndex,
                                          path = storeIndexPath()] {
        saves->runIfLatest(ticket, [&] {
            Json list = Json::array();
            for (auto it = index.cbegin(); it != index.cend(); ++it) {
                const QString filePath = FileURL::path(it.key());
                const QFileInfo info(filePath);
                // A file that has gone is written with size 0. The next build lists only files
                // that exist, so the entry is not kept and the differing count causes a rewrite.
                list.push_back(
                    toJson(StoreIndexEntry{filePath, info.exists() ? info.size() : 0, it.value(),
                                           qint64(storeIndexParserVersion)}));
            }
            // A lost index only costs a new read of the store, but the user
            // hears of a disk that has no room for it.
            QString error;
            int errorNumber = 0;
            const QString name = QFileInfo(path).fileName();
            if (fileops::writeAtomically(path, json::dumpCompact(list), &error, &errorNumber)) {
                PersistenceService::shared().noteSaveSucceeded(name);
                return;
            }
            VLOG_ERROR(Logger::googleFonts(), "Failed to save %s: %s", qUtf8Printable(name),
                       qUtf8Printable(error));
            PersistenceService::shared().reportSaveFailure(name, errorNumber, error);
        });
    });
}

// Deletes only a regular file lying directly in the store folder; for anything else it returns
// without a word. m_storeIndex is not touched.
void GoogleFontsService::removeStoreFile(const QUrl& url)
{
    const QFileInfo info(FileURL::path(url));
    // Canonical paths are compared, so a store reached through a linked folder still matches. Qt
    // gives an empty string for a folder that does not exist, hence the isEmpty test: two missing
    // folders would otherwise count as equal.
    const QString store = QDir(FileURL::path(storeDir())).canonicalPath();
    // isFile follows links and is true for a link to a file, so links need their own test.
    if (!info.isFile() || info.isSymLink() || store.isEmpty() ||
        QDir(info.absolutePath()).canonicalPath() != store) {
        return;
    }
    fileops::removeFile(info.absoluteFilePath());
}

// Both fetch routes call this before they hand out the family, so activation has been requested by
// the time a caller gets the fonts. URLs among the permanent deactivation failures are passed
// over.
void GoogleFontsService::registerForPreview(const QUrl& url)
{
    FontActivationService& activation = FontActivationService::shared();
    if (!activation.permanentDeactivationFailures().contains(url)) {
        activation.activateForPreviewNow(url);
    }
}

} // namespace vantyr
