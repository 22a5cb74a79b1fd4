#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>

namespace vantyr {

// What one font-request socket accepts.
struct FontRequestLimits {
    qsizetype maxRequestBytes = 8 * 1024;
    // Requests answered in one go before the sustained rate applies.
    double burst = 256;
    double perSecond = 128;
    int maxConnections = 64;
    // A connection without traffic (or waiting longer than twice this for its answer) closes.
    int idleTimeoutMs = 10000;
};

// The font-request socket: programs of this user ask for a missing font by name, one JSON object
// per line, and get one JSON object per line back. It stands in for the font-request source of
// desktop systems whose font manager asks the font manager application itself.
//
// The socket lies in the user's own runtime folder with mode 0600, and every peer's user is
// checked with SO_PEERCRED: requests from other users are refused without an answer. A request
// line is at most `maxRequestBytes` (a longer one gets {"status":"tooLong"} and the connection
// goes on with the next line), a connection beyond `maxConnections` gets {"status":"busy"} and
// is closed, requests beyond the rate limit get {"status":"limited"}, text that is not a JSON
// object gets {"status":"error"}. The end of the input ends a last line that has no line end.
// The handler sees only the request's members as attributes; what it does with them is its
// affair, and nothing here ever opens a path a request names.
//
// run() serves on the calling thread until stop() and handles one request at a time; an answer
// may be sent later from any thread while the loop goes on serving other connections.
class FontRequestServer {
public:
    using Limits = FontRequestLimits;

    struct Peer {
        qint32 pid = 0;
        quint32 uid = 0;
    };

    struct Core;
    // The one answer to one request. Copies share it; the first send wins. A request whose
    // answer is dropped unsent is answered {"status":"error"}.
    class Answer {
    public:
        // `json` is one JSON object without a line break.
        void send(const QByteArray& json) const;

    private:
        friend class FontRequestServer;
        struct State;
        std::shared_ptr<State> m_state;
    };

    using Handler = std::function<void(const Peer&, const QVariantMap& attributes, Answer)>;

    explicit FontRequestServer(Limits limits = Limits());
    ~FontRequestServer();
    FontRequestServer(const FontRequestServer&) = delete;
    FontRequestServer& operator=(const FontRequestServer&) = delete;

    // <runtime folder>/vantyr/font-requests.sock
    static QString socketPath();

    // Makes the socket. A socket nobody answers on is a leftover and goes; anything else at the
    // path (a file, a folder, a link), when it is this user's in a folder of this user's alone,
    // is set aside beside it as a damaged data file is ("<name>.corrupted-XXXXXXXX", kept in
    // SetAsideNotices to be told) and the socket made in its place. Pending sockets that starts
    // which ended half-way left in the folder go too. Fails when another process answers on the
    // path (another instance serves), when what is in the way is not ours to move, or when the
    // system refuses.
    Result<void> listen(const QString& path = socketPath());
    QString path() const { return m_path; }
    // Where the last listen() set aside what stood at the path; empty when nothing was.
    QString setAsidePath() const { return m_setAside; }
    // Serves until stop(). Call after a successful listen().
    void run(const Handler& handler);
    // Ends run() soon; any thread.
    void stop();

    // Requests refused for the rate so far (for tests and the log).
    qint64 limitedCount() const { return m_limited.load(); }

private:
    struct Connection;
    void acceptConnections();
    void readFrom(Connection& connection);
    void processLines(Connection& connection, const Handler& handler);
    void deliverAnswers();
    bool writeTo(Connection& connection);
    bool takeToken();

    Limits m_limits;
    std::shared_ptr<Core> m_core;
    QString m_path;
    QString m_setAside;
    int m_listenFd = -1;
    quint64 m_socketInode = 0;
    quint64 m_nextConnectionID = 1;
    std::vector<std::unique_ptr<Connection>> m_connections;
    double m_tokens = 0;
    qint64 m_lastRefillMs = 0;
    bool m_limitLogged = false;
    bool m_busyLogged = false;
    std::atomic<qint64> m_limited{0};
};

} // namespace vantyr
