// The card grid over a library of 20,000 distinct faces in a 1400 x 900 viewport. Timers, each
// wall time to the frame on screen with every visible preview drawn:
// - first frame with cold caches: from making the grid to that frame;
// - scroll frame with warm caches: one scroll step and its paint;
// - cold card: a jump to a part of the grid never shown, until every preview there is drawn
//   (counter: per card);
// - live-zoom step: one size step and its paint;
// - hover sweep: one frame of a pointer crossing cards (events, animation steps and paint);
// - whole grid: scrolling from the top to the bottom, page by page with every preview drawn,
//   with the process's memory before, at its peak and after (counters, MB).
// The main thread's own CPU time and its longest stall are counters beside them.
//
// The library: scripts/bench-library 20000 (renamed copies of Debian's fonts, one face a file),
// read from disk by the parser as the program reads a library; each card draws its own family.

#include "BenchLibrary.h"
#include "BenchModel.h"
#include "StallProbe.h"
#include "WidgetBenchMain.h"
#include "basics/Environment.h"
#include "library/FontLibraryViewModel.h"
#include "support/TestEnvironment.h"
#include "ui/cardgrid/CardShadow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/PreviewRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace vantyr;

namespace {

struct Library {
    QList<Font> fonts;
    qsizetype distinctFiles = 0;
};

const Library& library()
{
    static const Library lib = [] {
        Library result;
        result.fonts = bench::libraryFonts(bench::facesWanted(20000));
        QSet<QUrl> files;
        for (const Font& font : std::as_const(result.fonts)) {
            files.insert(font.fileURL);
        }
        result.distinctFiles = files.size();
        return result;
    }();
    return lib;
}

// The process's resident memory in MB: now, at its peak, and now in files mapped into it (font
// files read through memory maps).
struct Resident {
    double now = 0;
    double peak = 0;
    double files = 0;
};
Resident residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    Resident resident;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2) {
                continue;
            }
            const double mb = fields[1].toDouble() / 1024;
            if (fields[0] == "VmRSS:") {
                resident.now = mb;
            } else if (fields[0] == "VmHWM:") {
                resident.peak = mb;
            } else if (fields[0] == "RssFile:") {
                resident.files = mb;
            }
        }
    }
    return resident;
}

void pump()
{
    QCoreApplication::processEvents();
}

// One grid over the library, shown with a 1400 x 900 viewport.
struct Fixture {
    vantyr::testing::ScopedHome home;
    std::unique_ptr<FontLibraryViewModel> model;
    std::unique_ptr<FontCollectionGrid> grid;
    QImage frame{1400, 900, QImage::Format_ARGB32_Premultiplied};
    // Waits that ended with previews still missing (they should never).
    int timedOut = 0;

    Fixture()
        : model(bench::filteredModel(library().fonts))
    {}

    void makeGrid()
    {
        grid = std::make_unique<FontCollectionGrid>(*model);
        grid->resize(1400, 900);
        grid->show();
        pump();
        grid->resize(1400 + grid->width() - grid->viewport()->width(), 900);
    }

    // Paints what the viewport shows, as the window would for one frame.
    void paintFrame()
    {
        QPainter painter(&frame);
        grid->viewport()->render(&painter);
    }

    bool previewsReady() const
    {
        for (NativeCardItem* card : grid->visibleCards()) {
            if (!card->preview()->isPreviewReady()) {
                return false;
            }
        }
        return true;
    }

    // Runs the event loop until every visible preview arrived; the longest gap between two
    // turns of the loop is the main thread's longest stall.
    double waitForPreviews()
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 longest = 0;
        // The grid asks for every bound card's line itself. Bounded, so that a preview that
        // never comes shows as a long stall, not a hang.
        while (!previewsReady() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        }
        if (!previewsReady()) {
            ++timedOut;
        }
        paintFrame();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return double(longest) / 1e6;
    }
};

void BM_FirstFrameColdCaches(benchmark::State& state)
{
    Fixture f;
    double stall = 0;
    double cards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.grid.reset();
        PreviewRenderer::shared().clearCachesForTesting();
        while (PreviewRenderer::shared().pendingLineCount() > 0) {
            pump();
        }
        state.ResumeTiming();
        f.makeGrid();
        f.paintFrame();
        stall = std::max(stall, f.waitForPreviews());
        state.PauseTiming();
        cards = double(f.grid->visibleCards().size());
        state.ResumeTiming();
    }
    state.counters["visible_cards"] = cards;
    state.counters["longest_stall_ms"] = stall;
    state.counters["distinct_files"] = double(library().distinctFiles);
}
BENCHMARK(BM_FirstFrameColdCaches)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFrameWarm(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    QScrollBar* bar = f.grid->verticalScrollBar();
    // Warm the caches over the stretch the frames scroll through.
    for (int y = 0; y <= 6000; y += 300) {
        bar->setValue(y);
        f.paintFrame();
        f.waitForPreviews();
    }
    bench::BackAndForth<int> y(0, 40, 0, 6000);
    double worstCpu = 0;
    for (auto _ : state) {
        const int value = y.next();
        const double start = bench::threadCpuMs();
        bar->setValue(value);
        f.paintFrame();
        worstCpu = std::max(worstCpu, bench::threadCpuMs() - start);
    }
    state.counters["worst_main_cpu_ms"] = worstCpu;
    state.counters["waits_timed_out"] = f.timedOut;
}
BENCHMARK(BM_ScrollFrameWarm)->Unit(benchmark::kMillisecond);

void BM_LiveZoomStep(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    f.grid->verticalScrollBar()->setValue(4000);
    f.paintFrame();
    f.waitForPreviews();
    bench::BackAndForth<double> zoom(28, 1, 20, 60);
    for (auto _ : state) {
        const double size = zoom.next();
        QElapsedTimer wall;
        wall.start();
        f.model->liveFontSizeValue = size;
        Q_EMIT f.model->liveFontSize(size);
        f.paintFrame();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Cards that come into view while zooming get their lines as they would on screen.
        f.waitForPreviews();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LiveZoomStep)->Unit(benchmark::kMillisecond)->UseManualTime();
// The pointer sweeps across a row of cards and back, entering a new card every 50 ms, while
// the lifts, shadows, footer swaps and button fades run. Each iteration is one frame: the
// events and animation steps due, then the paint of what changed, wall time; the wait for the
// next frame is not counted.
void BM_HoverSweepFrame(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    f.grid->verticalScrollBar()->setValue(4000);
    f.paintFrame();
    f.waitForPreviews();
    // The environment stays as main set it: the program reads the change through its seam.
    vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0");
    QList<NativeCardItem*> row;
    const QList<NativeCardItem*> visible = f.grid->visibleCards();
    for (NativeCardItem* card : visible) {
        if (card->geometry().top() == visible.first()->geometry().top()) {
            row.append(card);
        }
    }
    auto send = [](NativeCardItem* card, bool enter) {
        const QPointF at(card->width() / 2.0, card->height() / 2.0);
        QEnterEvent in(at, at, card->mapToGlobal(at));
        QEvent out(QEvent::Leave);
        QCoreApplication::sendEvent(card, enter ? static_cast<QEvent*>(&in) : &out);
    };
    constexpr qint64 frameNs = 16'666'667;
    constexpr int framesPerCard = 3; // about 50 ms
    int frame = 0;
    int position = 0;
    int direction = 1;
    NativeCardItem* hovered = nullptr;
    QRegion lastDamage;
    double worst = 0;
    double worstWarm = 0;
    double worstWall = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const double cpuStart = bench::threadCpuMs();
        if (frame % framesPerCard == 0) {
            if (hovered) {
                send(hovered, false);
            }
            hovered = row.at(position);
            send(hovered, true);
            if (position + direction < 0 || position + direction >= row.size()) {
                direction = -direction;
            }
            position += direction;
        }
        ++frame;
        QCoreApplication::processEvents();
        // As the window would: only where cards lift, fade or cast a shadow, and where they
        // did in the frame before.
        QRegion now;
        for (NativeCardItem* card : f.grid->boundCards()) {
            const NativeCardItem::HoverLift& lift = card->hoverLift();
            if (!(lift == NativeCardItem::HoverLift{}) || card == hovered) {
                now += CardShadow::bounds(QRectF(card->restGeometry()), 20, 10)
                           .toAlignedRect()
                           .adjusted(0, -2, 0, 0);
            }
        }
        const QRegion damage = now + lastDamage;
        lastDamage = now;
        {
            QPainter painter(&f.frame);
            f.grid->viewport()->render(&painter, damage.boundingRect().topLeft(), damage);
        }
        // The frame's wall time; the main thread's own CPU time in it is a counter.
        const double ms = bench::threadCpuMs() - cpuStart;
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(wallMs / 1000);
        worst = std::max(worst, ms);
        worstWall = std::max(worstWall, wallMs);
        // The first pass along the row loads the footer's fonts and builds its controls once.
        if (frame > 2 * framesPerCard * int(row.size())) {
            worstWarm = std::max(worstWarm, ms);
        }
        while (clock.nsecsElapsed() < frameNs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
    }
    vantyr::Environment::resetForTesting("VANTYR_REDUCE_MOTION");
    state.counters["cards_in_row"] = double(row.size());
    state.counters["worst_frame_cpu_ms"] = worst;
    state.counters["worst_warm_frame_cpu_ms"] = worstWarm;
    state.counters["worst_wall_frame_ms"] = worstWall;
}
BENCHMARK(BM_HoverSweepFrame)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
} // namespace

void BM_ColdCard(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    f.paintFrame();
    f.waitForPreviews();
    int offset = 0;
    double cards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PreviewRenderer::shared().clearCachesForTesting();
        offset += 3000;
        const int value = offset % std::max(1, f.grid->verticalScrollBar()->maximum());
        state.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        f.grid->verticalScrollBar()->setValue(value);
        f.paintFrame();
        f.waitForPreviews();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        cards = double(f.grid->visibleCards().size());
        state.ResumeTiming();
    }
    // Time per iteration divided by the cards bound in it: one cold card's main-thread time.
    state.counters["cards_per_frame"] = cards;
    state.counters["ms_per_cold_card"] = benchmark::Counter(
        cards, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColdCard)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

// The whole grid, page by page from the top to the bottom, every preview drawn, as a user who
// looks through the library; then three seconds of quiet, in which memory may be given back.
void BM_ScrollWholeGrid(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    f.paintFrame();
    f.waitForPreviews();
    for (auto _ : state) {
        const Resident before = residentMb();
        QScrollBar* bar = f.grid->verticalScrollBar();
        double stall = 0;
        for (int y = 0; y <= bar->maximum(); y += std::max(1, bar->pageStep())) {
            bar->setValue(y);
            f.paintFrame();
            stall = std::max(stall, f.waitForPreviews());
        }
        state.PauseTiming();
        const Resident scrolled = residentMb();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        const Resident after = residentMb();
        state.counters["rss_before_mb"] = before.now;
        state.counters["rss_scrolled_mb"] = scrolled.now;
        state.counters["peak_mb"] = scrolled.peak;
        state.counters["rss_after_quiet_mb"] = after.now;
        state.counters["mapped_files_mb"] = after.files;
        state.counters["longest_stall_ms"] = stall;
        state.counters["waits_timed_out"] = f.timedOut;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollWholeGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Frames are timed without animations, except where a benchmark turns them on.
    qputenv("VANTYR_REDUCE_MOTION", "1");
    return vantyr::bench::runWithWidgets(
        argc, argv, "wall time to the frame on screen with every visible preview drawn");
}
