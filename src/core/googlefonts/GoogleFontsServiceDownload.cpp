/*
 * Downloads one font file over HTTP and stores it, with one retry, for both single requests and
 * the service's own batches. An attempt fetches the body into memory, checks its status, size and
 * opening bytes, and hands it to a background task for writing; the outcome then either ends the
 * download or schedules the second attempt. A per-download record carries the attempt count, retry
 * timer and callback through these steps, while a cancel token, which several downloads may share,
 * can stop them. The latest write error and a told-once flag live in the service and shape the
 * message shown to the user.
 */
#include "googlefonts/GoogleFontsService.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "basics/MainThread.h"
#include "googlefonts/GoogleFontsServiceInternals.h"
#include "system/FileOperations.h"
#include "system/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <array>
#include <cstring>

namespace vantyr {

bool GoogleFontsService::looksLikeFontData(const QByteArray& bytes)
{
    // TrueType, OpenType (CFF), Apple TrueType, collection, WOFF, WOFF2.
    static constexpr std::array<std::array<char, 4>, 6> signatures{{
        {'\x00', '\x01', '\x00', '\x00'},
        {'O', 'T', 'T', 'O'},
        {'t', 'r', 'u', 'e'},
        {'t', 't', 'c', 'f'},
        {'w', 'O', 'F', 'F'},
        {'w', 'O', 'F', '2'},
    }};
    // memcmp reads four bytes, so shorter bodies must be turned away first; a body of exactly four
    // bytes is a bare signature and is refused too.
    if (bytes.size() < 5) {
        return false;
    }
    for (const auto& signature : signatures) {
        // The first signature contains zero bytes, which a C string comparison would stop at. A
        // body starting with "<htm" matches none of the six.
        if (std::memcmp(bytes.constData(), signature.data(), signature.size()) == 0) {
            return true;
        }
    }
    return false;
}

// Blocks on disk work, so finishAttempt calls it inside a background task. It touches no member of
// the service, which is what makes that possible.
bool GoogleFontsService::writeDownloadedFile(const QByteArray& bytes, const QUrl& to,
                                             QString* error, int* errorNumber)
{
    const QString path = FileURL::path(to);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return fileops::writeAtomically(path, bytes, error, errorNumber);
}

void GoogleFontsService::fetchBody(const QUrl& url, const CancelToken& token,
                                   std::function<void(const FetchOutcome&)> done)
{
    if (!isFetchableScheme(url)) {
        // The callback is posted to the event loop, so a caller never sees its answer arrive
        // before fetchBody has returned.
        later([done] { done(FetchOutcome{FetchOutcome::Kind::refused, {}}); });
        return;
    }
    if (token->cancelled) {
        later([done] { done(FetchOutcome{FetchOutcome::Kind::failed, {}}); });
        return;
    }
    // The fragment only names the stored file; it is never sent.
    QNetworkRequest request(url.adjusted(QUrl::RemoveFragment));
    request.setTransferTimeout(requestTimeoutMs);
    QNetworkReply* reply = network().get(request);

    // An abort for size otherwise looks like a time-out or a cancel, which counts as a failed
    // transfer and would be tried again. The flag turns it into a refusal.
    auto overCap = std::make_shared<bool>(false);
    const qint64 cap = m_maxDownloadBytes;
    const auto checkSize = [reply, overCap, cap](qint64 bytes) {
        // A body of exactly the cap passes. With the default of 67108864 bytes, one byte more
        // aborts.
        if (bytes > cap && !*overCap) {
            *overCap = true;
            reply->abort();
        }
    };
    // An announced length over the cap ends the request before the body is transferred; the
    // progress check below covers replies that announce none.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            checkSize(length.toLongLong());
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [checkSize](qint64 received, qint64) { checkSize(received); });
    // The whole request, however slowly its data trickles in, has a limit of its own.
    QTimer::singleShot(resourceTimeoutMs, reply, [reply] { reply->abort(); });
    // The token can outlive the reply, so the hook holds a guarded pointer that turns null once
    // the reply is deleted.
    const int cancelHook = token->onCancel([reply = QPointer<QNetworkReply>(reply)] {
        if (reply) {
            reply->abort();
        }
    });

    connect(reply, &QNetworkReply::finished, this, [reply, token, cancelHook, overCap, cap, done] {
        reply->deleteLater();
        token->removeHook(cancelHook);
        FetchOutcome outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The order matters. Qt reports a 404 as a network error as well, so the status is tested
        // before the error: 404 becomes badStatus and is final, while a broken connection becomes
        // failed and is retried. The scheme is tested again because a redirect can change the
        // reply's address.
        if (*overCap || !isFetchableScheme(reply->url())) {
            outcome.kind = FetchOutcome::Kind::refused;
        } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            outcome.kind = FetchOutcome::Kind::badStatus;
        } else if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
            outcome.kind = FetchOutcome::Kind::failed;
        } else {
            outcome.bytes = reply->readAll();
            // A connection that closes early can end a reply without an error: a body shorter
            // than announced is a failed transfer, not a small font.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // Content-Length counts encoded bytes, so the comparison only holds without a
            // Content-Encoding. With 50000 bytes announced and 30000 received, the transfer has
            // failed.
            const bool truncated = length.isValid() &&
                                   reply->rawHeader("Content-Encoding").isEmpty() &&
                                   length.toLongLong() != outcome.bytes.size();
            if (outcome.bytes.size() > cap) {
                outcome.kind = FetchOutcome::Kind::refused;
            } else if (truncated) {
                outcome.kind = FetchOutcome::Kind::failed;
            } else {
                outcome.kind = FetchOutcome::Kind::body;
            }
            if (outcome.kind != FetchOutcome::Kind::body) {
                outcome.bytes.clear();
            }
        }
        done(outcome);
    });
}

GoogleFontsRequest GoogleFontsService::downloadFile(const QUrl& from, const QUrl& to,
                                                    std::function<void(bool)> done,
                                                    QObject* context)
{
    auto token = std::make_shared<Cancellation>();
    GoogleFontsRequest request = makeRequest(context, [token] { token->cancel(); });
    // Every result other than stored reaches the caller as false; the finer reasons stay inside
    // the service.
    fetchFile(from, to, token, [state = request.state(), done](DownloadResult result) mutable {
        state->deliver(done, result == DownloadResult::stored);
    });
    return request;
}

void GoogleFontsService::fetchFile(const QUrl& from, const QUrl& to, const CancelToken& token,
                                   std::function<void(DownloadResult)> done)
{
    auto download = std::make_shared<FileDownload>();
    download->from = from;
    download->to = to;
    download->token = token;
    download->done = std::move(done);
    // The download holds the token and the token holds the hook, so a strong pointer here would
    // form a cycle while the hook is registered.
    std::weak_ptr<FileDownload> weak = download;
    // A cancel during the transfer ends it through fetchBody; this one ends the pause before the
    // second attempt. A write that has begun runs to its end.
    download->cancelHook = token->onCancel([this, weak] {
        const auto held = weak.lock();
        // The timer is set only during the pause between attempts. Deleting it prevents the second
        // attempt, and since no reply is left to report back, the download has to be ended here.
        if (held && held->retryTimer) {
            delete held->retryTimer.data();
            endDownload(held, DownloadResult::rejected);
        }
    });
    downloadAttempt(download);
}

void GoogleFontsService::downloadAttempt(const std::shared_ptr<FileDownload>& download)
{
    if (download->token->cancelled) {
        later([this, download] { endDownload(download, DownloadResult::rejected); });
        return;
    }
    ++download->attempt;
    fetchBody(download->from, download->token,
              [this, download](const FetchOutcome& outcome) { finishAttempt(download, outcome); });
}

void GoogleFontsService::finishAttempt(const std::shared_ptr<FileDownload>& download,
                                       const FetchOutcome& outcome)
{
    switch (outcome.kind) {
    case FetchOutcome::Kind::refused:
    case FetchOutcome::Kind::badStatus:
        endDownload(download, DownloadResult::rejected);
        return;
    case FetchOutcome::Kind::failed:
        // The last attempt decides the reason: a failed write followed by a lost connection ends
        // as unreachable, not notWritten.
        download->lastAttemptNotWritten = false;
        retryLater(download);
        return;
    case FetchOutcome::Kind::body:
        break;
    }
    // An error page sent with 200, or any other body that is no font, never reaches the store.
    if (!looksLikeFontData(outcome.bytes)) {
        endDownload(download, DownloadResult::rejected);
        return;
    }
    // The errno of a failed write, 0 when the file is stored.
    whenFinished(this,
                 tasks::run(tasks::Priority::utility,
                            [bytes = outcome.bytes, to = download->to] {
                                int errorNumber = 0;
                                QString error;
                                if (writeDownloadedFile(bytes, to, &error, &errorNumber)) {
                                    return 0;
                                }
                                VLOG_ERROR(Logger::googleFonts(), "Failed to store %s: %s",
                                           qUtf8Printable(FileURL::lastPathComponent(to)),
                                           qUtf8Printable(error));
                                return errorNumber != 0 ? errorNumber : EIO;
                            }),
                 [this, download](int errorNumber) {
                     if (errorNumber == 0) {
                         // A successful store lets tellWriteFailure report the next write failure
                         // again.
                         m_writeFailureTold = false;
                         endDownload(download, DownloadResult::stored);
                         return;
                     }
                     m_lastWriteError = errorNumber;
                     download->lastAttemptNotWritten = true;
                     retryLater(download);
                 });
}

void GoogleFontsService::retryLater(const std::shared_ptr<FileDownload>& download)
{
    // A cancelled transfer arrives here as a failed one; this check keeps it from starting a pause
    // or being reported as unreachable.
    if (download->token->cancelled) {
        endDownload(download, DownloadResult::rejected);
        return;
    }
    // The counter rises before each fetch: the first failure arrives with 1 and gets a retry, the
    // second with 2 and ends the download.
    if (download->attempt >= 2) {
        endDownload(download, download->lastAttemptNotWritten ? DownloadResult::notWritten
                                                              : DownloadResult::unreachable);
        return;
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause is a lower bound.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(retryDelayMs);
    connect(timer, &QTimer::timeout, this, [this, timer, download] {
        // Cleared before the new attempt starts, so that a cancel from then on goes through the
        // running fetch instead of the pause branch of the hook.
        download->retryTimer = nullptr;
        timer->deleteLater();
        downloadAttempt(download);
    });
    download->retryTimer = timer;
    timer->start();
}

// Builds its text from m_lastWriteError, so it is meant to be called after a write has failed. A
// count adds the number of unsaved fonts, as a bulk run does.
QString GoogleFontsService::writeFailureMessage(std::optional<qint64> notSaved)
{
    // One line at the foot of the catalogue: short enough to be read whole.
    if (fileops::isOutOfSpace(m_lastWriteError)) {
        if (notSaved) {
            // clang-format off
            return Lf("Not enough disk space to save the downloaded fonts. Fonts not saved: %d. Free some space and download them again.", *notSaved);
            // clang-format on
        }
        // clang-format off
        return L("Not enough disk space to save the downloaded fonts. Free some space and try again.");
        // clang-format on
    }
    const QString cause = fileops::errorText(m_lastWriteError);
    if (notSaved) {
        return Lf("The downloaded fonts could not be saved: %@. Fonts not saved: %d.", cause,
                  *notSaved);
    }
    return Lf("The downloaded fonts could not be saved: %@.", cause);
}

void GoogleFontsService::tellWriteFailure()
{
    if (m_writeFailureTold) {
        return;
    }
    // Set before the error is published, so a call made in response to that signal does not report
    // it twice.
    m_writeFailureTold = true;
    setLastError(writeFailureMessage(std::nullopt));
}

void GoogleFontsService::endDownload(const std::shared_ptr<FileDownload>& download,
                                     DownloadResult result)
{
    // The first result wins; a later call for the same download does nothing, so the callback runs
    // at most once.
    if (download->ended) {
        return;
    }
    download->ended = true;
    // A bulk run shares one token among its downloads, so finished ones must take their hooks off
    // or they would pile up until the run ends.
    download->token->removeHook(download->cancelHook);
    if (download->done) {
        // The callback is moved out before it runs, which leaves the record empty and frees what
        // the callback captured once it returns.
        std::exchange(download->done, nullptr)(result);
    }
}

} // namespace vantyr
