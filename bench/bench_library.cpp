// Starts a library model on a library of 20,000 faces (real font files from /usr/share/fonts, or
// the folder VANTYR_BENCH_FONTS names, hard-linked or copied into many folders) and measures the
// time until the library is published and the font list of All Fonts is ready:
// - cold: no font cache, every file is parsed;
// - warm: the cache of a previous start is there and nothing changed;
// and, for comparison, the parser alone reading the same files.
// Each start runs in a child process of its own, so that the peak memory it reports is that of
// one start. The system-font list reads an empty folder here; it is not part of the figure.
#include "fonts/FontParser.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileURL.h"
#include "platform/FontEngine.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace vantyr;

namespace {

constexpr qint64 targetFaces = 20000;
// Files per folder of the bench library, so that the library spreads over many folders.
constexpr int filesPerFolder = 150;

QString benchRoot()
{
    return QDir::tempPath() + QStringLiteral("/vantyr-bench-library");
}

QString libraryFolder()
{
    return benchRoot() + QStringLiteral("/library");
}

QStringList sourceFontFiles()
{
    const QString root = qEnvironmentVariableIsSet("VANTYR_BENCH_FONTS")
                             ? qEnvironmentVariable("VANTYR_BENCH_FONTS")
                             : QStringLiteral("/usr/share/fonts");
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("ttf") || suffix == QLatin1String("otf") ||
            suffix == QLatin1String("ttc")) {
            files.append(path);
        }
    }
    files.sort();
    return files;
}

// Builds the bench library once (a marker file holds its face count); returns the face count.
qint64 ensureLibrary()
{
    const QString marker = benchRoot() + QStringLiteral("/faces");
    QFile stored(marker);
    if (stored.open(QIODevice::ReadOnly)) {
        return stored.readAll().trimmed().toLongLong();
    }
    QDir(libraryFolder()).removeRecursively();
    const QStringList files = sourceFontFiles();
    qint64 faces = 0;
    int placed = 0;
    for (int round = 0; faces < targetFaces && !files.isEmpty(); ++round) {
        for (const QString& file : files) {
            if (faces >= targetFaces) {
                break;
            }
            const int count = FontFace::faceCount(file);
            if (count <= 0) {
                continue;
            }
            const QString folder =
                libraryFolder() +
                QStringLiteral("/set%1/folder%2").arg(round).arg(placed / filesPerFolder);
            QDir().mkpath(folder);
            QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
            if (QFileInfo::exists(target)) {
                target = folder + QStringLiteral("/%1-").arg(placed) + QFileInfo(file).fileName();
            }
            if (::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(target).constData()) != 0) {
                QFile::copy(file, target);
            }
            faces += count;
            ++placed;
        }
    }
    if (stored.open(QIODevice::WriteOnly)) {
        stored.write(QByteArray::number(faces));
    }
    return faces;
}

// ---- The child: one start of the model

int runStart(const QString& home, bool clearCache)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QDir().mkpath(home + QStringLiteral("/system-fonts"));
    int argc = 1;
    char name[] = "bench_library";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    PersistenceService& persistence = PersistenceService::shared();
    if (clearCache) {
        QFile::remove(FileURL::path(persistence.appFolderURL()) + QStringLiteral("/") +
                      persistence.fontsCacheFile);
        persistence.saveFolders({FileURL::fromFolderPath(libraryFolder())}, {}, {}, {}, false);
    }

    QElapsedTimer timer;
    timer.start();
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList{home + QStringLiteral("/system-fonts")};
    FontLibraryViewModel model(environment);
    qint64 fonts = 0;
    qint64 duplicates = 0;
    QObject::connect(&model, &FontLibraryViewModel::libraryRebuilt, &app, [&] {
        fonts = model.fonts().size();
        duplicates = model.duplicateFontsCache().size();
        app.quit();
    });
    app.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Let the cache save of a cold start finish before the process ends.
    for (tasks::Priority priority :
         {tasks::Priority::userInitiated, tasks::Priority::utility, tasks::Priority::background}) {
        tasks::pool(priority).waitForDone();
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT %.6f %ld %lld %lld %lld\n", seconds, long(usage.ru_maxrss),
                static_cast<long long>(fonts), static_cast<long long>(duplicates),
                static_cast<long long>(model.lastRebuildStats().filesParsed));
    std::fflush(stdout);
    return 0;
}

// The parser alone on the same files: the bound of a cold start.
int runParse()
{
    int argc = 1;
    char name[] = "bench_library";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QList<QUrl> files;
    QDirIterator it(libraryFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QUrl::fromLocalFile(it.next()));
    }
    QElapsedTimer timer;
    timer.start();
    const QList<Font> fonts = FontParser::parseAll(files);
    const double seconds = timer.nsecsElapsed() / 1e9;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT %.6f %ld %lld 0 %lld\n", seconds, long(usage.ru_maxrss),
                static_cast<long long>(fonts.size()), static_cast<long long>(files.size()));
    std::fflush(stdout);
    return 0;
}

// ---- The parent: Google Benchmark

QString g_self;

struct StartResult {
    double seconds = 0;
    double peakMB = 0;
    qint64 fonts = 0;
    qint64 duplicates = 0;
    qint64 parsed = 0;
};

std::optional<StartResult> runChild(const QStringList& arguments)
{
    QProcess child;
    child.start(g_self, arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT ")) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 6) {
                return StartResult{parts[1].toDouble(), parts[2].toDouble() / 1024.0,
                                   parts[3].toLongLong(), parts[4].toLongLong(),
                                   parts[5].toLongLong()};
            }
        }
    }
    return std::nullopt;
}

std::optional<StartResult> start(const QString& home, bool cold)
{
    QStringList arguments = {QStringLiteral("--child-start"), home};
    if (cold) {
        arguments.append(QStringLiteral("--cold"));
    }
    return runChild(arguments);
}

void report(benchmark::State& state, const StartResult& result, qint64 faces)
{
    state.SetIterationTime(result.seconds);
    state.counters["faces"] = double(faces);
    state.counters["fonts"] = double(result.fonts);
    state.counters["duplicates"] = double(result.duplicates);
    state.counters["files_parsed"] = double(result.parsed);
    state.counters["peak_MB"] = result.peakMB;
}

void BM_LibraryStart(benchmark::State& state, bool cold)
{
    const qint64 faces = ensureLibrary();
    if (faces < targetFaces) {
        state.SkipWithError("not enough font files to make 20,000 faces");
        return;
    }
    vantyr::testing::ScopedHome home;
    if (!cold && !start(home.home(), true)) { // the start that writes the cache
        state.SkipWithError("the first start failed");
        return;
    }
    for (auto _ : state) {
        const std::optional<StartResult> result = start(home.home(), cold);
        if (!result) {
            state.SkipWithError("the start failed");
            return;
        }
        report(state, *result, faces);
    }
}

void BM_ParserAlone(benchmark::State& state)
{
    const qint64 faces = ensureLibrary();
    for (auto _ : state) {
        const std::optional<StartResult> result = runChild({QStringLiteral("--child-parse")});
        if (!result) {
            state.SkipWithError("the parse failed");
            return;
        }
        report(state, *result, faces);
    }
}

BENCHMARK(BM_ParserAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LibraryStart, cold, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LibraryStart, warm, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--child-parse") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return runParse();
    }
    if (argc >= 3 && std::string(argv[1]) == "--child-start") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const bool cold = argc >= 4 && std::string(argv[3]) == "--cold";
        return runStart(QString::fromLocal8Bit(argv[2]), cold);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
