// The parser against fontconfig's fc-scan on the benchmarks' library of 20,000 distinct faces
// (scripts/bench-library), each measured as whole processes:
// - parser/serial: one process parsing file after file on one thread;
// - parser/all_cores: one process with the parser's own pool (FontParser::parseAll), as the
//   library's rebuild runs it;
// - parser/xargs: serial parser processes run by `xargs -P <cores>` on 200 files each;
// - fc_scan/serial: fc-scan on 200 files at a time, one process after the other (`xargs -P 1`);
// - fc_scan/xargs: fc-scan on 200 files each, `xargs -P <cores>`.
// Before every run the font files (and only they) are dropped from the page cache, so each run
// reads them from disk while the programs and their libraries stay cached, as on a machine that
// has been in use. Reported per run: wall time, CPU time (user + system, children included),
// CPU time per face, and the peak resident memory of the largest single process.
#include "BenchLibrary.h"
#include "basics/FileURL.h"
#include "fonts/FontParser.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vantyr;

namespace {

constexpr int filesPerProcess = 200;

QString g_self;

QStringList libraryFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

// The file list for xargs and the children, one path a line, made once.
const QString& listFile(const QStringList& files)
{
    static QTemporaryFile list;
    static const QString path = [&] {
        list.open();
        for (const QString& file : files) {
            list.write(QFile::encodeName(file) + '\n');
        }
        list.flush();
        return list.fileName();
    }();
    return path;
}

// Drops the pages of the font files from the page cache (needs no root; only clean pages go).
void evictFromPageCache(const QStringList& files)
{
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

struct Measured {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMB = 0;
    qint64 outputLines = 0;
};

// Runs `command` (searched in PATH) with its output in a file, and measures it with the
// resource usage of the process and every child it waited for.
std::optional<Measured> runMeasured(const QStringList& command)
{
    std::vector<QByteArray> arguments;
    for (const QString& argument : command) {
        arguments.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    QTemporaryFile output;
    if (!output.open()) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     QFile::encodeName(output.fileName()).constData(),
                                     O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const qint64 startedAt = bench::monotonicNs();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    Measured measured;
    measured.wallSeconds = double(bench::monotonicNs() - startedAt) / 1e9;
    measured.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measured.peakMB = double(usage.ru_maxrss) / 1024.0;
    measured.outputLines = output.readAll().count('\n');
    return measured;
}

QStringList xargs(const QString& list, int processes, const QStringList& command)
{
    return QStringList{QStringLiteral("xargs"),
                       QStringLiteral("-a"),
                       list,
                       QStringLiteral("-d"),
                       QStringLiteral("\n"),
                       QStringLiteral("-n"),
                       QString::number(filesPerProcess),
                       QStringLiteral("-P"),
                       QString::number(processes)} +
           command;
}

int cores()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

QStringList parserSerial()
{
    return {g_self, QStringLiteral("--child-serial")};
}

QStringList fcScan()
{
    return {QStringLiteral("fc-scan"), QStringLiteral("--format"), QStringLiteral("%{file}\\n")};
}

enum class Run { parserSerial, parserAllCores, parserXargs, fcScanSerial, fcScanXargs };

void BM_Scan(benchmark::State& state, Run run)
{
    const std::optional<bench::Library> library = bench::library();
    if (!library || library->faces <= 0) {
        state.SkipWithError("no bench library: see scripts/bench-library");
        return;
    }
    const QStringList files = libraryFiles(library->fontsFolder);
    const QString& list = listFile(files);
    QStringList command;
    switch (run) {
    case Run::parserSerial:
        command = parserSerial() << QStringLiteral("--list") << list;
        break;
    case Run::parserAllCores:
        command = {g_self, QStringLiteral("--child-all-cores"), list};
        break;
    case Run::parserXargs:
        command = xargs(list, cores(), parserSerial());
        break;
    case Run::fcScanSerial:
        command = xargs(list, 1, fcScan());
        break;
    case Run::fcScanXargs:
        command = xargs(list, cores(), fcScan());
        break;
    }
    for (auto _ : state) {
        state.PauseTiming();
        evictFromPageCache(files);
        state.ResumeTiming();
        const std::optional<Measured> measured = runMeasured(command);
        if (!measured) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(measured->wallSeconds);
        state.counters["files"] = double(files.size());
        state.counters["faces"] = double(measured->outputLines);
        state.counters["cpu_s"] = measured->cpuSeconds;
        state.counters["cpu_ms_per_face"] =
            measured->outputLines > 0 ? 1000.0 * measured->cpuSeconds / measured->outputLines : 0;
        state.counters["peak_MB"] = measured->peakMB;
        state.counters["processes"] =
            run == Run::parserXargs || run == Run::fcScanXargs ? cores() : 1;
    }
}

// The children print one line per face, like fc-scan, so that both count the same way.
void printFaces(const QList<Font>& fonts)
{
    for (const Font& font : fonts) {
        std::printf("%s\n", qUtf8Printable(FileURL::path(font.fileURL)));
    }
}

QStringList readList(const char* path)
{
    QFile list(QString::fromLocal8Bit(path));
    QStringList files;
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : list.readAll().split('\n')) {
            if (!line.isEmpty()) {
                files.append(QFile::decodeName(line));
            }
        }
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    // Children: "--child-serial --list FILE" or "--child-serial FILE..." (from xargs), and
    // "--child-all-cores FILE".
    if (argc >= 2 && std::strcmp(argv[1], "--child-serial") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList files = argc >= 4 && std::strcmp(argv[2], "--list") == 0
                                      ? readList(argv[3])
                                      : app.arguments().mid(2);
        for (const QString& file : files) {
            printFaces(FontParser::parseFile(FileURL::fromPath(file)));
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--child-all-cores") == 0) {
        QCoreApplication app(argc, argv);
        QList<QUrl> urls;
        for (const QString& file : readList(argv[2])) {
            urls.append(FileURL::fromPath(file));
        }
        printFaces(FontParser::parseAll(urls));
        return 0;
    }
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    const std::pair<const char*, Run> runs[] = {{"parser/serial", Run::parserSerial},
                                                {"parser/all_cores", Run::parserAllCores},
                                                {"parser/xargs", Run::parserXargs},
                                                {"fc_scan/serial", Run::fcScanSerial},
                                                {"fc_scan/xargs", Run::fcScanXargs}};
    for (const auto& [name, run] : runs) {
        benchmark::RegisterBenchmark(name, BM_Scan, run)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
