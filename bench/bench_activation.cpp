// Turning many fonts on and off for the user, and what a program started afterwards pays to list
// them.
//
// BM_TurnOnAndOffUntilListed times what the user waits for: 2,000 distinct fonts of the
// benchmarks' library (scripts/bench-library, read from disk by the parser) turned on through
// the library model, as a click on Activate with them selected does, until a newly started
// fc-list lists them all, then off until it lists none; its timer covers the wall time from the
// click to that fc-list, on and off together. Beside it, in the same run, the peer: the same files
// linked by hand into a font folder and `fc-cache` run over it, until fc-list lists them, and
// the links removed and `fc-cache` run again, until it lists none (counters hand_on_ms and
// hand_off_ms, and the ratios).
//
// BM_ActivateAndDeactivate times the activation service alone: its timer covers the main
// thread's calls, on and off; the fontconfig rebuild after them and the fresh fc-list are
// counters. Arguments: links spread over subfolders (1) or all in one folder (0); fonts
// per batch (0: every font on its own, so the caches are rebuilt after each one); font count.
// The library model turns more than 20 fonts on or off in steps inside one batch, so the longest
// time the window waits is a step or the end of that batch (batch_end_ms); the fontconfig caches
// are rebuilt in the background afterwards (cache_rebuild_ms, waited for before fc-list runs).
//
// The fonts are the system's Noto files (cycled when there are fewer), each reached through a
// link in a temporary source folder, since files in the system folders are never activated.
#include "BenchLibrary.h"
#include "BenchModel.h"
#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "basics/FileURL.h"
#include "support/Fontconfig.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace vantyr;

namespace {

QStringList systemFontFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/share/fonts/truetype/noto"), {QStringLiteral("*.ttf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

QList<QUrl> makeSources(const vantyr::testing::ScopedHome& home, int count)
{
    static const QStringList files = systemFontFiles();
    QList<QUrl> urls;
    for (int i = 0; i < count && !files.isEmpty(); ++i) {
        const QString& file = files.at(i % files.size());
        const QString folder = home.path(QStringLiteral("sources/%1").arg(i / 100));
        QDir().mkpath(folder);
        const QString link = folder + QStringLiteral("/%1-").arg(i) + QFileInfo(file).fileName();
        QFile::link(file, link);
        urls.append(FileURL::fromPath(link));
    }
    return urls;
}

void resetServices()
{
    FontActivationService::resetSharedForTesting();
    TemporaryActivations::resetSharedForTesting();
    FontRegistry::resetSharedForTesting();
}

struct Timing {
    // Main thread, from the first font to the end of the last batch.
    double totalMs = 0;
    // The longest end of a batch (or single call when there are no batches).
    double longestEndMs = 0;
    // Waiting for the background cache rebuilds afterwards.
    double cacheRebuildMs = 0;
};

// Runs `step` over the URLs, `batchSize` at a time inside one batch (0: no batches).
template <typename Step> Timing timeAll(const QList<QUrl>& urls, int batchSize, Step step)
{
    Timing timing;
    QElapsedTimer timer;
    timer.start();
    if (batchSize == 0) {
        for (const QUrl& url : urls) {
            QElapsedTimer one;
            one.start();
            step(url);
            timing.longestEndMs = std::max(timing.longestEndMs, one.nsecsElapsed() / 1e6);
        }
    } else {
        for (qsizetype start = 0; start < urls.size(); start += batchSize) {
            auto batch = std::make_unique<FontActivationService::Batch>();
            const qsizetype end = std::min<qsizetype>(start + batchSize, urls.size());
            for (qsizetype i = start; i < end; ++i) {
                step(urls.at(i));
            }
            QElapsedTimer ending;
            ending.start();
            batch.reset();
            timing.longestEndMs = std::max(timing.longestEndMs, ending.nsecsElapsed() / 1e6);
        }
    }
    timing.totalMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    FontRegistry::shared().waitForCacheUpdates();
    timing.cacheRebuildMs = timer.nsecsElapsed() / 1e6;
    return timing;
}

// What the next repaint pays when the fonts of this process changed.
double timeFirstFontLookup()
{
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(QFontDatabase::families().size());
    return timer.nsecsElapsed() / 1e6;
}

double timeFreshFcList(int* listed = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const int n = int(vantyr::testing::freshFontconfigList().size());
    if (listed) {
        *listed = n;
    }
    return timer.nsecsElapsed() / 1e6;
}

void BM_ActivateAndDeactivate(benchmark::State& state)
{
    const bool spread = state.range(0) != 0;
    const int batchSize = int(state.range(1));
    const int count = int(state.range(2));
    for (auto _ : state) {
        vantyr::testing::ScopedHome home;
        resetServices();
        FontRegistry::shared().setSpreadsLinks(spread);
        FontActivationService& service = FontActivationService::shared();
        const QList<QUrl> urls = makeSources(home, count + 1);
        const QList<QUrl> fonts = urls.mid(0, count);
        const double baseline = timeFreshFcList();
        timeFirstFontLookup();

        const Timing activate = timeAll(fonts, batchSize, [&](const QUrl& url) {
            if (!service.activate(url)) {
                state.SkipWithError("activation failed");
            }
        });
        int listed = 0;
        const double listAfterActivate = timeFreshFcList(&listed);
        // One more change with everything on: what a single click costs at this size.
        const Timing oneMore =
            timeAll({urls.last()}, 0, [&](const QUrl& url) { service.activate(url); });
        service.deactivate(urls.last(), false);
        FontRegistry::shared().waitForCacheUpdates();
        // A program that starts in the middle of a batch finds one folder changed and scans it.
        double listDuringBatch = 0;
        {
            FontActivationService::Batch batch;
            service.activate(urls.last());
            listDuringBatch = timeFreshFcList();
        }
        service.deactivate(urls.last(), false);
        FontRegistry::shared().waitForCacheUpdates();
        timeFirstFontLookup();

        const Timing deactivate = timeAll(fonts, batchSize, [&](const QUrl& url) {
            if (!service.deactivate(url, false)) {
                state.SkipWithError("deactivation failed");
            }
        });
        const double lookupAfterDeactivate = timeFirstFontLookup();
        const double listAfterDeactivate = timeFreshFcList();

        state.SetIterationTime((activate.totalMs + deactivate.totalMs) / 1e3);
        state.counters["activate_ms_per_font"] = activate.totalMs / count;
        state.counters["deactivate_ms_per_font"] = deactivate.totalMs / count;
        state.counters["batch_end_ms"] = std::max(activate.longestEndMs, deactivate.longestEndMs);
        state.counters["cache_rebuild_ms"] =
            std::max(activate.cacheRebuildMs, deactivate.cacheRebuildMs);
        state.counters["qt_reread_ms"] = lookupAfterDeactivate;
        state.counters["one_more_activation_ms"] = oneMore.totalMs;
        state.counters["fc_list_before_ms"] = baseline;
        state.counters["fc_list_activated_ms"] = listAfterActivate;
        state.counters["fc_list_mid_batch_ms"] = listDuringBatch;
        state.counters["fc_list_deactivated_ms"] = listAfterDeactivate;
        state.counters["fonts_listed"] = listed;
        resetServices();
    }
}

// How many of `files` (resolved paths) a newly started fc-list lists (a file with named
// instances is listed once for each).
qsizetype listedOf(const QSet<QString>& files)
{
    QSet<QString> listed;
    for (const vantyr::testing::ListedFont& font : vantyr::testing::freshFontconfigList()) {
        if (files.contains(font.resolvedFile)) {
            listed.insert(font.resolvedFile);
        }
    }
    return listed.size();
}

// Runs fc-list until it lists `wanted` of the files (at most a few tries: a rebuild that ended
// has written every cache) and returns whether it did.
bool waitUntilListed(const QSet<QString>& files, qsizetype wanted)
{
    qsizetype listed = -1;
    for (int i = 0; i < 20; ++i) {
        listed = listedOf(files);
        if (listed == wanted) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::fprintf(stderr, "fc-list lists %lld of the files, not %lld\n",
                 static_cast<long long>(listed), static_cast<long long>(wanted));
    return false;
}

// fc-cache over one folder, with the configuration fc-list runs with.
void runFcCache(const QString& folder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"),
                       qEnvironmentVariable("HOME") + QStringLiteral("/.fc-list-test.conf"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("fc-cache"), {folder});
    process.waitForFinished(-1);
}

void BM_TurnOnAndOffUntilListed(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::optional<bench::Library> library = bench::library();
    if (!library) {
        state.SkipWithError("no benchmark library");
        return;
    }
    QList<QUrl> urls;
    QDirIterator it(library->fontsFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        urls.append(QUrl::fromLocalFile(it.next()));
    }
    std::sort(urls.begin(), urls.end());
    urls = urls.mid(0, count);
    const QList<Font> fonts = FontParser::parseAll(urls);
    QSet<QString> files;
    for (const QUrl& url : std::as_const(urls)) {
        files.insert(QFileInfo(url.toLocalFile()).canonicalFilePath());
    }
    double appOn = 0, appOff = 0, handOn = 0, handOff = 0;
    // The program's side in parts: the steps on the main thread until the window is free again,
    // and the wait for the fontconfig caches after them.
    double onSteps = 0, offSteps = 0, onRebuild = 0, offRebuild = 0;
    int failures = 0;
    for (auto _ : state) {
        vantyr::testing::ScopedHome home;
        resetServices();
        auto model = bench::filteredModel(fonts);
        // The first fc-list writes the caches of the system's folders, which both sides share.
        listedOf(files);

        auto turn = [&](bool on) {
            QElapsedTimer wall;
            wall.start();
            model->setActivation(on, fonts);
            while (model->operationProgress()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            const double steps = wall.nsecsElapsed() / 1e6;
            FontRegistry::shared().waitForCacheUpdates();
            const double rebuilt = wall.nsecsElapsed() / 1e6;
            failures += waitUntilListed(files, on ? files.size() : 0) ? 0 : 1;
            (on ? onSteps : offSteps) += steps;
            (on ? onRebuild : offRebuild) += rebuilt - steps;
            return wall.nsecsElapsed() / 1e6;
        };
        const double on = turn(true);
        const double off = turn(false);

        // The peer: links made by hand in a font folder fontconfig reads, and fc-cache.
        const QString folder = home.dataHome() + QStringLiteral("/fonts/by-hand");
        auto byHand = [&](bool on) {
            QElapsedTimer wall;
            wall.start();
            if (on) {
                QDir().mkpath(folder);
                int i = 0;
                for (const QString& file : std::as_const(files)) {
                    QFile::link(file, folder + QStringLiteral("/%1-").arg(i++) +
                                          QFileInfo(file).fileName());
                }
            } else {
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
            }
            runFcCache(folder);
            failures += waitUntilListed(files, on ? files.size() : 0) ? 0 : 1;
            return wall.nsecsElapsed() / 1e6;
        };
        const double handOnce = byHand(true);
        const double handOffOnce = byHand(false);
        state.SetIterationTime((on + off) / 1e3);
        appOn += on;
        appOff += off;
        handOn += handOnce;
        handOff += handOffOnce;
        model.reset();
        resetServices();
    }
    const double n = double(state.iterations());
    state.counters["fonts"] = count;
    state.counters["on_ms"] = appOn / n;
    state.counters["off_ms"] = appOff / n;
    state.counters["hand_on_ms"] = handOn / n;
    state.counters["hand_off_ms"] = handOff / n;
    state.counters["on_steps_ms"] = onSteps / n;
    state.counters["on_rebuild_ms"] = onRebuild / n;
    state.counters["off_steps_ms"] = offSteps / n;
    state.counters["off_rebuild_ms"] = offRebuild / n;
    state.counters["on_ratio"] = handOn > 0 ? appOn / handOn : 0;
    state.counters["off_ratio"] = handOff > 0 ? appOff / handOff : 0;
    state.counters["unlisted"] = failures;
}
BENCHMARK(BM_TurnOnAndOffUntilListed)
    ->ArgNames({"fonts"})
    ->Arg(2000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK(BM_ActivateAndDeactivate)
    ->ArgNames({"spread", "batch", "fonts"})
    ->Args({1, 0, 2000})
    ->Args({1, 20, 2000})
    ->Args({1, 2000, 2000})
    ->Args({0, 2000, 2000})
    ->Args({0, 20, 2000})
    ->Args({0, 0, 250})
    ->Args({1, 0, 250})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Thousands of info lines would measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("vantyr.*.info=false"));
    benchmark::AddCustomContext(
        "timer", "TurnOnAndOff: wall time from the click to a fresh fc-list listing the fonts (and "
                 "none after turning off); ActivateAndDeactivate: the service's main-thread calls");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
