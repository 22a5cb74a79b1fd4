#include "library/FontLibraryViewModel.h"

#include "activation/FontActivationService.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "fonts/FontParser.h"
#include "library/LibraryFiles.h"
#include "library/MainThread.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "system/FileOperations.h"
#include "system/Localization.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace vantyr {

namespace {

// The largest export done at once, and the step of its progress.
constexpr qsizetype exportStep = 5;

struct ExportResult {
    qint64 exported = 0;
    qint64 failed = 0;
};

} // namespace

void FontLibraryViewModel::followProgress(QFutureWatcherBase* watcher)
{
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int done) {
        if (m_operationProgress && m_operationProgress->current != done) {
            OperationProgress progress = *m_operationProgress;
            progress.current = done;
            setOperationProgress(progress);
        }
    });
}

void FontLibraryViewModel::importDroppedFiles(const QList<QUrl>& urls)
{
    switch (selection().kind) {
    case SidebarSelection::Kind::folder:
        copyFontFiles(urls, selection().folderURL);
        return;
    case SidebarSelection::Kind::tag:
        importFonts(urls, selection().tagID);
        return;
    default:
        importFonts(urls, std::nullopt);
        return;
    }
}

void FontLibraryViewModel::copyFontFiles(const QList<QUrl>& urls, const QUrl& folder)
{
    const QList<QUrl> files = LibraryFiles::fontFileURLs(urls);
    if (files.isEmpty()) {
        return;
    }
    // The files may lie on a mount that stops answering: on the pool a quit waits for only a
    // while.
    whenFinished(
        this,
        tasks::run(tasks::Priority::copying,
                   [files, folder] { return LibraryFiles::copyFilesIntoFolder(files, folder); }),
        [this, total = files.size()](const LibraryFiles::CopyCounts& counts) {
            if (counts.existed > 0 || counts.failed > 0) {
                setErrorMessage(Lf("Copied %d of %d fonts. Already existed: %d, failed: %d.",
                                   counts.copied, total, counts.existed, counts.failed));
            }
            if (counts.copied > 0) {
                rebuildFontCache();
            }
        });
}

void FontLibraryViewModel::importFonts(const QList<QUrl>& urls, const std::optional<QUuid>& tagID)
{
    const QList<QUrl> files = LibraryFiles::fontFileURLs(urls);
    runImport(files, true, tagID ? QList<QUuid>{*tagID} : QList<QUuid>{}, false);
}

void FontLibraryViewModel::dropFontsOnTag(const QList<Font>& fonts, const QUuid& tagID)
{
    QList<Font> records;
    QList<QUrl> files;
    for (const Font& font : fonts) {
        if (font.postScriptName.isEmpty()) {
            files.append(font.fileURL);
        } else {
            records.append(font);
        }
    }
    addFonts(records, tagID);
    if (!files.isEmpty()) {
        importFonts(files, tagID);
    }
}

void FontLibraryViewModel::runImport(const QList<QUrl>& urls, bool activate,
                                     const QList<QUuid>& tagIDs, bool selectActivated)
{
    if (urls.isEmpty()) {
        return;
    }
    if (m_operationProgress) {
        setErrorMessage(L("Wait for the current operation to finish, then try again."));
        return;
    }
    QList<Font> present;
    QList<QUrl> newFiles;
    for (const QUrl& url : urls) {
        const QList<Font> faces = m_contents.libraryFaces(url);
        if (faces.isEmpty()) {
            newFiles.append(url);
        } else {
            present.append(faces);
        }
    }
    if (newFiles.isEmpty()) {
        for (const QUuid& tagID : tagIDs) {
            addFonts(present, tagID);
        }
        if (activate) {
            setActivation(true, present);
            if (selectActivated) {
                setSelection(SidebarSelection::activated());
            }
        }
        return;
    }

    const QUrl folder = PersistenceService::shared().importedFontsFolderURL();
    // The folder is a source before the first copy lands in it: however the program ends, what
    // was copied is in the library at the next start, never in a folder no source lists. It is
    // read once, when the import ends.
    addSourceFolder(folder, L("Imported"), FolderRead::later);
    setOperationProgress(OperationProgress{L("Importing fonts..."), 0, newFiles.size()});
    auto* watcher = new QFutureWatcher<LibraryFiles::ImportResult>(this);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto soFar = std::make_shared<ImportSoFar>();
    // Fonts to turn on are linked as soon as they are read, while the others are being copied,
    // so that the system's caches can be rebuilt once the last file is in. The rebuild waits for
    // the end of the run.
    const FontActivationService* service = activate ? &FontActivationService::shared() : nullptr;
    m_importRun = ImportRun{.watcher = watcher,
                            .stop = stop,
                            .present = present,
                            .tagIDs = tagIDs,
                            .activate = activate,
                            .selectActivated = selectActivated,
                            .folder = folder,
                            .total = newFiles.size(),
                            .soFar = soFar,
                            .linkBatch = activate ? std::make_shared<FontActivationService::Batch>()
                                                  : nullptr};
    followProgress(watcher);
    if (activate) {
        connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
                [this, watcher](int done) {
                    if (!m_importRun || m_importRun->watcher != watcher) {
                        return;
                    }
                    adoptImportLinks(*m_importRun);
                    // Every file is in and linked: the system's caches are rebuilt while the
                    // import waits for its copies to reach the disk.
                    if (done == m_importRun->total) {
                        FontActivationService::shared().startCacheRebuild();
                    }
                });
    }
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (!m_importRun || m_importRun->watcher != watcher) {
            return;
        }
        const ImportRun run = *std::exchange(m_importRun, std::nullopt);
        finishImport(watcher->result(), run);
    });
    // On the pool a quit waits for only a while: a file given to the import may lie on a mount
    // that stops answering part of the way through its copy.
    watcher->setFuture(QtConcurrent::run(
        &tasks::pool(tasks::Priority::copying),
        [newFiles, folder, stop, soFar, service](QPromise<LibraryFiles::ImportResult>& promise) {
            promise.setProgressRange(0, int(newFiles.size()));
            const auto read = [soFar, service](const QList<Font>& fonts) {
                {
                    std::lock_guard lock(soFar->mutex);
                    if (soFar->abandoned) {
                        return;
                    }
                    soFar->fonts.append(fonts);
                }
                if (!service) {
                    return;
                }
                const QUrl file = fonts.first().fileURL;
                FontRegistry::PlacedLinks placed = service->linkAhead({file});
                std::lock_guard lock(soFar->mutex);
                soFar->links.append({file, std::move(placed)});
            };
            LibraryFiles::ImportResult result = LibraryFiles::importFiles(
                newFiles, folder, LibraryFiles::postScriptNamesInFile,
                [&promise](qsizetype done) { promise.setProgressValue(int(done)); },
                [stop] { return stop->load(); }, read, tasks::Priority::copying);
            {
                std::lock_guard lock(soFar->mutex);
                soFar->result = result;
            }
            soFar->ended.notify_all();
            promise.addResult(std::move(result));
        }));
}

void FontLibraryViewModel::adoptImportLinks(const ImportRun& run)
{
    if (!run.activate) {
        return;
    }
    QList<std::pair<QUrl, FontRegistry::PlacedLinks>> links;
    {
        std::lock_guard lock(run.soFar->mutex);
        links = std::exchange(run.soFar->links, {});
    }
    FontActivationService& service = FontActivationService::shared();
    for (const auto& [file, placed] : links) {
        service.adoptLinkedAhead({file}, placed);
    }
}

void FontLibraryViewModel::finishImport(const LibraryFiles::ImportResult& result,
                                        const ImportRun& run)
{
    setOperationProgress(std::nullopt);
    if (run.activate) {
        // Every font to turn on is linked now: the caches are rebuilt while the rest is done (if
        // they were not as the last file came in).
        adoptImportLinks(run);
        FontActivationService::shared().startCacheRebuild();
    }

    // The rebuild that reads the folder takes the fonts read here as they are.
    m_scans.addParsedRecords(result.fonts);
    // The folder became a source as the import began; the user may have removed it since.
    const bool wasSource = m_sources.containsPath(run.folder);
    addSourceFolder(run.folder, L("Imported"));
    if (wasSource) {
        FileWatcherService::shared().startWatching(run.folder);
        rebuildFontCache();
    }

    const std::optional<QString> relinked = registerReplacedAgain(result.replacedFiles);

    const QList<Font> tagged = result.fonts + run.present;
    for (const QUuid& tagID : run.tagIDs) {
        addFonts(tagged, tagID);
    }
    if (run.activate) {
        setActivation(true, result.fonts);
    }
    VLOG_INFO(Logger::app(), "Imported %ld of %ld font files", long(result.imported(run.total)),
              long(run.total));
    if (result.notCopied > 0) {
        VLOG_ERROR(Logger::app(), "%ld font files could not be copied and are used in place",
                   long(result.notCopied));
    }
    // After what turning the new fonts on told, not in its place.
    if (const std::optional<QString> summary = LibraryFiles::importSummary(result, run.total)) {
        addErrorMessage(*summary);
    }
    if (relinked) {
        addErrorMessage(*relinked);
    }
    if (run.activate && run.selectActivated) {
        setSelection(SidebarSelection::activated());
    }
    scheduleFilterUpdate();
}

std::optional<QString> FontLibraryViewModel::registerReplacedAgain(const QList<QUrl>& files)
{
    QList<Font> on;
    for (const QUrl& file : files) {
        if (const auto font = activatedFonts().constFind(file); font != activatedFonts().cend()) {
            on.append(*font);
        }
    }
    if (on.isEmpty()) {
        return std::nullopt;
    }
    // Its link goes and comes back, which has fontconfig read the new version. The list names
    // them as off while that happens: a link that cannot be made again leaves no saved
    // activation that the next start would bring back, and one that cannot be saved so leaves
    // the link as it is, leading to the new file under the same name.
    if (QString failure; !saveAsOffFirst(on, &failure)) {
        // clang-format off
        return Lf("Programs may go on seeing the earlier version of %d replaced font(s) that are on: the list of activated fonts could not be saved (%@). Turn them off and on again to show the new one.", on.size(), failure);
        // clang-format on
    }
    FontActivationService& service = FontActivationService::shared();
    QStringList lost;
    {
        FontActivationService::Batch batch(service);
        for (const Font& font : std::as_const(on)) {
            if (service.deactivate(font.fileURL, false) && !service.activate(font.fileURL)) {
                m_activations.turnedOff(font.fileURL);
                lost.append(FileURL::lastPathComponent(font.fileURL));
            }
        }
    }
    if (!lost.isEmpty()) {
        Q_EMIT activatedFontsChanged();
    }
    // Saved as on again; what cannot be goes off rather than come back only at the next start.
    if (QString failure; !activationsDidChange(&failure)) {
        turnOffUnsaved(on, failure);
    }
    if (lost.isEmpty()) {
        return std::nullopt;
    }
    // clang-format off
    return Lf("Couldn't turn on the new version of %@ again. Turn it on by hand.", lost.join(QStringLiteral(", ")));
    // clang-format on
}

void FontLibraryViewModel::recordImportCutShort()
{
    if (!m_importRun) {
        return;
    }
    const ImportRun run = *std::exchange(m_importRun, std::nullopt);
    run.stop->store(true);
    // Its end is handled here, not once more when the watcher would tell of it.
    run.watcher->disconnect(this);
    run.watcher->deleteLater();
    // At most the files it is on are still to be copied and read, which takes moments, unless
    // one of them lies on a mount that stopped answering: then the quit goes on without it, and
    // what was copied and read until then is recorded. The copy that waits never takes its name
    // and is gone with the program.
    QList<Font> fonts;
    bool whole = false;
    qsizetype handled = 0;
    {
        std::unique_lock lock(run.soFar->mutex);
        whole = run.soFar->ended.wait_for(lock, tasks::readingQuitWait,
                                          [&run] { return run.soFar->result.has_value(); });
        if (whole) {
            fonts = run.soFar->result->fonts;
            handled = run.soFar->result->handled;
        } else {
            run.soFar->abandoned = true;
            fonts = run.soFar->fonts;
        }
    }
    // Its links are this service's to turn off again where the quit does so.
    adoptImportLinks(run);
    if (!whole) {
        // The run makes its copies durable once it has all of them, which it never will: the
        // ones recorded here are made so first.
        QSet<QString> copies;
        const QString folder = FileURL::path(run.folder);
        for (const Font& font : std::as_const(fonts)) {
            const QString path = FileURL::path(font.fileURL);
            if (path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder
                                                                  : folder + QLatin1Char('/'))) {
                copies.insert(path);
            }
        }
        if (QString error;
            !copies.isEmpty() &&
            !fileops::makeDurable(QStringList(copies.begin(), copies.end()), &error)) {
            VLOG_ERROR(Logger::app(), "Could not flush %ld imported copies to the disk: %s",
                       long(copies.size()), qUtf8Printable(error));
        }
        VLOG_ERROR(Logger::app(),
                   "Import left a file that does not answer behind; %ld fonts "
                   "read until then are recorded",
                   long(fonts.size()));
    }
    // The folder is a source already. The parts are written and saved directly: nothing is left
    // to show them, and the next start reads them.
    const QList<Font> tagged = fonts + run.present;
    bool tagsChanged = false;
    for (const QUuid& tagID : run.tagIDs) {
        if (const std::optional<QList<Tag>> changed =
                m_tags.withChangedFonts(tagID, true, [&tagged](QSet<QUrl>& files) {
                    for (const Font& font : tagged) {
                        files.insert(font.fileURL);
                    }
                })) {
            m_tags.setTags(*changed);
            tagsChanged = true;
        }
    }
    if (tagsChanged) {
        saveTags();
    }
    // Turning fonts on takes longer than a quit may: they are saved as on, and the next start
    // turns them on as it restores the others.
    if (run.activate && !fonts.isEmpty()) {
        for (const Font& font : std::as_const(fonts)) {
            m_activations.turnedOn(font);
        }
        saveActivatedFonts(true);
    }
    if (whole) {
        VLOG_INFO(Logger::app(), "Import ended early: %ld of %ld font files handled and recorded",
                  long(handled), long(run.total));
    }
}

// ---- Export

bool FontLibraryViewModel::exportFont(const Font& font, const QUrl& folder)
{
    return !LibraryFiles::exportFile(font.fileURL, folder,
                                     font.familyName + QLatin1Char(' ') + font.styleName)
                .isEmpty();
}

void FontLibraryViewModel::exportFonts(const QList<Font>& fonts)
{
    if (fonts.isEmpty() || m_operationProgress || !chooseFolder) {
        return;
    }
    // The panel's texts are set as they stand, in every language.
    const std::optional<QUrl> chosen = chooseFolder(
        QStringLiteral("Choose destination folder for export"), QStringLiteral("Export"));
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const QUrl folder = *chosen;
    const auto report = [this](qint64 exported, qint64 failed) {
        if (failed > 0) {
            setErrorMessage(Lf("Exported %d fonts. Failed: %d", exported, failed));
        }
    };
    // Never on the window's thread, and on the pool a quit waits for only a while: the fonts or
    // the chosen folder may lie on a mount that stops answering.
    if (fonts.size() <= exportStep) {
        // Done in moments: no progress is shown.
        whenFinished(
            this,
            tasks::run(tasks::Priority::copying,
                       [fonts, folder] {
                           ExportResult result;
                           for (const Font& font : fonts) {
                               ++(exportFont(font, folder) ? result.exported : result.failed);
                           }
                           return result;
                       }),
            [report](const ExportResult& result) { report(result.exported, result.failed); });
        return;
    }

    setOperationProgress(OperationProgress{L("Exporting fonts..."), 0, fonts.size()});
    auto* watcher = new QFutureWatcher<ExportResult>(this);
    followProgress(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, report] {
        watcher->deleteLater();
        const ExportResult result = watcher->result();
        report(result.exported, result.failed);
        setOperationProgress(std::nullopt);
    });
    watcher->setFuture(QtConcurrent::run(
        &tasks::pool(tasks::Priority::copying), [fonts, folder](QPromise<ExportResult>& promise) {
            promise.setProgressRange(0, int(fonts.size()));
            ExportResult result;
            for (qsizetype i = 0; i < fonts.size(); ++i) {
                if (exportFont(fonts[i], folder)) {
                    ++result.exported;
                } else {
                    ++result.failed;
                }
                const qsizetype done = i + 1;
                if (done % exportStep == 0 || done == fonts.size()) {
                    promise.setProgressValue(int(done));
                }
            }
            promise.addResult(result);
        }));
}

} // namespace vantyr
