// The card grid over a library of 20,000 faces in a 1400 x 900 viewport: the first frame with
// cold caches, scrolling frames with warm caches, a live-zoom step, and the longest stall of the
// main thread while the previews of a cold frame arrive from the workers.
//
// The library: every font file of the machine (VANTYR_SETUP_BENCH=1 scripts/setup installs the
// large Debian font sets), parsed for real, then its faces repeated under new family names up
// to 20,000 faces. Each card draws its own family's name, so every card is a line of its own.

#include "BenchModel.h"
#include "StallProbe.h"
#include "WidgetBenchMain.h"
#include "library/FontLibraryViewModel.h"
#include "support/TestEnvironment.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/grid/CardShadow.h"
#include "ui/grid/FontCollectionGrid.h"
#include "ui/grid/NativeCardItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace vantyr;

namespace {
constexpr int kFaces = 20000;

struct Library {
    QList<Font> fonts;
    qsizetype distinctFiles = 0;
};

const Library& library()
{
    static const Library lib = [] {
        Library result;
        const QList<Font> real = bench::machineFonts();
        QSet<QUrl> files;
        for (const Font& font : real) {
            files.insert(font.fileURL);
        }
        result.distinctFiles = files.size();
        for (int i = 0; result.fonts.size() < kFaces && !real.isEmpty(); ++i) {
            Font font = real.at(i % real.size());
            font.familyName = QStringLiteral("%1 %2").arg(font.familyName).arg(i / real.size());
            font.postScriptName = font.postScriptName;
            result.fonts.append(font);
        }
        std::fprintf(stderr, "library: %lld faces from %lld distinct font files\n",
                     static_cast<long long>(result.fonts.size()),
                     static_cast<long long>(result.distinctFiles));
        return result;
    }();
    return lib;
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
        // Main-thread work of the first frame: building and binding the cards, and painting
        // them with nothing made yet.
        f.makeGrid();
        f.paintFrame();
        state.PauseTiming();
        cards = double(f.grid->visibleCards().size());
        stall = std::max(stall, f.waitForPreviews());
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
    for (auto _ : state) {
        const int value = y.next();
        const double start = bench::threadCpuMs();
        bar->setValue(value);
        f.paintFrame();
        state.SetIterationTime((bench::threadCpuMs() - start) / 1000);
    }
    state.counters["waits_timed_out"] = f.timedOut;
}
// Frames are timed as the main thread's own CPU time, so that a loaded machine does not count.
BENCHMARK(BM_ScrollFrameWarm)->Unit(benchmark::kMillisecond)->UseManualTime();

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
        const double start = bench::threadCpuMs();
        f.model->liveFontSizeValue = size;
        Q_EMIT f.model->liveFontSize(size);
        f.paintFrame();
        state.SetIterationTime((bench::threadCpuMs() - start) / 1000);
        // Cards that come into view while zooming get their lines as they would on screen.
        f.waitForPreviews();
    }
}
BENCHMARK(BM_LiveZoomStep)->Unit(benchmark::kMillisecond)->UseManualTime();
// The pointer sweeps across a row of cards and back, entering a new card every 50 ms, while
// the lifts, shadows, footer swaps and button fades run. Each iteration is one frame: the
// events and animation steps due, then the paint of what changed, timed as the main thread's
// own CPU time; the wait for the next frame is not counted.
void BM_HoverSweepFrame(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    f.grid->verticalScrollBar()->setValue(4000);
    f.paintFrame();
    f.waitForPreviews();
    qputenv("VANTYR_REDUCE_MOTION", "0");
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
        // Main-thread time: what this thread spent on the frame, whatever else the loaded
        // machine was doing meanwhile.
        const double ms = bench::threadCpuMs() - cpuStart;
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
        worstWall = std::max(worstWall, double(clock.nsecsElapsed()) / 1e6);
        // The first pass along the row loads the footer's fonts and builds its controls once.
        if (frame > 2 * framesPerCard * int(row.size())) {
            worstWarm = std::max(worstWarm, ms);
        }
        while (clock.nsecsElapsed() < frameNs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
    }
    qputenv("VANTYR_REDUCE_MOTION", "1");
    state.counters["cards_in_row"] = double(row.size());
    state.counters["worst_frame_ms"] = worst;
    state.counters["worst_warm_frame_ms"] = worstWarm;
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
        const double start = bench::threadCpuMs();
        f.grid->verticalScrollBar()->setValue(value);
        f.paintFrame();
        state.SetIterationTime((bench::threadCpuMs() - start) / 1000);
        state.PauseTiming();
        cards = double(f.grid->visibleCards().size());
        f.waitForPreviews();
        state.ResumeTiming();
    }
    // Time per iteration divided by the cards bound in it: one cold card's main-thread time.
    state.counters["cards_per_frame"] = cards;
    state.counters["ms_per_cold_card"] = benchmark::Counter(
        cards, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColdCard)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

int main(int argc, char** argv)
{
    // Frames are timed without animations, except where a benchmark turns them on.
    qputenv("VANTYR_REDUCE_MOTION", "1");
    return vantyr::bench::runWithWidgets(argc, argv);
}
