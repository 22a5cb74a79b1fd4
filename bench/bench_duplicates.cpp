// The duplicate search over a library of 20,000 faces of which 2,000 fonts exist in three files
// each (6,000 faces) and 14,000 exist once, in 200 folders of 100 files; every tenth folder holds
// numbered cover images and 500 files carry user data.
// - find_groups: the finder alone, as the background task runs it (fresh caches each time);
// - model_search: the library model's whole search, from the call on the main thread to the
//   groups back there, with "call_ms" the call itself, "main_cpu_ms" the processor time the
//   main thread spent from the call to the groups (its 1 ms probe timer included) and
//   "main_stall_ms" the longest time it went without running that timer (on a loaded machine
//   this includes waiting for a core).
// The files are small stand-ins: the search never reads a font, only the file system; the
// library's records come from its font cache, written here with the files' dates.
#include "basics/FileURL.h"
#include "duplicates/DuplicateFinder.h"
#include "fonts/FontParser.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"

#include "BenchHome.h"
#include "StallProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace vantyr;
using vantyr::bench::runUntil;
using vantyr::bench::StallProbe;

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;
constexpr int groupCount = 2000;
constexpr int copiesPerGroup = 3;
constexpr int markedCount = 500;

QString benchRoot()
{
    return QDir::tempPath() + QStringLiteral("/vantyr-bench-duplicates");
}

QString sourceFolder()
{
    return benchRoot() + QStringLiteral("/home/Library");
}

QString folderPath(int folder)
{
    return sourceFolder() + QStringLiteral("/Foundry %1/Fonts").arg(folder, 3, 10, QChar(u'0'));
}

// The records of the library: file i of the flat list holds group (i / 3) for the first 6,000
// files (the three copies of a group in three different folders), a font of its own after that.
QList<Font> makeRecords()
{
    QList<Font> records;
    const int total = folderCount * filesPerFolder;
    records.reserve(total);
    for (int i = 0; i < total; ++i) {
        // Spread the files round-robin over the folders so that copies land in different ones.
        const int folder = i % folderCount;
        const int slot = i / folderCount;
        const QString path = folderPath(folder) + QStringLiteral("/Face-%1.otf").arg(slot);
        Font font;
        font.fileURL = FileURL::fromPath(path);
        const int group = i < groupCount * copiesPerGroup ? i / copiesPerGroup : -1;
        font.familyName = group >= 0 ? QStringLiteral("Shared %1").arg(group / 4)
                                     : QStringLiteral("Single %1").arg(i / 4);
        font.styleName =
            QStringList{"Regular", "Italic", "Bold", "Black"}.at((group >= 0 ? group : i) % 4);
        font.postScriptName = QString(font.familyName + QLatin1Char('-') + font.styleName);
        font.postScriptName.remove(QLatin1Char(' '));
        records.append(font);
    }
    return records;
}

bool ensureLibrary(const QList<Font>& records)
{
    const QString marker = benchRoot() + QStringLiteral("/ready");
    if (QFile::exists(marker)) {
        return true;
    }
    QDir(benchRoot()).removeRecursively();
    for (int folder = 0; folder < folderCount; ++folder) {
        QDir().mkpath(folderPath(folder));
        if (folder % 10 == 0) {
            QFile cover(folderPath(folder) + QStringLiteral("/../01.jpg"));
            if (!cover.open(QIODevice::WriteOnly)) {
                return false;
            }
            cover.write("jpg");
        }
    }
    for (const Font& font : records) {
        QFile file(FileURL::path(font.fileURL));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write(QByteArray(1024, 'x'));
    }
    QFile done(marker);
    return done.open(QIODevice::WriteOnly);
}

// Processor time of the calling thread, in milliseconds.
double mainThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QSet<QString> markedPaths(const QList<Font>& records)
{
    QSet<QString> marked;
    for (int i = 0; i < markedCount; ++i) {
        marked.insert(FileURL::path(records.at(i * 37 % records.size()).fileURL));
    }
    return marked;
}

void BM_FindGroups(benchmark::State& state)
{
    const QList<Font> records = makeRecords();
    if (!ensureLibrary(records)) {
        state.SkipWithError("could not write the library's files");
        return;
    }
    const QSet<QString> marked = markedPaths(records);
    const QList<QUrl> managed = {FileURL::fromFolderPath(benchRoot() + "/home/Imported Fonts")};
    const QList<QUrl> skipped = {FileURL::fromFolderPath(benchRoot() + "/home/Google Fonts")};
    qsizetype groups = 0;
    for (auto _ : state) {
        DuplicateFinder::CoverCaches caches;
        groups = DuplicateFinder::findGroups(records, marked, managed, skipped, caches).size();
    }
    state.counters["faces"] = double(records.size());
    state.counters["groups"] = double(groups);
}

void BM_ModelSearch(benchmark::State& state)
{
    const QList<Font> records = makeRecords();
    if (!ensureLibrary(records)) {
        state.SkipWithError("could not write the library's files");
        return;
    }
    // The library reads its records from the font cache when the files' dates match.
    QList<Font> cached = records;
    for (Font& font : cached) {
        font.fileModificationDate = FontParser::fileModificationDate(font.fileURL);
    }
    PersistenceService& persistence = PersistenceService::shared();
    persistence.saveFontsCache(cached).waitForFinished();
    persistence.saveFolders({FileURL::fromFolderPath(sourceFolder())}, {}, {}, {}, false);
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList{benchRoot() + QStringLiteral("/home/system-fonts")};
    FontLibraryViewModel model(environment);
    bool rebuilt = false;
    QObject::connect(&model, &FontLibraryViewModel::libraryRebuilt, [&] { rebuilt = true; });
    runUntil([&] { return rebuilt; });
    QSet<QUrl> favorites;
    for (const QString& path : markedPaths(records)) {
        favorites.insert(FileURL::fromPath(path));
    }
    model.setFavoriteFonts(favorites);

    qsizetype groups = 0;
    for (auto _ : state) {
        StallProbe stalls;
        QElapsedTimer timer;
        timer.start();
        const double cpuAtStart = mainThreadCpuMs();
        QFuture<QList<DuplicateGroup>> future;
        stalls.blocking([&] { future = model.findDuplicates(); });
        const double callMs = timer.nsecsElapsed() / 1e6;
        // The main thread sleeps in its event loop until the search is done, as in the program,
        // so its processor time is what the search costs it.
        QFutureWatcher<QList<DuplicateGroup>> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) {
            loop.exec();
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        groups = future.result().size();
        state.counters["call_ms"] = callMs;
        state.counters["main_cpu_ms"] = mainThreadCpuMs() - cpuAtStart;
        state.counters["main_stall_ms"] = double(stalls.longestMs());
    }
    state.counters["faces"] =
        double(model.allFontsCache().size() + model.duplicateFontsCache().size());
    state.counters["groups"] = double(groups);
}

} // namespace

BENCHMARK(BM_FindGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ModelSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vantyr::bench::setUpHome(benchRoot() + QStringLiteral("/home"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
