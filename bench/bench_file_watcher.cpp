// How long it takes to start watching a large source folder: every folder gets its watch and is
// listed once on the watcher's thread.
#include "basics/FileURL.h"
#include "persistence/FileWatcherService.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

using namespace vantyr;

namespace {

// 10 families of 100 style folders each (1,011 folders with the root), `filesPerFolder` empty
// font files in every style folder.
QString makeTree(const vantyr::testing::ScopedHome& home, int filesPerFolder)
{
    const QString root = home.path(QStringLiteral("Tree %1").arg(filesPerFolder));
    // Google Benchmark may call the benchmark function several times while it settles on an
    // iteration count, so a tree already built is reused. The file count is part of the folder's
    // name, which keeps the 0 and 30 variants apart.
    if (QDir(root).exists()) {
        return root;
    }
    for (int family = 0; family < 10; ++family) {
        for (int style = 0; style < 100; ++style) {
            const QString dir =
                QStringLiteral("%1/Family %2/Style %3").arg(root).arg(family).arg(style);
            QDir().mkpath(dir);
            for (int file = 0; file < filesPerFolder; ++file) {
                const QByteArray path =
                    QFile::encodeName(QStringLiteral("%1/Face %2.otf").arg(dir).arg(file));
                ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            }
        }
    }
    return root;
}

// Points at the local in main, which sets it before any benchmark runs; makeTree needs it to be
// non-null.
vantyr::testing::ScopedHome* gHome = nullptr;

void BM_StartWatchingThousandFolders(benchmark::State& state)
{
    // The tree is built before the timed loop, so creating up to 30,000 files is not measured.
    const QUrl url = FileURL::fromFolderPath(makeTree(*gHome, int(state.range(0))));
    FileWatcherService& watcher = FileWatcherService::shared();
    for (auto _ : state) {
        watcher.startWatching(url);
        // Waiting inside the timed part makes the figure cover the work on the watcher's thread,
        // not just the call that starts it.
        watcher.waitForPendingWorkForTesting();
        state.PauseTiming();
        // Untimed, and waited for as well, so that leftover stop work does not run into the next
        // iteration's start.
        watcher.stopWatching(url);
        watcher.waitForPendingWorkForTesting();
        state.ResumeTiming();
    }
    // Fixed by the loops in makeTree: 1 root + 10 families + 1,000 styles. Change them together.
    state.counters["folders"] = 1011;
    state.counters["files"] = 1000 * double(state.range(0));
}
BENCHMARK(BM_StartWatchingThousandFolders)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("vantyr.fileWatcher.info=false"));
    vantyr::testing::ScopedHome home;
    gHome = &home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
