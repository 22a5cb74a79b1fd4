// "Download entire library" of a catalogue of 300 families, each with one missing preview file,
// from an HTTP server on 127.0.0.1 (its own thread) that hands out real font files of the Debian
// DejaVu packages (about 20 different files, 40 KB to 700 KB). Each run starts with an empty store.
//
// "files_per_second" is the number of files stored over the wall time from the start until the
// progress disappears; "main_stall_ms" is the longest time the main thread was busy without a
// break (the longest gap between two ticks of a 1 ms timer), the run's start included. On a busy
// machine that gap also holds the time the thread waited for a core, so "main_busy_cpu_ms" gives
// the longest stretch of the main thread's own CPU time between two waits of its event loop (run
// with QT_NO_GLIB=1, whose event loop announces every wait).
#include "StallProbe.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsService.h"
#include "persistence/PersistenceService.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>

using namespace vantyr;
using vantyr::bench::CpuStretchProbe;
using vantyr::bench::StallProbe;

namespace {

constexpr int fileCount = 300;

QList<GoogleFont> serveCatalogue(vantyr::testing::LocalHttpServer& server)
{
    const QStringList fonts = QDir(QStringLiteral("/usr/share/fonts/truetype/dejavu"))
                                  .entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    QList<QByteArray> bodies;
    for (const QString& font : fonts) {
        bodies.append(vantyr::testing::debianFontBytes(font));
    }
    QList<GoogleFont> families;
    for (int i = 0; i < fileCount; ++i) {
        const QString path = QStringLiteral("/s/family%1/v1/opaque%1.ttf").arg(i);
        server.serve(path, bodies[i % bodies.size()]);
        GoogleFont font;
        font.family = QStringLiteral("Family %1").arg(i);
        font.category = QStringLiteral("Sans Serif");
        font.subsets = {QStringLiteral("latin")};
        font.weights = {QStringLiteral("regular")};
        font.staticFiles = {
            QUrl(server.url(path).toString() + QStringLiteral("#Family%1-Regular.ttf").arg(i))};
        families.append(font);
    }
    return families;
}

void waitForBackgroundWork()
{
    for (tasks::Priority priority :
         {tasks::Priority::userInitiated, tasks::Priority::utility, tasks::Priority::background}) {
        tasks::pool(priority).waitForDone();
    }
}

void BM_BulkDownload300(benchmark::State& state)
{
    vantyr::testing::LocalHttpServer server;
    const QList<GoogleFont> families = serveCatalogue(server);
    qint64 files = 0;
    double seconds = 0;
    qint64 longestStall = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vantyr::testing::ScopedHome home;
        GoogleFontsService::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
        GoogleFontsService& service = GoogleFontsService::shared();
        GoogleFontsCatalog catalog;
        catalog.families = families;
        service.apply(catalog);
        const QString store = FileURL::path(service.storeDir());
        // The fresh preference store writes itself out from the event loop: not part of a run.
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();

        QEventLoop loop;
        QObject::connect(&service, &GoogleFontsService::bulkProgressChanged, &loop, [&] {
            if (!service.isBulkDownloadActive()) {
                loop.quit();
            }
        });
        StallProbe stalls;
        CpuStretchProbe cpu;
        QElapsedTimer clock;
        clock.start();
        stalls.blocking([&] { service.downloadEntireLibrary(); });
        loop.exec();
        longestCpu = std::max(longestCpu, cpu.longestMs());
        seconds += double(clock.nsecsElapsed()) / 1e9;
        longestStall = std::max(longestStall, stalls.longestMs());

        state.PauseTiming();
        const qsizetype stored = QDir(store).entryList(QDir::Files).size();
        if (stored != fileCount || service.lastError()) {
            state.SkipWithError("not every file was stored");
        }
        files += stored;
        GoogleFontsService::resetSharedForTesting();
        waitForBackgroundWork();
        state.ResumeTiming();
    }
    state.counters["files_per_second"] = seconds > 0 ? double(files) / seconds : 0;
    state.counters["main_stall_ms"] = double(longestStall);
    state.counters["main_busy_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_BulkDownload300)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
