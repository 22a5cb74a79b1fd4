// The list over a library of 20,000 distinct faces in a 1400 x 900 window. Timers, each wall time
// to the frame on screen with every visible row's preview drawn:
// - switch to the list: from making the list (building the table) to that frame;
// - sort change: from a click on the Name column's title to the re-sorted rows' frame (the
//   model's filtering, which may run elsewhere, included);
// - scroll frame with warm caches: one scroll step and its paint.
// The main thread's own CPU time is a counter beside them.
//
// The library: scripts/bench-library 20000 (renamed copies of Debian's fonts, one face a file),
// read from disk by the parser as the program reads a library.

#include "BenchLibrary.h"
#include "BenchModel.h"
#include "StallProbe.h"
#include "WidgetBenchMain.h"
#include "library/FontLibraryViewModel.h"
#include "support/TestEnvironment.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/FontListNative.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vantyr;

namespace {

const QList<Font>& library()
{
    static const QList<Font> fonts = bench::libraryFonts(bench::facesWanted(20000));
    return fonts;
}

void pump()
{
    QCoreApplication::processEvents();
}

struct Fixture {
    vantyr::testing::ScopedHome home;
    std::unique_ptr<FontLibraryViewModel> model;
    std::unique_ptr<FontListNative> list;
    QImage frame{1400, 900, QImage::Format_ARGB32_Premultiplied};

    Fixture()
        : model(bench::filteredModel(library()))
    {}

    void makeList()
    {
        list = std::make_unique<FontListNative>(*model);
        list->resize(1400, 900);
        list->show();
        pump();
    }

    void paintFrame()
    {
        QPainter painter(&frame);
        list->render(&painter);
    }

    ListTableView& table() { return list->table(); }

    void waitForPreviews()
    {
        QElapsedTimer clock;
        clock.start();
        while (table().pendingPreviewCount() > 0 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        paintFrame();
    }
};

void BM_SwitchToList(benchmark::State& state)
{
    Fixture f;
    double rows = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.list.reset();
        pump();
        state.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        const double start = bench::threadCpuMs();
        f.makeList();
        f.paintFrame();
        f.waitForPreviews();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        worstCpu = std::max(worstCpu, bench::threadCpuMs() - start);
        state.PauseTiming();
        rows = double(f.list->coordinator().rowCountAll());
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["worst_main_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_SwitchToList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_SortChange(benchmark::State& state)
{
    Fixture f;
    f.makeList();
    f.paintFrame();
    f.waitForPreviews();
    ListCoordinator& coordinator = f.list->coordinator();
    FlatHeaderView* header = f.table().flatHeader();
    double worstCpu = 0;
    int clicksNotSorting = 0;
    for (auto _ : state) {
        const int rebuilds = coordinator.rebuildCount();
        QElapsedTimer wall;
        wall.start();
        const double start = bench::threadCpuMs();
        // Name ascending and descending in turn, by a click on its title.
        const int x = header->sectionViewportPosition(ListCoordinator::nameColumn) +
                      header->sectionSize(ListCoordinator::nameColumn) / 2;
        const bool ascending = f.model->activeSortAscending();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(x, header->viewport()->height() / 2));
        if (f.model->activeSortAscending() == ascending) {
            // A header that takes no clicks: the click's own handler stands in, counted.
            ++clicksNotSorting;
            Q_EMIT header->sectionClicked(ListCoordinator::nameColumn);
        }
        while (coordinator.rebuildCount() == rebuilds && wall.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        f.paintFrame();
        f.waitForPreviews();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        worstCpu = std::max(worstCpu, bench::threadCpuMs() - start);
    }
    state.counters["worst_main_cpu_ms"] = worstCpu;
    state.counters["clicks_not_sorting"] = clicksNotSorting;
}
BENCHMARK(BM_SortChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ScrollFrameWarm(benchmark::State& state)
{
    Fixture f;
    f.makeList();
    QScrollBar* bar = f.table().verticalScrollBar();
    for (int y = 0; y <= 6000; y += 400) {
        bar->setValue(y);
        f.paintFrame();
        f.waitForPreviews();
    }
    bench::BackAndForth<int> y(0, 40, 0, 6000);
    f.table().clearRequestedPreviews();
    for (auto _ : state) {
        bar->setValue(y.next());
        f.paintFrame();
    }
    // Lines asked for while scrolling: none when the caches are warm.
    state.counters["lines_asked"] = double(f.table().requestedPreviewTexts().size());
}
BENCHMARK(BM_ScrollFrameWarm)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(
        argc, argv, "wall time to the frame on screen with every visible row's preview drawn");
}
