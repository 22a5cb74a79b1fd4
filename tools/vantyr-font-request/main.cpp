// vantyr-font-request: asks the running Vantyr for a font from the user's library by name and
// prints the font files it turned on. For scripts and launchers: Linux programs do not ask for
// missing fonts by themselves. Requests count as made by the program that runs this one.
#include "autoactivation/FontRequestServer.h"
#include "basics/Json.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Builds one JSON request from the command line, sends it as a line over a Unix stream socket and
// turns the answer line into output and an exit status. Connection owns the socket and is used in
// a fixed order: open, then sendLine and readLine in pairs. In batch mode runBatch repeats that
// pair for the lines of standard input and passes the answers through unparsed. Otherwise main
// parses the one answer, prints the font files or the raw JSON to standard output, and sends
// explanations to standard error, so a script can read the output as data.
constexpr int kExitServed = 0;
constexpr int kExitNotServed = 1;
// Covers bad arguments, a failed connection, a missing or unreadable answer, and the answers
// "error" and "tooLong".
constexpr int kExitFailure = 2;

const char kUsage[] =
    "Usage: vantyr-font-request [options] [NAME]\n"
    "Asks the running Vantyr to turn on a font of your library until you log out, and prints\n"
    "the font files it turned on, one per line.\n"
    "\n"
    "  NAME, --name NAME   a PostScript name (Inter-Bold) or a full name (Inter Bold);\n"
    "                      a family name gives the whole family\n"
    "  --family FAMILY     the family; with --face one style of it, else all its styles\n"
    "  --face FACE         the style (Bold, Italic)\n"
    "  --json              print Vantyr's answer as it comes (one JSON object)\n"
    "  --batch             read one JSON request per line from standard input, such as\n"
    "                      {\"family\": \"Inter\", \"face\": \"Bold\"}, and print one answer line "
    "each\n"
    "  --socket PATH       the socket to ask (default: the one of the running Vantyr)\n"
    "  --timeout SECONDS   how long to wait for each answer (default 15)\n"
    "\n"
    "Exit status: 0 when fonts were turned on, 1 when none was (not in the library, turned off\n"
    "for the asking program, or auto-activation is off), 2 on errors.\n";

// Returns the exit status as well as printing, so callers can end with "return fail(...)".
int fail(const std::string& message)
{
    std::cerr << "vantyr-font-request: " << message << "\n";
    return kExitFailure;
}

// Owns one socket descriptor, closed by the destructor, so pass it by reference as runBatch does.
// Call open once and successfully before the other methods.
class Connection {
public:
    ~Connection()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // On failure fills error with text ready for fail(). A descriptor whose connect failed stays
    // in m_fd, and the destructor closes it.
    bool open(const QString& path, std::string& error)
    {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Equality is refused too, because the copy below includes the terminating zero: with a
        // 108-byte sun_path the longest accepted path is 107 bytes. The size counts encoded bytes,
        // not QString characters.
        if (encoded.size() >= qsizetype(sizeof address.sun_path)) {
            error = "socket path too long";
            return false;
        }
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 ||
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            error = "Vantyr is not running or does not answer font requests (" +
                    std::string(std::strerror(errno)) + ")";
            return false;
        }
        return true;
    }

    // Adds the newline that ends a request, so the line itself must not contain one. False means
    // that not all of it could be sent; an answer may still be waiting to be read.
    bool sendLine(const QByteArray& line)
    {
        QByteArray data = line + '\n';
        while (!data.isEmpty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
            // SIGPIPE would end the process before the caller could read an answer sent ahead of
            // the close.
            const ssize_t n = ::send(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            // send may take just part of the data, so drop what went out and loop for the rest.
            data.remove(0, n);
        }
        return true;
    }

    // One answer line; nothing when the connection ended or the time ran out.
    std::optional<QByteArray> readLine(int timeoutMs)
    {
        for (;;) {
            // Look in the buffer before waiting: an earlier read may have brought in more than one
            // line. With "a\nb\n" buffered, this call returns "a" and the next returns "b" without
            // touching the socket.
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            pollfd fd{m_fd, POLLIN, 0};
            const int ready = ::poll(&fd, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            // Zero is the end of the stream. Bytes that arrived without a closing newline are not
            // returned as an answer.
            if (n <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk, n);
        }
    }

private:
    // Stays -1 until open creates a socket, which tells the destructor there is nothing to close.
    int m_fd = -1;
    // Bytes received but not yet returned; they carry over from one readLine call to the next.
    QByteArray m_buffer;
};

// Works in lockstep, one request and then its answer, so output lines keep the order of the input
// lines. Empty input lines are skipped and get no output line. The first missing answer ends the
// run, leaving later requests unsent.
int runBatch(Connection& connection, int timeoutMs)
{
    std::string line;
    int status = kExitServed;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            continue;
        }
        const bool sent = connection.sendLine(QByteArray::fromStdString(line));
        // Vantyr may have answered (busy) and closed before the request was out.
        const std::optional<QByteArray> answer = connection.readLine(timeoutMs);
        if (!answer) {
            return fail(sent ? "no answer from Vantyr" : "the connection was closed");
        }
        std::cout << answer->constData() << "\n";
    }
    std::cout.flush();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    vantyr::Json request = vantyr::Json::object();
    QString socketPath;
    bool printJson = false;
    bool batch = false;
    int timeoutMs = 15000;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. Even a value that starts with a dash is taken: "--name --json"
        // asks for a font called "--json".
        const auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::cerr << "vantyr-font-request: " << option << " needs a value\n";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return kExitServed;
        }
        if (argument == "--json") {
            printJson = true;
        } else if (argument == "--batch") {
            batch = true;
        } else if (argument == "--name" || argument == "--family" || argument == "--face") {
            const std::optional<std::string> text = value(argument.c_str());
            if (!text) {
                return kExitFailure;
            }
            // The option without its two dashes is the request key, so "--family" sets "family". A
            // repeated option replaces the earlier value.
            request[argument.substr(2)] = *text;
        } else if (argument == "--socket") {
            const std::optional<std::string> text = value("--socket");
            if (!text) {
                return kExitFailure;
            }
            socketPath = QString::fromStdString(*text);
        } else if (argument == "--timeout") {
            const std::optional<std::string> text = value("--timeout");
            if (!text) {
                return kExitFailure;
            }
            // Seconds become milliseconds, with a floor of a tenth of a second: "2.5" gives 2500
            // and "0" gives 100. Text that is not a number reads as 0 and also gives 100.
            timeoutMs = int(std::max(0.1, std::atof(text->c_str())) * 1000);
        } else if (!argument.empty() && argument[0] != '-' && !request.contains("name")) {
            // Reached once at most, since a name already set sends a bare argument to the usage
            // text. An unquoted Inter Bold is two arguments and fails this way.
            request["name"] = argument;
        } else {
            std::cerr << kUsage;
            return kExitFailure;
        }
    }
    // Batch mode takes its requests from standard input, so it needs none here.
    if (!batch && request.empty()) {
        std::cerr << kUsage;
        return kExitFailure;
    }
    if (socketPath.isEmpty()) {
        socketPath = vantyr::FontRequestServer::socketPath();
    }

    Connection connection;
    std::string error;
    if (!connection.open(socketPath, error)) {
        return fail(error);
    }
    if (batch) {
        return runBatch(connection, timeoutMs);
    }
    const bool sent = connection.sendLine(vantyr::json::dumpCompact(request));
    // Vantyr may have answered (busy) and closed before the request was out.
    const std::optional<QByteArray> line = connection.readLine(timeoutMs);
    if (!line) {
        return fail(sent ? "no answer from Vantyr" : "the connection was closed");
    }
    const std::optional<vantyr::Json> answer = vantyr::json::parse(*line);
    // Checking for the key here keeps the status lookup below from reading a member that does not
    // exist.
    if (!answer || !answer->is_object() || !answer->contains("status")) {
        return fail("an answer that is not understood: " + line->toStdString());
    }
    // The answer is printed whatever its status. The exit status is then what tells success from
    // refusal, as the reason text is left out with --json.
    if (printJson) {
        std::cout << line->constData() << "\n";
    }
    const std::string status =
        (*answer)["status"].is_string() ? (*answer)["status"].get<std::string>() : std::string();
    if (status == "served") {
        if (!printJson) {
            for (const auto& file : (*answer)["files"]) {
                if (file.is_string()) {
                    std::cout << file.get<std::string>() << "\n";
                }
            }
        }
        return kExitServed;
    }
    if (!printJson) {
        static const std::pair<const char*, const char*> reasons[] = {
            {"notFound", "no such font in your Vantyr library"},
            {"refused", "auto-activation is turned off for this program in Vantyr's settings"},
            {"off", "auto-activation is turned off in Vantyr's settings"},
            {"limited", "too many requests at once; try again in a moment"},
            {"busy", "Vantyr is serving too many programs at once; try again in a moment"},
            {"tooLong", "the request is longer than Vantyr accepts (8 KB); ask with a shorter "
                        "name"},
            {"failed", "Vantyr could not turn the font on"},
        };
        // The fallback for a status missing from the table, such as "error": show the whole answer
        // rather than hide what it said.
        std::string reason = "error: " + line->toStdString();
        for (const auto& [key, text] : reasons) {
            if (status == key) {
                reason = text;
            }
        }
        std::cerr << "vantyr-font-request: " << reason << "\n";
    }
    // The condition groups as (error or tooLong), then the choice. "notFound", "busy" and unknown
    // statuses therefore all exit with 1.
    return status == "error" || status == "tooLong" ? kExitFailure : kExitNotServed;
}
