// A library model on a library of 20,000 faces (real font files from /usr/share/fonts, or the
// folder VANTYR_BENCH_FONTS names, hard-linked or copied into many folders):
// - start, cold (no font cache, every file is parsed) and warm (the cache of a previous start is
//   there and nothing changed): the time until the library is published and the font list of
//   All Fonts is ready;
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
#include "StallProbe.h"
#include "fonts/FontParser.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileURL.h"
#include "platform/FontEngine.h"
#include "support/TestEnvironment.h"

#include "StallProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::bench::StallProbe;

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

void setUpHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QDir().mkpath(home + QStringLiteral("/system-fonts"));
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
        setUpHome(home);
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
    std::unique_ptr<FontLibraryViewModel> model;
    stalls.blocking(
        [&] { model = std::make_unique<FontLibraryViewModel>(modelEnvironment(home)); });
    bool rebuilt = false;
    QObject::connect(model.get(), &FontLibraryViewModel::libraryRebuilt, child.app.get(),
                     [&] { rebuilt = true; });
    runUntil(*child.app, [&] { return rebuilt; });
    double seconds = timer.nsecsElapsed() / 1e9;
    // Let the cache save of a cold start finish before the process ends.
    waitForBackgroundWork();
    qint64 longestStall = stalls.longestMs();
    if (rebuildAfter) {
        StallProbe rebuildStalls;
        rebuilt = false;
        timer.start();
        rebuildStalls.blocking([&] { model->rebuildFontCache(); });
        runUntil(*child.app, [&] { return rebuilt; });
        seconds = timer.nsecsElapsed() / 1e9;
        longestStall = rebuildStalls.longestMs();
    }
    printFigures({{"seconds", seconds},
                  {"peak_MB", peakMB()},
                  {"fonts", double(model->fonts().size())},
                  {"duplicates", double(model->duplicateFontsCache().size())},
                  {"files_parsed", double(model->lastRebuildStats().filesParsed)},
                  {"main_stall_ms", double(longestStall)}});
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

std::optional<Figures> runChild(const QStringList& arguments)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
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

void report(benchmark::State& state, const Figures& figures, qint64 faces)
{
    state.SetIterationTime(figures.value("seconds"));
    if (faces > 0) {
        state.counters["faces"] = double(faces);
    }
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        if (it.key() != QLatin1String("seconds")) {
            state.counters[it.key().toStdString()] = it.value();
        }
    }
}

bool haveLibrary(benchmark::State& state, qint64& faces)
{
    faces = ensureLibrary();
    if (faces < targetFaces) {
        state.SkipWithError("not enough font files to make 20,000 faces");
        return false;
    }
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
        if (!result) {
            state.SkipWithError("the start failed");
            return;
        }
        report(state, *result, faces);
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
