/*
 * Turns a catalogue font into parsed faces, either from one preview file or from all files of the
 * family, and downloads into the store what is not there yet. A preview request looks in the
 * preview cache, then for a running fetch under the same key, then on disk, and last on the
 * network; a whole-family load gathers its files on disk and downloads the rest. Both fill
 * m_familyCache and m_storeIndex and answer through the request's state, so a caller that
 * cancelled hears nothing. Every beginFamilyWork needs one endFamilyWork, or the family stays in
 * the loading state.
 */
#include "googlefonts/GoogleFontsService.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/MainThread.h"
#include "fonts/FontParser.h"
#include "googlefonts/GoogleFontFacets.h"
#include "googlefonts/GoogleFontsServiceInternals.h"
#include "system/FileOperations.h"

#include <QSet>

namespace vantyr {

namespace {

// The first face of a file, read off the main thread.
std::optional<Font> firstFace(const QUrl& url)
{
    const QList<Font> fonts = FontParser::parseFile(url);
    if (fonts.isEmpty()) {
        return std::nullopt;
    }
    return fonts.first();
}

// Existence only: a damaged file passes here and is found out when it is parsed.
bool isStored(const QUrl& url)
{
    return fileops::exists(FileURL::path(url));
}

} // namespace

// ---- Family states

GoogleFamilyState GoogleFontsService::familyState(const QString& family) const
{
    return m_familyStates.value(family, GoogleFamilyState::idle);
}

// Counts the jobs that overlap on one family, so that listeners see one loading phase. With a
// preview and a whole-family load together the count goes 0, 1, 2 and back; loading is announced
// at the first step and the outcome when it is 0 again.
void GoogleFontsService::beginFamilyWork(const QString& family)
{
    if (m_familyWork[family]++ == 0 && familyState(family) != GoogleFamilyState::loading) {
        m_familyStates.insert(family, GoogleFamilyState::loading);
        Q_EMIT familyStateChanged(family);
    }
}

// The job that brings the count to zero sets the state from its own gaveFonts; those that end
// earlier only count down.
void GoogleFontsService::endFamilyWork(const QString& family, bool gaveFonts)
{
    if (--m_familyWork[family] > 0) {
        return;
    }
    // Removed before the signal, so that work begun from a slot counts from zero again.
    m_familyWork.remove(family);
    m_familyStates.insert(family, gaveFonts ? GoogleFamilyState::ready : GoogleFamilyState::failed);
    Q_EMIT familyStateChanged(family);
}

// The entry may hold one face or many: a preview of the default file and a whole-family load both
// write it.
std::optional<FontFamily> GoogleFontsService::cachedFamily(const QString& family) const
{
    const auto it = m_familyCache.constFind(family);
    if (it == m_familyCache.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// ---- Preview of one file

namespace {

// Built from the store name, not the remote address: two addresses with one store name share a
// fetch and a cache entry. The family belongs in the key because the cached record carries that
// family's category.
QString previewKey(const GoogleFont& font, const QUrl& file)
{
    return font.family + QLatin1Char('|') + googleStoreFileName(file);
}

} // namespace

std::optional<FontFamily>
GoogleFontsService::cachedPreviewFamily(const GoogleFont& font,
                                        const std::optional<QUrl>& file) const
{
    // The same choice as in previewFamily, so that both arrive at the same key. This one only
    // looks and never starts a fetch.
    const std::optional<QUrl> chosen = file ? file : font.defaultPreviewFile();
    if (!chosen || googleStoreFileName(*chosen).isEmpty()) {
        return std::nullopt;
    }
    const auto it = m_previewFamilyCache.constFind(previewKey(font, *chosen));
    if (it == m_previewFamilyCache.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// Answers that are ready go through later() instead of being delivered inside this call, so the
// caller holds its request before `done` runs. The request is refused with no value when there is
// no file, no store name for it, or a scheme that is not fetched.
GoogleFontsRequest
GoogleFontsService::previewFamily(const GoogleFont& font, const std::optional<QUrl>& file,
                                  std::function<void(std::optional<FontFamily>)> done,
                                  QObject* context)
{
    const std::optional<QUrl> chosen = file ? file : font.defaultPreviewFile();
    const std::optional<QUrl> local = chosen ? storeURL(*chosen) : std::nullopt;
    if (!chosen || !local || !isFetchableScheme(*chosen)) {
        GoogleFontsRequest request = makeRequest(context, {});
        later([state = request.state(), done]() mutable { state->deliver(done, std::nullopt); });
        return request;
    }
    const QString key = previewKey(font, *chosen);
    if (const auto cached = m_previewFamilyCache.constFind(key);
        cached != m_previewFamilyCache.constEnd()) {
        GoogleFontsRequest request = makeRequest(context, {});
        later([state = request.state(), done, family = *cached]() mutable {
            state->deliver(done, std::optional<FontFamily>(family));
        });
        return request;
    }

    std::shared_ptr<InFlight> entry = m_inFlight.value(key);
    const bool starts = !entry;
    if (starts) {
        entry = std::make_shared<InFlight>();
        m_inFlight.insert(key, entry);
    }
    ++entry->waiters;
    // Weak, because the entry's callbacks hold the request state and the state holds this hook: a
    // strong pointer would close a cycle. A cancel that comes after the fetch has ended finds
    // nothing to lock.
    std::weak_ptr<InFlight> weakEntry = entry;
    GoogleFontsRequest request = makeRequest(context, [this, key, weakEntry] {
        // Counted against the fetch this caller joined, not a later one under the same key.
        const auto joined = weakEntry.lock();
        if (!joined) {
            return;
        }
        // The fetch stops only when nobody waits any more: of two waiters the first cancel gives 1
        // of 2 and the download goes on, the second gives 2 of 2 and ends it.
        if (++joined->cancelled >= joined->waiters) {
            // Taken out before the token is cancelled, so that a new caller starts a fresh fetch
            // instead of joining a dying one. The comparison protects a later fetch under the same
            // key.
            if (m_inFlight.value(key) == joined) {
                m_inFlight.remove(key);
            }
            joined->token->cancel();
        }
    });
    // Added before the fetch starts, so that even an immediate end finds this caller in the list.
    entry->callbacks.emplace_back(request.state(), std::move(done));
    if (starts) {
        startPreviewFetch(font, *chosen, *local, key, !file.has_value());
    }
    return request;
}

// Expects the entry to be in m_inFlight already. Every path from here must reach `finish` once: it
// balances beginFamilyWork and answers all waiters.
void GoogleFontsService::startPreviewFetch(const GoogleFont& font, const QUrl& remote,
                                           const QUrl& local, const QString& key,
                                           bool isDefaultFile)
{
    const std::shared_ptr<InFlight> entry = m_inFlight.value(key);
    beginFamilyWork(font.family);
    const auto finish = [this, key, entry, family = font.family](std::optional<FontFamily> result) {
        // The key goes before the callbacks run. A callback that asks for the same file again then
        // gets the cache or a new entry, and does not append to the list being walked below.
        if (m_inFlight.value(key) == entry) {
            m_inFlight.remove(key);
        }
        endFamilyWork(family, result.has_value());
        for (auto& [state, callback] : entry->callbacks) {
            state->deliver(callback, result);
        }
        entry->callbacks.clear();
    };
    // Caches under the catalogue's family name, while the FontFamily itself bears the name read
    // from the file. The category comes from the catalogue and replaces the one in the record,
    // also when the record came from the index.
    const auto useFont = [this, font, local, key, isDefaultFile, finish](Font record) {
        registerForPreview(local);
        record.category = fontCategory(font);
        const FontFamily family{record.familyName, {record}};
        m_previewFamilyCache.insert(key, family);
        if (isDefaultFile) {
            m_familyCache.insert(font.family, family);
        }
        m_storeIndex.insert(local, record);
        scheduleStoreIndexSave();
        finish(family);
    };
    // An indexed record spares the parse; otherwise the file is read in a background task.
    const auto readStored = [this, local, useFont, finish] {
        if (const auto indexed = m_storeIndex.constFind(local);
            indexed != m_storeIndex.constEnd()) {
            useFont(*indexed);
            return;
        }
        // The read is not cancelled with the fetch: what it finds is kept for the next caller.
        whenFinished(
            this, tasks::run(tasks::Priority::userInitiated, [local] { return firstFace(local); }),
            [this, local, useFont, finish](const std::optional<Font>& record) {
                if (record) {
                    useFont(*record);
                } else {
                    // A damaged file would otherwise be trusted forever.
                    removeStoreFile(local);
                    finish(std::nullopt);
                }
            });
    };
    if (isStored(local)) {
        later(readStored);
        return;
    }
    fetchFile(remote, local, entry->token, [this, readStored, finish](DownloadResult result) {
        if (result == DownloadResult::stored) {
            readStored();
            return;
        }
        if (result == DownloadResult::notWritten) {
            tellWriteFailure();
        }
        finish(std::nullopt);
    });
}

// ---- The whole family

GoogleFontsRequest GoogleFontsService::loadFamily(
    const GoogleFont& font, std::function<void(std::optional<FontFamily>)> done, QObject* context)
{
    // Each call has its own token, so cancelling one load leaves the others alone.
    auto token = std::make_shared<Cancellation>();
    GoogleFontsRequest request = makeRequest(context, [token] { token->cancel(); });
    auto finish = [state = request.state(), done](std::optional<FontFamily> family) mutable {
        state->deliver(done, std::move(family));
    };

    const QList<QUrl>& files = font.isVariable ? font.variableFiles : font.staticFiles;
    // Answered before beginFamilyWork, so the family's state does not change on this path.
    if (files.isEmpty()) {
        later([this, finish, family = font.family]() mutable { finish(cachedFamily(family)); });
        return request;
    }
    beginFamilyWork(font.family);

    QList<QUrl> stored;
    QList<std::pair<QUrl, QUrl>> missing;
    QSet<QUrl> seen;
    for (const QUrl& remote : files) {
        const std::optional<QUrl> local = storeURL(remote);
        // Two catalogue files that decode to one name share one stored file.
        if (!local || !isFetchableScheme(remote) || seen.contains(*local)) {
            continue;
        }
        seen.insert(*local);
        if (isStored(*local)) {
            stored.append(*local);
        } else {
            missing.append({remote, *local});
        }
    }
    // Also reached when every file was skipped above; `stored` is then empty and continueFamily
    // falls back on the cache.
    if (missing.isEmpty()) {
        later([this, font, stored, finish] { continueFamily(font, stored, finish); });
        return request;
    }
    // The downloads run side by side; they join the stored files in the order they finish.
    struct Gathering {
        QList<QUrl> stored;
        qsizetype remaining = 0;
    };
    // The full count is set before the first download starts, so an early end cannot bring it to
    // zero too soon. With three missing files it goes 3, 2, 1, 0, and the last one to end
    // continues. A failed download only counts down: the family is built from what did arrive.
    auto gathering = std::make_shared<Gathering>(Gathering{stored, missing.size()});
    for (const auto& [remote, local] : missing) {
        fetchFile(remote, local, token,
                  [this, font, gathering, local, finish](DownloadResult result) {
                      if (result == DownloadResult::stored) {
                          gathering->stored.append(local);
                      } else if (result == DownloadResult::notWritten) {
                          tellWriteFailure();
                      }
                      if (--gathering->remaining == 0) {
                          continueFamily(font, gathering->stored, finish);
                      }
                  });
    }
    return request;
}

// Second half of loadFamily, run once its files are on disk. Each path ends in `end`, which closes
// the work that loadFamily began.
void GoogleFontsService::continueFamily(const GoogleFont& font, QList<QUrl> stored,
                                        std::function<void(std::optional<FontFamily>)> finish)
{
    const auto end = [this, font, finish](std::optional<FontFamily> result) {
        endFamilyWork(font.family, result.has_value());
        finish(std::move(result));
    };
    if (stored.isEmpty()) {
        end(cachedFamily(font.family));
        return;
    }
    QList<Font> indexed;
    QList<QUrl> unindexed;
    for (const QUrl& url : std::as_const(stored)) {
        if (const auto it = m_storeIndex.constFind(url); it != m_storeIndex.constEnd()) {
            indexed.append(*it);
        } else {
            unindexed.append(url);
        }
    }
    // Indexed faces come first and newly read ones after them, so the order may differ from the
    // catalogue's, and the first member gives the family its name. With no face at all the earlier
    // cached family is the answer.
    const auto build = [this, font, indexed, end](const QList<Font>& read) {
        QList<Font> members = indexed + read;
        if (members.isEmpty()) {
            end(cachedFamily(font.family));
            return;
        }
        const FontCategory category = fontCategory(font);
        for (Font& member : members) {
            member.category = category;
            registerForPreview(member.fileURL);
        }
        const FontFamily family{members.first().familyName, members};
        m_familyCache.insert(font.family, family);
        for (const Font& member : std::as_const(members)) {
            // Keyed by the face's own fileURL, which has to equal the store URL for later lookups
            // to hit.
            m_storeIndex.insert(member.fileURL, member);
        }
        scheduleStoreIndexSave();
        end(family);
    };
    if (unindexed.isEmpty()) {
        build({});
        return;
    }
    whenFinished(this,
                 tasks::run(tasks::Priority::userInitiated,
                            [unindexed] {
                                QList<Font> read;
                                for (const QUrl& url : unindexed) {
                                    if (const auto face = firstFace(url)) {
                                        read.append(*face);
                                    }
                                }
                                return read;
                            }),
                 [this, unindexed, build](const QList<Font>& read) {
                     // A file counts as readable when a parsed face carries its URL. If the parser
                     // spelled fileURL differently from the URL it was given, good files would be
                     // deleted here.
                     QSet<QUrl> readable;
                     for (const Font& face : read) {
                         readable.insert(face.fileURL);
                     }
                     // Left in place, an unreadable file would pass isStored on the next load and
                     // never be downloaded again.
                     for (const QUrl& url : unindexed) {
                         if (!readable.contains(url)) {
                             removeStoreFile(url);
                         }
                     }
                     build(read);
                 });
}

} // namespace vantyr
