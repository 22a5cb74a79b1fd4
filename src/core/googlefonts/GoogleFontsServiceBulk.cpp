#include "googlefonts/GoogleFontsService.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/MainThread.h"
#include "googlefonts/GoogleFontsServiceInternals.h"
#include "system/FileOperations.h"
#include "system/Localization.h"

namespace vantyr {

namespace {

using Jobs = QList<std::pair<QUrl, QUrl>>;

Jobs missingJobs(const Jobs& candidates)
{
    Jobs jobs;
    for (const auto& job : candidates) {
        if (!fileops::exists(FileURL::path(job.second))) {
            jobs.append(job);
        }
    }
    return jobs;
}

} // namespace

bool GoogleFontsService::isBulkDownloadActive() const
{
    return m_bulkTask != nullptr;
}

void GoogleFontsService::downloadEntireLibrary()
{
    if (m_bulkTask) {
        return;
    }
    // The run exists from here on, so that a second start while it is being planned does
    // nothing; it publishes progress only once it knows there is something to fetch.
    auto run = std::make_shared<BulkRun>();
    m_bulkTask = run;
    loadCatalogIfNeeded([this, run] {
        if (run->token->cancelled) {
            return;
        }
        Jobs candidates;
        for (const GoogleFont& font : std::as_const(m_families)) {
            const std::optional<QUrl> remote = font.defaultPreviewFile();
            const std::optional<QUrl> local = remote ? storeURL(*remote) : std::nullopt;
            if (local) {
                candidates.append({*remote, *local});
            }
        }
        whenFinished(
            this,
            tasks::run(tasks::Priority::utility, [candidates] { return missingJobs(candidates); }),
            [this, run](const Jobs& jobs) {
                if (run->token->cancelled || m_bulkTask != run) {
                    return;
                }
                if (jobs.isEmpty()) {
                    m_bulkTask.reset();
                    return;
                }
                run->jobs = jobs;
                run->generation = ++m_bulkGeneration;
                m_bulkProgress = GoogleBulkProgress{0, jobs.size()};
                Q_EMIT bulkProgressChanged();
                VLOG_INFO(Logger::googleFonts(), "Downloading %ld preview files",
                          long(jobs.size()));
                runBulkBatch(run);
            });
    });
}

void GoogleFontsService::cancelBulkDownload()
{
    if (m_bulkTask) {
        m_bulkTask->token->cancel();
    }
    ++m_bulkGeneration;
    m_bulkTask.reset();
    if (m_bulkProgress) {
        m_bulkProgress.reset();
        Q_EMIT bulkProgressChanged();
        countMissingPreviewFiles();
    }
}

void GoogleFontsService::publishBulkProgress(const std::shared_ptr<BulkRun>& run)
{
    if (run->generation != m_bulkGeneration) {
        return;
    }
    m_bulkProgress = GoogleBulkProgress{run->done, run->jobs.size()};
    Q_EMIT bulkProgressChanged();
}

void GoogleFontsService::runBulkBatch(const std::shared_ptr<BulkRun>& run)
{
    while (!run->token->cancelled && run->position < run->jobs.size()) {
        const qsizetype end = std::min(run->position + bulkBatchSize, run->jobs.size());
        // A preview fetch or a family download may have stored a file since the run was
        // planned: it counts as done without a second download.
        Jobs pending;
        for (qsizetype i = run->position; i < end; ++i) {
            if (!fileops::exists(FileURL::path(run->jobs[i].second))) {
                pending.append(run->jobs[i]);
            }
        }
        const qsizetype skipped = end - run->position - pending.size();
        run->position = end;
        if (skipped > 0) {
            run->done += skipped;
            publishBulkProgress(run);
        }
        if (pending.isEmpty()) {
            continue;
        }
        run->batchRemaining = pending.size();
        for (const auto& [remote, local] : pending) {
            fetchFile(remote, local, run->token, [this, run](DownloadResult result) {
                ++run->done;
                if (result != DownloadResult::stored) {
                    ++run->failed;
                }
                if (result == DownloadResult::notWritten) {
                    ++run->notWritten;
                }
                publishBulkProgress(run);
                // The next batch begins once the slowest download of this one has ended. A
                // batch that failed whole (no network, no room on the disk) does not end the
                // run: the server may answer again and room may be made while it goes on.
                if (--run->batchRemaining == 0) {
                    later([this, run] { runBulkBatch(run); });
                }
            });
        }
        return;
    }
    finishBulkRun(run);
}

void GoogleFontsService::finishBulkRun(const std::shared_ptr<BulkRun>& run)
{
    if (run->generation != m_bulkGeneration) {
        return;
    }
    m_bulkTask.reset();
    m_bulkProgress.reset();
    Q_EMIT bulkProgressChanged();
    VLOG_INFO(Logger::googleFonts(), "Downloaded %ld of %ld preview files",
              long(run->done - run->failed), long(run->jobs.size()));
    if (!run->token->cancelled && run->failed > 0) {
        // Fonts that came but found no room are not the network's fault: the user is told why.
        if (run->notWritten > 0) {
            setLastError(writeFailureMessage(run->failed));
        } else {
            setLastError(L("Some fonts failed to download.") + QStringLiteral(" (") +
                         QString::number(run->failed) + QLatin1Char(')'));
        }
    }
    countMissingPreviewFiles();
}

} // namespace vantyr
