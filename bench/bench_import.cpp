// Importing loose font files into an empty library, as the import sheet's Import button does:
// from the library model's runImport() until its progress has ended and every imported face is
// in the library. Every distinct single-face font file of /usr/share/fonts (or of the folder
// VANTYR_BENCH_FONTS names) is imported, at most 2,000 of them, each copied into "Imported
// Fonts" and read there.
// - "import_s": that whole time (copying, reading, recording, the library's rebuild);
// - "main_stall_ms": the longest time the main thread went without running a 1 ms timer
//   meanwhile, the runImport() call included.
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"

#include "BenchHome.h"
#include "StallProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace vantyr;
using vantyr::bench::runUntil;
using vantyr::bench::StallProbe;

namespace {

constexpr qsizetype mostFiles = 2000;

QString benchRoot()
{
    return QDir::tempPath() + QStringLiteral("/vantyr-bench-import");
}

void BM_ImportFiles(benchmark::State& state)
{
    QList<QUrl> files;
    for (const QString& path : vantyr::bench::singleFaceFontFiles()) {
        if (files.size() < mostFiles) {
            files.append(FileURL::fromPath(path));
        }
    }
    if (files.isEmpty()) {
        state.SkipWithError("no single-face font files to import");
        return;
    }
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList{benchRoot() + QStringLiteral("/home/system-fonts")};

    for (auto _ : state) {
        // Every run imports into an empty library: no sources, no copies, no font cache.
        FileWatcherService::resetSharedForTesting();
        PersistenceService& persistence = PersistenceService::shared();
        QDir(FileURL::path(persistence.importedFontsFolderURL())).removeRecursively();
        persistence.saveFolders({}, {}, {}, {}, false);
        QFile::remove(FileURL::path(persistence.appFolderURL()) +
                      QStringLiteral("/fonts_cache.json"));
        FontLibraryViewModel model(environment);
        runUntil([&] { return !model.isScanningLibrary(); });

        QElapsedTimer timer;
        timer.start();
        StallProbe stalls;
        stalls.blocking([&] { model.runImport(files, false, {}, false); });
        runUntil([&] {
            return !model.operationProgress() && !model.isScanningLibrary() &&
                   model.allFontsCache().size() + model.duplicateFontsCache().size() >=
                       files.size();
        });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["import_s"] = seconds;
        state.counters["main_stall_ms"] = double(stalls.longestMs());
        state.counters["files"] = double(files.size());
        tasks::waitForAll();
    }
}

} // namespace

BENCHMARK(BM_ImportFiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = benchRoot() + QStringLiteral("/home");
    QDir(home).removeRecursively();
    vantyr::bench::setUpHome(home);
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vantyr"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
