// Installing a font pack of 200 real font files (single-face files of /usr/share/fonts, or of the
// folder VANTYR_BENCH_FONTS names), one entry each, into an empty library, as the pack sheet's
// confirm button does: from the library model's installPack() until the pack's folder is a
// source, selected, and its fonts are in the library. The archive is built once, deflated, by
// the benchmark itself.
// - "install_s": that whole time (unpacking, moving into place, the library's rebuild);
// - "main_stall_ms": the longest time the main thread went without running a 1 ms timer
//   meanwhile, the installPack() call included;
// - "plan_s": reading the pack's manifest and planning it against the library of the previous
//   install (the sheet's load), for comparison.
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "packs/FontPackPlan.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "support/PackArchives.h"
#include "text/FontEngine.h"

#include "BenchHome.h"
#include "StallProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace vantyr;
using vantyr::bench::runUntil;
using vantyr::bench::StallProbe;

namespace {

constexpr int packFiles = 200;

QString benchRoot()
{
    return QDir::tempPath() + QStringLiteral("/vantyr-bench-packs");
}

QString packPath()
{
    return benchRoot() + QStringLiteral("/Big Pack.vantyr");
}

// The pack and its entries, built once.
bool ensurePack(QList<FontPackEntry>& entries)
{
    const QStringList files = vantyr::bench::singleFaceFontFiles();
    if (files.size() < packFiles) {
        return false;
    }
    testing::ZipWriter writer;
    QList<testing::ManifestEntry> manifestEntries;
    for (int i = 0; i < packFiles; ++i) {
        const QString slug = QStringLiteral("family%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString name = QFileInfo(files[i]).fileName();
        writer.copy(QStringLiteral("fonts/%1/%2").arg(slug, name), files[i]);
        FontPackEntry entry;
        entry.slug = slug;
        entry.name = QFileInfo(name).completeBaseName();
        entry.files = {name};
        entries.append(entry);
        manifestEntries.append({slug, entry.name, {}, false});
    }
    writer.manifest(testing::packManifest(QStringLiteral("Big Pack"), QStringLiteral("big-pack"),
                                          manifestEntries));
    return QFile::exists(packPath()) || writer.write(packPath());
}

void startFreshHome()
{
    const QString home = benchRoot() + QStringLiteral("/home");
    QDir(home).removeRecursively();
    vantyr::bench::setUpHome(home);
}

void BM_InstallPack(benchmark::State& state)
{
    QList<FontPackEntry> entries;
    if (!ensurePack(entries)) {
        state.SkipWithError("fewer than 200 single-face font files to build the pack from");
        return;
    }
    const QUrl pack = FileURL::fromPath(packPath());
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList{benchRoot() + QStringLiteral("/home/system-fonts")};
    double planSeconds = 0;

    for (auto _ : state) {
        // Every run installs into an empty library, as a fresh start would find it: no sources,
        // no Packs folder, no font cache, nothing watched.
        FileWatcherService::resetSharedForTesting();
        PersistenceService& persistence = PersistenceService::shared();
        QDir(FileURL::path(persistence.packsFolderURL())).removeRecursively();
        persistence.saveFolders({}, {}, {}, {}, false);
        QFile::remove(FileURL::path(persistence.appFolderURL()) +
                      QStringLiteral("/fonts_cache.json"));
        FontLibraryViewModel model(environment);
        runUntil([&] { return !model.isScanningLibrary(); });

        bool rebuilt = false;
        int rebuilds = 0;
        QObject::connect(&model, &FontLibraryViewModel::libraryRebuilt, [&] {
            rebuilt = true;
            ++rebuilds;
        });
        QElapsedTimer timer;
        timer.start();
        StallProbe stalls;
        stalls.blocking([&] {
            model.installPack(pack, entries, QStringLiteral("Big Pack"), QStringLiteral("big-pack"),
                              {});
        });
        runUntil([&] {
            return !model.operationProgress() && rebuilt && !model.isScanningLibrary() &&
                   model.selection().kind == SidebarSelection::Kind::folder;
        });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["install_s"] = seconds;
        state.counters["main_stall_ms"] = double(stalls.longestMs());
        state.counters["files"] = double(packFiles);
        state.counters["rebuilds"] = double(rebuilds);
        state.counters["faces"] =
            double(model.allFontsCache().size() + model.duplicateFontsCache().size());

        // The sheet's load for the same pack, now that it is installed.
        QElapsedTimer plan;
        plan.start();
        const PackResult<FontPackManifest> manifest = readFontPackManifest(pack);
        const FontPackPlan result(manifest.value(), model.libraryPostScriptNames());
        staleFolderCandidates(manifest.value().packId, manifest.value(),
                              persistence.packsFolderURL());
        planSeconds = plan.nsecsElapsed() / 1e9;
        state.counters["plan_s"] = planSeconds;
        tasks::waitForAll();
    }
}

} // namespace

BENCHMARK(BM_InstallPack)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    startFreshHome();
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vantyr"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
