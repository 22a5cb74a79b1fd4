// The measurements a preview takes before it draws (where its ink sits, how far its glyphs
// overhang, its size per point), with their caches and without: what one grid frame of 40
// previews pays for them. The timer covers the 40 look-ups of one frame, on the main thread,
// with the lines already made (as when a frame is painted); "measured" empties the caches before
// each frame, so that every look-up measures its line again.
//
// The fonts: 40 distinct faces of the benchmarks' library (scripts/bench-library), read from
// disk by the parser, each drawing its own name.

#include "BenchLibrary.h"
#include "WidgetBenchMain.h"
#include "ui/cards/TextMetrics.h"

#include <benchmark/benchmark.h>

using namespace vantyr;

namespace {
constexpr int kPreviews = 40;

const QList<std::shared_ptr<const PreviewLine>>& lines()
{
    static const QList<std::shared_ptr<const PreviewLine>> made = [] {
        QList<std::shared_ptr<const PreviewLine>> result;
        const std::optional<bench::Library> library = bench::library();
        if (!library) {
            return result;
        }
        QList<QUrl> urls;
        QDirIterator it(library->fontsFolder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && urls.size() < kPreviews) {
            urls.append(QUrl::fromLocalFile(it.next()));
        }
        for (const Font& font : FontParser::parseAll(urls)) {
            result.append(PreviewRenderer::shared().line(
                {font.familyName, PreviewFont::of(font), {}}, std::nullopt));
        }
        return result;
    }();
    return made;
}

enum class Measure { inkOffset, paragraphInsets, unitSize };

void BM_FrameOfMeasurements(benchmark::State& state)
{
    const auto measure = static_cast<Measure>(state.range(0));
    const bool cached = state.range(1) != 0;
    if (lines().isEmpty()) {
        state.SkipWithError("no benchmark library");
        return;
    }
    double sink = 0;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            TextMetrics::clearForTesting();
            state.ResumeTiming();
        }
        for (const auto& line : lines()) {
            switch (measure) {
            case Measure::inkOffset:
                sink += TextMetrics::inkCenterOffset(*line, 1.45);
                break;
            case Measure::paragraphInsets: {
                const PreviewDrawing::ParagraphInsets insets =
                    TextMetrics::paragraphInsets(*line, 28);
                sink += insets.top + insets.side;
                break;
            }
            case Measure::unitSize:
                sink +=
                    TextMetrics::unitTextSize(line->key.text, line->key.font, std::nullopt).width();
                break;
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["previews"] = double(lines().size());
}
BENCHMARK(BM_FrameOfMeasurements)
    ->ArgNames({"measure", "cached"})
    ->ArgsProduct({{int(Measure::inkOffset), int(Measure::paragraphInsets), int(Measure::unitSize)},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A grid that shows more distinct previews than the ink offsets' bound empties that cache over
// and over: what a frame pays then (with 600 previews in turn, 40 a frame).
void BM_InkOffsetsBeyondTheirBound(benchmark::State& state)
{
    if (lines().isEmpty()) {
        state.SkipWithError("no benchmark library");
        return;
    }
    TextMetrics::clearForTesting();
    int frame = 0;
    double sink = 0;
    for (auto _ : state) {
        // Fifteen frames of distinct line heights per line: 600 keys in all.
        const double ratio = 1.3 + 0.01 * (frame++ % 15);
        for (const auto& line : lines()) {
            sink += TextMetrics::inkCenterOffset(*line, ratio);
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["cache_entries"] = double(TextMetrics::InkOffsetCache::shared().size());
}
BENCHMARK(BM_InkOffsetsBeyondTheirBound)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(
        argc, argv, "main-thread time of one frame's 40 preview measurements, lines already made");
}
