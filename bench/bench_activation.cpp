// Activating and deactivating many fonts for the user, and what a program started afterwards pays
// to list the fonts. Arguments: links spread over subfolders (1) or all in one folder (0); fonts
// per batch (0: every font on its own, so the caches are rebuilt after each one); font count.
//
// The fonts are the system's Noto files (cycled when there are fewer), each reached through a
// link in a temporary source folder, since files in the system folders are never activated.
#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "platform/FileURL.h"
#include "platform/FontRegistry.h"
#include "support/Fontconfig.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <benchmark/benchmark.h>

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

// Runs `step` over the URLs, `batchSize` at a time inside one batch (0: no batches).
template <typename Step> double timeAll(const QList<QUrl>& urls, int batchSize, Step step)
{
    QElapsedTimer timer;
    timer.start();
    if (batchSize == 0) {
        for (const QUrl& url : urls) {
            step(url);
        }
    } else {
        for (qsizetype start = 0; start < urls.size(); start += batchSize) {
            FontActivationService::Batch batch;
            const qsizetype end = std::min<qsizetype>(start + batchSize, urls.size());
            for (qsizetype i = start; i < end; ++i) {
                step(urls.at(i));
            }
        }
    }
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

        const double activateMs = timeAll(fonts, batchSize, [&](const QUrl& url) {
            if (!service.activate(url)) {
                state.SkipWithError("activation failed");
            }
        });
        int listed = 0;
        const double listAfterActivate = timeFreshFcList(&listed);
        // One more change with everything on: what a single click costs at this size.
        const double oneMoreMs =
            timeAll({urls.last()}, 0, [&](const QUrl& url) { service.activate(url); });
        service.deactivate(urls.last(), false);
        // A program that starts in the middle of a batch finds one folder changed and scans it.
        double listDuringBatch = 0;
        {
            FontActivationService::Batch batch;
            service.activate(urls.last());
            listDuringBatch = timeFreshFcList();
        }
        service.deactivate(urls.last(), false);

        const double deactivateMs = timeAll(fonts, batchSize, [&](const QUrl& url) {
            if (!service.deactivate(url, false)) {
                state.SkipWithError("deactivation failed");
            }
        });
        const double listAfterDeactivate = timeFreshFcList();

        state.SetIterationTime((activateMs + deactivateMs) / 1e3);
        state.counters["activate_ms_per_font"] = activateMs / count;
        state.counters["deactivate_ms_per_font"] = deactivateMs / count;
        state.counters["one_more_activation_ms"] = oneMoreMs;
        state.counters["fc_list_before_ms"] = baseline;
        state.counters["fc_list_activated_ms"] = listAfterActivate;
        state.counters["fc_list_mid_batch_ms"] = listDuringBatch;
        state.counters["fc_list_deactivated_ms"] = listAfterDeactivate;
        state.counters["fonts_listed"] = listed;
        resetServices();
    }
}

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
