// A library model on a library of 20,000 distinct faces (scripts/bench-library makes them once:
// renamed copies of the fonts of Debian's fonts-* packages, so that every face has a family and
// PostScript name of its own, as in a real library):
// - start, cold (no font cache, every file is parsed) and warm (the cache of a previous start is
//   there and nothing changed), timed from the moment the process is started to the first
//   filtered list of All Fonts (above 5,000 fonts that list is filtered in the background), the
//   list a user waits for; "to_library_s" is the moment the library itself was published and
//   "to_model_s" the moment the model was made, both from the process start, and "seconds" the
//   time from making the model to that list;
// - the parser alone reading the same files, the bound of a cold start;
// - a rebuild after a warm start with nothing changed, as a change in a source folder causes;
// - the system-font list of this machine, cold (no cache file) and warm;
// - many fonts of that library turned on as one batch (as from a card or the selection bar), the
//   next start that turns them on again, and turning them off as one batch.
// Each run is a child process of its own, so that the peak memory it reports is that of one run.
// Except in the system-font runs, the system-font list reads an empty folder; it is not part of
// the figures.
//
// "main_stall_ms" is the longest time the main thread (the window's event loop) was busy without
// a break: the model's constructor or an operation's call, or the longest gap between two ticks
// of a 1 ms timer.
#include "BenchLibrary.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"
#include "support/TestEnvironment.h"

#include "BenchHome.h"
#include "StallProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

using namespace vantyr;
using vantyr::bench::StallProbe;

namespace {

constexpr qint64 targetFaces = 20000;

// The children find the library's folder in this variable, set by the parent.
const char* const kLibraryVariable = "VANTYR_BENCH_LIBRARY_FONTS";

QString libraryFolder()
{
    return qEnvironmentVariable(kLibraryVariable);
}

// ---- The children

// What a child reports: "RESULT name=value name=value ..." on one line.
using Figures = QMap<QString, double>;

void printFigures(const Figures& figures)
{
    QByteArray line = "RESULT";
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        line += ' ' + it.key().toUtf8() + '=' + QByteArray::number(it.value(), 'f', 6);
    }
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

FontLibraryViewModel::Environment modelEnvironment(const QString& home)
{
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList{home + QStringLiteral("/system-fonts")};
    return environment;
}

void waitForBackgroundWork()
{
    for (tasks::Priority priority :
         {tasks::Priority::userInitiated, tasks::Priority::utility, tasks::Priority::background}) {
        tasks::pool(priority).waitForDone();
    }
}

double peakMB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs the event loop until `done` holds.
void runUntil(QCoreApplication& app, const std::function<bool()>& done)
{
    if (done()) {
        return;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (done()) {
            app.quit();
        }
    });
    poll.start(1);
    app.exec();
}

struct ChildApp {
    explicit ChildApp(const QString& home)
    {
        vantyr::bench::setUpHome(home);
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    int argc = 1;
    char name[14] = "bench_library";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
};

// A start, cold or warm; with `rebuildAfter`, the figures are those of one more rebuild after the
// start (what a change in a source folder leads to), with nothing changed.
int runStart(const QString& home, bool clearCache, bool rebuildAfter)
{
    ChildApp child(home);
    PersistenceService& persistence = PersistenceService::shared();
    if (clearCache) {
        QFile::remove(FileURL::path(persistence.appFolderURL()) + QStringLiteral("/") +
                      persistence.fontsCacheFile);
        persistence.saveFolders({FileURL::fromFolderPath(libraryFolder())}, {}, {}, {}, false);
    }

    StallProbe stalls;
    QElapsedTimer timer;
    timer.start();
    const qint64 modelAt = bench::monotonicNs();
    std::unique_ptr<FontLibraryViewModel> model;
    stalls.blocking(
        [&] { model = std::make_unique<FontLibraryViewModel>(modelEnvironment(home)); });
    bool rebuilt = false;
    qint64 libraryAt = 0;
    qint64 listAt = 0;
    QObject::connect(model.get(), &FontLibraryViewModel::libraryRebuilt, child.app.get(), [&] {
        rebuilt = true;
        libraryAt = bench::monotonicNs();
    });
    // The first filtered list that holds the library: what All Fonts shows.
    QObject::connect(model.get(), &FontLibraryViewModel::cachedFilteredFontsChanged,
                     child.app.get(), [&] {
                         if (listAt == 0 && !model->allFontsCache().isEmpty() &&
                             !model->cachedFilteredFonts().isEmpty()) {
                             listAt = bench::monotonicNs();
                         }
                     });
    runUntil(*child.app, [&] { return rebuilt && listAt != 0; });
    double seconds = timer.nsecsElapsed() / 1e9;
    // Let the cache save of a cold start finish before the process ends.
    waitForBackgroundWork();
    qint64 longestStall = stalls.longestMs();
    Figures figures{{"model_at_ns", double(modelAt)},
                    {"library_at_ns", double(libraryAt)},
                    {"list_at_ns", double(listAt)},
                    {"listed", double(model->cachedFilteredFonts().size())}};
    if (rebuildAfter) {
        StallProbe rebuildStalls;
        rebuilt = false;
        timer.start();
        rebuildStalls.blocking([&] { model->rebuildFontCache(); });
        runUntil(*child.app, [&] { return rebuilt; });
        seconds = timer.nsecsElapsed() / 1e9;
        longestStall = rebuildStalls.longestMs();
        figures.clear();
    }
    figures.insert("seconds", seconds);
    figures.insert("peak_MB", peakMB());
    figures.insert("fonts", double(model->fonts().size()));
    figures.insert("duplicates", double(model->duplicateFontsCache().size()));
    figures.insert("files_parsed", double(model->lastRebuildStats().filesParsed));
    figures.insert("main_stall_ms", double(longestStall));
    printFigures(figures);
    return 0;
}

// The system-font list of this machine (its font folders and the user's own) with an empty
// library: from its cache file, or scanned when there is none.
int runSystemFonts(const QString& home)
{
    ChildApp child(home);
    StallProbe stalls;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<FontLibraryViewModel> model;
    stalls.blocking([&] { model = std::make_unique<FontLibraryViewModel>(); });
    runUntil(*child.app,
             [&] { return model->isSystemFontsLoaded() && !model->isScanningSystemFonts(); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    waitForBackgroundWork();
    // The check of the folder dates that follows a cache load may still start a scan.
    runUntil(*child.app, [&] { return !model->isScanningSystemFonts(); });
    printFigures({{"seconds", seconds},
                  {"peak_MB", peakMB()},
                  {"fonts", double(model->systemFontsCache().size())},
                  {"main_stall_ms", double(stalls.longestMs())}});
    return 0;
}

// Up to `count` fonts of the library, one per file.
QList<Font> fontsToActivate(const FontLibraryViewModel& model, qsizetype count)
{
    QList<Font> fonts;
    QSet<QUrl> files;
    for (const Font& font : model.allFontsCache()) {
        if (fonts.size() < count && !files.contains(font.fileURL)) {
            files.insert(font.fileURL);
            fonts.append(font);
        }
    }
    return fonts;
}

// One batch of `fonts` on or off; the seconds until the batch is done.
double runBatch(ChildApp& child, FontLibraryViewModel& model, StallProbe& stalls, bool activate,
                const QList<Font>& fonts)
{
    QElapsedTimer timer;
    timer.start();
    stalls.blocking([&] { model.setActivation(activate, fonts); });
    runUntil(*child.app, [&] { return !model.operationProgress(); });
    return timer.nsecsElapsed() / 1e9;
}

// Phase "on": a warm start, then `count` fonts on as one batch; they stay on for phase "restart".
// Phase "restart": a start that turns the saved fonts on again, then all of them off as one
// batch.
int runActivation(const QString& home, const QString& phase, qsizetype count)
{
    ChildApp child(home);
    std::unique_ptr<FontLibraryViewModel> model;
    StallProbe startStalls;
    QElapsedTimer timer;
    timer.start();
    startStalls.blocking(
        [&] { model = std::make_unique<FontLibraryViewModel>(modelEnvironment(home)); });
    bool rebuilt = false;
    QObject::connect(model.get(), &FontLibraryViewModel::libraryRebuilt, child.app.get(),
                     [&] { rebuilt = true; });
    runUntil(*child.app, [&] { return rebuilt && model->unrestoredActivationPaths.isEmpty(); });
    const double startSeconds = timer.nsecsElapsed() / 1e9;
    const QList<Font> fonts = fontsToActivate(*model, count);

    Figures figures;
    if (phase == QLatin1String("on")) {
        StallProbe stalls;
        figures.insert("seconds", runBatch(child, *model, stalls, true, fonts));
        figures.insert("main_stall_ms", double(stalls.longestMs()));
        figures.insert("fonts", double(model->activatedFonts().size()));
    } else {
        figures.insert("restore_seconds", startSeconds);
        figures.insert("restore_stall_ms", double(startStalls.longestMs()));
        figures.insert("restored", double(model->activatedFonts().size()));
        StallProbe stalls;
        figures.insert("seconds", runBatch(child, *model, stalls, false, fonts));
        figures.insert("main_stall_ms", double(stalls.longestMs()));
        figures.insert("fonts", double(model->activatedFonts().size()));
    }
    waitForBackgroundWork();
    figures.insert("peak_MB", peakMB());
    printFigures(figures);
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
    printFigures({{"seconds", timer.nsecsElapsed() / 1e9},
                  {"peak_MB", peakMB()},
                  {"fonts", double(fonts.size())},
                  {"files_parsed", double(files.size())}});
    return 0;
}

// ---- The parent: Google Benchmark

QString g_self;

// Runs this program as a child with `arguments`. Moments the child reports as "<what>_at_ns"
// come back as "to_<what>_s": seconds from the moment the child was started.
std::optional<Figures> runChild(const QStringList& arguments)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    const qint64 startedAt = bench::monotonicNs();
    child.start(g_self, arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT ")) {
            continue;
        }
        Figures figures;
        for (const QByteArray& pair : line.mid(7).split(' ')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0) {
                figures.insert(QString::fromUtf8(pair.left(equals)),
                               pair.mid(equals + 1).toDouble());
            }
        }
        for (const QString& key : figures.keys()) {
            if (key.endsWith(QLatin1String("_at_ns"))) {
                const double at = figures.take(key);
                if (at > 0) {
                    figures.insert(QStringLiteral("to_") + key.chopped(6) + QStringLiteral("_s"),
                                   (at - double(startedAt)) / 1e9);
                }
            }
        }
        if (figures.contains("seconds")) {
            return figures;
        }
    }
    return std::nullopt;
}

std::optional<Figures> start(const QString& home, bool cold, bool rebuildAfter = false)
{
    QStringList arguments = {QStringLiteral("--child-start"), home,
                             cold ? QStringLiteral("--cold") : QStringLiteral("--warm")};
    if (rebuildAfter) {
        arguments.append(QStringLiteral("--rebuild"));
    }
    return runChild(arguments);
}

// `timeKey` names the figure that is the benchmark's time.
void report(benchmark::State& state, const Figures& figures, qint64 faces,
            const char* timeKey = "seconds")
{
    state.SetIterationTime(figures.value(QString::fromLatin1(timeKey)));
    if (faces > 0) {
        state.counters["faces"] = double(faces);
    }
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        if (it.key() != QLatin1String(timeKey)) {
            state.counters[it.key().toStdString()] = it.value();
        }
    }
}

bool haveLibrary(benchmark::State& state, qint64& faces)
{
    const std::optional<bench::Library> library = bench::library(targetFaces);
    if (!library || library->faces < targetFaces) {
        state.SkipWithError("no library of 20,000 faces: see scripts/bench-library");
        return false;
    }
    faces = library->faces;
    qputenv(kLibraryVariable, QFile::encodeName(library->fontsFolder));
    return true;
}

void BM_LibraryStart(benchmark::State& state, bool cold)
{
    qint64 faces = 0;
    if (!haveLibrary(state, faces)) {
        return;
    }
    vantyr::testing::ScopedHome home;
    if (!cold && !start(home.home(), true)) { // the start that writes the cache
        state.SkipWithError("the first start failed");
        return;
    }
    for (auto _ : state) {
        const std::optional<Figures> result = start(home.home(), cold);
        if (!result || !result->contains("to_list_s")) {
            state.SkipWithError("the start failed");
            return;
        }
        report(state, *result, faces, "to_list_s");
    }
}

void BM_ParserAlone(benchmark::State& state)
{
    qint64 faces = 0;
    if (!haveLibrary(state, faces)) {
        return;
    }
    for (auto _ : state) {
        const std::optional<Figures> result = runChild({QStringLiteral("--child-parse")});
        if (!result) {
            state.SkipWithError("the parse failed");
            return;
        }
        report(state, *result, faces);
    }
}

// A rebuild of a warm library in which nothing changed.
void BM_LibraryRebuild(benchmark::State& state)
{
    qint64 faces = 0;
    if (!haveLibrary(state, faces)) {
        return;
    }
    vantyr::testing::ScopedHome home;
    if (!start(home.home(), true)) {
        state.SkipWithError("the first start failed");
        return;
    }
    for (auto _ : state) {
        const std::optional<Figures> result = start(home.home(), false, true);
        if (!result) {
            state.SkipWithError("the rebuild failed");
            return;
        }
        report(state, *result, faces);
    }
}

// The system-font list, cold (no cache file) and warm.
void BM_SystemFonts(benchmark::State& state, bool cold)
{
    vantyr::testing::ScopedHome home;
    const QStringList arguments = {QStringLiteral("--child-system"), home.home()};
    if (!cold && !runChild(arguments)) {
        state.SkipWithError("the first start failed");
        return;
    }
    for (auto _ : state) {
        const std::optional<Figures> result = runChild(arguments);
        if (!result) {
            state.SkipWithError("the start failed");
            return;
        }
        report(state, *result, 0);
    }
}

// Many fonts on ("on"), then a start that turns them on again and all of them off ("restart").
void BM_ActivateMany(benchmark::State& state, const char* phase)
{
    qint64 faces = 0;
    if (!haveLibrary(state, faces)) {
        return;
    }
    const QString count = QString::number(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        vantyr::testing::ScopedHome home;
        std::optional<Figures> result = start(home.home(), true);
        if (result && QLatin1String(phase) == QLatin1String("restart")) {
            result = runChild(
                {QStringLiteral("--child-activation"), home.home(), QStringLiteral("on"), count});
        }
        state.ResumeTiming();
        if (result) {
            result = runChild({QStringLiteral("--child-activation"), home.home(),
                               QString::fromLatin1(phase), count});
        }
        if (!result) {
            state.SkipWithError("the run failed");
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
BENCHMARK_CAPTURE(BM_SystemFonts, cold, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SystemFonts, warm, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LibraryRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ActivateMany, on, "on")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ActivateMany, restart, "restart")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::string(argv[1]) == "--child-parse") {
        return runParse();
    }
    if (argc >= 4 && std::string(argv[1]) == "--child-start") {
        const bool cold = std::string(argv[3]) == "--cold";
        const bool rebuildAfter = argc >= 5 && std::string(argv[4]) == "--rebuild";
        return runStart(QString::fromLocal8Bit(argv[2]), cold, rebuildAfter);
    }
    if (argc >= 3 && std::string(argv[1]) == "--child-system") {
        return runSystemFonts(QString::fromLocal8Bit(argv[2]));
    }
    if (argc >= 5 && std::string(argv[1]) == "--child-activation") {
        return runActivation(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             std::atoll(argv[4]));
    }
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
