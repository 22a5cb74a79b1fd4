// The sidebar on a source of 1,000 nested folders (ten by ten by ten) holding the 20,000
// distinct faces of the benchmarks' library (bench::library(), made once by
// scripts/bench-library), twenty to a folder, as hard links (symbolic ones on another file system):
// - open: the sidebar is shown and the source row lists its folders;
// - expand: a node three levels down is opened, one level after the other;
// - recount: the library is rebuilt (nothing changed) and every shown row of the tree takes
//   its new counts and lists its folder again, and the All Fonts count is made afresh.
// "*_stall_ms" is the longest time the main thread went without running a 1 ms timer;
// "recount_busy_ms" the most CPU time the main thread spent between two such ticks, which a
// loaded machine does not inflate. The
// library's font cache is kept under the temporary folder, so only the first run parses.
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/SourceTreeNode.h"

#include "BenchHome.h"
#include "BenchLibrary.h"
#include "StallProbe.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::bench::runUntil;
using vantyr::bench::StallProbe;

namespace {

constexpr int facesPerFolder = 20;

QString benchRoot()
{
    return QDir::tempPath() + QStringLiteral("/vantyr-bench-sidebar");
}

QString sourceFolder()
{
    return benchRoot() + QStringLiteral("/Source");
}

QString leaf(int index)
{
    return sourceFolder() +
           QStringLiteral("/d%1/e%2/f%3").arg(index / 100).arg((index / 10) % 10).arg(index % 10);
}

// Builds the tree once from the library's files: 1,000 leaf folders of 20 faces each. The marker
// names the library the tree was made from, so a tree of another library is made again.
bool ensureTree(const bench::Library& library)
{
    const QString marker = benchRoot() + QStringLiteral("/ready");
    const QByteArray madeFrom = QFile::encodeName(library.fontsFolder) + '\n';
    {
        QFile made(marker);
        if (made.open(QIODevice::ReadOnly) && made.readAll() == madeFrom) {
            return true;
        }
    }
    QFile::remove(marker);
    QDir(sourceFolder()).removeRecursively();
    QStringList files;
    QDirIterator it(library.fontsFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    if (files.size() < 1000 * facesPerFolder) {
        return false;
    }
    for (int folder = 0; folder < 1000; ++folder) {
        QDir().mkpath(leaf(folder));
        for (int i = 0; i < facesPerFolder; ++i) {
            const QString file = files.at(folder * facesPerFolder + i);
            const QByteArray target =
                QFile::encodeName(leaf(folder) + QLatin1Char('/') + QFileInfo(file).fileName());
            const QByteArray from = QFile::encodeName(file);
            if (::link(from.constData(), target.constData()) != 0 &&
                ::symlink(from.constData(), target.constData()) != 0) {
                return false;
            }
        }
    }
    QFile done(marker);
    return done.open(QIODevice::WriteOnly) && done.write(madeFrom) == madeFrom.size();
}

QUrl folderURL(const QString& path)
{
    return FileURL::fromFolderPath(path);
}

std::optional<bench::Library> benchLibrary;

void BM_SidebarTree(benchmark::State& state)
{
    if (!benchLibrary || !ensureTree(*benchLibrary)) {
        state.SkipWithError(
            "the benchmarks' library of 20,000 faces could not be made or laid out");
        return;
    }
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList{benchRoot() + QStringLiteral("/home/system-fonts")};
    PersistenceService::shared().saveFolders({folderURL(sourceFolder())}, {}, {}, {}, false);
    FontLibraryViewModel model(environment);
    bool rebuilt = false;
    QObject::connect(&model, &FontLibraryViewModel::libraryRebuilt, [&] { rebuilt = true; });
    runUntil([&] { return rebuilt; });

    for (auto _ : state) {
        QWidget window;
        window.resize(260, 900);
        auto* layout = new QVBoxLayout(&window);
        auto* sidebar = new SidebarView(model, &window);
        layout->addWidget(sidebar);

        // Open: the window comes up and the source lists its ten folders.
        QElapsedTimer timer;
        timer.start();
        StallProbe openStalls;
        openStalls.blocking([&] { window.show(); });
        SourceTreeNode* root = sidebar->sourceNode(folderURL(sourceFolder()));
        runUntil([&] { return root && root->visibleSubfolders().size() == 10; });
        const double openSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 openStall = openStalls.longestMs();

        // Expand three levels down, each level listed before the next opens.
        timer.start();
        StallProbe expandStalls;
        SourceTreeNode* node = root;
        for (const char* name : {"d0", "e0", "f0"}) {
            expandStalls.blocking([&] { node->toggleExpanded(); });
            const QUrl child = folderURL(FileURL::path(node->folder()) + QLatin1Char('/') +
                                         QString::fromLatin1(name));
            runUntil([&] { return node->childNode(child) != nullptr; });
            node = node->childNode(child);
        }
        // The deepest row shown has listed its (empty) folder.
        runUntil([&] { return node->didScan(); });
        const double expandSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 expandStall = expandStalls.longestMs();

        // Recount: a rebuild with nothing changed; every shown row lists again.
        timer.start();
        StallProbe recountStalls;
        int listings = 0;
        for (SourceTreeNode* shown : sidebar->findChildren<SourceTreeNode*>()) {
            QObject::connect(shown, &SourceTreeNode::listingApplied, [&] { ++listings; });
        }
        const int expected = int(sidebar->findChildren<SourceTreeNode*>().size());
        rebuilt = false;
        recountStalls.blocking([&] { model.rebuildFontCache(); });
        runUntil([&] { return rebuilt && listings >= expected; });
        const double recountSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 recountStall = recountStalls.longestMs();
        const double recountBusy = recountStalls.longestBusyMs();

        state.SetIterationTime(openSeconds + expandSeconds + recountSeconds);
        state.counters["faces"] = double(model.allFontsCache().size());
        state.counters["shown_rows"] = double(expected);
        state.counters["open_s"] = openSeconds;
        state.counters["open_stall_ms"] = double(openStall);
        state.counters["expand_s"] = expandSeconds;
        state.counters["expand_stall_ms"] = double(expandStall);
        state.counters["recount_s"] = recountSeconds;
        state.counters["recount_stall_ms"] = double(recountStall);
        state.counters["recount_busy_ms"] = recountBusy;
    }
}

} // namespace

BENCHMARK(BM_SidebarTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Found or made under the real cache folder, before HOME moves to the benchmark's own.
    benchLibrary = bench::library();
    vantyr::bench::setUpHome(benchRoot() + QStringLiteral("/home"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
