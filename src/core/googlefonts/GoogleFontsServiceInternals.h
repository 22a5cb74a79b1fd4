#pragma once

// The service's own bookkeeping, shared by its source files and by nothing else.
#include "googlefonts/GoogleFontsService.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <vector>

namespace vantyr {

// The caller's side of a GoogleFontsRequest.
struct GoogleFontsRequest::State {
    bool pending = true;
    // Tells the service that this caller has gone.
    std::function<void()> onCancel;
    QMetaObject::Connection contextWatch;

    // Hands `value` to `callback` unless the caller has cancelled; at most once.
    template <typename Callback, typename... Value>
    void deliver(Callback& callback, Value&&... value)
    {
        if (!pending) {
            return;
        }
        pending = false;
        onCancel = nullptr;
        QObject::disconnect(contextWatch);
        if (callback) {
            callback(std::forward<Value>(value)...);
        }
    }
};

// Cancels a piece of the service's work and everything started under it. Main thread only.
struct GoogleFontsService::Cancellation {
    bool cancelled = false;

    // Runs `hook` at the cancel, or at once when that has happened. The id removes it again.
    int onCancel(std::function<void()> hook)
    {
        if (cancelled) {
            hook();
            return 0;
        }
        hooks.emplace_back(++lastHookID, std::move(hook));
        return lastHookID;
    }
    void removeHook(int id)
    {
        std::erase_if(hooks, [id](const auto& entry) { return entry.first == id; });
    }
    void cancel()
    {
        if (cancelled) {
            return;
        }
        cancelled = true;
        const auto taken = std::move(hooks);
        hooks.clear();
        for (const auto& entry : taken) {
            entry.second();
        }
    }

private:
    std::vector<std::pair<int, std::function<void()>>> hooks;
    int lastHookID = 0;
};

// One download of one file, over at most two attempts.
struct GoogleFontsService::FileDownload {
    QUrl from;
    QUrl to;
    CancelToken token;
    std::function<void(DownloadResult)> done;
    int attempt = 0;
    // Cuts the pause before the second attempt short.
    int cancelHook = 0;
    QPointer<QTimer> retryTimer;
    bool ended = false;
    // The latest attempt fetched the font and failed to store it.
    bool lastAttemptNotWritten = false;
};

// What one request brought back.
struct GoogleFontsService::FetchOutcome {
    enum class Kind {
        body,      // a 2xx answer, whole
        badStatus, // an answer outside 200-299
        failed,    // a network error, a time-out or a cancel: worth another try
        refused,   // not http or https, or a body over the cap: never worth another try
    };
    Kind kind = Kind::failed;
    QByteArray bytes;
};

// The shared preview fetch of one key: one download and one read for every caller that waits.
struct GoogleFontsService::InFlight {
    CancelToken token = std::make_shared<Cancellation>();
    int waiters = 0;
    int cancelled = 0;
    std::vector<std::pair<std::shared_ptr<GoogleFontsRequest::State>,
                          std::function<void(std::optional<FontFamily>)>>>
        callbacks;
};

// One "Download entire library" run.
struct GoogleFontsService::BulkRun {
    CancelToken token = std::make_shared<Cancellation>();
    QList<std::pair<QUrl, QUrl>> jobs; // catalogue file, store file
    qint64 generation = 0;
    qint64 done = 0;
    qint64 failed = 0;
    qsizetype position = 0;
    qsizetype batchRemaining = 0;
    // Downloads that came but could not be stored.
    qint64 notWritten = 0;
};

// Downloads and the sync fetch only ever ask for these.
bool isFetchableScheme(const QUrl& url);

} // namespace vantyr
