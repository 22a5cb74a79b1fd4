#include "library/FontLibraryViewModel.h"

#include "activation/FontActivationService.h"
#include "fonts/FontParser.h"
#include "library/LibraryFiles.h"
#include "library/MainThread.h"
#include "persistence/PersistenceService.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileOperations.h"
#include "platform/FileURL.h"
#include "platform/Localization.h"
#include "platform/Logging.h"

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
    whenFinished(
        this,
        tasks::run(tasks::Priority::userInitiated,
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
    setOperationProgress(OperationProgress{L("Importing fonts..."), 0, newFiles.size()});
    auto* watcher = new QFutureWatcher<LibraryFiles::ImportResult>(this);
    followProgress(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, present, tagIDs, activate, selectActivated, folder,
             total = newFiles.size()] {
                watcher->deleteLater();
                const LibraryFiles::ImportResult result = watcher->result();
                finishImport(result, present, tagIDs, activate, selectActivated, folder, total);
            });
    watcher->setFuture(QtConcurrent::run(
        &tasks::pool(tasks::Priority::userInitiated),
        [newFiles, folder](QPromise<LibraryFiles::ImportResult>& promise) {
            promise.setProgressRange(0, int(newFiles.size()));
            const LibraryFiles::ImportCopyResult copied = LibraryFiles::copyFilesForImport(
                newFiles, folder, LibraryFiles::postScriptNamesInFile);
            promise.addResult(
                LibraryFiles::readImportedFiles(newFiles, copied, [&promise](qsizetype done) {
                    promise.setProgressValue(int(done));
                }));
        }));
}

void FontLibraryViewModel::finishImport(const LibraryFiles::ImportResult& result,
                                        const QList<Font>& present, const QList<QUuid>& tagIDs,
                                        bool activate, bool selectActivated, const QUrl& folder,
                                        qint64 total)
{
    setOperationProgress(std::nullopt);

    const bool wasSource = m_sources.containsPath(folder);
    addSourceFolder(folder, L("Imported"));
    if (wasSource) {
        rebuildFontCache();
    }

    // A replaced file that was on is registered again, so that applications see the new version.
    FontActivationService& service = FontActivationService::shared();
    for (const QUrl& replaced : result.replacedFiles) {
        if (m_activations.hasFile(replaced)) {
            FontActivationService::Batch batch;
            service.deactivate(replaced, false);
            service.activate(replaced);
        }
    }

    const QList<Font> tagged = result.fonts + present;
    for (const QUuid& tagID : tagIDs) {
        addFonts(tagged, tagID);
    }
    if (activate) {
        setActivation(true, result.fonts);
    }
    VLOG_INFO(Logger::app(), "Imported %ld of %ld font files", long(result.imported(total)),
              long(total));
    if (result.notCopied > 0) {
        VLOG_ERROR(Logger::app(), "%ld font files could not be copied and are used in place",
                   long(result.notCopied));
    }
    if (const std::optional<QString> summary = LibraryFiles::importSummary(result, total)) {
        setErrorMessage(*summary);
    }
    if (activate && selectActivated) {
        setSelection(SidebarSelection::activated());
    }
    scheduleFilterUpdate();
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
    if (fonts.size() <= exportStep) {
        qint64 exported = 0;
        qint64 failed = 0;
        for (const Font& font : fonts) {
            if (exportFont(font, folder)) {
                ++exported;
            } else {
                ++failed;
            }
        }
        report(exported, failed);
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
    watcher->setFuture(QtConcurrent::run(&tasks::pool(tasks::Priority::userInitiated),
                                         [fonts, folder](QPromise<ExportResult>& promise) {
                                             promise.setProgressRange(0, int(fonts.size()));
                                             ExportResult result;
                                             for (qsizetype i = 0; i < fonts.size(); ++i) {
                                                 if (exportFont(fonts[i], folder)) {
                                                     ++result.exported;
                                                 } else {
                                                     ++result.failed;
                                                 }
                                                 const qsizetype done = i + 1;
                                                 if (done % exportStep == 0 ||
                                                     done == fonts.size()) {
                                                     promise.setProgressValue(int(done));
                                                 }
                                             }
                                             promise.addResult(result);
                                         }));
}

} // namespace vantyr
