// The grid screen over a library of 50,000 distinct faces (VANTYR_BENCH_FACES for another size)
// in a 1400 x 900 column, through its real widgets: from a keystroke in the search field to the
// repainted grid, and opening the filter popover with its counts.
//
// The search's timer covers the wall time from the key press to the window's repaint in which
// the grid shows the new result and every visible card its preview: the filter's 50 ms
// debounce, the filtering on workers, the layout and the wait for new previews included; once
// with previews drawn before (a letter typed and taken back), once with fonts never drawn. The
// popover's timer covers the wall time from the click to the painted popover with its counts.
// Each also reports the main thread's own CPU time and the longest stall of its event loop.
//
// The library: scripts/bench-library 50000 (renamed copies of Debian's fonts, one face a file),
// read from disk by the parser as the program reads a library.

#include "BenchLibrary.h"
#include "StallProbe.h"
#include "WidgetBenchMain.h"
#include "library/FontLibraryViewModel.h"
#include "support/TestEnvironment.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace vantyr;

namespace {

const QList<Font>& library()
{
    static const QList<Font> fonts = bench::libraryFonts(bench::facesWanted(50000));
    return fonts;
}

// The screen with the library shown and its first frame's previews drawn.
struct Fixture {
    vantyr::testing::ScopedHome home;
    std::unique_ptr<FontLibraryViewModel> model;
    std::unique_ptr<FontGridView> view;
    QImage frame{1400, 900, QImage::Format_ARGB32_Premultiplied};
    bool sidebar = true;
    double detail = 0;

    Fixture()
    {
        // The program's own style and colours, as the window is drawn with them.
        Theme::apply();
        FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList();
        model = std::make_unique<FontLibraryViewModel>(environment);
        model->setFonts(library());
        model->applyFilters();
        waitUntil([&] { return model->isFilteringIdle(); }, 60000);
        FontGridView::Bindings bindings;
        bindings.isSidebarVisible = [this] { return sidebar; };
        bindings.setSidebarVisible = [this](bool v) { sidebar = v; };
        bindings.detailPanelWidth = [this] { return detail; };
        bindings.setDetailPanelWidth = [this](double w) { detail = w; };
        bindings.lastExpandedDetailWidth = [] { return 350.0; };
        bindings.setLastExpandedDetailWidth = [](double) {};
        view = std::make_unique<FontGridView>(*model, bindings);
        view->resize(1400, 900);
        view->show();
        QApplication::setActiveWindow(view.get());
        waitUntil([&] { return !view->grid()->visibleCards().isEmpty(); }, 10000);
        waitForPreviews();
    }

    static void waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    void waitForPreviews()
    {
        waitUntil([&] { return previewsReady(); }, 10000);
        paintFrame();
    }

    // One frame of the column as the window would paint it.
    void paintFrame()
    {
        QPainter painter(&frame);
        view->render(&painter);
    }

    bool previewsReady() const
    {
        for (NativeCardItem* card : view->grid()->visibleCards()) {
            if (!card->preview()->isPreviewReady()) {
                return false;
            }
        }
        return true;
    }

    struct Keystroke {
        double wallMs = 0;     // key press to the painted frame with every preview
        double laidOutMs = 0;  // key press to the grid laid out with the new result
        double cpuMs = 0;      // the main thread's own CPU time in that span
        qint64 stallMs = 0;    // the longest stall of its event loop in that span
        double stallCpuMs = 0; // the main thread's own CPU time in its longest busy stretch
        bool complete = false;
    };

    // Types one key into the search field and waits, turning the event loop as the window does,
    // until the grid shows `expectedFamilies` families (any result when negative) and every
    // visible card has its preview, then paints that frame.
    Keystroke keystroke(Qt::Key key, qsizetype expectedFamilies)
    {
        QLineEdit* field = view->searchField()->field();
        Keystroke result;
        bool laidOut = false;
        QElapsedTimer wall;
        const auto connection =
            QObject::connect(view->grid(), &FontCollectionGrid::cardsLaidOut, view.get(), [&] {
                if (!laidOut &&
                    (expectedFamilies < 0 || view->grid()->families().size() == expectedFamilies)) {
                    laidOut = true;
                    result.laidOutMs = double(wall.nsecsElapsed()) / 1e6;
                }
            });
        bench::StallProbe probe;
        wall.start();
        const double start = bench::threadCpuMs();
        QTest::keyClick(field, key, Qt::NoModifier);
        // The loop sleeps between events; a 1 ms timer looks at the grid.
        QEventLoop loop;
        QTimer look;
        look.setInterval(1);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if ((laidOut && previewsReady()) || wall.elapsed() > 20000) {
                loop.quit();
            }
        });
        look.start();
        loop.exec();
        result.complete = laidOut && previewsReady();
        // The window's own repaint of what changed, the frame the user sees.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        result.cpuMs = bench::threadCpuMs() - start;
        result.wallMs = double(wall.nsecsElapsed()) / 1e6;
        result.stallMs = probe.longestMs();
        result.stallCpuMs = probe.longestBusyMs();
        QObject::disconnect(connection);
        return result;
    }
};

qsizetype familiesMatching(const QString& needle)
{
    QSet<QString> families;
    for (const Font& font : library()) {
        if (font.familyName.contains(needle, Qt::CaseInsensitive) ||
            font.styleName.contains(needle, Qt::CaseInsensitive) ||
            font.postScriptName.contains(needle, Qt::CaseInsensitive)) {
            families.insert(font.familyName);
        }
    }
    return families.size();
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the keystrokes of one benchmark took, reported as its counters.
struct KeystrokeStats {
    std::vector<double> walls;
    std::vector<double> laidOut;
    double worstCpu = 0;
    qint64 worstStall = 0;
    double worstStallCpu = 0;
    int incomplete = 0;

    void add(benchmark::State& state, const Fixture::Keystroke& k)
    {
        state.SetIterationTime(k.wallMs / 1e3);
        walls.push_back(k.wallMs);
        laidOut.push_back(k.laidOutMs);
        worstCpu = std::max(worstCpu, k.cpuMs);
        worstStall = std::max(worstStall, k.stallMs);
        worstStallCpu = std::max(worstStallCpu, k.stallCpuMs);
        incomplete += k.complete ? 0 : 1;
    }

    void report(benchmark::State& state) const
    {
        if (walls.empty()) {
            return;
        }
        state.counters["faces"] = double(library().size());
        state.counters["min_wall_ms"] = *std::min_element(walls.begin(), walls.end());
        state.counters["median_wall_ms"] = median(walls);
        state.counters["max_wall_ms"] = *std::max_element(walls.begin(), walls.end());
        state.counters["median_laid_out_ms"] = median(laidOut);
        state.counters["worst_main_cpu_ms"] = worstCpu;
        state.counters["longest_stall_ms"] = double(worstStall);
        state.counters["longest_busy_cpu_ms"] = worstStallCpu;
        state.counters["incomplete"] = incomplete;
    }
};

// One letter typed ("r", narrowing 50,000 faces) and taken back (the whole library again).
void BM_SearchKeystrokeToRepaint(benchmark::State& state)
{
    Fixture f;
    const qsizetype all = f.view->grid()->families().size();
    const qsizetype narrowed = familiesMatching(QStringLiteral("r"));
    KeystrokeStats stats;
    bool typed = false;
    for (auto _ : state) {
        const Fixture::Keystroke k =
            typed ? f.keystroke(Qt::Key_Backspace, all) : f.keystroke(Qt::Key_R, narrowed);
        typed = !typed;
        stats.add(state, k);
        state.PauseTiming();
        // The counts of this keystroke follow 250 ms later; the next keystroke starts after.
        f.waitUntil([&] { return f.model->isFilteringIdle(); }, 10000);
        f.waitForPreviews();
        state.ResumeTiming();
    }
    stats.report(state);
    state.counters["families_all"] = double(all);
    state.counters["families_r"] = double(narrowed);
}
BENCHMARK(BM_SearchKeystrokeToRepaint)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// The last letter of a search that brings families whose previews were never drawn: the field
// holds "B0" (every copy's family), the key typed is one of the copies' digits, and the
// renderer's caches are emptied before it, as on the first search of a session. Every font on
// the new screen that was not on the old one is opened and its line shaped and filled.
void BM_SearchKeystrokeNewFamiliesToRepaint(benchmark::State& state)
{
    Fixture f;
    QLineEdit* field = f.view->searchField()->field();
    KeystrokeStats stats;
    int digit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(QStringLiteral("B0"));
        f.waitUntil([&] { return f.model->isFilteringIdle(); }, 10000);
        f.waitForPreviews();
        PreviewRenderer::shared().clearCachesForTesting();
        digit = digit % 8 + 1;
        const QString search = QStringLiteral("B0%1").arg(digit);
        const qsizetype expected = familiesMatching(search);
        state.ResumeTiming();
        stats.add(state, f.keystroke(Qt::Key(Qt::Key_0 + digit), expected));
        state.PauseTiming();
        f.waitUntil([&] { return f.model->isFilteringIdle(); }, 10000);
        f.waitForPreviews();
        state.ResumeTiming();
    }
    stats.report(state);
}
BENCHMARK(BM_SearchKeystrokeNewFamiliesToRepaint)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(16);

// A click on Filters until the popover with every count is on screen and painted.
void BM_FilterPopoverOpen(benchmark::State& state)
{
    Fixture f;
    f.waitUntil([&] { return f.model->filterCounts().total > 0; }, 10000);
    QImage popoverFrame(400, 700, QImage::Format_ARGB32_Premultiplied);
    double worstCpu = 0;
    double worstWall = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double start = bench::threadCpuMs();
        QTest::mouseClick(f.view->filterButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        Popover* popover = f.view->filterPopover();
        if (!popover || !popover->isVisible()) {
            state.SkipWithError("the filter popover did not open");
            break;
        }
        QPainter painter(&popoverFrame);
        popover->render(&painter);
        painter.end();
        const double cpu = bench::threadCpuMs() - start;
        const double elapsed = double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        worstCpu = std::max(worstCpu, cpu);
        worstWall = std::max(worstWall, elapsed);
        state.PauseTiming();
        auto* content = qobject_cast<FilterPopoverContent*>(popover->content());
        if (!content || content->statusText().isEmpty()) {
            state.SkipWithError("the popover shows no counts");
        }
        popover->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["worst_main_cpu_ms"] = worstCpu;
    state.counters["worst_wall_ms"] = worstWall;
}
BENCHMARK(BM_FilterPopoverOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(
        argc, argv,
        "wall time from the key press (or the click on Filters) to the window's repaint with the "
        "result and every visible preview");
}
