// Auto-activation: building the index of a large library, and answering font requests over the
// socket as another program sees it (from its connect to the answer), for a font that is on
// already, so that no main-thread work stands between the request and the answer.
//
// The asking program is a child process forked before anything else starts (so it is a plain,
// single-threaded process): it opens one connection per request, as the client does, and sends
// its timings back through a pipe. The socket's rate limit is raised for the measurement: it is a
// guard against floods, not a cost of answering.
#include "autoactivation/AutoActivationIndex.h"
#include "autoactivation/AutoActivationResponder.h"
#include "basics/FileURL.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace vantyr;

namespace {

constexpr int kFaces = 20000;

int g_commandPipe = -1;
int g_resultPipe = -1;

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool readAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// The asking program: for each command (socket path, count, request line) it asks `count` times
// and writes back one duration in nanoseconds per request (-1 for a request not served).
[[noreturn]] void clientLoop(int commands, int results)
{
    for (;;) {
        char path[108] = {};
        int count = 0;
        char line[256] = {};
        if (!readAll(commands, path, sizeof path) || !readAll(commands, &count, sizeof count) ||
            !readAll(commands, line, sizeof line)) {
            ::_exit(0);
        }
        const size_t lineLength = std::strlen(line);
        for (int i = 0; i < count; ++i) {
            const qint64 start = nowNs();
            qint64 elapsed = -1;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path, sizeof address.sun_path);
            if (fd >= 0 &&
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                writeAll(fd, line, lineLength)) {
                char answer[4096];
                size_t got = 0;
                while (got < sizeof answer) {
                    const ssize_t n = ::read(fd, answer + got, sizeof answer - got);
                    if (n <= 0) {
                        break;
                    }
                    got += size_t(n);
                    if (std::memchr(answer, '\n', got)) {
                        break;
                    }
                }
                if (got > 0 && std::strstr(std::string(answer, got).c_str(), "\"served\"")) {
                    elapsed = nowNs() - start;
                }
            }
            if (fd >= 0) {
                ::close(fd);
            }
            writeAll(results, &elapsed, sizeof elapsed);
        }
    }
}

// A library of `count` faces: families of four to eight styles, one in ten fonts a second copy
// in an imported folder, one in twenty variable.
QList<Font> makeLibrary(int count, const QString& realFile)
{
    static const char* styles[] = {"Regular", "Bold",   "Italic", "Bold Italic",
                                   "Light",   "Medium", "Black",  "Thin"};
    QList<Font> fonts;
    fonts.reserve(count);
    int family = 0;
    while (fonts.size() < count) {
        const int styleCount = 4 + family % 5;
        const QString familyName = QStringLiteral("Family %1 Sans").arg(family);
        for (int s = 0; s < styleCount && fonts.size() < count; ++s) {
            Font font;
            const QString style = QString::fromLatin1(styles[s]);
            font.familyName = familyName;
            font.styleName = style;
            font.postScriptName =
                QStringLiteral("Family%1Sans-%2").arg(family).arg(QString(style).remove(' '));
            const bool copy = fonts.size() % 10 == 9;
            font.fileURL = FileURL::fromPath(
                QStringLiteral("%1/f%2/%3.otf")
                    .arg(copy ? QStringLiteral("/data/Imported Fonts") : QStringLiteral("/fonts"))
                    .arg(family)
                    .arg(font.postScriptName));
            font.fileModificationDate = Date::fromSecondsSinceReferenceDate(family * 10.0 + s);
            if (fonts.size() % 20 == 0) {
                font.variationAxes = QList<VariationAxis>{{"wght", "Weight", 100, 900, 400}};
            }
            fonts.append(font);
        }
        ++family;
    }
    // The face that is asked for lies in a real file.
    fonts[0].fileURL = FileURL::fromPath(realFile);
    fonts[0].variationAxes.reset();
    return fonts;
}

QSet<QString> markedPaths(const QList<Font>& fonts)
{
    QSet<QString> marked;
    for (qsizetype i = 0; i < fonts.size(); i += 20) {
        marked.insert(FileURL::path(fonts[i].fileURL));
    }
    return marked;
}

const QList<QUrl> kManaged = {FileURL::fromFolderPath("/data/Imported Fonts"),
                              FileURL::fromFolderPath("/data/Packs")};

void BM_IndexBuild(benchmark::State& state)
{
    const QList<Font> fonts = makeLibrary(kFaces, QStringLiteral("/fonts/real.ttf"));
    const QSet<QString> marked = markedPaths(fonts);
    for (auto _ : state) {
        AutoActivationIndex index = AutoActivationIndex::build(fonts, marked, kManaged);
        benchmark::DoNotOptimize(index.byPostScript.size());
        // Letting an index go is the replacing side's cost, not the build's.
        state.PauseTiming();
        index = AutoActivationIndex();
        state.ResumeTiming();
    }
    state.counters["faces"] = kFaces;
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RequestAnswered(benchmark::State& state)
{
    vantyr::testing::ScopedHome home;
    const QString real = home.path(QStringLiteral("fonts/Alpha.ttf"));
    QDir().mkpath(home.path(QStringLiteral("fonts")));
    QFile::copy(vantyr::testing::fixturePath("activation/VantyrTestAlpha-Regular.ttf"), real);
    FontRegistry::resetSharedForTesting();
    FontRegistry::shared().registerFont(real, FontScope::user);

    const QList<Font> fonts = makeLibrary(kFaces, real);
    AutoActivationResponder responder;
    responder.snapshot.index =
        LazyAutoActivationIndex(AutoActivationIndex::build(fonts, markedPaths(fonts), kManaged));
    responder.snapshot.isEnabled = true;
    responder.limits.burst = 1e9;
    responder.limits.perSecond = 1e9;
    responder.isOn = [](const QString& path) {
        return FontRegistry::shared().isRegistered(path, FontScope::user);
    };
    responder.socketPath = home.path(QStringLiteral("runtime/bench.sock"));
    // As the service does: every reply goes to the main thread for the log.
    responder.start(
        [](AutoActivationResponder::Reply) {
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        },
        [] {});
    while (!QFile::exists(responder.socketPath)) {
        usleep(1000);
    }

    const int count = int(state.range(0));
    std::vector<qint64> durations;
    qint64 wall = 0;
    for (auto _ : state) {
        char path[108] = {};
        const QByteArray encoded = QFile::encodeName(responder.socketPath);
        std::memcpy(path, encoded.constData(), size_t(encoded.size()));
        char line[256] = {};
        std::strcpy(line, "{\"name\": \"Family0Sans-Regular\"}\n");
        const qint64 start = nowNs();
        writeAll(g_commandPipe, path, sizeof path);
        writeAll(g_commandPipe, &count, sizeof count);
        writeAll(g_commandPipe, line, sizeof line);
        for (int i = 0; i < count; ++i) {
            qint64 ns = -1;
            readAll(g_resultPipe, &ns, sizeof ns);
            if (ns < 0) {
                state.SkipWithError("a request was not served");
                break;
            }
            durations.push_back(ns);
            if (i % 256 == 0) {
                QCoreApplication::processEvents();
            }
        }
        wall += nowNs() - start;
        QCoreApplication::processEvents();
    }
    responder.stop();
    FontRegistry::resetSharedForTesting();
    if (durations.empty()) {
        return;
    }
    std::sort(durations.begin(), durations.end());
    const auto percentile = [&durations](double p) {
        return double(durations[size_t(p * double(durations.size() - 1))]) / 1e6;
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = percentile(1.0);
    state.counters["requests_per_s"] = double(durations.size()) / (double(wall) / 1e9);
}
BENCHMARK(BM_RequestAnswered)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    int commands[2];
    int results[2];
    if (::pipe(commands) != 0 || ::pipe(results) != 0) {
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(commands[1]);
        ::close(results[0]);
        clientLoop(commands[0], results[1]);
    }
    ::close(commands[0]);
    ::close(results[1]);
    g_commandPipe = commands[1];
    g_resultPipe = results[0];

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("vantyr.*.info=false"));
    QGuiApplication app(argc, argv);
    vantyr::testing::ScopedHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(g_commandPipe);
    ::waitpid(child, nullptr, 0);
    return 0;
}
