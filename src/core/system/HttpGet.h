#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkReply;

namespace vantyr {

// One HTTP GET of a small document (an update feed) with hard limits: a size cap, a time-out,
// a bounded number of redirects, and a policy that every address, redirects included, must pass.
// Main thread only. Deleting the request cancels it; `done` is then never called.
class HttpGet : public QObject {
    Q_OBJECT
public:
    enum ErrorCode { refusedURL = 1, tooLarge, network, httpStatus };

    struct Limits {
        qint64 maxBytes = 1024 * 1024;
        int timeoutMs = 30000;
        int maxRedirects = 5;
    };
    using URLPolicy = std::function<bool(const QUrl&)>;
    using Done = std::function<void(Result<QByteArray>)>;

    // Starts at once; `done` runs once on the main thread, unless the request is deleted first.
    HttpGet(const QUrl& url, const Limits& limits, URLPolicy policy, Done done,
            QObject* parent = nullptr);
    ~HttpGet() override;

    // HTTPS anywhere; plain HTTP only to this computer (127.0.0.0/8, ::1, "localhost"), which
    // the tests use.
    static bool isSecureOrLoopback(const QUrl& url);
    static bool isLoopback(const QUrl& url);

private:
    void finish(Result<QByteArray> result);

    Limits m_limits;
    URLPolicy m_policy;
    Done m_done;
    QPointer<QNetworkReply> m_reply;
    bool m_finished = false;
};

} // namespace vantyr
