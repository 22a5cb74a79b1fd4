#include "library/FontLibraryViewModel.h"

#include "activation/FontActivationService.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/StartTrace.h"
#include "fonts/FontParser.h"
#include "library/LibraryFiles.h"
#include "library/MainThread.h"
#include "persistence/PersistenceService.h"
#include "system/AppPaths.h"
#include "system/Localization.h"
#include "systemfonts/FontRegistry.h"
#include "systemfonts/SystemFontFolders.h"

#include <QSet>
#include <atomic>
#include <future>
#include <malloc.h>
#include <memory>
#include <type_traits>
#include <utility>

namespace vantyr {

namespace {

QList<Font> parseWithParser(const QList<QUrl>& urls, const std::function<bool()>& shouldStop)
{
    return FontParser::parseAll(urls, shouldStop);
}

enum class FreeMemory { keep, returnToSystem };

// Freeing a library's lists and tables (tens of thousands of records, each with a dozen texts)
// takes tens of milliseconds, a visible stall on the main thread. What the main thread holds last
// goes to a worker, which drops it there. After a rebuild, tens of megabytes also lie free in the
// heaps of the threads that read, grouped and sorted the records (each worker thread allocates
// from a heap of its own, which keeps what is freed for itself): `returnToSystem` gives what is
// free back once the value is dropped.
template <typename Value>
void releaseInBackground(Value&& value, FreeMemory freeMemory = FreeMemory::keep)
{
    tasks::run(tasks::Priority::background,
               [held = std::forward<Value>(value), freeMemory]() mutable {
                   held = std::decay_t<Value>{};
                   if (freeMemory == FreeMemory::returnToSystem) {
                       ::malloc_trim(0);
                   }
               });
}

} // namespace

// ---- Published state

void FontLibraryViewModel::setFonts(const QList<Font>& fonts)
{
    m_shownFonts = fonts;
    m_filteringNewFonts = !fonts.isEmpty();
    Q_EMIT fontsChanged();
}

void FontLibraryViewModel::setIsScanningLibrary(bool scanning)
{
    m_scans.isScanningLibrary = scanning;
    Q_EMIT isScanningLibraryChanged();
}

void FontLibraryViewModel::setIsScanningSystemFonts(bool scanning)
{
    m_scans.isScanningSystemFonts = scanning;
    Q_EMIT isScanningSystemFontsChanged();
}

void FontLibraryViewModel::setIsSystemFontsLoaded(bool loaded)
{
    m_scans.isSystemFontsLoaded = loaded;
    Q_EMIT isSystemFontsLoadedChanged();
}

// ---- Lookups and counts

QList<Font> FontLibraryViewModel::facesForFile(const QUrl& url) const
{
    return m_contents.facesForFile(url);
}

QHash<QUrl, QList<Font>> FontLibraryViewModel::collectionFaces(const QList<Font>& fonts)
{
    return LibraryRebuild::collectionFaces(fonts);
}

qint64 FontLibraryViewModel::libraryFamilyCount() const
{
    return m_contents.libraryFamilyCount();
}

qint64 FontLibraryViewModel::systemFamilyCount() const
{
    return m_contents.systemFamilyCount();
}

QSet<QString> FontLibraryViewModel::familiesOfFiles(const QSet<QUrl>& urls) const
{
    return m_contents.familiesOfFiles(urls);
}

qint64 FontLibraryViewModel::fontCount(const QUrl& folder) const
{
    return m_contents.folderFamilyCount(folder);
}

// ---- Loading the shown list

void FontLibraryViewModel::loadFonts()
{
    const qint64 generation = ++m_scans.loadGeneration;
    switch (selection().kind) {
    case SidebarSelection::Kind::folder: {
        // Listed afresh, so that a folder shows what is in it now; the records come from the
        // library. A listing that a newer load replaced is dropped.
        const QUrl folder = selection().folderURL;
        // A folder that does not answer has none of its fonts in the library, and its listing
        // would keep a worker for good.
        if (m_sources.liesInUnresponsive(folder)) {
            showFonts({});
            return;
        }
        whenFinished(this,
                     tasks::run(tasks::Priority::scanning,
                                [folder] { return LibraryFiles::scanFolderForFonts(folder); }),
                     [this, generation](const QList<QUrl>& files) {
                         if (generation != m_scans.loadGeneration) {
                             return;
                         }
                         QList<Font> shown;
                         for (const QUrl& file : files) {
                             shown.append(m_contents.libraryFaces(file));
                         }
                         showFonts(shown);
                     });
        return;
    }
    case SidebarSelection::Kind::tag: {
        showFonts(m_contents.fontsOfFiles(m_tags.fontURLs(selection().tagID)));
        return;
    }
    case SidebarSelection::Kind::allFonts:
        showFonts(allFontsCache());
        return;
    case SidebarSelection::Kind::systemFonts:
        showFonts(systemFontsCache());
        return;
    case SidebarSelection::Kind::activated: {
        QList<Font> shown;
        for (auto it = activatedFonts().cbegin(); it != activatedFonts().cend(); ++it) {
            // The library's record, when it has one, carries the current category.
            Font font = it.value();
            for (const Font& face : facesForFile(it.key())) {
                if (face == font) {
                    font = face;
                    break;
                }
            }
            shown.append(font);
        }
        showFonts(shown);
        return;
    }
    case SidebarSelection::Kind::recent: {
        QList<Font> shown;
        for (const QUrl& url : recentFontURLs()) {
            shown.append(facesForFile(url));
        }
        showFonts(shown);
        return;
    }
    case SidebarSelection::Kind::favorites:
        showFonts(m_contents.fontsOfFiles(favoriteFonts()));
        return;
    case SidebarSelection::Kind::googleFonts:
        showFonts({});
        return;
    }
}

void FontLibraryViewModel::showFonts(const QList<Font>& fonts)
{
    setFonts(fonts);
    applyFilters();
}

// ---- The library rebuild

void FontLibraryViewModel::onFolderChanged(const QUrl&)
{
    // A burst of changes (a folder being copied in) rebuilds once, after it has settled.
    m_folderChanges.schedule();
}

void FontLibraryViewModel::rebuildFontCache()
{
    // The stored state is read whole first: the list the rebuild shows first is then filtered
    // with the stored filters and marks.
    if (m_isLoadingState) {
        m_rebuildWhenLoaded = true;
        return;
    }
    checkUnavailableSources();
    m_scans.rebuild.stop();

    if (folders().isEmpty()) {
        m_scans.rebuild.done();
        m_scans.parsedRecords.clear();
        m_scans.parsedRecordsLoaded = true;
        PersistenceService::shared().saveFontsCache({});
        publishLibrary(LibraryRebuild::Output{}, LibraryRebuild::Indexes{}, {});
        return;
    }

    if (!m_scans.parsedRecordsLoaded) {
        // Until a rebuild has finished, the records to reuse are the cache file's. A rebuild
        // that replaces an unfinished one reads the file again.
        startRebuild(true);
        return;
    }
    startRebuild();
}

void FontLibraryViewModel::startRebuild(bool fromCacheFile)
{
    StartTrace::mark("start-rebuild");
    const auto [generation, cancelled] = m_scans.rebuild.start();
    setIsScanningLibrary(true);

    LibraryRebuild::Input input;
    input.sources = m_sources.walked();
    // A source that does not answer is not walked (the walk would wait on it for good): the
    // records of its files are kept as they are, and its fonts come back when it answers.
    const QList<QUrl> held = m_sources.held();
    const QList<QUrl> folders = m_sources.folders;
    QFuture<std::shared_ptr<const CachedLibrary>> cache;
    // The cache file's records reach the walk as soon as they are read, before they are arranged.
    std::shared_future<std::shared_ptr<const CachedRecords>> recordsRead;
    // Set when the walk finds files other than the cache's: the cached lists are not needed.
    const auto cacheUnneeded = std::make_shared<std::atomic<bool>>(false);
    QList<Font> previousRecords;
    // A start that shows All Fonts has it presented by the rebuild, for the filters and marks
    // of the moment, so that the publication shows it at once.
    std::optional<FontFilter::Criteria> criteria;
    const FilterPipeline::Preparer prepareForFiltering = m_filterPipeline->backgroundPreparer();
    if (fromCacheFile) {
        if (m_selectionState.shows({SidebarSelection::Kind::allFonts})) {
            criteria = filterCriteria();
        }
        // Read, arranged, indexed and prepared for filtering on other cores while the folders
        // are walked: when the walk finds every file as the cache has it, that is the library to
        // publish. One task, not a read with a continuation: Qt 6.4 can run a continuation twice
        // when its future finishes while being waited for, and crash. The walk, started after
        // it, waits for the records it hands over on the way; this task never waits for the walk.
        auto records = std::make_shared<std::promise<std::shared_ptr<const CachedRecords>>>();
        recordsRead = records->get_future().share();
        cache = tasks::run(
            tasks::Priority::userInitiated,
            [prepareForFiltering, warmFilterKeys = m_filterPipeline->backgroundKeyWarmer(),
             recategorizeForFiltering = m_filterPipeline->backgroundRecategorizer(), folders,
             records, cacheUnneeded]() -> std::shared_ptr<const CachedLibrary> {
                StartTrace::Span span("cache-task");
                std::optional<QList<Font>> cached = [] {
                    StartTrace::Span read("cache-read");
                    return PersistenceService::shared().readFontsCache();
                }();
                if (!cached) {
                    records->set_value(nullptr);
                    return nullptr;
                }
                // The names read are those the first list will show: their sort keys and
                // search texts are made on other cores while the lists are arranged.
                tasks::run(tasks::Priority::userInitiated, [warmFilterKeys, fonts = *cached] {
                    StartTrace::Span warm("warm-filter-keys");
                    warmFilterKeys(fonts);
                });
                auto library = std::make_shared<CachedLibrary>();
                library->records = std::move(*cached);
                library->overrides = PersistenceService::shared().loadCategoryOverrides();
                records->set_value(std::make_shared<const CachedRecords>(
                    CachedRecords{library->records, library->overrides}));
                if (cacheUnneeded->load()) {
                    return nullptr;
                }
                // The later copies of a face are set aside first. The faces to show are then
                // prepared for filtering while they are arranged into families (which changes
                // their categories at most) and their tables are made.
                const LibraryRebuild::Arranged faces = [&] {
                    StartTrace::Span span("set-aside");
                    return LibraryRebuild::setAsideCopies(library->records);
                }();
                tasks::parallelFor(2, 1, [&](qsizetype begin, qsizetype end) {
                    for (qsizetype part = begin; part < end; ++part) {
                        if (part == 0) {
                            // A walk that found changes prepares its own list instead.
                            if (!cacheUnneeded->load()) {
                                StartTrace::Span span("prepare-filtering");
                                prepareForFiltering(faces.fonts);
                            }
                            continue;
                        }
                        {
                            StartTrace::Span span("arrange");
                            library->arranged =
                                LibraryRebuild::categorize(faces, library->overrides);
                        }
                        const QList<Font>& fonts = library->arranged.fonts;
                        const QList<Font> all = library->arranged.duplicates.isEmpty()
                                                    ? fonts
                                                    : fonts + library->arranged.duplicates;
                        tasks::parallelFor(2, 1, [&](qsizetype first, qsizetype last) {
                            for (qsizetype table = first; table < last; ++table) {
                                if (table == 0) {
                                    StartTrace::Span span("indexes");
                                    library->indexes = LibraryRebuild::buildIndexes(all);
                                } else {
                                    StartTrace::Span span("folder-counts");
                                    library->folderCounts =
                                        LibraryRebuild::folderFamilyCounts(all, folders);
                                }
                            }
                        });
                    }
                });
                if (cacheUnneeded->load()) {
                    return nullptr;
                }
                recategorizeForFiltering(faces.fonts, library->arranged.fonts);
                return library;
            });
    } else {
        previousRecords = m_scans.parsedRecords;
    }
    // The result is handed over through a pointer so that the main thread can take it out of the
    // future whole and send what it does not keep to a worker to be freed.
    auto work =
        [input, folders, held, cancelled, fromCacheFile, cache, recordsRead, cacheUnneeded,
         previousRecords, prepareForFiltering, criteria,
         present =
             m_filterPipeline->backgroundPresenter()]() mutable -> std::shared_ptr<RebuildResult> {
        StartTrace::mark("rebuild-task", "begin");
        std::optional<LibraryRebuild::ScannedFiles> scanned = [&] {
            StartTrace::Span walk("walk");
            return LibraryRebuild::scanSources(
                input.sources, [cancelled] { return cancelled && cancelled->load(); });
        }();
        if (!scanned) {
            cacheUnneeded->store(true);
            return nullptr;
        }
        // All Fonts is presented last, when the walk's and the reads' lists are gone.
        const auto presented = [&](std::shared_ptr<RebuildResult> result) {
            if (criteria && !(cancelled && cancelled->load())) {
                result->shownInput = FilterPipeline::Input{result->output.fonts, *criteria};
                StartTrace::Span span("present");
                result->presentation = present(*result->shownInput);
            }
            return result;
        };
        std::shared_ptr<const CachedRecords> cached;
        if (fromCacheFile) {
            StartTrace::Span wait("wait-for-records");
            cached = recordsRead.get();
        }
        // The user's categories as the cache's read found them, so that the file is read once.
        input.overrides =
            cached ? cached->overrides : PersistenceService::shared().loadCategoryOverrides();
        // The cache's lists hold the fonts of every source: with one held they are not the
        // library to publish.
        if (cached && held.isEmpty()) {
            StartTrace::mark("confirm", "begin");
            const bool confirmed = LibraryRebuild::walkConfirms(cached->records, *scanned);
            StartTrace::mark("confirm", "end");
            if (confirmed) {
                // The walk's lists go while the cached ones are being arranged.
                const qint64 filesFound = scanned->files.size();
                scanned->files = {};
                scanned->dates = {};
                cached.reset();
                StartTrace::Span wait("wait-for-cache");
                if (const std::shared_ptr<const CachedLibrary> library = cache.result()) {
                    return presented(confirmedCache(*library, filesFound, *scanned));
                }
                return nullptr;
            }
        }
        if (cached) {
            cacheUnneeded->store(true);
            auto [walked, kept] = LibraryRebuild::splitHeld(cached->records, held);
            input.previous = LibraryRebuild::recordsByFile(walked);
            input.held = std::move(kept);
            cached.reset();
        } else if (!fromCacheFile) {
            auto [walked, kept] = LibraryRebuild::splitHeld(previousRecords, held);
            input.previous = LibraryRebuild::recordsByFile(walked);
            input.held = std::move(kept);
            previousRecords = {};
        }
        std::optional<LibraryRebuild::Output> output = LibraryRebuild::run(
            input, *scanned, parseWithParser, FontParser::fileModificationDate, cancelled);
        if (!output) {
            return nullptr;
        }
        scanned.reset();
        input.previous = {};
        auto result = std::make_shared<RebuildResult>();
        // Independent tables over 20,000 records and more, made side by side; beside them the
        // list that All Fonts shows is prepared for its first filtering.
        const QList<Font> all =
            output->duplicates.isEmpty() ? output->fonts : output->fonts + output->duplicates;
        tasks::parallelFor(3, 1, [&](qsizetype begin, qsizetype end) {
            for (qsizetype table = begin; table < end; ++table) {
                if (table == 0) {
                    result->indexes = LibraryRebuild::buildIndexes(all);
                } else if (table == 1) {
                    result->folderCounts = LibraryRebuild::folderFamilyCounts(all, folders);
                } else {
                    prepareForFiltering(output->fonts);
                }
            }
        });
        result->output = std::move(*output);
        return presented(std::move(result));
    };
    // On the scanning pool: a walk or a read that waits on a source that stopped answering holds
    // up no quit. It holds no lock and writes nothing; only the main thread saves what it found.
    whenFinished(
        this, tasks::run(tasks::Priority::scanning, std::move(work)),
        [this, generation](const std::shared_ptr<RebuildResult>& finished) {
            StartTrace::mark("handover");
            if (!finished) {
                return;
            }
            // Taken out of the future, which would otherwise free it on this thread when its
            // watcher goes.
            RebuildResult result = std::move(*finished);
            if (!m_scans.rebuild.isCurrent(generation)) {
                releaseInBackground(std::move(result));
                return;
            }
            m_scans.rebuild.done();
            if (result.shownInput && result.presentation) {
                m_filterPipeline->adoptPresentation(std::move(*result.shownInput),
                                                    std::move(*result.presentation));
            }
            releaseInBackground(std::exchange(m_scans.parsedRecords, result.output.records));
            m_scans.parsedRecordsLoaded = true;
            if (result.output.recordsChanged) {
                PersistenceService::shared().saveFontsCache(result.output.records);
            }
            const qint64 undecodable = result.output.filesWithUndecodableNames;
            tellUndecodableNames(result.output.undecodableBySource);
            tellUnreadableItems(result.output.unreadable);
            m_scans.lastRebuildStats = {result.output.filesFound, result.output.filesReused,
                                        result.output.filesParsed, undecodable};
            VLOG_INFO(Logger::scanner(),
                      "Library rebuilt: %ld fonts, %ld duplicates, %ld files "
                      "(%ld parsed, %ld reused)",
                      long(result.output.fonts.size()), long(result.output.duplicates.size()),
                      long(result.output.filesFound), long(result.output.filesParsed),
                      long(result.output.filesReused));
            {
                StartTrace::Span span("publish");
                publishLibrary(result.output, result.indexes, result.folderCounts);
            }
            releaseInBackground(std::move(result), FreeMemory::returnToSystem);
        });
}

// The rebuild's result when the walk found every file of the cache file unchanged: the cache's
// lists and tables as they were made while the folders were walked.
std::shared_ptr<FontLibraryViewModel::RebuildResult>
FontLibraryViewModel::confirmedCache(const CachedLibrary& cached, qint64 filesFound,
                                     const LibraryRebuild::ScannedFiles& scanned)
{
    auto result = std::make_shared<RebuildResult>();
    LibraryRebuild::Output& output = result->output;
    output.fonts = cached.arranged.fonts;
    output.duplicates = cached.arranged.duplicates;
    output.records = cached.records;
    output.filesFound = filesFound;
    output.filesReused = filesFound;
    output.filesWithUndecodableNames = scanned.undecodable;
    output.undecodableBySource = scanned.undecodableBySource;
    output.unreadable = scanned.unreadable;
    result->indexes = cached.indexes;
    result->folderCounts = cached.folderCounts;
    return result;
}

void FontLibraryViewModel::tellUndecodableNames(
    const QList<std::pair<QUrl, LibraryFiles::UndecodableFiles>>& bySource)
{
    // Such a name cannot be carried by the library's data files (which keep paths as text), the
    // text paths its files are opened and turned on by, or the activation's records, so the file
    // cannot be kept; the user can rename it, and is shown which to rename.
    QHash<QString, qint64> told;
    QStringList lines;
    for (const auto& [source, files] : bySource) {
        const QString folder = FileURL::path(source);
        told.insert(folder, files.count);
        if (m_scans.toldUndecodable.value(folder) != files.count) {
            QString names = files.names.join(QStringLiteral(", "));
            if (files.count > files.names.size()) {
                names += QStringLiteral(", …");
            }
            // clang-format off
            lines << Lf("Font files left out of the library in the folder “%@”: %d (%@). Their names are not valid UTF-8 (for example, Cyrillic names from an old archive); rename them to add them.", folder, files.count, names);
            // clang-format on
        }
    }
    m_scans.toldUndecodable = std::move(told);
    if (!lines.isEmpty()) {
        addErrorMessage(lines.join(QLatin1Char('\n')));
    }
}

void FontLibraryViewModel::tellUnreadableItems(const LibraryFiles::UnreadableItems& unreadable)
{
    // The files stay out of the library, with nothing from them shown or kept; the user can
    // give this user the right to read them. Each folder is told of once, and again when what
    // is left out of it changes. A folder that may not be opened counts as -1.
    QHash<QString, qint64> told;
    QStringList lines;
    const auto tell = [&](const QString& folder, qint64 count, const QString& line) {
        told.insert(folder, count);
        if (m_scans.toldUnreadable.value(folder) != count) {
            lines << line;
        }
    };
    for (const QString& folder : unreadable.folders) {
        // clang-format off
        tell(folder, -1, Lf("A folder left out of the library: “%@”. Vantyr may not open it (permission denied); allow it to be opened to add its fonts.", folder));
        // clang-format on
    }
    for (auto it = unreadable.filesByFolder.cbegin(); it != unreadable.filesByFolder.cend(); ++it) {
        // clang-format off
        tell(it.key(), it.value(), Lf("Font files left out of the library in the folder “%@”: %d. Vantyr may not read them (permission denied); allow them to be read to add them.", it.key(), it.value()));
        // clang-format on
    }
    m_scans.toldUnreadable = std::move(told);
    if (!lines.isEmpty()) {
        addErrorMessage(lines.join(QLatin1Char('\n')));
    }
}

void FontLibraryViewModel::publishLibrary(const LibraryRebuild::Output& output,
                                          const LibraryRebuild::Indexes& indexes,
                                          const QHash<QString, qint64>& folderCounts)
{
    LibraryContents previous = m_contents;
    m_contents.setLibrary(output, indexes, folderCounts);
    releaseInBackground(std::move(previous));
    ++m_scans.sourcesTreeVersion;
    Q_EMIT sourcesTreeVersionChanged();
    setIsScanningLibrary(false);
    loadFonts();
    updateTagFamilyCounts();
    Q_EMIT libraryRebuilt();
}

// ---- The user's categories

std::optional<FontCategory> FontLibraryViewModel::categoryOverride(const QString& familyName) const
{
    const CategoryOverrideMap overrides = PersistenceService::shared().loadCategoryOverrides();
    const auto found = overrides.constFind(familyName);
    if (found == overrides.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void FontLibraryViewModel::setCategoryOverride(const QString& familyName,
                                               std::optional<FontCategory> category)
{
    PersistenceService& persistence = PersistenceService::shared();
    CategoryOverrideMap overrides = persistence.loadCategoryOverrides();
    const auto stored = overrides.constFind(familyName);
    if (category ? (stored != overrides.constEnd() && *stored == *category)
                 : stored == overrides.constEnd()) {
        return;
    }
    if (category) {
        overrides.insert(familyName, *category);
    } else {
        overrides.remove(familyName);
    }
    persistence.saveCategoryOverrides(overrides);

    if (category) {
        m_contents.setCategory(familyName, *category);
        loadFonts();
        return;
    }

    // The automatic category comes back with the parser's records.
    rebuildFontCache();
    if (!isSystemFontsLoaded()) {
        return;
    }
    whenFinished(this, persistence.loadSystemFontsCache(),
                 [this](const std::optional<PersistenceService::SystemFontsCache>& cached) {
                     if (!cached) {
                         return;
                     }
                     m_contents.setSystemFonts(applyCategoryOverrides(
                         cached->fonts, PersistenceService::shared().loadCategoryOverrides()));
                     if (m_selectionState.shows({SidebarSelection::Kind::systemFonts,
                                                 SidebarSelection::Kind::recent,
                                                 SidebarSelection::Kind::favorites})) {
                         loadFonts();
                     }
                 });
}

// ---- System fonts

QStringList FontLibraryViewModel::systemFontFolders() const
{
    if (m_environment.systemFontFolders) {
        return *m_environment.systemFontFolders;
    }
    QStringList folders = SystemFontFolders::all();
    folders.append(AppPaths::userFontsDirectory());
    return folders;
}

QStringList FontLibraryViewModel::excludedSystemFontFolders() const
{
    // Vantyr's own activations are library fonts, not system fonts.
    return {FontRegistry::userFolder(), FontRegistry::sessionFolder()};
}

void FontLibraryViewModel::rebuildSystemFontIndexes()
{
    m_contents.reindexSystemFonts();
}

void FontLibraryViewModel::setSystemFonts(const QList<Font>& fonts)
{
    m_contents.setSystemFonts(fonts);
    setIsSystemFontsLoaded(true);
    if (m_selectionState.shows({SidebarSelection::Kind::systemFonts, SidebarSelection::Kind::recent,
                                SidebarSelection::Kind::favorites, SidebarSelection::Kind::tag,
                                SidebarSelection::Kind::activated})) {
        loadFonts();
    }
    updateTagFamilyCounts();
}

void FontLibraryViewModel::loadSystemFonts()
{
    struct Loaded {
        LibraryRebuild::RecordsByFile records;
        QList<Font> fonts;
        QHash<QString, Date> folderDates;
    };
    whenFinished(
        this, PersistenceService::shared().loadSystemFontsCache(),
        [this](const std::optional<PersistenceService::SystemFontsCache>& cached) {
            if (!cached) {
                scanSystemFonts();
                return;
            }
            // Thousands of records grouped by file and given the user's categories on a worker,
            // not on the main thread while the window starts.
            whenFinished(
                this,
                tasks::run(tasks::Priority::userInitiated,
                           [cached = *cached] {
                               return std::make_shared<const Loaded>(
                                   Loaded{LibraryRebuild::recordsByFile(cached.fonts),
                                          applyCategoryOverrides(
                                              cached.fonts,
                                              PersistenceService::shared().loadCategoryOverrides()),
                                          cached.directoryModTimes});
                           }),
                [this](const std::shared_ptr<const Loaded>& loaded) {
                    m_scans.systemFontRecords = loaded->records;
                    setSystemFonts(loaded->fonts);
                    checkSystemFontFolders(loaded->folderDates);
                });
        });
}

void FontLibraryViewModel::checkSystemFontFolders(const QHash<QString, Date>& stored)
{
    // The cache stands until a system font folder changes.
    const QStringList folders = systemFontFolders();
    const QStringList excluded = excludedSystemFontFolders();
    whenFinished(this,
                 tasks::run(tasks::Priority::utility,
                            [folders, excluded] {
                                return LibraryRebuild::systemFolderDates(folders, excluded);
                            }),
                 [this, stored](const QHash<QString, Date>& current) {
                     if (current != stored) {
                         scanSystemFonts();
                     }
                 });
}

void FontLibraryViewModel::scanSystemFonts()
{
    const auto [generation, cancelled] = m_scans.systemScan.start();
    setIsScanningSystemFonts(true);

    const QStringList folders = systemFontFolders();
    const QStringList excluded = excludedSystemFontFolders();
    const LibraryRebuild::RecordsByFile previous = m_scans.systemFontRecords;
    auto work =
        [folders, excluded, previous,
         cancelled]() -> std::optional<std::pair<LibraryRebuild::SystemScanOutput, QList<Font>>> {
        std::optional<LibraryRebuild::SystemScanOutput> output =
            LibraryRebuild::scanSystemFonts(folders, excluded, previous, parseWithParser,
                                            FontParser::fileModificationDate, cancelled);
        if (!output) {
            return std::nullopt;
        }
        QList<Font> fonts = applyCategoryOverrides(
            output->records, PersistenceService::shared().loadCategoryOverrides());
        return std::make_pair(std::move(*output), std::move(fonts));
    };
    whenFinished(
        this, tasks::run(tasks::Priority::utility, std::move(work)),
        [this, generation](const auto& result) {
            if (!m_scans.systemScan.isCurrent(generation) || !result) {
                return;
            }
            m_scans.systemScan.done();
            const auto& [output, fonts] = *result;
            m_scans.systemFontRecords = LibraryRebuild::recordsByFile(output.records);
            VLOG_INFO(Logger::scanner(),
                      "System fonts scanned: %ld fonts (%ld files parsed, %ld reused)",
                      long(fonts.size()), long(output.filesParsed), long(output.filesReused));
            setIsScanningSystemFonts(false);
            setSystemFonts(fonts);
            PersistenceService::shared().saveSystemFontsCache(output.records, output.folderDates);
        });
}

} // namespace vantyr
