// Parses a folder of real font files (at least 2,000; /usr/share/fonts unless VANTYR_BENCH_FONTS
// names another folder) with every core, and runs fontconfig's fc-scan on the same files, each
// from a cold page cache when the machine lets us drop it. Prints both times and their ratio.
#include "fonts/FontParser.h"
#include "platform/FileURL.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace vantyr;

namespace {

QStringList fontFiles()
{
    static const QStringList files = [] {
        const QString root = qEnvironmentVariableIsSet("VANTYR_BENCH_FONTS")
                                 ? qEnvironmentVariable("VANTYR_BENCH_FONTS")
                                 : QStringLiteral("/usr/share/fonts");
        QStringList list;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (suffix == QLatin1String("ttf") || suffix == QLatin1String("otf") ||
                suffix == QLatin1String("ttc") || suffix == QLatin1String("otc")) {
                list.append(path);
            }
        }
        list.sort();
        return list;
    }();
    return files;
}

// True when the page cache could be dropped (root on a machine that allows it).
bool dropPageCache()
{
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

// Skips the benchmark when the set is too small; else the files.
std::optional<QStringList> benchFiles(benchmark::State& state)
{
    const QStringList files = fontFiles();
    if (files.size() < 2000) {
        state.SkipWithError("fewer than 2,000 font files; run scripts/bench to install the set");
        return std::nullopt;
    }
    return files;
}

double parseSeconds = 0;
double scanSeconds = 0;
bool cold = true;

void BM_ParseAll(benchmark::State& state)
{
    const auto files = benchFiles(state);
    if (!files) {
        return;
    }
    QList<QUrl> urls;
    for (const QString& path : *files) {
        urls.append(FileURL::fromPath(path));
    }
    qsizetype faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cold = dropPageCache() && cold;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        faces = FontParser::parseAll(urls).size();
        parseSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["files"] = double(files->size());
    state.counters["faces"] = double(faces);
    state.counters["files_per_s"] = double(files->size()) / parseSeconds;
}

void BM_FcScan(benchmark::State& state)
{
    const auto files = benchFiles(state);
    if (!files) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        cold = dropPageCache() && cold;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QProcess scan;
        scan.setStandardOutputFile(QProcess::nullDevice());
        scan.start(QStringLiteral("fc-scan"),
                   QStringList{QStringLiteral("--format"), QStringLiteral("%{file}\\n")} + *files);
        if (!scan.waitForFinished(600000) || scan.exitCode() != 0) {
            state.SkipWithError("fc-scan failed");
            return;
        }
        scanSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["files"] = double(files->size());
    state.counters["files_per_s"] = double(files->size()) / scanSeconds;
}

} // namespace

BENCHMARK(BM_FcScan)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAll)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (parseSeconds > 0 && scanSeconds > 0) {
        std::printf("%lld files (%s page cache): parse %.3f s with every core, fc-scan %.3f s, "
                    "ratio %.2f\n",
                    static_cast<long long>(fontFiles().size()), cold ? "cold" : "warm",
                    parseSeconds, scanSeconds, parseSeconds / scanSeconds);
    }
    return 0;
}
