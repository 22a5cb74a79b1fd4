// The list over a library of 20,000 families in a 1400 x 900 window: switching to the list
// (building the table and painting its first frame), a sort change from a header click until
// the re-sorted rows are painted, and scrolling frames with warm caches. The switch and the sort
// report the main thread's CPU time (the sort also waits for the model's filtering, which may
// run elsewhere); a scrolling frame is its wall time.
//
// The library: every font file of the machine (VANTYR_SETUP_BENCH=1 scripts/setup installs the
// large Debian font sets), parsed for real, its families repeated under new names up to 20,000.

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
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vantyr;

namespace {
constexpr int kFamilies = 20000;

const QList<Font>& library()
{
    static const QList<Font> fonts = [] {
        QMap<QString, QList<Font>> byFamily;
        for (const Font& font : bench::machineFonts()) {
            byFamily[font.familyName].append(font);
        }
        const QList<QList<Font>> families = byFamily.values();
        QList<Font> result;
        for (int i = 0; i < kFamilies && !families.isEmpty(); ++i) {
            for (Font font : families.at(i % families.size())) {
                font.familyName =
                    QStringLiteral("%1 %2").arg(font.familyName).arg(i / families.size());
                result.append(font);
            }
        }
        std::fprintf(stderr, "library: %d families, %lld faces, from %lld real families\n",
                     kFamilies, static_cast<long long>(result.size()),
                     static_cast<long long>(families.size()));
        return result;
    }();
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
        for (int i = 0; i < 2000 && table().pendingPreviewCount() > 0; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        paintFrame();
    }
};

void BM_SwitchToList(benchmark::State& state)
{
    Fixture f;
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.list.reset();
        pump();
        state.ResumeTiming();
        const double start = bench::threadCpuMs();
        f.makeList();
        f.paintFrame();
        state.SetIterationTime((bench::threadCpuMs() - start) / 1e3);
        state.PauseTiming();
        rows = double(f.list->coordinator().rowCountAll());
        f.waitForPreviews();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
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
    for (auto _ : state) {
        const int rebuilds = coordinator.rebuildCount();
        const double start = bench::threadCpuMs();
        // Name ascending and descending in turn.
        Q_EMIT header->sectionClicked(ListCoordinator::nameColumn);
        // Waiting blocks, so the filtering's 50 ms delay and its work elsewhere cost the main
        // thread nothing here.
        while (coordinator.rebuildCount() == rebuilds) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        f.paintFrame();
        state.SetIterationTime((bench::threadCpuMs() - start) / 1e3);
        state.PauseTiming();
        f.waitForPreviews();
        state.ResumeTiming();
    }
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
    return vantyr::bench::runWithWidgets(argc, argv);
}
