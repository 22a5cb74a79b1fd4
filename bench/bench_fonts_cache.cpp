// Loading and saving the library's font cache (fonts_cache.json) at the size of a large library.
// The load is on the start-up path, so it is the figure that matters; the single-threaded DOM
// read is kept as the baseline the parallel reader is measured against.
#include "core/persistence/SampleFonts.h"
#include "persistence/FontsCache.h"
#include "persistence/PersistenceService.h"
#include "persistence/SystemFontsCache.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>

using namespace vantyr;

namespace {

constexpr int kFonts = 50000;

// Resident set figures of this process in MiB, from /proc/self/status.
double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stod(line.substr(prefix.size())) / 1024.0;
        }
    }
    return 0.0;
}

// CPU time of the whole process (every thread) so far, in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Lets the next VmHWM reading show the peak of what follows only.
void resetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
}

struct CacheFixture {
    vantyr::testing::ScopedHome home;
    QString path;
    qint64 bytes = 0;

    CacheFixture()
    {
        PersistenceService::resetSharedForTesting();
        PersistenceService& service = PersistenceService::shared();
        service.saveFontsCache(vantyr::testing::sampleFonts(kFonts)).waitForFinished();
        path = service.appFolderURL().toLocalFile() + QStringLiteral("/fonts_cache.json");
        bytes = QFileInfo(path).size();
    }
};

std::unique_ptr<CacheFixture> g_fixture;

CacheFixture& fixture()
{
    if (!g_fixture) {
        g_fixture = std::make_unique<CacheFixture>();
    }
    return *g_fixture;
}

void BM_LoadFontsCache(benchmark::State& state)
{
    CacheFixture& f = fixture();
    double peakExtra = 0;
    double retained = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const double before = statusMiB("VmRSS");
        resetPeak();
        const double cpuBefore = processCpuMs();
        std::optional<QList<Font>> fonts = PersistenceService::shared().loadFontsCache().result();
        cpuMs += processCpuMs() - cpuBefore;
        peakExtra = std::max(peakExtra, statusMiB("VmHWM") - before);
        // What the loaded records themselves keep resident.
        retained = std::max(retained, statusMiB("VmRSS") - before);
        if (!fonts || fonts->size() != kFonts) {
            state.SkipWithError("cache did not load");
            break;
        }
        benchmark::DoNotOptimize(fonts);
    }
    state.counters["file_MiB"] = double(f.bytes) / (1024.0 * 1024.0);
    state.counters["peak_extra_RSS_MiB"] = peakExtra;
    state.counters["records_RSS_MiB"] = retained;
    // The main thread mostly waits; this is the work of all threads per load.
    state.counters["process_CPU_ms"] =
        cpuMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_LoadFontsCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The obvious reader: one DOM of the whole file, decoded record by record on one thread.
void BM_LoadFontsCacheSingleThreadedBaseline(benchmark::State& state)
{
    CacheFixture& f = fixture();
    QFile file(f.path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    double peakExtra = 0;
    for (auto _ : state) {
        const double before = statusMiB("VmRSS");
        resetPeak();
        const std::optional<Json> value = json::parse(bytes);
        Result<QList<Font>> fonts = fontsFromJson(*value);
        peakExtra = std::max(peakExtra, statusMiB("VmHWM") - before);
        benchmark::DoNotOptimize(fonts);
    }
    state.counters["peak_extra_RSS_MiB"] = peakExtra;
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_LoadFontsCacheSingleThreadedBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_SaveFontsCache(benchmark::State& state)
{
    CacheFixture& f = fixture();
    const QList<Font> fonts = vantyr::testing::sampleFonts(kFonts);
    for (auto _ : state) {
        PersistenceService::shared().saveFontsCache(fonts).waitForFinished();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_SaveFontsCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// system_fonts_cache.json at the size of a desktop with many font packages (2,575 faces and 2.7 MB
// on the machine this was written on): read at every start beside the library's cache.
constexpr int kSystemFonts = 3000;

QByteArray systemFontsCacheBytes()
{
    static const QByteArray bytes = [] {
        CacheFixture& f = fixture();
        (void)f;
        QHash<QString, Date> folders;
        for (int i = 0; i < 40; ++i) {
            folders.insert(QStringLiteral("/usr/share/fonts/truetype/package-%1").arg(i),
                           Date::fromSecondsSinceReferenceDate(7e8 + i));
        }
        PersistenceService& service = PersistenceService::shared();
        service.saveSystemFontsCache(vantyr::testing::sampleFonts(kSystemFonts), folders)
            .waitForFinished();
        QFile file(service.appFolderURL().toLocalFile() +
                   QStringLiteral("/system_fonts_cache.json"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return bytes;
}

template <typename Read> void loadSystemFontsCache(benchmark::State& state, Read read)
{
    const QByteArray bytes = systemFontsCacheBytes();
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        const std::optional<PersistenceService::SystemFontsCache> cache = read(bytes);
        cpuMs += processCpuMs() - cpuBefore;
        if (!cache || cache->fonts.size() != kSystemFonts) {
            state.SkipWithError("system fonts cache did not load");
            break;
        }
        benchmark::DoNotOptimize(cache);
    }
    state.counters["process_CPU_ms"] =
        cpuMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_LoadSystemFontsCache(benchmark::State& state)
{
    loadSystemFontsCache(state, [](const QByteArray& b) { return systemfontscache::decode(b); });
}
BENCHMARK(BM_LoadSystemFontsCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_LoadSystemFontsCacheGeneralReader(benchmark::State& state)
{
    loadSystemFontsCache(state,
                         [](const QByteArray& b) { return systemfontscache::decodeInGeneral(b); });
}
BENCHMARK(BM_LoadSystemFontsCacheGeneralReader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PersistenceService::resetSharedForTesting();
    g_fixture.reset();
    return 0;
}
