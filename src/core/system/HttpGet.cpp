/*
 * Fetches one document over the network under limits on size, time and redirects, and hands the
 * body or an error to a callback. The constructor starts the request once the policy accepts the
 * address, and the reply's signals drive the rest. Each outcome goes through finish, which lets
 * the first one win and drops later ones.
 */
#include "system/HttpGet.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vantyr {

namespace {

// Both managers are made on the first call and stay on that thread. Qt allows a manager to be used
// only from its own thread, so every request must start there.
QNetworkAccessManager& manager(bool loopback)
{
    // A proxy from the environment must not sit between us and a server on this computer.
    static QNetworkAccessManager* remote = new QNetworkAccessManager();
    static QNetworkAccessManager* local = [] {
        auto* m = new QNetworkAccessManager();
        m->setProxy(QNetworkProxy::NoProxy);
        return m;
    }();
    return loopback ? *local : *remote;
}

} // namespace

bool HttpGet::isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host name other than localhost parses to a null address and counts as remote; no DNS
    // lookup is made.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool HttpGet::isSecureOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && isLoopback(url);
}

HttpGet::HttpGet(const QUrl& url, const Limits& limits, URLPolicy policy, Done done,
                 QObject* parent)
    : QObject(parent)
    , m_limits(limits)
    , m_policy(std::move(policy))
    , m_done(std::move(done))
{
    // An empty policy refuses every address.
    if (!m_policy || !m_policy(url)) {
        // Still asynchronous, like every other outcome.
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                finish(Error{refusedURL,
                             QStringLiteral("refused address %1").arg(url.toDisplayString())});
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // With this policy Qt holds each redirect until redirectAllowed is emitted, so no target is
    // contacted before m_policy has accepted it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    request.setTransferTimeout(m_limits.timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vantyr"));
    m_reply = manager(isLoopback(url)).get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (m_policy(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        finish(Error{refusedURL,
                     QStringLiteral("refused redirect to %1").arg(target.toDisplayString())});
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown; then only the received count can end the
        // transfer early.
        if (received > m_limits.maxBytes || total > m_limits.maxBytes) {
            finish(Error{
                tooLarge,
                QStringLiteral("the document is larger than %1 bytes").arg(m_limits.maxBytes)});
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_finished) {
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(Error{network, reply->errorString()});
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports statuses from 400 up as reply errors, so a 404 has already ended as a network
        // error above.
        if (status < 200 || status > 299) {
            finish(Error{httpStatus, QStringLiteral("HTTP status %1").arg(status)});
            return;
        }
        // One byte past the limit is enough to tell: with a limit of 1000, reading 1001 bytes
        // means too large, while exactly 1000 passes.
        const QByteArray body = reply->read(m_limits.maxBytes + 1);
        if (body.size() > m_limits.maxBytes) {
            finish(Error{
                tooLarge,
                QStringLiteral("the document is larger than %1 bytes").arg(m_limits.maxBytes)});
            return;
        }
        finish(body);
    });
}

HttpGet::~HttpGet()
{
    // Set before abort, which emits finished at once; the handler then returns and the callback is
    // not run during destruction.
    m_finished = true;
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HttpGet::finish(Result<QByteArray> result)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // Disconnected first, so that abort does not call back into this object.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_done) {
        // Moved to a local so that the callback may delete this object; no member is touched
        // afterwards.
        Done done = std::move(m_done);
        done(std::move(result));
    }
}

} // namespace vantyr
